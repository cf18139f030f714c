// Scribble notes over a real core and the build's scribble box: drawn sizes, dragging within
// the content area, the corner handle, the menu (sizes, duplicate, delete: the note goes in its
// own handler) and the text dialog through scripted answers.

#include "ui/ZorsScribbleComponent.h"

#include "UiTestSupport.h"

namespace
{
    using zor::test::eventAt;
    using zor::test::leftMouse;
    using zor::test::rightMouse;

    // Drives notes by calling their mouse handlers directly, with dialogs and menus answered from
    // a script. The editor replaces its note components when it rebuilds, so tests hold on to ids
    // and treat component pointers as short-lived.
    class ScribbleTest : public zor::test::EditorFixture
    {
    protected:
        // Looks the note up afresh each time. The pointer holds only until the next rebuild, so
        // fetch it again after adding a note, choosing from a menu or pumping messages.
        ZorsScribbleComponent* note (int id) { return editor->getScribbleComponent (id); }

        /** A press at from and a drag to to, both in the target's coordinates, delivered to the note. */
        static void drag (ZorsScribbleComponent& n, juce::Component& target, juce::Point<float> from, juce::Point<float> to)
        {
            // Both events carry the same press position, so the distance dragged is to minus from.
            // The target can be the corner handle while the note handles the event, which is how
            // resizing is told from moving. No release is sent; the next drag begins with a press
            // of its own.
            n.mouseDown (eventAt (target, from, leftMouse, from, false));
            n.mouseDrag (eventAt (target, to, leftMouse, from, true));
        }

        /** A right click on the note with a scripted menu answer. */
        void chooseFromMenu (int id, int item)
        {
            // The answer has to be queued before the click that opens the menu.
            dialogs.menuAnswers.push_back (item);
            // The editor's pending update rebuilds the notes (and would close the menu).
            zor::test::pumpMessagesFor (20);
            auto* n = note (id);
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_NE (n, nullptr);
            const juce::Point<float> at (4.0f, 4.0f);
            n->mouseDown (eventAt (*n, at, rightMouse, at, false));
            n->mouseUp (eventAt (*n, at, rightMouse, at, false));
            ASSERT_TRUE (dialogs.settle()) << "the menu was not answered";   // may delete n
        }

        zor::test::ScriptedDialogs dialogs;
    };
}

TEST_F (ScribbleTest, StoredSizesAreDrawnWithinTheirLimits)
{
    auto* box = editor->getScribbleBox();
    ASSERT_NE (box, nullptr);
    // A note is scaled by its height over the height of the tape image, so a missing image would
    // mean a division by zero below.
    const float tapeHeight = box->getImage ("tape_start").getFloatHeight();
    ASSERT_GT (tapeHeight, 0.0f);

    // Heights are held between 17 and 42 and then rounded to whole pixels: 10 gives 17, 50 gives
    // 42, 29.5 gives 30.
    const struct { float stored; int drawn; } cases[] = { { 10.0f, 17 }, { 50.0f, 42 }, { 17.0f, 17 }, { 29.5f, 30 } };
    for (const auto& c : cases)
    {
        const int id = addNote ("hello", { 400, 300 }, c.stored);
        auto* n = note (id);
        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->getHeight(), c.drawn) << c.stored;
        // The stored position is the note's centre, hence half the size is taken off.
        EXPECT_EQ (n->getX(), 400 - n->getWidth() / 2);
        EXPECT_EQ (n->getY(), 300 - n->getHeight() / 2);
        // The width is scaled from the limited height before rounding: 29.5 is used here, not the
        // 30 pixels drawn.
        const float s = juce::jlimit (17.0f, 42.0f, c.stored) / tapeHeight;
        // The small amount taken off before rounding up absorbs float error: 100.0004 stays 100
        // instead of becoming 101. The zero tolerance asks for exactly that result.
        EXPECT_NEAR ((float) n->getWidth(), std::ceil ((float) n->getNaturalBounds().getWidth() * s - 1.0e-3f), 0.0f);
        EXPECT_EQ (n->getName(), "scribble" + juce::String (id));
        EXPECT_EQ (n->getResizer()->getBounds(), juce::Rectangle<int> (n->getWidth() - 16, n->getHeight() - 16, 16, 16));
    }
}

