#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/RealtimeAnnotations.h"
#include "framework/realtime/LockFreeGarbageCollection.h"
#include "framework/model/PluginSetup.h"
#include "framework/realtime/RealtimeSafeCall.h"

#include <atomic>
#include <memory>

namespace vq
{
    /** Owns the setups of one processor and renders them on the audio thread.

        One current slot holds the setup the user works with; a fixed number of spill-over
        slots keep outgoing setups sounding (fed with silence, so only their tail is heard)
        until they may be retired. A new setup becomes the pending setup and is installed by a
        realtime-safe call: the next audio callback serves it before it renders, or the message
        thread runs it under the processor's callback lock when audio has stopped. Setups that
        leave the engine go through a lock-free ring to the message thread, which deletes them;
        the audio thread never deletes a setup and never waits.

        Threads: setPendingSetup, requestInstall, getCurrentSetup and destruction on the message
        thread; serveInstallRequest and render on the audio thread. */
    class SetupEngine
    {
    public:
        /** Told about every install that runs through the install request. */
        class InstallHooks
        {
        public:
            virtual ~InstallHooks() = default;
            /** Before the swap, with the domain the incoming setup was loaded for. */
            virtual void setupAboutToBeInstalled (int domain, PluginSetup* incoming) = 0;
            /** After the swap; outgoing is null for the first install. */
            virtual void setupInstalled (int domain, PluginSetup* outgoing) = 0;
        };

        using Garbage = LockFreeGarbageCollection<PluginSetup, 64>;

        /** Buffers are made for 16 channels of 16384 samples, so ordinary blocks never grow one
            on the audio thread. */
        static constexpr int initialChannels = 16;
        static constexpr int initialSamples = 16384;
        /** A spilled-over setup is retired after this much audio time even when it would go on. */
        static constexpr float maxSpilloverSeconds = 10.0f;

        explicit SetupEngine (int numSpilloverSlots = 4);
        ~SetupEngine();

        //==============================================================================
        /** Message thread: makes the setup (owned from now on) the one the next install puts in
            place; a setup still pending from before is deleted. */
        void setPendingSetup (PluginSetup* setup, int domain);

        PluginSetup* getPendingSetup() const noexcept { return pendingSetup.get(); }
        int getPendingDomain() const noexcept { return pendingDomain; }

        /** Installs the pending setup at once on the calling thread. With hooks given they are
            called around the swap. Must not run concurrently with render: the core calls it
            directly only for its first setup, before any audio; afterwards it runs as the action
            of the install request. Does nothing without a pending setup. Returns false when the
            install had to wait because no setup could be disposed of (the pending setup is kept). */
        bool installPendingSetup (InstallHooks* hooks);

        /** The hooks that installs through requestInstall call (null for none). */
        void setInstallHooks (InstallHooks* hooks) noexcept { installHooks = hooks; }

        /** Message thread: installs the pending setup through the realtime-safe call aimed at the
            processor the host sees, and returns once it has been installed. */
        void requestInstall (juce::AudioProcessor* processorForHost);

        /** Audio thread, at the start of every processBlock, before rendering: runs an install
            the message thread is waiting for. */
        void serveInstallRequest (juce::AudioProcessor* processorForHost, bool audioIsRunning)
        {
            installRequest.serve (processorForHost, audioIsRunning);
        }

        //==============================================================================
        /** Audio thread: renders one block of the current setup and every sounding spill-over
            setup into outputs. inputs and outputs may be the same channels. */
        void render (const float* const* inputs, float* const* outputs, int numSamples,
                     const juce::AudioProcessor::BusesLayout& layout, float sampleRate);

        //==============================================================================
        /** The setup of the current slot (null before the first install). */
        PluginSetup* getCurrentSetup() const noexcept { return currentSlot.setup.get(); }

        int getNumSpilloverSlots() const noexcept { return numSpillover; }
        /** The setup sounding in a spill-over slot, null when the slot is inactive. */
        PluginSetup* getSpilloverSetup (int index) const noexcept;
        bool isSpilloverActive (int index) const noexcept;
        float getSpilloverElapsedSeconds (int index) const noexcept;

        Garbage& getGarbage() noexcept { return garbage; }
        RealtimeSafeCall& getInstallRequest() noexcept { return installRequest; }

    private:
        struct Slot
        {
            Slot (bool isCurrentSlot, const juce::String& slotName);

            const bool isCurrent;
            const juce::String name;
            std::atomic<bool> active { false };
            std::unique_ptr<PluginSetup> setup;
            int generation = 0;
            float elapsedSeconds = 0.0f;
            const float* const* inputs = nullptr;
            int numSamples = 0;
            float sampleRate = 44100.0f;
            juce::AudioBuffer<float> buffer;
        };

        struct RenderContext
        {
            const juce::AudioProcessor::BusesLayout& layout;
            float sampleRate;
            int numSamples;
            int numOutputs;
        };

        static int nextGeneration_() noexcept;
        static void ensureSize_ (juce::AudioBuffer<float>& buffer, int channels, int samples);

        bool dispose_ (PluginSetup* setup) noexcept;
        bool retire_ (Slot& slot) noexcept;
        void prepareSlot_ (Slot& slot, const RenderContext& context);
        void processSlot_ (Slot& slot, const RenderContext& context) noexcept;
        void checkSpillover_() noexcept;
        Slot* chooseSpilloverSlot_() noexcept;

        const int numSpillover;
        juce::OwnedArray<Slot> spilloverSlots;
        int spilloverCheckCountdown = 0;
        Garbage garbage;
        Slot currentSlot;
        juce::AudioBuffer<float> inputCopy;
        juce::AudioBuffer<float> silence;
        std::unique_ptr<PluginSetup> pendingSetup;
        int pendingDomain = 1;
        InstallHooks* installHooks = nullptr;
        RealtimeSafeCall installRequest;

        JUCE_DECLARE_NON_COPYABLE (SetupEngine)
    };
}
