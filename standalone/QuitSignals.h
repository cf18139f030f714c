#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vq
{
    /** Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C in the terminal, logout, shutdown, a closed
        terminal) into a quit request handled on the message thread. The signal handler only
        sets a flag; a timer on the message thread polls it and calls the request function, so
        the program quits the way its close button makes it quit. The previous handlers come
        back when the watcher is destroyed. Message thread only; one watcher at a time. */
    class QuitSignalWatcher : private juce::Timer
    {
    public:
        explicit QuitSignalWatcher (std::function<void()> onQuitRequest, int pollMilliseconds = 50);
        ~QuitSignalWatcher() override;

        /** Whether a signal arrived that the timer has not handed on yet. */
        static bool isRequestPending() noexcept;

    private:
        void timerCallback() override;

        std::function<void()> onQuitRequest;

        JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
    };
}
