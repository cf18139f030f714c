/*
 * Gets a writable folder ready, picks start folders, clears out leftover temporary files and moves
 * unreadable files aside. A file standing where a folder should be leads to a warning box whose
 * state lives in one file-wide pointer shared by asking, answering and closing. That box outlasts
 * the call that opened it, so closeFolderQuestion() has to run before JUCE shuts down. Clean-up
 * passes from an age limit through a directory scan to a strict name test, and only then to
 * deletion. Messages for stderr go through printStartupLine(), which reads a name kept under a
 * spin lock.
 */
#include "framework/base/FolderUtilities.h"
#include "framework/base/TextUtilities.h"

#include <cstdio>

#include <juce_gui_basics/juce_gui_basics.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

namespace vq
{
    namespace
    {
        // Set while the program's libraries are set up, before main().
        const juce::Time processStartTime = juce::Time::getCurrentTime();

        bool isWritableFolder (const juce::File& folder)
        {
            return folder.isDirectory() && folder.hasWriteAccess();
        }

        /** The question about a file standing in a folder's place, while it is on the screen or
            until it is closed. Not a static object: the window must go before JUCE does, so
            closeFolderQuestion() deletes it. */
        struct FolderQuestion
        {
            juce::File folder;
            std::unique_ptr<juce::AlertWindow> window;
        };

        // Owns the question. It stays set after an answer, with the window merely hidden, until
        // closeFolderQuestion() or the next question frees it.
        FolderQuestion* openQuestion = nullptr;

        /** The answer; a window closed unanswered (deleted) hears nothing. */
        void folderQuestionAnswered (int result, juce::AlertWindow* window)
        {
            // A null window means it was deleted before the callback ran. The comparison ignores
            // an answer from a window that is no longer the current question.
            if (window == nullptr || openQuestion == nullptr || openQuestion->window.get() != window)
                return;

            window->setVisible (false);

            if (result != 1)
                return;

            const auto folder = openQuestion->folder;

            // The disk is looked at again because the box may have stood open for a long time: the
            // file may be gone, or a folder may already be in its place.
            if (folder.existsAsFile())
                folder.deleteFile();

            if (! folder.exists())
                folder.createDirectory();
        }

