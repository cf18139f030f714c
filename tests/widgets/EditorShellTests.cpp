// The editor shell on the product's real core: the editor and a zoomed content keep their
// sizes in step both ways, the plain content sits in the shell, modal states end with the
// editor, the preset-database alerts appear once per process, new factory banks are announced,
// and the modal dialog (its id, its close result, the one-second rule) under a real display.

#include "widgets/DesktopDialogs.h"
#include "widgets/ModalState.h"
#include "widgets/PluginDialog.h"
#include "editor/PluginEditorComponent.h"
#include "editor/PluginSimpleEditorContent.h"
#include "widgets/SnowWhiteTheme.h"
#include "presets/PresetManager.h"

#include "CoreFixture.h"
#include "support/FullDiskSqlite.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <optional>

namespace
{
    using namespace zor::test;

    /** The product's core with an 800 x 600 content zoomed by 1.5. */
    class ZoomedCore : public Core
    {
    public:
        juce::Component* createEditorContent() override
        {
            auto* content = new juce::Component ("zoomed");
            content->setBounds (0, 0, 800, 600);
            content->setTransform (juce::AffineTransform::scale (1.5f));
            return content;
        }
    };

    /** What the shell would have shown on the desktop, in order. */
    struct ScriptedDialogs : public vq::DesktopDialogs
    {
        ScriptedDialogs() { vq::DesktopDialogs::set (this); }
        ~ScriptedDialogs() override { vq::DesktopDialogs::set (nullptr); }

        void showMessageAsync (const juce::String& title, const juce::String& message, juce::Component* associated) override
        {
            shown.add (title + ": " + message);
            associatedComponents.add (associated);
        }

        void revealInFileManager (const juce::File& fileOrFolder) override
        {
            shown.add ("reveal " + fileOrFolder.getFullPathName());
        }

        juce::StringArray shown;
        juce::Array<juce::Component*> associatedComponents;
    };

    /** A content that merges new factory banks and counts its start-up reports. */
    struct BankContent : public juce::Component,
                         public vq::PluginSimpleEditorContent
    {
        explicit BankContent (vq::PluginCore* core) : vq::PluginSimpleEditorContent (core, { false, true }) {}
        void refresh() override { ++refreshes; }
        int refreshes = 0;
    };

    using zor::test::ScopedEnvironment;

    std::unique_ptr<juce::AudioProcessor> makeProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    class EditorShellTest : public ProductCoreTest {};
}

TEST (EditorShell, ZoomedContentSizesTheEditorAndAResizeDoesNotPushBack)
{
    useBuildSharedData();
    ZoomedCore core;
    core.markConstructionComplete();

    std::unique_ptr<juce::AudioProcessorEditor> made (core.createEditor());
    auto* editor = dynamic_cast<vq::PluginEditorComponent*> (made.get());
    ASSERT_NE (editor, nullptr);
    auto* content = editor->getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 900));

    // The host resizes the editor: the content covers it through the inverse zoom.
    editor->setSize (900, 600);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));

    // A size the zoom does not divide evenly: the content is rounded up, the editor stays.
    editor->setSize (1000, 700);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 667, 467));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    // The content changes its zoom or its size: the editor follows.
    content->setTransform ({});
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 667, 467));
    content->setTransform (juce::AffineTransform::scale (1.5f));
    content->setSize (800, 600);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 900));
}

TEST_F (EditorShellTest, ProductEditorIsTheShellAroundTheCoreContentAndEndsModalStates)
{
    juce::Component modal;
    modal.enterModalState (false);
    ASSERT_TRUE (modal.isCurrentlyModal());

    std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
    auto* editor = dynamic_cast<vq::PluginEditorComponent*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (modal.isCurrentlyModal());
    EXPECT_EQ (editor->getAudioProcessor(), processor.get());
    EXPECT_EQ (editor->backgroundColour, juce::Colour (0xff000000));

    // Without the panel installed (this program has none), the content is one control per
    // host parameter.
    auto* content = editor->getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getName(), "editorContent");
    EXPECT_NE (dynamic_cast<vq::PluginSimpleEditorContent*> (content), nullptr);
    EXPECT_GT (content->getWidth(), 100);
    EXPECT_EQ (editor->getWidth(), content->getWidth());
    EXPECT_EQ (editor->getHeight(), content->getHeight());

    modal.enterModalState (false);
    made.reset();
    EXPECT_FALSE (modal.isCurrentlyModal());
}

//==============================================================================
namespace
{
    /** A core whose user data lives in a folder of the test's own. */
    class DatabaseReportTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            useBuildSharedData();
            userFolder = home.getChildFile ("Quenvale/Zor TVX");
            userFolder.createDirectory();
            vq::PluginSimpleEditorContent::resetReportedProblemsForTests();
        }

        void TearDown() override { vq::PluginSimpleEditorContent::resetReportedProblemsForTests(); }

        /** Opens an editor and waits for its start-up report. */
        void openEditorAndReport (juce::AudioProcessor& processor)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            pumpMessagesFor (50);
        }

        TempFolder home;
        ScopedEnvironment dataHome { "XDG_DATA_HOME", home.getFile().getFullPathName() };
        juce::File userFolder;
        ScriptedDialogs dialogs;
    };
}

