#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/RealtimeAnnotations.h"

#include <atomic>
#include <functional>

namespace vq
{
    /** Runs an action inside the next audio callback of a processor, on behalf of the message
        thread, which waits until it has run. When no callback comes within the time-out, the
        requester concludes that audio is stopped and runs the action itself while holding the
        processor's callback lock; later requests then take that path at once until a callback
        is seen again. The action never runs concurrently with the processor's processBlock. */
    class RealtimeSafeCall
    {
    public:
        explicit RealtimeSafeCall (std::function<void()> actionToRun = {}, int timeoutMilliseconds = 250);

        /** Replaces the action; only while no request is open. */
        void setAction (std::function<void()> actionToRun) { action = std::move (actionToRun); }

        /** Message thread: asks for the action and returns once it has run. */
        void request (juce::AudioProcessor* processor);

        /** Audio thread, at the start of every processBlock of processor (the processor the host
            sees, whose callback lock the host holds around the call). */
        void serve (juce::AudioProcessor* processor, bool isRunning);

        /** Whether the requester still believes audio callbacks are coming. */
        bool isAudioRunning() const noexcept { return audioRunning.load(); }

        int getTimeoutMs() const noexcept { return timeoutMs; }

    private:
        std::function<void()> action;
        std::atomic<juce::AudioProcessor*> target { nullptr };
        std::atomic<bool> requested { false };
        std::atomic<bool> done { true };
        const int timeoutMs;
        std::atomic<bool> audioRunning { true };

        JUCE_DECLARE_NON_COPYABLE (RealtimeSafeCall)
    };
}