        /** Opens the question without waiting for it (one at a time). */
        void askToReplaceLater (const juce::File& folder, const juce::String& title, const juce::String& message)
        {
            if (isFolderQuestionOpen())
                return;

            // Frees an earlier question that was answered but whose hidden window is still held.
            closeFolderQuestion();
            auto question = std::make_unique<FolderQuestion>();
            question->folder = folder;
            question->window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::WarningIcon, nullptr);
            question->window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
            question->window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
            // Set before the modal state begins, since the callback recognises its window through
            // this pointer. The last argument of enterModalState is false because the unique_ptr,
            // not JUCE, deletes the window.
            openQuestion = question.release();
            openQuestion->window->enterModalState (true, juce::ModalCallbackFunction::forComponent (folderQuestionAnswered,
                                                                                                 openQuestion->window.get()),
                                                   false);
        }
    }

    bool ensureWritableFolder (const juce::File& folder, const juce::String& productName)
    {
        // Nothing may wait for the user here: the question stays open while this start fails.
        return ensureWritableFolder (folder, productName, [folder] (const juce::String& title, const juce::String& message)
        {
            // Returning false makes the calling overload give up at once; a later OK is carried
            // out by folderQuestionAnswered(), not by that call.
            askToReplaceLater (folder, title, message);
            return false;
        });
    }

    bool isFolderQuestionOpen()
    {
        // Passing false also counts the box as open when another modal component lies on top of
        // it.
        return openQuestion != nullptr && openQuestion->window != nullptr && openQuestion->window->isCurrentlyModal (false);
    }

    void closeFolderQuestion()
    {
        // The pointer is cleared before the delete, so anything that looks at openQuestion while
        // the window is being destroyed finds null instead of a half-deleted object.
        delete std::exchange (openQuestion, nullptr);
    }

    bool ensureWritableFolder (const juce::File& folder, const juce::String& productName,
                               const std::function<bool (const juce::String&, const juce::String&)>& askToReplaceFile)
    {
        if (isWritableFolder (folder))
            return true;

        if (folder.existsAsFile())
        {
            const auto title = productName.isEmpty() ? juce::String ("Warning!") : productName + " alert!";
            const auto message = "The following path must be a folder, but it appears to be a file instead:\n"
                               + folder.getFullPathName()
                               + "\nDelete the file and create the folder in its place?";

            // An empty function counts as a refusal, so the file is never deleted without a yes.
            if (askToReplaceFile == nullptr || ! askToReplaceFile (title, message))
                return false;

            folder.deleteFile();
        }

        if (! folder.exists())
            folder.createDirectory();

        // The results of deleting and creating are not looked at one by one; this last check
        // covers them. If the file could not be deleted, the path still exists, nothing is created
        // and the answer is false.
        return isWritableFolder (folder);
    }

    juce::File getRealHomeFolder()
    {
        // The XDG convention: $HOME names the home; a Flatpak keeps it the real one.
        if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
            return juce::File (textFromOutsideUtf8 (home));

        // sysconf gives -1 when the system names no limit, hence the fallback size.
        long size = sysconf (_SC_GETPW_R_SIZE_MAX);
        if (size <= 0)
            size = 16384;

        std::vector<char> buffer ((size_t) size);
        passwd record {};
        passwd* found = nullptr;

        // A return of 0 with found still null means that the user has no entry. The strings in
        // record point into buffer, so pw_dir must be used while buffer is alive.
        if (getpwuid_r (getuid(), &record, buffer.data(), buffer.size(), &found) == 0
            && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
            return juce::File (textFromOutsideUtf8 (found->pw_dir));

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::File getExistingStartFolder (const juce::String& rememberedPath, const juce::File& preferred)
    {
        // The path is tested as text first, because juce::File expects an absolute path and would
        // resolve a relative one against the current directory.
        if (juce::File::isAbsolutePath (rememberedPath) && juce::File (rememberedPath).isDirectory())
            return juce::File (rememberedPath);

        for (const auto& candidate : { preferred, juce::File::getSpecialLocation (juce::File::userHomeDirectory) })
            if (candidate.isDirectory())
                return candidate;

        return juce::File ("/");
    }

    juce::Time getProcessStartTime()
    {
        return processStartTime;
    }

    bool isTemporaryFileNameFor (const juce::String& fileName, const juce::String& targetName)
    {
        // The leading slash only makes the name an absolute path, so that juce::File can split it:
        // "settings.xml" gives "settings" and ".xml".
        const juce::File target ("/" + targetName);
        const auto stem = target.getFileNameWithoutExtension();
        const auto extension = target.getFileExtension();

        if (stem.isEmpty() || targetName.containsChar ('/'))
            return false;

        if (fileName == "." + targetName + ".partial")
            return true;

        auto name = fileName.startsWithChar ('.') ? fileName.substring (1) : fileName;
        const auto prefix = stem + "_temp";

        // The length test demands at least one character between prefix and extension:
        // "settings_temp.xml" is refused, "settings_temp1f.xml" goes on with "1f".
        if (! name.startsWith (prefix) || ! name.endsWith (extension) || name.length() <= prefix.length() + extension.length())
            return false;

        // The random part is the lower-case hex text of an int. A clash adds a number: in
        // brackets, after "_" when the text ends in a digit, else directly.
        const auto random = name.substring (prefix.length(), name.length() - extension.length());
        // The whole middle part must match: "1f", "1f(2)", "10_2" and "1f2" pass, while "file"
        // fails on its "i" and "l". This keeps a user's own "settings_tempfile.xml" from being
        // deleted.
        static const std::regex pattern ("[0-9a-f]{1,8}(_[0-9]{1,9}|\\([0-9]{1,9}\\))?|[0-9a-f]{0,7}[a-f][0-9]{1,9}");
        return std::regex_match (random.toStdString(), pattern);
    }

    int removeStaleTemporaryFiles (const juce::File& folder, const juce::StringArray& targetNames, juce::Time olderThan)
    {
        int removed = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            const auto name = file.getFileName();

            // Symbolic links are left alone, and a file modified exactly at the limit is kept.
            if (file.isSymbolicLink() || entry.getModificationTime() >= olderThan)
                continue;

            for (const auto& target : targetNames)
            {
                if (isTemporaryFileNameFor (name, target))
                {
                    if (file.deleteFile())
                        ++removed;

                    // One matching target is enough; going on could try to delete and count the
                    // same file twice.
                    break;
                }
            }
        }

        return removed;
    }

    int removeAbandonedTemporaryFiles (const juce::File& folder, const juce::StringArray& targetNames)
    {
        const auto aMinuteAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
        const auto started = getProcessStartTime();
        // The earlier moment wins. Twenty seconds after the start the limit is a minute ago, which
        // is before the start; an hour later it is the start itself.
        return removeStaleTemporaryFiles (folder, targetNames, started < aMinuteAgo ? started : aMinuteAgo);
    }

    namespace
    {
        juce::SpinLock startupNameLock;

        // A function-local static is built on first use, so the name is usable even during static
        // initialisation. Callers hold startupNameLock while they touch the reference.
        juce::String& startupLineName()
        {
            static juce::String name;
            return name;
        }
    }

    void setStartupLineName (const juce::String& name)
    {
        const juce::SpinLock::ScopedLockType sl (startupNameLock);
        startupLineName() = name;
    }

    void printStartupLine (const juce::String& text)
    {
        juce::String name;
        {
            // Only the copy is made under the lock; the slower formatting and writing happen after
            // it is released.
            const juce::SpinLock::ScopedLockType sl (startupNameLock);
            name = startupLineName();
        }

        // Double breaks are replaced first, so "A\n\nB" becomes "A B" with a single space.
        auto line = text.replace ("\n\n", " ").replace ("\n", " ").trim();

        if (name.isNotEmpty() && ! line.startsWith (name))
            line = name + ": " + line;

        std::fprintf (stderr, "%s\n", line.toRawUTF8());
        std::fflush (stderr);
    }

    juce::File setAsideRefusedFile (const juce::File& file, const juce::String& reason)
    {
        if (! file.existsAsFile())
            return {};

        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        const auto stem = file.getFileNameWithoutExtension() + ".damaged-" + stamp;
        auto target = file.getSiblingFile (stem + file.getFileExtension());

        // Tries "-2" up to "-999" when files set aside within the same second already hold the
        // name.
        for (int n = 2; target.exists() && n < 1000; ++n)
            target = file.getSiblingFile (stem + "-" + juce::String (n) + file.getFileExtension());

        // The target is checked once more because moveFileTo() replaces an existing file, which
        // would destroy one set aside earlier.
        const bool moved = ! target.exists() && file.moveFileTo (target);

        printStartupLine ("\"" + file.getFullPathName() + "\" could not be read (" + reason + "); "
                          + (moved ? "it was set aside as \"" + target.getFileName() + "\" and defaults are used"
                                   : juce::String ("it could not be set aside; defaults are used")));

        return moved ? target : juce::File();
    }
}
