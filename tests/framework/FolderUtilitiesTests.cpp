// The data-folder guard and the real home folder.

#include "framework/base/FolderUtilities.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace
{
    struct Question
    {
        int asked = 0;
        juce::String title, message;
        bool answer = false;

        auto responder()
        {
            return [this] (const juce::String& t, const juce::String& m)
            {
                ++asked;
                title = t;
                message = m;
                return answer;
            };
        }
    };
}

TEST (EnsureWritableFolder, KeepsOrCreatesFoldersWithoutAsking)
{
    zor::test::TempFolder temp;
    Question question;

    EXPECT_TRUE (vq::ensureWritableFolder (temp.getFile(), "Zor TVX", question.responder()));

    const auto nested = temp.getChildFile ("a/b/c");
    EXPECT_TRUE (vq::ensureWritableFolder (nested, "Zor TVX", question.responder()));
    EXPECT_TRUE (nested.isDirectory());
    EXPECT_EQ (question.asked, 0);
}

TEST (EnsureWritableFolder, AsksBeforeReplacingAFile)
{
    zor::test::TempFolder temp;
    const auto path = temp.getChildFile ("Data");

    for (const bool ok : { false, true })
    {
        ASSERT_TRUE (path.replaceWithText ("user content"));
        Question question;
        question.answer = ok;

        EXPECT_EQ (vq::ensureWritableFolder (path, "Zor TVX", question.responder()), ok);
        EXPECT_EQ (question.asked, 1);
        EXPECT_EQ (question.title, juce::String ("Zor TVX alert!"));
        EXPECT_EQ (question.message,
                   "The following path must be a folder, but it appears to be a file instead:\n"
                   + path.getFullPathName() + "\nDelete the file and create the folder in its place?");

        if (ok)
            EXPECT_TRUE (path.isDirectory());
        else
            EXPECT_EQ (path.loadFileAsString(), juce::String ("user content")); // declined: file untouched
    }
}

TEST (EnsureWritableFolder, UntitledQuestionAndUnwritableParent)
{
    zor::test::TempFolder temp;
    const auto file = temp.getChildFile ("f");
    ASSERT_TRUE (file.replaceWithText ("x"));
    Question question;
    EXPECT_FALSE (vq::ensureWritableFolder (file, {}, question.responder()));
    EXPECT_EQ (question.title, juce::String ("Warning!"));

    // Nothing can be made inside /proc, not even by root: a folder there cannot be created.
    const auto underProc = juce::File ("/proc").getChildFile ("zor-tvx-test-folder").getChildFile ("inner");
    ASSERT_TRUE (juce::File ("/proc").isDirectory());
    EXPECT_FALSE (vq::ensureWritableFolder (underProc, "Zor TVX", question.responder()));
    EXPECT_FALSE (underProc.exists());

    // Permission bits stop every account but root, which may write into read-only folders.
    const auto locked = temp.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.setReadOnly (true));
    const bool bitsBind = geteuid() != 0;
    EXPECT_EQ (vq::ensureWritableFolder (locked.getChildFile ("inner"), "Zor TVX", question.responder()), ! bitsBind);
    EXPECT_EQ (vq::ensureWritableFolder (locked, "Zor TVX", question.responder()), ! bitsBind);
    locked.setReadOnly (false);
}

TEST (RealHomeFolder, ComesFromTheUserDatabaseNotFromHome)
{
    // The test main points HOME into a temporary folder.
    const auto* record = getpwuid (getuid());
    ASSERT_NE (record, nullptr);

    const auto home = vq::getRealHomeFolder();
    EXPECT_EQ (home.getFullPathName(), juce::File (record->pw_dir).getFullPathName());
    EXPECT_NE (home, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}
