// The real dialogs and menus of the top bar (needs a display): the name dialog with its limit,
// a question, the preset menu and the main menu open and close; a picture of the bar. Also
// the manual as the build typesets and installs it.

#include "ToolbarTestSupport.h"

using zor::test::ToolbarFixture;

namespace
{
    /** The top bar with JUCE's own dialogs; answers are given from inside the modal loops. */
    class ToolbarWindow : public ToolbarFixture
    {
    protected:
        void SetUp() override
        {
            // The skip leaves before anything is built, yet GoogleTest still calls TearDown. That
            // is why TearDown must cope with a missing editor.
            if (! zor::test::hasDisplay())
                GTEST_SKIP() << "no display";
            ToolbarFixture::SetUp();
            // From here on the queues in dialogs answer nothing, so every test has to press the
            // buttons of the windows itself.
            vq::UserDialogs::set (nullptr);   // the real ones
            makeToolbar();
            // Gives the editor a window of its own. The messages pumped below let it open before a
            // test clicks anything.
            editor->addToDesktop (0);
            editor->setVisible (true);
            zor::test::pumpMessagesFor (30);
        }

        void TearDown() override
        {
            // Closes menus that a failed test left open, while the bar they belong to still
            // exists.
            juce::PopupMenu::dismissAllActiveMenus();
            if (editor != nullptr)
                editor->removeFromDesktop();
            // Destroys the bar, so it comes after the menus are closed and the editor has left the
            // desktop.
            ToolbarFixture::TearDown();
        }

        static juce::AlertWindow* openAlert()
        {
            // Null when nothing is modal and also when the modal component is something else, such
            // as a menu.
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        static juce::Button* alertButton (juce::AlertWindow& alert, const juce::String& text)
        {
            // Looks at direct children only and returns the first button with exactly this text.
            // The alert keeps ownership, so the pointer is of no use once the alert has closed.
            for (auto* child : alert.getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                    return b;
            return nullptr;
        }

        /** Waits for the alert to show; null (the test failing) when it never does. */
        static juce::AlertWindow* waitForAlert (const char* what)
        {
            juce::AlertWindow* alert = nullptr;
            // The condition stores the window it finds, so the wait ends with alert set or runs
            // out with it null.
            EXPECT_TRUE (zor::test::pumpMessagesUntil ([&alert] { return (alert = openAlert()) != nullptr; }))
                << what << " never showed";

            // What the window posted while opening (its field's text among it) is through
            // before anyone could type.
            if (alert != nullptr)
                zor::test::pumpMessagesFor (50);

            // Asked anew, because the alert may have closed while messages were pumped, and the
            // earlier pointer would then be stale.
            return openAlert();
        }

        static bool waitUntilNothingIsModal()
        {
            // Counts every modal component, menus as well as alerts. False means that something
            // was still open when the wait ran out.
            return zor::test::pumpMessagesUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
        }
    };
}

TEST_F (ToolbarWindow, NameDialogTakesSixtyThreeCharactersAndOk)
{
    useBank ({ "Warm" });
    core->setPresetSource ({}, {}, {}, true);
    // Seven characters more than the limit of 63, so a missing limit would show.
    const auto typed = juce::String::repeatedString ("x", 70);
    juce::String seen, title;

    click ("saveAsButton");   // returns at once; the dialog answers later
    auto* alert = waitForAlert ("the name dialog");
    ASSERT_NE (alert, nullptr);
    title = alert->getName();
    auto* field = alert->getTextEditor ("name");
    // Selects the text the dialog offers, so that the insertion replaces it and does not add to
    // it.
    field->selectAll();
    field->insertTextAtCaret (typed);
    // Read before OK is pressed, because the field goes away with the dialog.
    seen = field->getText();
    // The click is only posted, so the preset is not saved yet on return; the wait below lets it
    // through.
    alertButton (*alert, "OK")->triggerClick();
    ASSERT_TRUE (waitUntilNothingIsModal());

    EXPECT_EQ (title, "New preset");
    EXPECT_EQ (seen, juce::String::repeatedString ("x", 63));
    // Slot 1, right after "Warm", holds exactly what the field showed.
    EXPECT_EQ (manager()->getPresetName (0, 1), seen);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (ToolbarWindow, QuestionAnsweredWithEscapeStops)
{
    useBank ({ "Warm", "Bright" });
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 0).wasOk());
    setParameter ("mid_level", 0.91f);
    // Set explicitly, so that the question comes whatever the preference was before.
    prefs()->set (vq::PluginResources::confirmLosingChangesId, true, 0, true);
    juce::StringArray buttons;

    click ("loadNextPresetButton");
    auto* alert = waitForAlert ("the unsaved-changes question");
    ASSERT_NE (alert, nullptr);
    // The labels are collected while the alert is open, since Escape closes it and its buttons go
    // with it.
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.add (b->getButtonText());
    // Called through the base class, where keyPressed is public. The key goes straight to the
    // alert, so the test does not depend on keyboard focus.
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntilNothingIsModal());

