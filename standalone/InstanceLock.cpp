#include "standalone/InstanceLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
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

    juce::File InstanceLock::getLockFile (const juce::String& name, const juce::File& userDataFolder)
    {
        // In the folder the lock protects: two instances that would share it are refused
        // whatever else differs between their sessions (a runtime folder, a display).
        if (! userDataFolder.isDirectory())
            userDataFolder.createDirectory();

        return userDataFolder.getChildFile (name + ".lock");
    }
}
