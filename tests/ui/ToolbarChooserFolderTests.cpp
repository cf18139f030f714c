// The main menu's file choosers start in a folder that exists: the remembered one, else
// "Documents", else the home folder, so that JUCE's own chooser (the one a desktop without
// zenity or kdialog shows) can take what it proposes at once.

#include "ToolbarTestSupport.h"

#include "support/TestSupport.h"

namespace
{
    class ToolbarChooserFolder : public zor::test::ToolbarFixture
    {
    protected:
        /** The requests of the three choosers of the main menu, each cancelled. */
        std::vector<vq::UserDialogs::FileRequest> requests()
        {
            dialogs.fileRequests.clear();

            for (const auto* text : { "Current state", "All presets", "Import preset(s)" })
            {
                click ("burger menu");
                EXPECT_TRUE (choose (text)) << text;
            }

            EXPECT_EQ (dialogs.fileRequests.size(), 3u);
            return dialogs.fileRequests;
        }
    };
}

TEST_F (ToolbarChooserFolder, StartsInAFolderThatExistsAndOpenTakesIt)
{
    zor::test::TempFolder home;
    zor::test::ScopedEnvironment homeVariable ("HOME", home.getFile().getFullPathName());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_EQ (documents, home.getChildFile ("Documents"));
    const auto elsewhere = home.getChildFile ("presets");
    ASSERT_TRUE (elsewhere.createDirectory());

    useBank ({ "Warm" });
    makeToolbar();
    core->setPresetSource ({}, {}, {}, true);

    struct Case { const char* what; juce::String remembered; bool makeDocuments; juce::File start; };
    const Case cases[] = {
        { "a fresh home: the default, Documents, is missing", documents.getFullPathName(), false, home.getFile() },
        { "Documents exists", documents.getFullPathName(), true, documents },
        { "a remembered folder", elsewhere.getFullPathName(), true, elsewhere },
        { "a remembered folder that is gone", home.getChildFile ("gone").getFullPathName(), false, home.getFile() },
        { "a relative path", "presets", false, home.getFile() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        documents.deleteRecursively();
        if (c.makeDocuments)
            ASSERT_TRUE (documents.createDirectory());
        prefs()->set (ZorsResources::importExportDirectoryId, c.remembered, 0, true);

        const auto made = requests();
        ASSERT_EQ (made.size(), 3u);
        const auto start = c.start.getFullPathName();
        EXPECT_EQ (made[0].initialFile.getParentDirectory().getFullPathName(), start);
        EXPECT_EQ (made[1].initialFile.getFullPathName(), start);
        EXPECT_EQ (made[2].initialFile.getFullPathName(), start);

        // JUCE's chooser on these requests: each shows the folder, and the folder chooser of
        // "All presets" can take it as it stands (its Open button is enabled).
        for (const auto& request : made)
        {
            const juce::WildcardFileFilter filter (request.filters, "*", "files");
            juce::FileBrowserComponent browser (request.flags, request.initialFile, &filter, nullptr);
            EXPECT_EQ (browser.getRoot().getFullPathName(), start) << request.title;

            if ((request.flags & juce::FileBrowserComponent::canSelectDirectories) != 0)
            {
                EXPECT_TRUE (browser.currentFileIsValid()) << request.title;
                EXPECT_EQ (browser.getSelectedFile (0).getFullPathName(), start) << request.title;
            }
        }
    }

    EXPECT_TRUE (dialogs.asked.empty());
}
