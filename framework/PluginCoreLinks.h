#pragma once

// The core's private links to its setup engine, its host events receiver and its message-thread
// updaters. Only the core's own source files include this header.

#include "framework/PluginCore.h"
#include "framework/RealtimeSafeNotifier.h"

#include <functional>
#include <memory>

namespace vq
{
    /** Delivers at once on the message thread (or with no message manager) and asynchronously
        from any other thread. */
    class CoreUpdater : private juce::AsyncUpdater
    {
    public:
        explicit CoreUpdater (std::function<void()> handlerToUse) : handler (std::move (handlerToUse)) {}
        ~CoreUpdater() override { cancelPendingUpdate(); }

        void trigger()
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
            {
                triggerAsyncUpdate();
                return;
            }

            cancelPendingUpdate();
            handleAsyncUpdate();
        }

    private:
        void handleAsyncUpdate() override
        {
            if (handler)
                handler();
        }

        std::function<void()> handler;
    };

    //==============================================================================
    /** The setup slot the core renders. */
    struct PluginCore::EngineLink
    {
        EngineLink (PluginCore& owner, int numSpilloverSlots);
        ~EngineLink();

        PluginSetup* getCurrentSetup() const noexcept { return current.get(); }

        /** Puts the first setup in place on the constructing thread, without the install hooks. */
        void installFirst (PluginSetup* setup);

        /** Message thread: makes the setup the pending one and returns once it is installed
            (by the next audio callback, or under the callback lock when audio is stopped). */
        void requestInstall (PluginSetup* incoming, int domain, juce::AudioProcessor* host);

        /** Audio thread, first thing in every callback. */
        void serveInstallRequest (juce::AudioProcessor* host) noexcept ZOR_NONBLOCKING;

        void render (const float* const* inputs, float* const* outputs, int numSamples,
                     const juce::AudioProcessor::BusesLayout& layout, float sampleRate) noexcept ZOR_NONBLOCKING;

        PluginCore& core;
        std::unique_ptr<PluginSetup> current;
        juce::AudioBuffer<float> inputCopy { 16, 16384 };
    };

    //==============================================================================
    /** Carries host MIDI and host state to the message thread. */
    struct PluginCore::HostEventsLink
    {
        explicit HostEventsLink (PluginCore& owner);
        ~HostEventsLink();

        /** Binds the receiver to the core as its delegate and to the core's processor. */
        void bind();

        /** Audio thread: takes the block's MIDI (the host's buffer is left empty), or leaves it
            where it is when no pool entry is free. */
        void queueMidi (juce::MidiBuffer& midi) noexcept ZOR_NONBLOCKING;

        /** Host thread: copies the bytes and has them loaded as host state. */
        void queueState (const void* data, int size);

        PluginCore& core;
        std::shared_ptr<bool> alive;
    };
}
