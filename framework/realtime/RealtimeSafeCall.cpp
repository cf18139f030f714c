/*
 * Passes an action from a waiting thread to the audio callback, or runs it on the waiting thread
 * once callbacks seem to have stopped. request() raises a flag and polls for completion; serve()
 * in the callback, or request() itself under the callback lock, claims that flag and runs the
 * action.
 */
#include "framework/realtime/RealtimeSafeCall.h"

namespace vq
{
    RealtimeSafeCall::RealtimeSafeCall (std::function<void()> actionToRun, int timeoutMilliseconds)
        : action (std::move (actionToRun)), timeoutMs (timeoutMilliseconds)
    {
    }

    void RealtimeSafeCall::request (juce::AudioProcessor* processor)
    {
        if (processor == nullptr)
        {
            // No processor, no callback to wait for.
            if (action != nullptr)
                action();
            return;
        }

        // requested goes up last, so a callback that claims it finds target set and done already
        // lowered.
        target.store (processor);
        done.store (false);
        requested.store (true);

        const auto start = juce::Time::getMillisecondCounter();

        while (! done.load())
        {
            if (audioRunning.load())
            {
                juce::Thread::sleep (10);

                if (juce::Time::getMillisecondCounter() - start >= (juce::uint32) timeoutMs && ! done.load())
                    audioRunning.store (false);
            }
            else
            {
                // A callback starting meanwhile waits on this lock, or has already served us.
                const juce::ScopedLock sl (processor->getCallbackLock());

                // Whichever side swaps true for false runs the action; the other reads false and
                // leaves it alone.
                if (target.load() == processor && requested.exchange (false))
                {
                    if (action != nullptr)
                        action();

                    target.store (nullptr);
                    done.store (true);
                }
            }

            if (! audioRunning.load() && ! done.load())
                juce::Thread::yield(); // the callback took the request and is still running it
        }
    }

    void RealtimeSafeCall::serve (juce::AudioProcessor* processor, bool isRunning)
    {
        if (isRunning)
            audioRunning.store (true);

        if (target.load() == processor && requested.exchange (false))
        {
            if (action != nullptr)
                action();

            // done goes up last because it releases the waiting thread, which may store a new
            // target at once.
            target.store (nullptr);
            done.store (true);
        }
    }
}
