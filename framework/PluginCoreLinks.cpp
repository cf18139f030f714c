#include "framework/PluginCoreLinks.h"

namespace vq
{
    namespace
    {
        bool onMessageThread() noexcept
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm == nullptr || mm->currentThreadHasLockedMessageManager();
        }

        int totalChannels (const juce::Array<juce::AudioChannelSet>& buses) noexcept
        {
            int count = 0;

            for (const auto& set : buses)
                count += set.size();

            return count;
        }
    }

    //==============================================================================
    PluginCore::EngineLink::EngineLink (PluginCore& owner, int numSpilloverSlots) : core (owner)
    {
        juce::ignoreUnused (numSpilloverSlots);
        inputCopy.clear();
    }

    PluginCore::EngineLink::~EngineLink() = default;

    void PluginCore::EngineLink::installFirst (PluginSetup* setup)
    {
        current.reset (setup);
    }

    void PluginCore::EngineLink::requestInstall (PluginSetup* incoming, int domain, juce::AudioProcessor* host)
    {
        std::unique_ptr<PluginSetup> outgoing;
        {
            const juce::ScopedLock sl (host->getCallbackLock());
            core.setupAboutToBeInstalled (domain, incoming);
            outgoing.reset (current.release());
            current.reset (incoming);
            core.setupInstalled (domain, outgoing.get());
        }

        if (outgoing != nullptr)
        {
            outgoing->retired = true;
            outgoing->retiredFromCurrentSlot();
        }
    }

    void PluginCore::EngineLink::serveInstallRequest (juce::AudioProcessor*) noexcept {}

    void PluginCore::EngineLink::render (const float* const* inputs, float* const* outputs, int numSamples,
                                         const juce::AudioProcessor::BusesLayout& layout, float) noexcept
    {
        auto* setup = current.get();
        auto* setupEngine = setup != nullptr ? setup->getEngine() : nullptr;
        const int numIn = juce::jmin (16, totalChannels (layout.inputBuses));
        const int numOut = juce::jmin (16, totalChannels (layout.outputBuses));

        if (setupEngine == nullptr || numSamples > inputCopy.getNumSamples())
        {
            for (int i = 0; i < numOut; ++i)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
            return;
        }

        const float* in[17] {};
        float* out[17] {};

        for (int i = 0; i < numIn; ++i)
        {
            inputCopy.copyFrom (i, 0, inputs[i], numSamples);
            in[i] = inputCopy.getReadPointer (i);
        }

        for (int i = 0; i < numOut; ++i)
            out[i] = outputs[i];

        setupEngine->process (out, in, numSamples);
        setup->samplesRendered += numSamples;
    }

    //==============================================================================
    PluginCore::HostEventsLink::HostEventsLink (PluginCore& owner) : core (owner), alive (std::make_shared<bool> (true)) {}

    PluginCore::HostEventsLink::~HostEventsLink() { *alive = false; }

    void PluginCore::HostEventsLink::bind() {}

    void PluginCore::HostEventsLink::queueMidi (juce::MidiBuffer& midi) noexcept
    {
        if (! onMessageThread() && ! core.isHostRenderingOffline())
            return;

        for (const auto metadata : midi)
            core.handleHostMidiMessage (metadata.getMessage());

        midi.clear();
    }

    void PluginCore::HostEventsLink::queueState (const void* data, int size)
    {
        juce::MemoryBlock block (data, (size_t) size);

        if (onMessageThread() || core.isHostRenderingOffline())
        {
            core.handleHostSetStateInformation (block);
            return;
        }

        auto* target = &core;
        juce::MessageManager::callAsync ([target, flag = alive, block]
        {
            if (*flag)
                target->handleHostSetStateInformation (block);
        });
    }
}