    EXPECT_EQ (buttons, juce::StringArray ({ "Yes", "No" }));
    // Escape counts as No. With Yes, next would have wrapped from "Warm" to "Bright" and the
    // changed value would be gone.
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.91f);
    EXPECT_EQ (sourceName(), "Warm");
}

TEST_F (ToolbarWindow, PresetMenuAndMainMenuOpenAndClose)
{
    useBank ({ "Warm", "Bright" });
    const auto before = sourceName();
    click ("openMenuButton");   // returns at once; the menu answers later
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
        << "the preset menu never showed";
    // True only if a menu was open, which shows that the modal component seen above was a menu and
    // not an alert.
    const bool presetMenuSeen = juce::PopupMenu::dismissAllActiveMenus();
    // The menu must have gone before the next click, or the wait for the main menu could be
    // satisfied by this one.
    ASSERT_TRUE (waitUntilNothingIsModal());
    EXPECT_TRUE (presetMenuSeen);
    EXPECT_EQ (sourceName(), before) << "nothing chosen, nothing loaded";

    click ("burger menu");
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
}

TEST_F (ToolbarWindow, PictureOfTheBar)
{
    useBank ({ "Warm" });
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 0).wasOk());
    // Leaves unsaved changes, so the dot is in the picture along with the preset name.
    setParameter ("mid_level", 0.91f);
    const auto picture = toolbar->createComponentSnapshot (toolbar->getLocalBounds());
    // The point (1, 1) lies in the 5-pixel margin, where no child covers the background.
    EXPECT_EQ (picture.getPixelAt (1, 1), ZorsColours::background);

    // The power icon is stroked in the middle of its square; the text colour shows somewhere.
    bool textColourSeen = false;
    // Searches the 30 by 30 square of the power switch for a pixel unlike (6, 6), which is near
    // its corner. A single one is enough, so the test does not depend on how the edges are
    // smoothed.
    for (int x = 5; x < 35 && ! textColourSeen; ++x)
        for (int y = 5; y < 35 && ! textColourSeen; ++y)
            textColourSeen = picture.getPixelAt (x, y) != picture.getPixelAt (6, 6);
    EXPECT_TRUE (textColourSeen);

    if (const char* dir = std::getenv ("ZOR_SCREENSHOT_DIR"))
    {
        juce::PNGImageFormat png;
        juce::FileOutputStream out (juce::File (dir).getChildFile ("toolbar.png"));
        // A JUCE file stream appends to a file that exists. Going back to the start and cutting
        // the file there keeps an older picture from staying in front of the new one.
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (picture, out);
    }
}

TEST (UserManual, BuiltAndInstalledWithTheSharedData)
{
    const auto manual = juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX/Quenvale Zors - User Manual.pdf");
    const auto installScript = juce::File (ZOR_BINARY_DIR).getChildFile ("tools/manual/cmake_install.cmake");

    // Both files come from the build, so without them there is nothing to test and the test is
    // skipped, not failed.
    if (! manual.existsAsFile() || ! installScript.existsAsFile())
        GTEST_SKIP() << "the manual was not built (groff missing, or tools off)";

    // createTempFile only picks an unused name, so the directory is made in the next step.
    // Installing there keeps the test away from the system's own folders.
    const auto prefix = juce::File::createTempFile ("prefix");
    ASSERT_TRUE (prefix.createDirectory());
    juce::ChildProcess install;
    // Runs the install script of the manual alone, with the prefix replaced. The arguments are
    // passed as a list, so the spaces in the paths need no quotes.
    ASSERT_TRUE (install.start (juce::StringArray { "cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix.getFullPathName(), "-P",
                                                    installScript.getFullPathName() }));
    // Waits up to a minute. The exit code checked next tells whether the script succeeded.
    install.waitForProcessToFinish (60000);
    EXPECT_EQ (install.getExitCode(), 0u);

    const auto installed = prefix.getChildFile ("share/Quenvale/Zor TVX/Quenvale Zors - User Manual.pdf");
    ASSERT_TRUE (installed.existsAsFile());
    EXPECT_EQ (installed.getSize(), manual.getSize());

    // Its text covers what the program does.
    juce::ChildProcess text;
    if (text.start (juce::StringArray { "pdftotext", installed.getFullPathName(), "-" }))
    {
        // The "-" argument sends the text to standard output, and this call reads it until the
        // process ends.
        const auto content = text.readAllProcessOutput();
        for (const auto* topic : { "User Manual", "Presets", "A/B compare", "Scribble notes", "Preferences",
                                   "Audio settings", "File locations", "presets.db" })
            EXPECT_TRUE (content.contains (topic)) << topic;
    }

    // Removes the whole temporary tree, the installed manual included, so it comes after the last
    // read.
    prefix.deleteRecursively();
}
