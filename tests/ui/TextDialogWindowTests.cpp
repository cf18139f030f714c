// The note text dialog as a real alert window (needs a display): its field, its limit, OK and
// a rebuild that closes it with nothing written.

#include "ui/ZorsScribbleComponent.h"

#include "UiTestSupport.h"

namespace
{
    // Fixture for tests that open the real dialog. They reach it through JUCE's modal component,
    // so the message loop has to be pumped between an action and its check.
    class TextDialogWindowTest : public zor::test::EditorFixture
    {
    protected:
        void SetUp() override
        {
            // The skip returns from here, so the base set-up is not run and neither is the test
            // body.
            if (! zor::test::hasDisplay())
                GTEST_SKIP() << "no display";
            EditorFixture::SetUp();
            zor::test::pumpMessagesFor (30);   // the editor's first update (a rebuild) is done
        }

        // Null both when nothing is modal and when the modal component is not an alert window, so
        // callers assert on it first.
        static juce::AlertWindow* openAlert()
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            return dynamic_cast<juce::AlertWindow*> (modal);
        }

        // Calls the note's handler directly, with no real pointer. The id must belong to an
        // existing note, as the result is not checked.
        void doubleClick (int id)
        {
            auto* n = editor->getScribbleComponent (id);
            n->mouseDoubleClick (zor::test::eventAt (*n, { 4.0f, 4.0f }, zor::test::leftMouse, { 4.0f, 4.0f }, false, 2));
        }
    };
}

TEST_F (TextDialogWindowTest, FieldLimitAndOk)
{
    const int id = addNote ("before", { 300, 300 }, 24.0f);
    doubleClick (id);
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Scribble Text");
    auto* field = alert->getTextEditor ("scribbleText");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "before");

    // Typing stops at 32 characters of any kind.
    field->selectAll();
    // The selected "before" is replaced, so of the 40 characters inserted the first 32 stay.
    field->insertTextAtCaret (juce::String::repeatedString ("z", 40));
    EXPECT_EQ (field->getText(), juce::String::repeatedString ("z", 32));
    // Two spaces and 30 letters make exactly 32; the note is expected to hold only the 30 letters,
    // so OK trims.
    field->setText ("  " + juce::String::repeatedString ("y", 30), false);

    juce::Button* ok = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);
    // triggerClick only posts the click; the dialog closes once messages are pumped.
    ok->triggerClick();
    // Looks the note up by id on each pass instead of keeping a pointer, which a rebuild could
    // leave dangling.
    zor::test::pumpMessagesUntil ([this, id] { return ! editor->getScribbleComponent (id)->isTextDialogOpen(); });
    EXPECT_EQ (setup().getScribble (id)->text, juce::String::repeatedString ("y", 30));
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (TextDialogWindowTest, RebuildClosesTheDialogAndWritesNothing)
{
    const int id = addNote ("kept", { 300, 300 }, 24.0f);
    doubleClick (id);
    ASSERT_NE (openAlert(), nullptr);

    const int other = addNote ("other", { 100, 100 }, 24.0f);   // rebuilds every note
    zor::test::pumpMessagesFor (50);
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    // The open dialog's note keeps its text, and the new note gets its own.
    EXPECT_EQ (setup().getScribble (id)->text, "kept");
    EXPECT_EQ (setup().getScribble (other)->text, "other");
}
