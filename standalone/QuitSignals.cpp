/*
 * Carries a quit signal from the handler to the message thread through one static flag. The
 * constructor clears the flag, installs the handler and starts the timer, and the destructor
 * undoes this in reverse.
 */
#include "standalone/QuitSignals.h"

#include <csignal>

#include <signal.h>

namespace vq
{
    namespace
    {
        // A handler may interrupt any code, so it only writes this type, which is made for that.
        volatile std::sig_atomic_t quitRequested = 0;

        constexpr int watchedSignals[] = { SIGINT, SIGTERM, SIGHUP };
        struct sigaction previousActions[std::size (watchedSignals)] {};

        extern "C" void noteQuitSignal (int)
        {
            quitRequested = 1;
        }
    }

    QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuit, int pollMilliseconds)
        : onQuitRequest (std::move (onQuit))
    {
        quitRequested = 0;

        struct sigaction action {};
        action.sa_handler = noteQuitSignal;
        sigemptyset (&action.sa_mask);
        // Lets interrupted system calls resume where possible instead of failing with EINTR.
        action.sa_flags = SA_RESTART;

        for (size_t i = 0; i < std::size (watchedSignals); ++i)
            sigaction (watchedSignals[i], &action, &previousActions[i]);

        startTimer (pollMilliseconds);
    }

    QuitSignalWatcher::~QuitSignalWatcher()
    {
        stopTimer();

        for (size_t i = 0; i < std::size (watchedSignals); ++i)
            sigaction (watchedSignals[i], &previousActions[i], nullptr);
    }

    bool QuitSignalWatcher::isRequestPending() noexcept
    {
        return quitRequested != 0;
    }

    void QuitSignalWatcher::timerCallback()
    {
        if (quitRequested == 0)
            return;

        // Cleared before the call, so a signal arriving during the callback is kept for the next
        // tick.
        quitRequested = 0;

        if (onQuitRequest != nullptr)
            onQuitRequest();
    }
}