TEST_F (ScribbleTest, EmptyTextStillShowsBothTapeEnds)
{
    const int id = addNote ({}, { 200, 200 }, 24.0f);
    auto* box = editor->getScribbleBox();
    const int ends = box->getImage ("tape_start").getWidth() + box->getImage ("tape_end").getWidth();
    EXPECT_EQ (note (id)->getNaturalBounds().getWidth(), ends);
    editor->refresh();
    EXPECT_EQ (note (id)->getNaturalBounds().getWidth(), ends);

    const auto image = note (id)->createComponentSnapshot (note (id)->getLocalBounds(), true, 1.0f);
    // Holds only if a stored height of 24 draws the tape at its natural width, so it depends on
    // the height of the build's tape image.
    EXPECT_EQ (image.getWidth(), ends);
    EXPECT_GT (image.getPixelAt (5, image.getHeight() / 2).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (image.getWidth() - 5, image.getHeight() / 2).getAlpha(), 200);
}

TEST_F (ScribbleTest, DraggingKeepsTheNoteInsideTheContentArea)
{
    // The area runs from y = 40 to 600, as the last two values are width and height.
    editor->contentArea = { 0, 40, 800, 560 };
    const int id = addNote ("drag me", { 100, 100 }, 24.0f);
    auto* n = note (id);
    const auto size = juce::Point<int> (n->getWidth(), n->getHeight());

    // Far past the top-left corner: the note stops at the area's corner.
    drag (*n, *n, { 5.0f, 5.0f }, { -500.0f, -500.0f });
    const auto* stored = setup().getScribble (id);
    // The whole note has to fit, so its centre stops half its size away from the area's edge.
    EXPECT_EQ (stored->x, 0 + size.x / 2);
    EXPECT_EQ (stored->y, 40 + size.y / 2);
    EXPECT_EQ (n->getX(), 0);
    EXPECT_EQ (n->getY(), 40);

    // Past the bottom-right corner.
    drag (*n, *n, { 5.0f, 5.0f }, { 5000.0f, 5000.0f });
    EXPECT_EQ (n->getRight(), 800);
    EXPECT_EQ (n->getBottom(), 600);

    // A plain move inside.
    const auto before = n->getPosition();
    // From 5, 5 to -15, -25 is a move by -20, -30, well clear of all edges.
    drag (*n, *n, { 5.0f, 5.0f }, { -15.0f, -25.0f });
    EXPECT_EQ (n->getPosition(), before + juce::Point<int> (-20, -30));

    // A right-button drag does nothing.
    const auto kept = n->getPosition();
    n->mouseDown (eventAt (*n, { 5.0f, 5.0f }, rightMouse, { 5.0f, 5.0f }, false));
    n->mouseDrag (eventAt (*n, { 50.0f, 50.0f }, rightMouse, { 5.0f, 5.0f }, true));
    EXPECT_EQ (n->getPosition(), kept);
}

TEST_F (ScribbleTest, NoteLargerThanTheAreaStaysAtItsCorner)
{
    // Only 40 by 20 pixels, smaller than the note in both directions, so the usual limits for the
    // centre would cross each other.
    editor->contentArea = { 10, 10, 40, 20 };
    const int id = addNote ("a long note that is wide", { 300, 300 }, 42.0f);
    auto* n = note (id);
    const auto size = juce::Point<int> (n->getWidth(), n->getHeight());
    ASSERT_GT (size.x, 40);
    drag (*n, *n, { 5.0f, 5.0f }, { 100.0f, 100.0f });
    // The centre ends up half the area's size from its corner, at 30, 20, and not half the note's
    // size from it.
    EXPECT_EQ (setup().getScribble (id)->x, 10 + 40 / 2);
    EXPECT_EQ (setup().getScribble (id)->y, 10 + 20 / 2);
    juce::ignoreUnused (size);
}

