// Bank mode: the name area opens the bank-and-preset panel in a drop-down over the editor; its
// layout, looks and closing; the flat scroll-bar look of its lists.

#include "ToolbarTestSupport.h"

#include "presets/panel/PluginPresetManagerComponent.h"
#include "ui/FlatScrollBarLookAndFeel.h"

using zor::test::ToolbarFixture;

namespace
{
    class ToolbarBankPanel : public ToolbarFixture
    {
    protected:
        void SetUp() override
        {
            ToolbarFixture::SetUp();
            auto options = productOptions();
            options.bankMode = true;
            makeToolbar (options);
            useBank ({ "one", "two", "" });
            addBank (1, { "b1", "b2", "b3" }, "Second");
        }

        /** Moves the real pointer to the screen's far corner, away from the editor shown at the
            top left: events the server sends for a pointer inside the window would come in
            among the events the test gives the peer, at whatever moment the loop reads them. */
        static void parkRealPointerAway()
        {
            const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
            juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (2, 2));
        }

        static juce::Component* findNamed (juce::Component& root, const juce::String& name)
        {
            for (auto* child : root.getChildren())
            {
                if (child->getName() == name)
                    return child;

                if (auto* found = findNamed (*child, name))
                    return found;
            }

            return nullptr;
        }

        /** Opens the overlay as a click on the name area does; the panel inside it. */
        vq::PluginPresetManagerComponent& open()
        {
            click ("openMenuButton");
            auto* panel = dynamic_cast<vq::PluginPresetManagerComponent*> (findNamed (*editor, "PresetManagerComponent"));
            EXPECT_NE (panel, nullptr);
            return *panel;
        }

        static juce::Component& overlayOf (vq::PluginPresetManagerComponent& panel)
        {
            return *panel.getParentComponent()->getParentComponent();
        }

        static juce::Rectangle<int> bounds (vq::PluginPresetManagerComponent& panel, const char* id)
        {
            auto* child = panel.findComponent (id);
            return child != nullptr ? child->getBounds() : juce::Rectangle<int> (-1, -1, -1, -1);
        }
    };
}

TEST_F (ToolbarBankPanel, OpensBelowTheNameAreaLaidOutForFiveHundredByFourHundred)
{
    auto& panel = open();
    auto& frame = *panel.getParentComponent();
    auto& overlay = overlayOf (panel);

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getParentComponent(), editor.get());
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    const auto& nameArea = button ("openMenuButton");
    EXPECT_EQ (frame.getPosition(), editor->getLocalPoint (toolbar.get(), nameArea.getBounds().getBottomLeft()));
    EXPECT_EQ (frame.getBounds().getWidth(), 500);
    EXPECT_EQ (frame.getBounds().getHeight(), 400);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1, 1, 498, 398));

    EXPECT_EQ (bounds (panel, "bankListBox"), juce::Rectangle<int> (0, 24, 244, 349));
    EXPECT_EQ (bounds (panel, "presetListBox"), juce::Rectangle<int> (249, 24, 249, 349));
    EXPECT_EQ (findNamed (panel, "banksLabel")->getBounds(), juce::Rectangle<int> (0, 0, 244, 24));
    EXPECT_EQ (findNamed (panel, "presetsLabel")->getBounds(), juce::Rectangle<int> (249, 0, 249, 24));
    EXPECT_EQ (bounds (panel, "bankAddButton"), juce::Rectangle<int> (0, 374, 219, 24));
    EXPECT_EQ (bounds (panel, "bankRemoveButton"), juce::Rectangle<int> (220, 374, 24, 24));
    EXPECT_EQ (bounds (panel, "presetClearButton"), juce::Rectangle<int> (474, 374, 24, 24));

    // The product's banks have free slot counts, so the panel has an ADD button: it shares the
    // row with LOAD and SAVE.
    EXPECT_EQ (bounds (panel, "presetLoadButton"), juce::Rectangle<int> (249, 374, 74, 24));
    EXPECT_EQ (bounds (panel, "presetSaveButton"), juce::Rectangle<int> (324, 374, 74, 24));
    EXPECT_EQ (bounds (panel, "presetAddButton"), juce::Rectangle<int> (399, 374, 74, 24));
    EXPECT_TRUE (panel.findComponent ("presetAddButton")->isVisible());

    // Without it, LOAD and SAVE halve the row.
    panel.removeComponent ("presetAddButton", true, true);
    panel.layoutComponents();
    EXPECT_EQ (bounds (panel, "presetLoadButton"), juce::Rectangle<int> (249, 374, 112, 24));
    EXPECT_EQ (bounds (panel, "presetSaveButton"), juce::Rectangle<int> (362, 374, 111, 24));

    // No loaded-preset label, dirty mark or flag stars; the family's looks.
    EXPECT_FALSE (panel.findComponent ("loadedPresetLabel")->isVisible());
    EXPECT_TRUE (panel.findComponent ("presetDirtyIndicator")->getBounds().isEmpty());
    EXPECT_FALSE (panel.getShowFlags());
    EXPECT_EQ (dynamic_cast<juce::Button*> (panel.findComponent ("bankAddButton"))->getButtonText(), "ADD");
    EXPECT_NE (dynamic_cast<juce::DrawableButton*> (panel.findComponent ("presetClearButton")), nullptr);
    EXPECT_NE (dynamic_cast<juce::DrawableButton*> (panel.findComponent ("presetClearButton"))->getNormalImage(), nullptr);
    EXPECT_EQ (panel.getBankList().getRowHeight(), 24);
    EXPECT_EQ (panel.getPresetList().getViewport()->getScrollBarThickness(), 8);
    EXPECT_EQ (panel.findColour (vq::PluginPresetManagerComponent::selectedRowBackgroundColourId), ZorsColours::accent);
    EXPECT_EQ (panel.findColour (vq::PluginPresetManagerComponent::dropMarkerColourId), ZorsColours::accent);
    EXPECT_EQ (panel.menuLookAndFeel, ZorsPopupMenuLookAndFeel::getInstance());
    ASSERT_NE (panel.dialogParent, nullptr);
    EXPECT_EQ (&panel.dialogParent->getLookAndFeel(), ZorsAlertWindowLookAndFeel::getInstance());
}

