#pragma once

// The core's private links to its setup engine, its host events receiver and its message-thread
// updaters. Only the core's own source files include this header.

#include "plugin-core/PluginCore.h"
#include "framework/realtime/AsapUpdater.h"
#include "framework/realtime/HostEventsReceiver.h"
#include "framework/realtime/RealtimeSafeNotifier.h"
#include "framework/realtime/SetupEngine.h"

#include <functional>
#include <memory>

namespace vq
{
    //==============================================================================
    /** The core's setup engine, with the core's install hooks. */
    struct PluginCore::EngineLink : private SetupEngine::InstallHooks
    {
        EngineLink (PluginCore& owner, int numSpilloverSlots);
        ~EngineLink() override;

        PluginSetup* getCurrentSetup() const noexcept { return engine.getCurrentSetup(); }

        /** Puts the first setup in place on the constructing thread, without the install hooks. */
        void installFirst (PluginSetup* setup);

        /** Message thread: makes the setup the pending one and returns once it is installed
            (by the next audio callback, or under the callback lock when audio is stopped). */
        void requestInstall (PluginSetup* incoming, int domain, juce::AudioProcessor* host);

        /** Audio thread, first thing in every callback. */
        void serveInstallRequest (juce::AudioProcessor* host) noexcept ZOR_NONBLOCKING;

        void render (const float* const* inputs, float* const* outputs, int numSamples,
                     const juce::AudioProcessor::BusesLayout& layout, float sampleRate) ZOR_NONBLOCKING
        {
            engine.render (inputs, outputs, numSamples, layout, sampleRate);
        }

        PluginCore& core;
        SetupEngine engine;

    private:
        void setupAboutToBeInstalled (int domain, PluginSetup* incoming) override { core.setupAboutToBeInstalled (domain, incoming); }
        void setupInstalled (int domain, PluginSetup* outgoing) override { core.setupInstalled (domain, outgoing); }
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
        void queueMidi (juce::MidiBuffer& midi) { receiver.queueMidi (midi); }

        /** Host thread: copies the bytes and has them loaded as host state; dropped when all
            state entries are waiting. */
        void queueState (const void* data, int size) { receiver.queueState (data, size, core.nextHostInputSerial()); }

        PluginCore& core;
        HostEventsReceiver receiver;
    };
}