TEST_F (ScribbleTest, CornerHandleResizes)
{
    const int id = addNote ("resize", { 300, 300 }, 24.0f);
    auto* n = note (id);
    const float tapeHeight = editor->getScribbleBox()->getImage ("tape_start").getFloatHeight();
    const auto natural = n->getNaturalBounds();
    const auto start = n->getBounds();
    auto* handle = n->getResizer();

    drag (*n, *handle, { 8.0f, 8.0f }, { 18.0f, 8.0f });   // 10 right, 0 down
    // The note's centre stays put while it is resized, so 10 pixels at the corner add 20 to the
    // width. Width and height each give a ratio to the natural size; the larger one sets the new
    // height, here the width's.
    const float expected = juce::jlimit (17.0f, 42.0f, tapeHeight * juce::jmax ((float) (start.getWidth() + 20) / (float) natural.getWidth(),
                                                                                 (float) start.getHeight() / (float) natural.getHeight()));
    EXPECT_FLOAT_EQ (setup().getScribble (id)->height, expected);

    drag (*n, *handle, { 8.0f, 8.0f }, { 2000.0f, 8.0f });
    EXPECT_FLOAT_EQ (setup().getScribble (id)->height, 42.0f);
    // Both directions have to shrink: with a drag to the left alone, the unchanged height would
    // supply the larger ratio and the note would keep its size.
    drag (*n, *handle, { 8.0f, 8.0f }, { -2000.0f, -2000.0f });
    EXPECT_FLOAT_EQ (setup().getScribble (id)->height, 17.0f);
}

TEST_F (ScribbleTest, MenuItemsAndSizes)
{
    const int id = addNote ("sized", { 300, 300 }, 24.0f);
    // The five sizes divide the span from 17 to 42 into equal steps of 6.25. All of them are exact
    // as floats, so they can be compared without a tolerance.
    const struct { int item; float size; } sizes[] = { { 4, 17.0f }, { 5, 23.25f }, { 6, 29.5f }, { 7, 35.75f }, { 8, 42.0f } };
    for (const auto& c : sizes)
    {
        chooseFromMenu (id, c.item);
        EXPECT_EQ (setup().getScribble (id)->height, c.size) << c.item;   // exactly
    }

    // The menu's layout: four items at the top, the size submenu, a separator.
    const auto& menu = dialogs.menus.back();
    juce::StringArray names;
    // The iterator does not enter submenus by default, so Size appears as one entry without its
    // five sizes.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ (names.joinIntoString ("|"), "Set Text...|Size|Duplicate|-|Delete");

    // Dismissing changes nothing.
    chooseFromMenu (id, 0);
    // A menu result of 0 means that nothing was chosen.
    EXPECT_EQ (setup().getScribbleIds().size(), 1);
}

TEST_F (ScribbleTest, DuplicateAndDeleteFromTheNotesOwnMenu)
{
    const int id = addNote ("copy me", { 300, 200 }, 29.5f);
    // Taken before the menu is used, because duplicating replaces the component.
    const auto centre = note (id)->getBounds().getCentre();

    chooseFromMenu (id, ZorsScribbleComponent::duplicateItem);   // rebuilds: the clicked note is gone
    ASSERT_EQ (setup().getScribbleIds().size(), 2);
    const int copy = setup().getScribbleIds().getLast();
    const auto* copied = setup().getScribble (copy);
    EXPECT_EQ (copied->text, "copy me");
    EXPECT_FLOAT_EQ (copied->height, 29.5f);
    EXPECT_EQ (juce::Point<int> (copied->x, copied->y), centre + juce::Point<int> (5, 5));
    EXPECT_EQ (editor->getNumScribbleComponents(), 2);

    chooseFromMenu (copy, ZorsScribbleComponent::deleteItem);
    chooseFromMenu (id, ZorsScribbleComponent::deleteItem);
    EXPECT_EQ (setup().getScribbleIds().size(), 0);
    EXPECT_EQ (editor->getNumScribbleComponents(), 0);
    // Deleted notes must also leave the editor's child list, not just its own count of notes.
    EXPECT_EQ (editor->getNumChildComponents(), 0);
}