TEST_F (ToolbarBankPanel, LoadOrSaveClosesItAndASecondOpenReusesThePanelOnTheCurrentPreset)
{
    auto& panel = open();
    auto& overlay = overlayOf (panel);

    panel.loadPresetFromSlot (1, 2);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (sourceName(), "b3");

    // The current preset is selected again on every opening.
    panel.getBankList().selectRow (0);
    auto& again = open();
    EXPECT_EQ (&again, &panel);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (panel.getBankList().getSelectedRow(), 1);
    EXPECT_EQ (panel.getPresetList().getSelectedRow(), 2);

    panel.savePresetToSlot (1, 2);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (dialogs.asked.empty());
}

TEST_F (ToolbarBankPanel, AClickOutsideThePanelClosesItAndOneInsideDoesNot)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    parkRealPointerAway();
    editor->addToDesktop (0);
    editor->setVisible (true);
    zor::test::pumpMessagesFor (30);
    auto& panel = open();
    auto& frame = *panel.getParentComponent();
    auto& overlay = overlayOf (panel);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // A picture: the black frame, the highlighted bank row in the accent colour, the others
    // on the control colour with a line of the list's black between rows.
    const auto picture = frame.createComponentSnapshot (frame.getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colour (0xff000000));
    const auto bankRow = panel.getBankList().getRowPosition (1, true) + panel.getBankList().getPosition() + panel.getPosition();
    const auto otherRow = panel.getBankList().getRowPosition (0, true) + panel.getBankList().getPosition() + panel.getPosition();
    ASSERT_EQ (panel.getBankList().getSelectedRow(), 0);
    EXPECT_EQ (picture.getPixelAt (otherRow.getRight() - 3, otherRow.getY() + 2), ZorsColours::accent);
    EXPECT_EQ (picture.getPixelAt (bankRow.getRight() - 3, bankRow.getY() + 2), ZorsColours::control);
    EXPECT_EQ (picture.getPixelAt (bankRow.getRight() - 3, bankRow.getBottom() - 1), juce::Colour (0xff000000));

    if (const char* dir = std::getenv ("ZOR_SCREENSHOT_DIR"))
    {
        juce::PNGImageFormat png;
        juce::FileOutputStream out (juce::File (dir).getChildFile ("bank-panel.png"));
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (picture, out);
    }

    auto clickAt = [peer] (juce::Point<int> at)
    {
        const auto time = juce::Time::currentTimeMillis();
        const auto p = at.toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
        zor::test::pumpMessagesFor (20);
    };

    clickAt (frame.getBounds().getCentre().withY (frame.getY() + 10));   // on the "BANKS" title
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (frame.isVisible());

    clickAt ({ frame.getRight() + 50, frame.getBottom() + 20 });
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (frame.isVisible());

    // It opens again in full.
    open();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (frame.isVisible());
    editor->removeFromDesktop();
}

