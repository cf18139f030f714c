// The data-folder guard and the real home folder.

#include "framework/base/FolderUtilities.h"
#include "framework/base/WholeFileCopy.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    // Plays the user: it counts the questions, keeps the text of the last one and gives the
    // prepared answer.
    struct Question
    {
        int asked = 0;
        juce::String title, message;
        bool answer = false;

        auto responder()
        {
            // Captures this, so the Question must outlive the responder. The answer is read when
            // the question is asked and may be set after the responder is made.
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

    // Three levels are missing, so the parents have to be created as well.
    const auto nested = temp.getChildFile ("a/b/c");
    EXPECT_TRUE (vq::ensureWritableFolder (nested, "Zor TVX", question.responder()));
    EXPECT_TRUE (nested.isDirectory());
    EXPECT_EQ (question.asked, 0);
}

TEST (EnsureWritableFolder, AsksBeforeReplacingAFile)
{
    zor::test::TempFolder temp;
    const auto path = temp.getChildFile ("Data");

    // The refusal has to come first, as it leaves a file in place. After the acceptance the path
    // is a folder, and the file could not be written there again.
    for (const bool ok : { false, true })
    {
        ASSERT_TRUE (path.replaceWithText ("user content"));
        // A new Question for each pass, so that asked counts this pass alone.
        Question question;
        question.answer = ok;

        EXPECT_EQ (vq::ensureWritableFolder (path, "Zor TVX", question.responder()), ok);
        EXPECT_EQ (question.asked, 1);
        // The title is the given name followed by " alert!"; the test with an empty name below
        // shows the other form.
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

TEST (EnsureWritableFolder, WithoutAResponderAFileInThePlaceIsAskedAboutWithoutWaiting)
{
    // Without a responder the question is a real window, which cannot be made without a display.
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no display: the question is a window";

    struct Case
    {
        const char* name;
        const char* button;  ///< the button pressed; null: the owner closes the box unanswered
        bool replaced;
    };

    // Only OK may replace the file; closing the box counts as a refusal, just like Cancel.
    const Case cases[] { { "closed by its owner", nullptr, false }, { "Cancel", "Cancel", false }, { "OK", "OK", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zor::test::TempFolder temp;
        const auto path = temp.getChildFile ("Data");
        ASSERT_TRUE (path.replaceWithText ("user content"));

        // The start that needs the folder fails at once; the question stays open, alone.
        EXPECT_FALSE (vq::ensureWritableFolder (path, "Zor TVX"));
        ASSERT_TRUE (vq::isFolderQuestionOpen());
        // A second call while the box is open fails too and must not stack another box on it,
        // hence the count of 1 below.
        EXPECT_FALSE (vq::ensureWritableFolder (path, "Zor TVX"));
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr);
        // Its title and message are the responder's (above).
        EXPECT_EQ (box->getName(), juce::String ("Zor TVX alert!"));

        if (c.button == nullptr)
        {
            // A SafePointer turns null when its component is deleted. No messages run between the
            // call and the check, so the box has to be deleted inside closeFolderQuestion()
            // itself.
            juce::Component::SafePointer<juce::Component> window (box);
            vq::closeFolderQuestion();
            EXPECT_EQ (window, nullptr);
        }
        else
        {
            juce::TextButton* button = nullptr;
            // Finds the button by its text, as the box offers its buttons only as child
            // components.
            for (auto* child : box->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == c.button)
                    button = b;
            ASSERT_NE (button, nullptr);
            // triggerClick() only posts the click. The answer is handled when messages are pumped,
            // so the state cannot be checked straight away.
            button->triggerClick();
            ASSERT_TRUE (zor::test::pumpMessagesUntil ([] { return ! vq::isFolderQuestionOpen(); })) << "the box stayed open";
        }

        // Lets messages that are still queued run before the windows are counted and the disk is
        // looked at.
        zor::test::pumpMessagesFor (30);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (path.isDirectory(), c.replaced);
        if (! c.replaced)
        {
            EXPECT_EQ (path.loadFileAsString(), juce::String ("user content"));
        }

        // The question is already closed on both paths here, so this call also covers closing when
        // none is open.
        vq::closeFolderQuestion();
    }
}

TEST (EnsureWritableFolder, UntitledQuestionAndUnwritableParent)
{
    zor::test::TempFolder temp;
    const auto file = temp.getChildFile ("f");
    ASSERT_TRUE (file.replaceWithText ("x"));
    Question question;
    // The Question answers no by default, so the file stays and the call fails. With an empty name
    // the title is the plain "Warning!".
    EXPECT_FALSE (vq::ensureWritableFolder (file, {}, question.responder()));
    EXPECT_EQ (question.title, juce::String ("Warning!"));

    // Nothing can be made inside /proc, not even by root: a folder there cannot be created.
    const auto underProc = juce::File ("/proc").getChildFile ("zor-tvx-test-folder").getChildFile ("inner");
    // The case depends on a real /proc: if it were missing, root could simply create the folder
    // there.
    ASSERT_TRUE (juce::File ("/proc").isDirectory());
    EXPECT_FALSE (vq::ensureWritableFolder (underProc, "Zor TVX", question.responder()));
    EXPECT_FALSE (underProc.exists());

    // A parent that is a regular file stops every account, root too.
    const auto underFile = file.getChildFile ("inner").getChildFile ("deeper");
    EXPECT_FALSE (vq::ensureWritableFolder (underFile, "Zor TVX", question.responder()));
    EXPECT_FALSE (underFile.exists());
    // The file that blocked the path must come through with its content.
    EXPECT_EQ (file.loadFileAsString(), juce::String ("x"));
}

TEST (EnsureWritableFolder, AReadOnlyFolderAndOneInsideItAreRefused)
{
    // Permission bits stop every account but root: as root, the case runs as nobody.
    ZOR_RUN_AS_NOBODY_WHEN_ROOT();

    zor::test::TempFolder temp;
    Question question;
    const auto locked = temp.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.setReadOnly (true));
    // The missing inner folder cannot be created, because its parent does not allow writing.
    EXPECT_FALSE (vq::ensureWritableFolder (locked.getChildFile ("inner"), "Zor TVX", question.responder()));
    EXPECT_FALSE (locked.getChildFile ("inner").exists());
    // Existing is not enough: a folder that is there but cannot be written to is refused as well.
    EXPECT_FALSE (vq::ensureWritableFolder (locked, "Zor TVX", question.responder()));
    EXPECT_EQ (question.asked, 0);  // folders, not files: nothing to ask
    // Gives write access back before temp goes out of scope.
    locked.setReadOnly (false);
}

TEST (RealHomeFolder, IsHomeWhenAbsoluteElseTheUserDatabaseRecord)
{
    const auto* record = getpwuid (getuid());
    ASSERT_NE (record, nullptr);
    // getpwuid() returns storage that later calls may overwrite, so the path is copied into a File
    // at once.
    const juce::File recorded (record->pw_dir);

    zor::test::TempFolder temp;
    // This folder is never created: an absolute HOME is taken without checking that it exists.
    const auto other = temp.getChildFile ("another home");
    // Keeps the characters alive for the whole test, as the first case stores only a pointer to
    // them.
    const auto otherPath = other.getFullPathName().toStdString();

    struct Case { const char* home; juce::File expected; };
    const Case cases[] = {
        { otherPath.c_str(), other },  // set and absolute: taken as it is
        { nullptr, recorded },         // unset
        { "", recorded },              // empty
        { "relative/home", recorded }, // not absolute
    };

    for (const auto& c : cases)
    {
        // A std::string must not be built from a null pointer, so the unset case gets a text of
        // its own for the failure message.
        const std::string home = c.home != nullptr ? c.home : "(unset)";
        zor::test::ScopedEnvironment scoped ("HOME", c.home);
        EXPECT_EQ (vq::getRealHomeFolder().getFullPathName(), c.expected.getFullPathName()) << "HOME " << home;
    }
}

namespace
{
    /** The name juce::TemporaryFile gives a temporary copy of target (the file itself is not kept). */
    juce::String juceTemporaryName (const juce::File& target, int flags = 0)
    {
        const juce::TemporaryFile temporary (target, flags);
        return temporary.getFile().getFileName();
    }
}

TEST (StaleTemporaryFiles, NamesAreThoseJuceWritesGiveTheirCopies)
{
    zor::test::TempFolder folder;
    const auto preferences = folder.getChildFile ("preferences.xml");

    // The names JUCE makes, also when the first choice exists already.
    EXPECT_TRUE (vq::isTemporaryFileNameFor (juceTemporaryName (preferences), "preferences.xml"));
    // With this flag JUCE puts a dot in front of the name, so the hidden form has to be recognised
    // too.
    EXPECT_TRUE (vq::isTemporaryFileNameFor (juceTemporaryName (preferences, juce::TemporaryFile::useHiddenFile), "preferences.xml"));
    EXPECT_TRUE (vq::isTemporaryFileNameFor (juceTemporaryName (folder.getChildFile ("presets.db")), "presets.db"));
    const auto first = juceTemporaryName (preferences);
    EXPECT_TRUE (vq::isTemporaryFileNameFor (folder.getChildFile (first).getNonexistentSibling (false).getFileName(), "preferences.xml"));
    EXPECT_TRUE (vq::isTemporaryFileNameFor (folder.getChildFile (first).getNonexistentSibling (true).getFileName(), "preferences.xml"));

    struct Case { const char* name; const char* target; bool matches; };
    // A name fits if it has an optional leading dot, the target's stem, "_temp", one to eight
    // lower-case hex digits, an optional number such as "_2", and the target's extension. So
    // ffffffff passes, while the nine digits of 123456789 and the upper case of 1A2B do not. The
    // other accepted form is the whole target name between a leading dot and ".partial"; without
    // the dot it is refused. The stem must match from its first letter, which rules out "my
    // preferences".
    const Case cases[] = {
        { "preferences_temp1a2b3c4d.xml", "preferences.xml", true },
        { ".initial_tempffffffff.bin", "initial.bin", true },
        { "preferences_temp1a2b3c4d_2.xml", "preferences.xml", true },
        { "preferences.xml", "preferences.xml", false },
        { "preferences_temp.xml", "preferences.xml", false },
        { "preferences_tempXYZ.xml", "preferences.xml", false },
        { "preferences_temp1A2B.xml", "preferences.xml", false },
        { "preferences_temp123456789.xml", "preferences.xml", false },
        { "preferences_temp1a.bin", "preferences.xml", false },
        { "other_temp1a.xml", "preferences.xml", false },
        { "my preferences_temp1a.xml", "preferences.xml", false },
        { "presets.db-journal", "presets.db", false },
        { "presets_temp1a.db-journal", "presets.db", false },
        { ".presets.db.partial", "presets.db", true },
        { "presets.db.partial", "presets.db", false },
        { ".other.db.partial", "presets.db", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (vq::isTemporaryFileNameFor (c.name, c.target), c.matches) << c.name << " for " << c.target;
}

TEST (StaleTemporaryFiles, OnlyOldCopiesOfTheNamedFilesAreRemoved)
{
    zor::test::TempFolder folder;
    // Serves as the cut-off given to the clean-up: files changed before it may go, later ones
    // stay.
    const auto now = juce::Time::getCurrentTime();
    const auto old = now - juce::RelativeTime::minutes (5);

    auto make = [&] (const juce::String& name, juce::Time modified)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("x"));
        // Set after the writing, since writing stamps the file with the current time.
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    const auto stale = make ("preferences_temp1a2b3c4d.xml", old);
    const auto staleHidden = make (".initial_temp0c.bin", old);
    // The name fits preferences.xml, and only its time, one second past the cut-off, keeps it.
    const auto recent = make ("preferences_temp99.xml", now + juce::RelativeTime::seconds (1));
    // Old and shaped like a temporary, but its target, notes.xml, is not on the list.
    const auto notListed = make ("notes_temp1a.xml", old);
    // This file and the journal are old too, yet they are no temporaries: age alone must not
    // remove anything.
    const auto target = make ("preferences.xml", old);
    const auto journal = make ("presets.db-journal", old);
    const auto folderLikeATemporary = folder.getChildFile ("standalone_temp1a.xml");
    ASSERT_TRUE (folderLikeATemporary.createDirectory());

    // The result is the number of files removed, here stale and staleHidden.
    EXPECT_EQ (vq::removeStaleTemporaryFiles (folder.getFile(), { "preferences.xml", "initial.bin", "standalone.xml", "presets.db" }, now), 2);
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleHidden.exists());

    for (auto& kept : { recent, notListed, target, journal, folderLikeATemporary })
        EXPECT_TRUE (kept.exists()) << kept.getFileName();

    // A folder that does not exist counts as having nothing to remove.
    EXPECT_EQ (vq::removeStaleTemporaryFiles (folder.getChildFile ("missing"), { "preferences.xml" }, now), 0);
}

TEST (StaleTemporaryFiles, TheProcessStartedBeforeTheTestsRan)
{
    EXPECT_LE (vq::getProcessStartTime(), juce::Time::getCurrentTime());
    // The hour is only a loose lower bound that catches a start time of zero or in the wrong unit.
    // A test process older than that would fail here.
    EXPECT_GT (vq::getProcessStartTime(), juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
}

TEST (CopyFileWhole, ReplacesTheDestinationOrLeavesIt)
{
    zor::test::TempFolder folder;
    const auto source = folder.getChildFile ("source.db");
    const auto destination = folder.getChildFile ("presets.db");
    juce::MemoryBlock bytes;

    // Appends one byte of the counter each time, giving 100000 bytes that include zeros. A copy
    // that treated the data as text would not come out equal.
    for (int i = 0; i < 100000; ++i)
        bytes.append (&i, 1);

    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
    // The destination exists already, so the copy has to replace it and not just create it.
    ASSERT_TRUE (destination.replaceWithText ("old"));

    EXPECT_TRUE (vq::copyFileWhole (source, destination));
    juce::MemoryBlock copied;
    ASSERT_TRUE (destination.loadFileAsData (copied));
    EXPECT_TRUE (copied == bytes);

    ASSERT_TRUE (destination.replaceWithText ("old"));
    EXPECT_FALSE (vq::copyFileWhole (folder.getChildFile ("missing.db"), destination));
    // A failed copy must leave the old destination readable, so it may not be emptied before the
    // source has been read.
    EXPECT_EQ (destination.loadFileAsString(), "old");
    EXPECT_FALSE (vq::copyFileWhole (source, folder.getChildFile ("no/such/folder/presets.db")));
    // The two files are source.db and presets.db; hidden files are counted here too, so a leftover
    // with a leading dot would show.
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFiles, false).size(), 2) << "no temporary copy is left";
}

TEST (WriteFileWhole, WritesWhatWriteToWritesOrLeavesTheOldFileAndNoTemporary)
{
    zor::test::TempFolder folder;
    const auto target = folder.getChildFile ("Warm pad.qvp");
    juce::XmlElement element ("preset");
    // The ampersand and the quotes need escaping, so the comparison with JUCE's own output covers
    // that as well.
    element.setAttribute ("name", "Warm & \"pad\"");
    // 4 * 20000 = 80000 characters, far more than the 4096 bytes allowed in the full-disk case
    // below.
    element.setAttribute ("content", juce::String::repeatedString ("AbCd", 20000));

    ASSERT_TRUE (vq::writeXmlFileWhole (element, target));
    const auto reference = folder.getChildFile ("reference.qvp");
    ASSERT_TRUE (element.writeTo (reference));
    EXPECT_EQ (target.loadFileAsString(), reference.loadFileAsString());
    // Removed because onlyTheTarget() expects a single visible file in the folder.
    ASSERT_TRUE (reference.deleteFile());

    // Two searches, for exactly one visible file and no hidden one, as a leftover temporary may
    // have either form of name.
    auto onlyTheTarget = [&] { return folder.getFile().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false).size() == 1
                                      && folder.getFile().findChildFiles (juce::File::findFiles, false, ".*").isEmpty(); };

    {
        // The disk fills up half-way through the file: the old one stays, nothing else.
        SCOPED_TRACE ("full disk");
        ASSERT_TRUE (target.replaceWithText ("old"));
        rlimit previous {};
        getrlimit (RLIMIT_FSIZE, &previous);
        // Writing past the size limit raises SIGXFSZ, which would end the process by default.
        // Ignored, it lets the write fail with an error that the code under test can handle.
        const auto handler = std::signal (SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit keeps its value, and so the process may
        // raise the soft one again afterwards.
        rlimit limit = previous;
        limit.rlim_cur = 4096;
        setrlimit (RLIMIT_FSIZE, &limit);
        // The result is kept and checked only once the limit is lifted, so that a failure report
        // is not itself written under it.
        const bool written = vq::writeXmlFileWhole (element, target);
        // The limit goes back before the signal handler: the other way round, a write in between
        // could still end the process.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, handler);

        EXPECT_FALSE (written);
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_TRUE (onlyTheTarget()) << "a temporary file is left";
    }
    {
        SCOPED_TRACE ("a folder in the place of the file");
        const auto folderTarget = folder.getChildFile ("Folder.qvp");
        // create() makes the missing parent too, so the target's place is taken by a folder that
        // is not empty.
        ASSERT_TRUE (folderTarget.getChildFile ("inside").create());
        EXPECT_FALSE (vq::writeXmlFileWhole (element, folderTarget));
        EXPECT_TRUE (folderTarget.isDirectory());
        // Cleared away so that the check below sees the target alone.
        EXPECT_TRUE (folderTarget.deleteRecursively());
        EXPECT_TRUE (onlyTheTarget());
    }
    {
        SCOPED_TRACE ("no such folder");
        EXPECT_FALSE (vq::writeXmlFileWhole (element, folder.getChildFile ("missing/Warm pad.qvp")));
    }
}

TEST (WriteFileWhole, ItsTemporaryNameIsOneTheCleanUpKnows)
{
    // A write killed before its rename leaves a temporary: the next clean-up must know it.
    zor::test::TempFolder folder;
    const auto target = folder.getChildFile ("Bright.qvp");
    std::atomic<bool> stop { false };
    juce::StringArray seen;

    // Writes the same file over and over, since a temporary exists only for a moment during each
    // write. The long text makes that moment longer.
    std::thread writer ([&] {
        const juce::String text = juce::String::repeatedString ("x", 200000);

        while (! stop)
            vq::writeFileWhole (target, text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8());
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // Each listing races with the writer and may miss the temporary, so the folder is read again
    // until one is seen or ten seconds have passed.
    while (seen.isEmpty() && juce::Time::getMillisecondCounter() < deadline)
        for (const auto& entry : juce::RangedDirectoryIterator (folder.getFile(), false, "*", juce::File::findFiles))
            if (entry.getFile().getFileName() != "Bright.qvp")
                seen.addIfNotAlreadyThere (entry.getFile().getFileName());

    stop = true;
    // Joined before the first ASSERT below: leaving the test with a joinable std::thread would
    // terminate the process.
    writer.join();

    ASSERT_FALSE (seen.isEmpty()) << "no temporary was ever seen";

    for (const auto& name : seen)
        EXPECT_TRUE (vq::isTemporaryFileNameFor (name, "Bright.qvp")) << name;
}

TEST (StaleTemporaryFiles, AnExportFolderLosesOnlyTemporariesNoWriteCanStillOwn)
{
    zor::test::TempFolder folder;
    const auto now = juce::Time::getCurrentTime();

    auto make = [&] (const juce::String& name, juce::Time modified)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("half"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    const auto anHourAgo = now - juce::RelativeTime::hours (1);
    const auto killedExport = make ("Warm_temp1a2b3c4d.qvp", anHourAgo);        // JUCE's name, an older export
    const auto killedHidden = make (".Warm_tempdeadbeef.qvp", anHourAgo);       // ours
    // Its name fits Warm.qvp just as the two above do, so only its fresh time protects it.
    const auto beingWritten = make (".Warm_temp0badf00d.qvp", now);             // another process at it now
    // What follows "_temp" is not a hex number, so this is an ordinary file despite its age.
    const auto usersOwn = make ("Warm_temp notes.qvp", anHourAgo);
    const auto otherPreset = make ("Cold_temp12.qvp", anHourAgo);               // not exported this time

    // Unlike removeStaleTemporaryFiles(), this takes no cut-off and judges the age by itself: an
    // hour is old enough, a file changed just now is not.
    EXPECT_EQ (vq::removeAbandonedTemporaryFiles (folder.getFile(), { "Warm.qvp" }), 2);
    EXPECT_FALSE (killedExport.exists());
    EXPECT_FALSE (killedHidden.exists());

    for (auto& kept : { beingWritten, usersOwn, otherPreset })
        EXPECT_TRUE (kept.exists()) << kept.getFileName();
}