TEST_F (DatabaseReportTest, UserDatabaseThatCannotBeCreatedIsReportedOncePerProcess)
{
    // A folder (not empty, so nothing replaces it) where the database file should be: it can
    // neither be created nor opened, even by root.
    const auto database = userFolder.getChildFile ("presets.db");
    ASSERT_TRUE (database.getChildFile ("keep").create());

    auto processor = makeProcessor();
    ASSERT_NE (dynamic_cast<Core*> (processor.get()), nullptr) << vq::PluginResources::getInitialisationError();

    openEditorAndReport (*processor);
    const auto message = vq::PluginSimpleEditorContent::userDatabaseMessage (database);
    EXPECT_TRUE (message.startsWith ("The database of presets cannot be created.\n\nCheck that you have write permissions for the following folder:\n"));
    EXPECT_TRUE (message.endsWith (userFolder.getFullPathName()));

    // The folder is shown first, then the alert; the factory database is fine.
    EXPECT_EQ (dialogs.shown, (juce::StringArray { juce::String ("reveal ") + userFolder.getFullPathName(), juce::String ("Zor TVX error: ") + message }));

    // A second editor, and a second core's editor, report nothing again.
    openEditorAndReport (*processor);
    auto second = makeProcessor();
    openEditorAndReport (*second);
    EXPECT_EQ (dialogs.shown.size(), 2);
}

TEST_F (DatabaseReportTest, MissingFactoryAndMalformedUserDatabaseAreReportedInThatOrder)
{
    // A shared folder without the factory database, and a user database that is no database.
    TempFolder shared;
    const auto buildShared = juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX");
    for (const auto* name : { "installation-info.xml", "box_main.bin" })
        ASSERT_TRUE (buildShared.getChildFile (name).copyFileTo (shared.getChildFile (name)));
    ScopedEnvironment sharedData (vq::PluginResources::sharedDataEnvironmentVariable, shared.getFile().getFullPathName());

    const auto database = userFolder.getChildFile ("presets.db");
    ASSERT_TRUE (database.replaceWithText ("not a database, just text long enough to look like a header of something"));

    auto processor = makeProcessor();
    ASSERT_NE (dynamic_cast<Core*> (processor.get()), nullptr) << vq::PluginResources::getInitialisationError();
    openEditorAndReport (*processor);

    EXPECT_EQ (dialogs.shown, (juce::StringArray {
        juce::String ("Zor TVX error: Installation corrupted! The database of factory presets is missing.\n\nRe-run the installer to fix the problem"),
        juce::String ("reveal ") + database.getFullPathName(),
        juce::String ("Zor TVX error: The database of presets is malformed.\n\nPlease send the following file to Quenvale for investigation:\n")
            + database.getFullPathName() }));
    EXPECT_EQ (vq::PluginSimpleEditorContent::factoryDatabaseMessage (true),
               "Installation corrupted! The database of factory presets is malformed.\n\nRe-run the installer to fix the problem");

    openEditorAndReport (*processor);
    EXPECT_EQ (dialogs.shown.size(), 3);
    EXPECT_TRUE (database.loadFileAsString().startsWith ("not a database"));   // reported, never repaired
}

