#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** The lock that lets an account run one instance of the application at a time, while
        other accounts of the machine run their own: an exclusive advisory lock (flock) on a
        file in the user data folder the instance works in. It is held until the object goes,
        or the process ends. */
    class InstanceLock
    {
    public:
        enum class State
        {
            acquired,      // this process holds the lock
            heldElsewhere, // another process holds it: an instance is already running
            unavailable    // the lock file could not be opened; nothing was locked
        };

        /** Tries once, without waiting, to lock the file (created with mode 0600 when missing;
            its folder must exist). */
        explicit InstanceLock (const juce::File& lockFile);
        ~InstanceLock();

        State getState() const noexcept { return state; }

        /** Why the lock is unavailable (empty otherwise). */
        const juce::String& getProblem() const noexcept { return problem; }

        /** The lock file: "<name>.lock" in the user data folder itself (created when missing),
            so that no two instances share that folder, whatever their runtime folders. */
        static juce::File getLockFile (const juce::String& name, const juce::File& userDataFolder);

    private:
        int descriptor = -1;
        State state = State::unavailable;
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (InstanceLock)
    };
}
