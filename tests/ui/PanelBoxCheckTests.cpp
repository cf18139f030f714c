// A missing or damaged sprite box: the core's editor content is the error label instead of the
// panel. The box folder and each box's verdict are fixed once per process, so every case runs
// in a process of its own (a death-test child started afresh).

#include "ui/Editor.h"
#include "ui/PanelBoxFiles.h"

#include "product/Core.h"
#include "product/ProductTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    // Breaks one sprite box in a private shared data folder and checks that the core then hands
    // out the error label, or with intact boxes the panel. makeSharedDataWith prepares the folder
    // and points the environment variable at it, which has to happen before the Core is built.
    // contentIsErrorLabel then asks the core for its content and turns the result into an exit
    // status, which EXPECT_EXIT reads from the child. The faults are a box left out, one without
    // its last byte, and one with a single bit flipped.
    enum class Fault { missing, shortened, alteredByte };

    /** A shared data folder like the build's, with the box of that id broken as asked. */
    juce::File makeSharedDataWith (const juce::String& brokenId, Fault fault, const juce::File& root)
    {
        const auto build = zor::test::useBuildSharedData();
        // All other entries are linked whole. Only assets_box is made anew, so that one file in it
        // can differ while the build's own folder stays untouched.
        for (const auto& entry : build.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (entry.getFileName() != "assets_box")
                entry.createSymbolicLink (root.getChildFile (entry.getFileName()), true);

        const auto boxes = root.getChildFile ("assets_box");
        boxes.createDirectory();
        // Compared by address below, which relies on getDescriptor returning the same pointer for
        // the same box.
        const auto* broken = PanelBoxFiles::getDescriptor (brokenId);

        for (const auto& id : PanelBoxFiles::getIds())
        {
            const auto* descriptor = PanelBoxFiles::getDescriptor (id);
            const auto from = build.getChildFile ("assets_box").getChildFile (descriptor->relativePath);
            const auto to = boxes.getChildFile (descriptor->relativePath);
            // The relative path may hold subfolders, which have to exist before a link or file is
            // put there.
            to.getParentDirectory().createDirectory();

            if (descriptor != broken)
            {
                from.createSymbolicLink (to, true);
                continue;
            }

            juce::MemoryBlock bytes;
            from.loadFileAsData (bytes);
            if (fault == Fault::missing)
                continue;
            // Dropping a byte changes the file's size. The other branch flips the lowest bit of
            // the middle byte, so the size stays right and only the content gives the damage away.
            if (fault == Fault::shortened)
                bytes.setSize (bytes.getSize() - 1);
            else
                static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x01;
            to.replaceWithData (bytes.getData(), bytes.getSize());
        }

        // The 1 lets this replace a value that is already set.
        setenv (vq::PluginResources::sharedDataEnvironmentVariable, root.getFullPathName().toRawUTF8(), 1);
        return root;
    }

    /** Runs in the child: 0 when the content is the error label with its exact text. */
    int contentIsErrorLabel (const juce::String& brokenId, Fault fault)
    {
        // createTempFile only picks an unused name; the directory is made in the next step.
        const auto root = juce::File::createTempFile ("zor-boxes");
        root.createDirectory();
        makeSharedDataWith (brokenId, fault, root);

        // Starts as failure, and only the last branch below clears it. The inner block destroys
        // the content and then the core before the folder is deleted.
        int status = 1;
        {
            Core core;
            core.markConstructionComplete();
            Core::setEditorContentFactory (&Editor::createContentFor);
            std::unique_ptr<juce::Component> content (core.createEditorContent());
            // The factory is static and would outlast this core, so it is taken out again.
            Core::setEditorContentFactory (nullptr);

            const juce::String expected ("Error loading graphic resources.\n\nTo fix the issue, please re-install\nZor TVX ver. 1.0.3");
            auto* label = dynamic_cast<juce::Label*> (content.get());
            if (label == nullptr)
                std::fprintf (stderr, "content is not a label\n");
            else if (label->getText() != expected)
                std::fprintf (stderr, "label text: %s\n", label->getText().toRawUTF8());
            else
                status = 0;
        }

        root.deleteRecursively();
        return status;
    }
}

TEST (PanelBoxCheck, MissingOrDamagedBoxGivesTheErrorLabel)
{
    // In this style gtest runs the test binary again for each death test, so the child does not
    // inherit boxes already judged in the parent.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const std::tuple<const char*, Fault, const char*> cases[] = {
        { "", Fault::missing, "main box missing" },
        { "clipper_light", Fault::shortened, "last box one byte short" },
        { "fonts", Fault::alteredByte, "typeface box with one byte changed" },
        { "tvx_level", Fault::missing, "a knob's box missing" },
    };

    // _Exit ends the child at once with the returned status, without running exit handlers or
    // static destructors.
    for (const auto& [id, fault, what] : cases)
        EXPECT_EXIT (std::_Exit (contentIsErrorLabel (id, fault)), ::testing::ExitedWithCode (0), "") << what;
}

TEST (PanelBoxCheck, IntactBoxesGiveThePanel)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // Returns an exit status, so 0 means that the content is the panel's Editor.
    const auto panel = []
    {
        zor::test::useBuildSharedData();
        Core core;
        core.markConstructionComplete();
        Core::setEditorContentFactory (&Editor::createContentFor);
        std::unique_ptr<juce::Component> content (core.createEditorContent());
        Core::setEditorContentFactory (nullptr);
        return dynamic_cast<Editor*> (content.get()) != nullptr ? 0 : 1;
    };

    EXPECT_EXIT (std::_Exit (panel()), ::testing::ExitedWithCode (0), "");
}
