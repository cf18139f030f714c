/*
 * Resolves box files under one process-wide folder and decides whether each can be used. The
 * folder is fixed first with setBoxFolder; getBoxFile then turns a descriptor's relative path into
 * a file, and verifyBoxFile checks that file and remembers the verdict under its full path. Folder
 * and verdicts each have their own lock.
 */
#include "widgets/box/BoxFile.h"

#include "widgets/box/BoxContentCheck.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

#include <map>

namespace vq::box
{
    // Turning this off skips the MD5 comparison alone; size and contents are still checked.
    // Verdicts already cached do not change with it.
    bool checkBoxDigests = true;

    namespace
    {
        struct FolderState
        {
            juce::CriticalSection lock;
            juce::File folder;
            bool folderSet = false;
        };

        // Built on first use, so code running during static initialisation still gets a
        // constructed lock and folder.
        FolderState& folderState()
        {
            static FolderState state;
            return state;
        }

        struct VerificationCache
        {
            juce::CriticalSection lock;
            std::map<juce::String, juce::Result> verdicts;
        };

        VerificationCache& verificationCache()
        {
            static VerificationCache cache;
            return cache;
        }

        // Runs the cheap tests first: existence and size need no read, so a truncated file is
        // refused before its bytes are loaded.
        juce::Result verify_ (const BoxFileDescriptor& descriptor, const juce::File& file)
        {
            if (! file.existsAsFile())
                return juce::Result::fail ("missing");

            const auto size = file.getSize();

            if (size != (juce::int64) descriptor.size)
                return juce::Result::fail ("size " + juce::String (size) + " instead of " + juce::String (descriptor.size));

            juce::MemoryBlock bytes;

            // The byte count is compared again because the file can change between the size query
            // and the read.
            if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != size)
                return juce::Result::fail ("cannot be read");

            if (checkBoxDigests && ! juce::MD5 (bytes).toHexString().equalsIgnoreCase (juce::String (descriptor.md5)))
                return juce::Result::fail ("MD5 digest differs");

            return checkBoxContents (bytes);
        }
    }

    void setBoxFolder (const juce::File& folder)
    {
        // A 1 x 1 image made once and kept until exit, so that JUCE's image machinery is set up
        // before the first box decodes on a preload thread.
        static const juce::Image keepAlive = []
        {
            juce::Image image (juce::Image::RGB, 1, 1, true);
            return image;
        }();
        juce::ignoreUnused (keepAlive);

        auto& state = folderState();
        const juce::ScopedLock sl (state.lock);

        if (! state.folderSet)
        {
            state.folder = folder;
            state.folderSet = true;
        }
    }

    juce::File getBoxFolder()
    {
        auto& state = folderState();
        const juce::ScopedLock sl (state.lock);
        return state.folder;
    }

    juce::File getBoxFile (const BoxFileDescriptor* descriptor)
    {
        if (descriptor == nullptr || descriptor->relativePath == nullptr)
            return {};

        const auto folder = getBoxFolder();

        if (folder == juce::File())
            return {};

        // Resolved as a URL so that "/" separates folders whatever the platform.
        return juce::URL (folder).getChildURL (juce::String::fromUTF8 (descriptor->relativePath)).getLocalFile();
    }

    juce::Result verifyBoxFile (const BoxFileDescriptor* descriptor)
    {
        if (descriptor == nullptr)
            return juce::Result::fail ("no box descriptor");

        auto& cache = verificationCache();
        // Held during the whole check, so threads asking for the same file at once wait for one
        // check instead of each reading it. getBoxFile takes the folder lock inside this one;
        // taking the two in the opposite order could deadlock.
        const juce::ScopedLock sl (cache.lock);

        const auto file = getBoxFile (descriptor);
        const auto key = file.getFullPathName();

        // Failures are kept as well as successes, so a file repaired on disk stays refused until
        // the process restarts.
        if (const auto found = cache.verdicts.find (key); found != cache.verdicts.end())
            return found->second;

        auto verdict = file == juce::File() ? juce::Result::fail ("no box folder")
                                            : verify_ (*descriptor, file);

        if (verdict.failed())
        {
            verdict = juce::Result::fail ("box file " + (key.isNotEmpty() ? key : juce::String (descriptor->relativePath))
                                          + ": " + verdict.getErrorMessage());
            // Cached verdicts return earlier, so repeated queries for a refused file do not fill
            // the log.
            juce::Logger::writeToLog (verdict.getErrorMessage());
        }

        cache.verdicts.emplace (key, verdict);
        return verdict;
    }

    bool isBoxFileValid (const BoxFileDescriptor* descriptor)
    {
        return verifyBoxFile (descriptor).wasOk();
    }
}