TEST_F (DatabaseReportTest, AUserDatabaseOnAFullDiskIsReportedAsSuchAndKept)
{
    const auto database = userFolder.getChildFile ("presets.db");
    ASSERT_TRUE (vq::PresetManager::createDatabase (database));
    {
        vq::PresetManager mine ("Zor TVX", 0, database);
        ASSERT_TRUE (mine.open (true, false));
        ASSERT_TRUE (mine.insertEmptyBank (0, "My Bank", {}, false));
        ASSERT_TRUE (mine.setUserVersion (0x10003));
    }

    juce::MemoryBlock before;
    ASSERT_TRUE (database.loadFileAsData (before));

    {
        const ScopedFullDiskSqlite fullDisk (userFolder);
        auto processor = makeProcessor();
        ASSERT_NE (dynamic_cast<Core*> (processor.get()), nullptr) << vq::PluginResources::getInitialisationError();
        openEditorAndReport (*processor);
    }

    EXPECT_EQ (dialogs.shown, (juce::StringArray {
        juce::String ("reveal ") + database.getFullPathName(),
        juce::String ("Zor TVX error: The database of presets cannot be opened: the disk is full.\n\n"
                      "Your presets are kept as they are; free some space and open Zor TVX again:\n")
            + database.getFullPathName() }));

    juce::MemoryBlock after;
    ASSERT_TRUE (database.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the user database changed";
    EXPECT_EQ (userFolder.findChildFiles (juce::File::findFiles, false, "presets.damaged-*").size(), 0);
}

TEST_F (DatabaseReportTest, NewFactoryBanksAreAnnouncedOnlyToAnOlderUserDatabase)
{
    // An empty user database made just before the first start (a missing one would be
    // restored from the factory database).
    const auto file = userFolder.getChildFile ("presets.db");
    ASSERT_TRUE (vq::PresetManager::createDatabase (file));

    /** Starts a core, shows one content that merges new banks, and answers how many banks
        the user database gained. */
    auto startAndShowContent = [this]
    {
        auto processor = makeProcessor();
        auto* core = dynamic_cast<Core*> (processor.get());
        EXPECT_NE (core, nullptr);
        auto* user = vq::PluginResources::getInstance()->getUserPresetManager();
        EXPECT_TRUE (user->isOpen() && vq::PluginResources::getInstance()->getFactoryPresetManager()->isOpen());
        const int before = user->getNumBanks();

        BankContent content (core);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return content.refreshes == 1; }, 2000));

        // A second report of the same content announces nothing more.
        const int shownAfterFirst = dialogs.shown.size();
        content.triggerAsyncUpdate();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return content.refreshes == 2; }, 2000));
        EXPECT_EQ (dialogs.shown.size(), shownAfterFirst);

        if (! dialogs.associatedComponents.isEmpty())
            EXPECT_EQ (dialogs.associatedComponents.getLast(), &content);

        return user->getNumBanks() - before;
    };

    // A newly made user database takes the factory banks in silently.
    const int merged = startAndShowContent();
    EXPECT_GT (merged, 0);
    EXPECT_TRUE (dialogs.shown.isEmpty());

    // An older database that already has banks announces what it takes in.
    {
        vq::PresetManager older ("Zor TVX", 0, file);
        ASSERT_TRUE (older.open (true, false));
        ASSERT_TRUE (older.setUserVersion (1));
    }

    const int added = startAndShowContent();
    ASSERT_GT (added, 0);
    EXPECT_EQ (dialogs.shown, (juce::StringArray { juce::String ("New banks added!: ") + juce::String (added)
                                                   + " new factory banks have been found and\nhave been added at the bottom of your bank list" }));
}

//==============================================================================
TEST (PluginDialog, OpensModalWithItsIdAndClosesWithResultZero)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    int result = -1;
    auto* content = new juce::Component();
    content->setSize (300, 200);
    juce::Component::SafePointer<vq::PluginDialog> dialog (
        vq::PluginDialog::showModal ("New version available", juce::DocumentWindow::closeButton, content, 5, nullptr,
                                     juce::ModalCallbackFunction::create ([&result] (int r) { result = r; })));
    ASSERT_NE (dialog, nullptr);

    EXPECT_EQ (vq::PluginDialog::findOpenDialog (5), dialog.getComponent());
    EXPECT_EQ (vq::PluginDialog::findOpenDialog (4), nullptr);
    EXPECT_EQ ((int) dialog->getProperties()[vq::modalIdProperty], 5);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_TRUE (dialog->isOnDesktop());
    EXPECT_EQ (dialog->getContentComponent(), content);
    EXPECT_EQ (dialog->getWidth(), 300);
    EXPECT_EQ (dialog->getHeight(), 200);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (dialog->getBorderThickness(), juce::BorderSize<int>());
    EXPECT_EQ (&dialog->getLookAndFeel(), &vq::SnowWhiteTheme::getInstance());
    EXPECT_LE (std::abs (juce::Time::currentTimeMillis() - dialog->getOpenTime()), 2000);

    dialog->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }, 3000));
    EXPECT_EQ (result, 0);
}

TEST (PluginDialog, ClickElsewhereMovesTheDialogOverThatWindowOnlyAfterOneSecond)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    juce::Component main ("main");
    main.setBounds (100, 100, 600, 400);
    main.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    main.setVisible (true);

    auto* content = new juce::Component();
    content->setSize (200, 100);
    juce::Component::SafePointer<vq::PluginDialog> dialog (
        vq::PluginDialog::showModal ("Dialog", juce::DocumentWindow::closeButton, content, 7, &main, nullptr));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds().getCentre(), main.getBounds().getCentre());   // opened around the main window

    // Left on another part of the screen.
    dialog->setTopLeftPosition (1300, 1000);
    const auto opened = dialog->getOpenTime();
    const juce::Point<float> onMain (400.0f, 300.0f);

    dialog->inputAttemptWhenModal();   // right after opening
    dialog->bringBackAfterClick (opened + vq::PluginDialog::recentreDelayMs - 1, onMain);
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (1300, 1000));

    dialog->bringBackAfterClick (opened + vq::PluginDialog::recentreDelayMs, { 5.0f, 5.0f });   // nothing there
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (1300, 1000));

    dialog->bringBackAfterClick (opened + vq::PluginDialog::recentreDelayMs, onMain);
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (100 + 300 - 100, 100 + 200 - 50));

    // Over the main window already: it stays.
    dialog->setTopLeftPosition (600, 450);
    dialog->bringBackAfterClick (opened + 5000, onMain);
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (600, 450));

    // Halves are rounded towards zero.
    EXPECT_EQ (vq::PluginDialog::centredOn ({ 0, 0, 201, 101 }, { 10, 10, 301, 201 }), juce::Point<int> (10 + 150 - 100, 10 + 100 - 50));

    vq::exitAllModalStates (0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }, 3000));
    main.removeFromDesktop();
}