TEST_F (ToolbarBankPanel, ARowDraggedWithTheMouseMovesTheBank)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    parkRealPointerAway();
    editor->addToDesktop (0);
    editor->setVisible (true);
    zor::test::pumpMessagesFor (30);

    // The drag finds its target on the screen: the whole editor must be on it (ctest gives
    // this suite a 1600 x 1200 display of its own; xvfb-run's default 640 x 480 is too small).
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    if (! screen.contains (editor->getScreenBounds()))
    {
        const auto needed = editor->getScreenBounds().getBottomRight();
        editor->removeFromDesktop();
        GTEST_SKIP() << "needs a screen of at least " << needed.x << " x " << needed.y << " pixels; this display has "
                     << screen.getWidth() << " x " << screen.getHeight();
    }

    auto& panel = open();
    auto& list = panel.getBankList();
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    auto inPeer = [&] (int row, float fraction)
    {
        const auto area = list.getRowPosition (row, true);
        const juce::Point<int> p (area.getCentreX(), area.getY() + juce::roundToInt (fraction * (float) area.getHeight()));
        return editor->getLocalPoint (&list, p).toFloat();
    };

    auto time = juce::Time::currentTimeMillis();
    auto send = [&] (juce::Point<float> p, bool down)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time += 30);
        zor::test::pumpMessagesFor (10);
    };

    // "Presets" dragged below "Second" (drop index 2) ends up last.
    send (inPeer (0, 0.5f), true);
    for (float f = 0.6f; f < 1.75f; f += 0.1f)
        send (inPeer (0, f), true);
    send (inPeer (1, 0.8f), true);
    send (inPeer (1, 0.8f), false);
    // The drag image fades out in a window of its own: let it finish before the display goes.
    zor::test::pumpMessagesFor (400);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());

    EXPECT_EQ (manager()->getBankName (0), "Second");
    EXPECT_EQ (manager()->getBankName (1), "Presets");
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_EQ (list.getDropIndex(), -1);
    editor->removeFromDesktop();
}

TEST (FlatScrollBarLook, ThumbInsetsMinimumSizeAndADisabledBarShowsOnlyItsTrack)
{
    trel::FlatScrollBarLookAndFeel look;
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 12);
    EXPECT_FALSE (look.areScrollbarButtonsVisible());
    EXPECT_EQ (look.getScrollbarEffect(), nullptr);

    look.thumbInsets = { 1, 2, 3, 4 };
    juce::ScrollBar vertical (true), horizontal (false);
    vertical.setBounds (0, 0, 20, 100);
    horizontal.setBounds (0, 0, 100, 20);
    EXPECT_EQ (look.getMinimumScrollbarThumbSize (vertical), 1 + 3 + 14);
    EXPECT_EQ (look.getMinimumScrollbarThumbSize (horizontal), 2 + 4 + 16);
    EXPECT_EQ (look.getScrollbarButtonSize (vertical), 20);
    EXPECT_EQ (look.getScrollbarButtonSize (horizontal), 20);

    const juce::Colour track (0xff102030), thumb (0xffa0b0c0);
    vertical.setColour (juce::ScrollBar::trackColourId, track);
    vertical.setColour (juce::ScrollBar::thumbColourId, thumb);

    auto draw = [&] (bool enabled)
    {
        vertical.setEnabled (enabled);
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        juce::Graphics g (image);
        look.drawScrollbar (g, vertical, 0, 0, 20, 100, true, 10, 40, false, false);
        return image;
    };

    const auto on = draw (true);
    EXPECT_EQ (on.getPixelAt (10, 30), thumb);
    EXPECT_EQ (on.getPixelAt (1, 30), track);      // inside the left inset
    EXPECT_EQ (on.getPixelAt (10, 5), track);
    const auto off = draw (false);
    EXPECT_EQ (off.getPixelAt (10, 30), track);
}
