/*
 * Puts files in place so that a reader of the target finds either the old content or the complete
 * new one. The bytes go into a file of another name in the target's folder, are flushed and
 * closed, and a rename then swaps that file in. The order matters: renaming before the flush could
 * leave a cut-off target after a power loss. The copy uses one fixed partial name, while the byte
 * writer draws a random one.
 */
#include "framework/base/WholeFileCopy.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq
{
    namespace
    {
        // A signal can interrupt open() before it does anything, so EINTR means try again.
        // O_CLOEXEC keeps the descriptor out of programs this process starts, and mode counts only
        // when flags hold O_CREAT.
        int openRetrying (const char* path, int flags, mode_t mode = 0)
        {
            int fd;
            do
                fd = ::open (path, flags | O_CLOEXEC, mode);
            while (fd < 0 && errno == EINTR);
            return fd;
        }

        // write() may take fewer bytes than asked: if 40000 of 65536 are taken, the next round
        // offers the remaining 25536. A size of 0 succeeds without a call.
        bool writeAll (int fd, const char* data, ssize_t size)
        {
            while (size > 0)
            {
                const auto written = ::write (fd, data, (size_t) size);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                    return false;

                data += written;
                size -= written;
            }

            return true;
        }

        bool syncPath (const juce::File& file, int flags)
        {
            const int fd = openRetrying (file.getFullPathName().toRawUTF8(), flags);

            if (fd < 0)
                return false;

            const bool ok = ::fsync (fd) == 0;
            // close() stands first so that the descriptor is released even when fsync failed.
            return ::close (fd) == 0 && ok;
        }

        void syncFolder (const juce::File& folder)
        {
            // Makes the rename itself durable; some file systems refuse, which costs nothing.
            syncPath (folder, O_RDONLY | O_DIRECTORY);
        }
    }

    juce::File getPartialFileFor (const juce::File& target)
    {
        return target.getParentDirectory().getChildFile ("." + target.getFileName() + ".partial");
    }

    bool copyFileWhole (const juce::File& source, const juce::File& target)
    {
        const int in = openRetrying (source.getFullPathName().toRawUTF8(), O_RDONLY);

        if (in < 0)
            return false;

        const auto partial = getPartialFileFor (target);
        // O_TRUNC drops what an interrupted earlier copy left under this name. O_NOFOLLOW makes
        // the open fail if the name is a symbolic link, instead of writing through it.
        const int out = openRetrying (partial.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);

        if (out < 0)
        {
            ::close (in);
            return false;
        }

        bool ok = true;
        char buffer[65536];

        for (;;)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                ok = false;

            // At the end of the source (got is 0) ok keeps its value. After a read error it is
            // already false, and the short circuit keeps the negative count away from writeAll.
            if (got <= 0 || ! (ok = writeAll (out, buffer, got)))
                break;
        }

        // Both calls stand left of && so that they run even after a failed write; close() can
        // itself report a write error.
        ok = ::fsync (out) == 0 && ok;
        ok = ::close (out) == 0 && ok;
        ::close (in);

        if (ok && std::rename (partial.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            syncFolder (target.getParentDirectory());
            return true;
        }

        ::unlink (partial.getFullPathName().toRawUTF8());
        return false;
    }

    bool moveWrittenFileIntoPlace (const juce::File& written, const juce::File& target)
    {
        // A rename cannot cross file systems, so written must lie on the target's; otherwise this
        // fails and written is deleted below. The caller must have handed all its buffered bytes
        // to the system first.
        if (syncPath (written, O_RDWR)
            && std::rename (written.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            syncFolder (target.getParentDirectory());
            return true;
        }

        ::unlink (written.getFullPathName().toRawUTF8());
        return false;
    }

    bool writeFileWhole (const juce::File& target, const void* data, size_t numBytes)
    {
        if (target.isDirectory())
            return false;

        const auto folder = target.getParentDirectory();
        const auto stem = "." + target.getFileNameWithoutExtension() + "_temp";
        juce::File temporary;
        int out = -1;

        // A new name each time (never another writer's file): O_EXCL refuses one that exists.
        for (int attempt = 0; attempt < 16 && out < 0; ++attempt)
        {
            // Going through uint32 keeps a negative draw at eight hex digits: -1 becomes ffffffff,
            // not sixteen f's.
            const auto random = (juce::uint32) juce::Random::getSystemRandom().nextInt();
            temporary = folder.getChildFile (stem + juce::String::toHexString ((juce::int64) random) + target.getFileExtension());
            out = openRetrying (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);

            // Only a name already taken is worth another draw; a missing folder or denied access
            // would fail the same way each time.
            if (out < 0 && errno != EEXIST)
                return false;
        }

        if (out < 0)
            return false;

        // With no bytes data is not touched, so it may be null, and the target becomes an empty
        // file. The limit guards the cast to the signed count writeAll works with.
        bool ok = numBytes == 0 || (numBytes <= (size_t) std::numeric_limits<ssize_t>::max()
                                    && writeAll (out, static_cast<const char*> (data), (ssize_t) numBytes));
        ok = ::fsync (out) == 0 && ok;
        ok = ::close (out) == 0 && ok;

        if (ok && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            syncFolder (folder);
            return true;
        }

        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    bool writeXmlFileWhole (const juce::XmlElement& element, const juce::File& target)
    {
        // The document is built in memory first, so its full size is known before a file is
        // created.
        juce::MemoryOutputStream text;
        element.writeTo (text);
        return writeFileWhole (target, text.getData(), text.getDataSize());
    }
}
