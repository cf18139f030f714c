#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/RealtimeAnnotations.h"
#include "framework/realtime/RealtimeSafeNotifier.h"

#include <functional>

namespace vq
{
    /** An update delivered as soon as possible: at once on the message thread (or a thread that
        holds the message-manager lock), when no message manager exists, or when the bound
        processor renders offline; otherwise later, on the message thread.

        The later delivery does not post a message from the calling thread (that takes a lock and
        makes a system call, which the audio thread must not): it raises a realtime-safe notifier,
        which the notifier dispatcher turns into the call on the message thread. Use updateAsap()
        to trigger it, not the base's triggerAsyncUpdate. */
    class AsapUpdater : public juce::AsyncUpdater
    {
    public:
        explicit AsapUpdater (juce::AudioProcessor* processorToFollow = nullptr);
        ~AsapUpdater() override;

        /** The processor whose non-realtime (offline) mode asks for synchronous delivery. */
        void setProcessor (juce::AudioProcessor* processorToFollow) noexcept { processor = processorToFollow; }
        juce::AudioProcessor* getProcessor() const noexcept { return processor; }

        /** Triggers the update; from any thread, the audio thread included. */
        void updateAsap();

        /** True while a later delivery is waiting. */
        bool isUpdateWaiting() const noexcept { return relay.isPending() || isUpdatePending(); }

        void handleAsyncUpdate() override;

        /** The update itself; the default calls handler when one is set. */
        virtual void handleAsapUpdate();

        std::function<void()> handler;

    private:
        struct Relay : public RealtimeSafeNotifier
        {
            explicit Relay (AsapUpdater& o) : owner (o) {}
            void handleNotification() override { owner.handleAsyncUpdate(); }
            AsapUpdater& owner;
        };

        juce::AudioProcessor* processor = nullptr;
        Relay relay { *this };

        JUCE_DECLARE_NON_COPYABLE (AsapUpdater)
    };
}
