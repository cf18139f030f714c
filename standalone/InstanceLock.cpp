#include "standalone/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq
{
    InstanceLock::InstanceLock (const juce::File& lockFile)
    {
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (descriptor < 0)
        {
            problem = lockFile.getFullPathName() + ": " + juce::String (std::strerror (errno));
            return;
        }

        int result;

        do
            result = ::flock (descriptor, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);

        if (result == 0)
        {
            state = State::acquired;
            return;
        }

        if (errno == EWOULDBLOCK)
            state = State::heldElsewhere;
        else
            problem = lockFile.getFullPathName() + ": " + juce::String (std::strerror (errno));

        ::close (descriptor);
        descriptor = -1;
    }

    InstanceLock::~InstanceLock()
    {
        if (descriptor >= 0)
            ::close (descriptor);  // closing the last descriptor releases the lock
    }

    juce::File InstanceLock::getLockFile (const juce::String& name, const juce::File& fallbackFolder)
    {
        const auto fileName = name + ".lock";

        if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        {
            struct stat info {};

            if (::stat (runtime, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
                && ::access (runtime, W_OK | X_OK) == 0)
                return juce::File (juce::CharPointer_UTF8 (runtime)).getChildFile (fileName);
        }

        if (! fallbackFolder.isDirectory())
            fallbackFolder.createDirectory();

        return fallbackFolder.getChildFile (fileName);
    }
}