TEST_F (ScribbleTest, DuplicateLandsOutsideTheAreaWhenTheNoteIsAtItsEdge)
{
    editor->contentArea = { 0, 0, 800, 600 };
    const int id = addNote ("edge", { 790, 595 }, 17.0f);
    const auto centre = note (id)->getBounds().getCentre();
    chooseFromMenu (id, ZorsScribbleComponent::duplicateItem);
    const auto* copied = setup().getScribble (setup().getScribbleIds().getLast());
    // The offset is applied without the limits of a drag: the copy's centre lands at 795, 600, on
    // the lower edge of the area, so part of the note hangs outside.
    EXPECT_EQ (juce::Point<int> (copied->x, copied->y), centre + juce::Point<int> (5, 5));
}

TEST_F (ScribbleTest, TextDialogStoresTrimmedTextAndCancelStoresNothing)
{
    const int id = addNote ("old", { 300, 300 }, 24.0f);
    auto* n = note (id);

    n->mouseDoubleClick (eventAt (*n, { 4.0f, 4.0f }, leftMouse, { 4.0f, 4.0f }, false, 2));
    ASSERT_EQ (dialogs.texts.size(), 1u);
    const auto& request = dialogs.texts.back().request;
    EXPECT_EQ (request.title, "Scribble Text");
    EXPECT_EQ (request.fieldName, "scribbleText");
    EXPECT_EQ (request.initialText, "old");
    EXPECT_EQ (request.maxLength, 32);
    EXPECT_EQ (request.okText, "OK");
    EXPECT_EQ (request.cancelText, "Cancel");

    // True means that an open dialog took the answer. Text that comes with a cancel must not reach
    // the note.
    ASSERT_TRUE (dialogs.answerText (false, "ignored"));
    EXPECT_EQ (setup().getScribble (id)->text, "old");
    EXPECT_FALSE (n->isTextDialogOpen());

    chooseFromMenu (id, ZorsScribbleComponent::setTextItem);
    n = note (id);   // the editor's update in between may have rebuilt the notes
    ASSERT_NE (n, nullptr);
    ASSERT_TRUE (dialogs.answerText (true, "   new words \t"));
    EXPECT_EQ (setup().getScribble (id)->text, "new words");
    // Storing the text may rebuild the notes too, so the pointer is fetched once more.
    n = note (id);
    ASSERT_NE (n, nullptr);
    EXPECT_FALSE (n->isTextDialogOpen());

    // A double click on the corner handle acts as on the note.
    auto* handle = n->getResizer();
    n->mouseDoubleClick (eventAt (*handle, { 4.0f, 4.0f }, leftMouse, { 4.0f, 4.0f }, false, 2));
    ASSERT_TRUE (dialogs.answerText (true, juce::String::repeatedString ("x", 40)));
    // Of the 40 characters 32 are kept, the same limit as the request's maxLength.
    EXPECT_EQ (setup().getScribble (id)->text, juce::String::repeatedString ("x", 32));
}

TEST_F (ScribbleTest, TextDialogOfARebuiltNoteClosesAndWritesNothing)
{
    const int first = addNote ("first", { 200, 200 }, 24.0f);
    auto* n = note (first);
    n->mouseDoubleClick (eventAt (*n, { 4.0f, 4.0f }, leftMouse, { 4.0f, 4.0f }, false, 2));
    ASSERT_TRUE (dialogs.isTextOpen());

    // Another note arrives: every note is rebuilt and the open dialog goes with the old one.
    const int second = addNote ("second", { 400, 400 }, 24.0f);
    EXPECT_FALSE (dialogs.isTextOpen());
    // No dialog is left to take the answer, so the late text can reach neither the old note nor
    // its replacement.
    EXPECT_FALSE (dialogs.answerText (true, "late"));
    EXPECT_EQ (setup().getScribble (first)->text, "first");
    EXPECT_EQ (setup().getScribble (second)->text, "second");
    // Asks the replacement component, as n points to the one that was removed.
    EXPECT_FALSE (note (first)->isTextDialogOpen());
}
