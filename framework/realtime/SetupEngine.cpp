/*
 * Renders one current setup while the setups it replaced ring out in spill-over slots mixed on
 * top. setPendingSetup() parks a new setup and installPendingSetup() swaps it in, run by
 * requestInstall() through the audio callback or directly. render() prepares the slots, processes
 * them, then mixes their buffers. Replaced or finished setups leave through the garbage ring, so a
 * full ring can make an install or a retirement wait. Installing and rendering share the slots
 * without a lock and must not overlap.
 */
#include "framework/realtime/SetupEngine.h"

namespace vq
{
    namespace
    {
        // Orders slots across every engine of the process. Installs and renders of one engine
        // never overlap, and across engines the value only orders slots, so it is a plain int.
        int generationCounter = 0;

        // Order counts as well as content: stereo then mono differs from mono then stereo, though
        // both hold three channels. The size test comes first because the loop indexes b with a's
        // range.
        bool sameChannelSets (const juce::Array<juce::AudioChannelSet>& a,
                              const juce::Array<juce::AudioChannelSet>& b) noexcept
        {
            if (a.size() != b.size())
                return false;

            for (int i = 0; i < a.size(); ++i)
                if (a.getReference (i) != b.getReference (i))
                    return false;

            return true;
        }

        int totalChannels (const juce::Array<juce::AudioChannelSet>& buses) noexcept
        {
            int total = 0;
            for (const auto& bus : buses)
                total += bus.size();
            return total;
        }
    }

    //==============================================================================
    SetupEngine::Slot::Slot (bool isCurrentSlot, const juce::String& slotName)
        : isCurrent (isCurrentSlot), name (slotName), buffer (initialChannels, initialSamples)
    {
        buffer.clear();
    }

    //==============================================================================
    SetupEngine::SetupEngine (int numSpilloverSlots)
        : numSpillover (juce::jmax (0, numSpilloverSlots)),
          currentSlot (true, "currentSlot"),
          inputCopy (initialChannels, initialSamples),
          silence (initialChannels, initialSamples),
          installRequest ([this] { installPendingSetup (installHooks); })
    {
        for (int i = 0; i < numSpillover; ++i)
            spilloverSlots.add (new Slot (false, juce::String::formatted ("spilloverSlot%d", i)));

        inputCopy.clear();
        // silence has to stay all zero, because spill-over setups get it as their input and should
        // add no more than their tails.
        silence.clear();
    }

    SetupEngine::~SetupEngine()
    {
        // The action captures this, so it is dropped first. The collector's notification is
        // cancelled before the ring is emptied by hand; setups still in spill-over slots go with
        // their slots.
        installRequest.setAction ({});
        pendingSetup.reset();
        inputCopy.setSize (0, 0);
        silence.setSize (0, 0);
        currentSlot.setup.reset();
        garbage.cancel();
        garbage.collect();
        spilloverSlots.clear();
    }

    //==============================================================================
    void SetupEngine::setPendingSetup (PluginSetup* setup, int domain)
    {
        // Takes ownership. A setup still waiting from an earlier call is deleted here without
        // being installed.
        pendingSetup.reset (setup);
        pendingDomain = domain;
    }

    // Returns true when nothing is left to install, also when nothing was pending, and false when
    // the swap has to wait. The false case leaves before the hooks and the swap, so a retry starts
    // from unchanged slots.
    bool SetupEngine::installPendingSetup (InstallHooks* hooks)
    {
        if (pendingSetup == nullptr)
            return true;

        // The only way this install could fail is by having to dispose of the oldest spill-over
        // setup while the garbage ring is full. Then it waits (the setup stays pending) rather
        // than delete on this thread; the requester empties the ring and asks again.
        if (currentSlot.setup != nullptr && garbage.getFreeSpace() < 1)
        {
            bool freeSlot = false;
            for (auto* slot : spilloverSlots)
                freeSlot = freeSlot || ! slot->active.load();

            if (! freeSlot)
                return false;
        }

        if (hooks != nullptr)
            hooks->setupAboutToBeInstalled (pendingDomain, pendingSetup.get());

        std::unique_ptr<PluginSetup> outgoing (currentSlot.setup.release());
        currentSlot.setup = std::move (pendingSetup);
        currentSlot.generation = nextGeneration_();
        currentSlot.elapsedSeconds = 0.0f;
        currentSlot.active.store (true);

        if (hooks != nullptr)
            hooks->setupInstalled (pendingDomain, outgoing.get());

        if (outgoing == nullptr)
            return true;

        outgoing->retired = true;
        outgoing->retiredFromCurrentSlot();

        // A free slot holds no setup, so previous is null and nothing remains to dispose of.
        // Otherwise the oldest spilled setup is displaced and becomes outgoing. With no spill-over
        // slots at all, the setup just replaced goes straight to the ring.
        if (auto* slot = chooseSpilloverSlot_())
        {
            std::unique_ptr<PluginSetup> previous (slot->setup.release());
            slot->setup = std::move (outgoing);
            slot->generation = nextGeneration_();
            slot->elapsedSeconds = 0.0f;
            slot->active.store (true);
            outgoing = std::move (previous);
        }

        if (outgoing != nullptr)
        {
            // Room was checked above, so this cannot fail.
            const bool queued = dispose_ (outgoing.get());
            jassert (queued);
            if (queued)
                outgoing.release();
        }

        return true;
    }

    void SetupEngine::requestInstall (juce::AudioProcessor* processorForHost)
    {
        // The ring is read on this thread: emptying it first leaves room for whatever the install
        // has to dispose of. An install that still found no room kept its setup pending.
        for (int attempt = 0; attempt < 100 && pendingSetup != nullptr; ++attempt)
        {
            garbage.collect();

            // request() returns only after the action has run, so the loop may test pendingSetup
            // again. If 100 attempts find no room, the setup stays pending.
            if (processorForHost == nullptr)
                installPendingSetup (installHooks);
            else
                installRequest.request (processorForHost);
        }
    }

    //==============================================================================
    void SetupEngine::render (const float* const* inputs, float* const* outputs, int numSamples,
                              const juce::AudioProcessor::BusesLayout& layout, float sampleRate)
    {
        if (numSamples <= 0)
            return;

        const int numIn = totalChannels (layout.inputBuses);
        const int numOut = totalChannels (layout.outputBuses);

        // Growing may move the sample memory, so this comes before prepareSlot_() stores read
        // pointers into these buffers.
        ensureSize_ (silence, numIn, numSamples);
        ensureSize_ (inputCopy, numIn, numSamples);

        for (int ch = 0; ch < numIn; ++ch)
            inputCopy.copyFrom (ch, 0, inputs[ch], numSamples);

        inputCopy.setNotClear();

        const RenderContext context { layout, sampleRate, numSamples, numOut };

        prepareSlot_ (currentSlot, context);
        for (auto* slot : spilloverSlots)
            prepareSlot_ (*slot, context);

        processSlot_ (currentSlot, context);
        for (auto* slot : spilloverSlots)
            processSlot_ (*slot, context);

        // The current slot overwrites the output or clears it, which the spill-over slots rely on
        // because they add to it.
        for (int ch = 0; ch < numOut; ++ch)
        {
            if (currentSlot.active.load() && ! currentSlot.buffer.hasBeenCleared())
                juce::FloatVectorOperations::copy (outputs[ch], currentSlot.buffer.getReadPointer (ch), numSamples);
            else
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);

            for (auto* slot : spilloverSlots)
                if (slot->active.load() && ! slot->buffer.hasBeenCleared())
                    juce::FloatVectorOperations::add (outputs[ch], slot->buffer.getReadPointer (ch), numSamples);
        }

        // At 48000 Hz the countdown restarts at 4800 samples. With blocks of 512 it stands at 192
        // after nine blocks and at -320 after the tenth, which triggers the check.
        spilloverCheckCountdown -= numSamples;

        if (spilloverCheckCountdown < 0)
        {
            checkSpillover_();
            spilloverCheckCountdown = (int) (sampleRate / 10.0f);
        }
    }

    void SetupEngine::checkSpillover_() noexcept
    {
        for (auto* slot : spilloverSlots)
        {
            if (! slot->active.load() || slot->setup == nullptr)
                continue;

            // The time limit retires a setup that does not report itself finished. A failed
            // retirement needs no handling here: the slot stays active and comes up again at the
            // next check.
            if (slot->elapsedSeconds >= maxSpilloverSeconds || slot->setup->canBeRetired (slot->elapsedSeconds))
                retire_ (*slot);
        }
    }

    void SetupEngine::prepareSlot_ (Slot& slot, const RenderContext& context)
    {
        if (! slot.active.load() || slot.setup == nullptr)
            return;

        // Only spill-over setups are compared with the block. A mismatch, such as a new sample
        // rate, ends the tail early instead of running the setup with a layout or rate other than
        // its own.
        if (! slot.isCurrent)
        {
            const auto& setup = *slot.setup;

            if (! sameChannelSets (setup.inputBuses, context.layout.inputBuses)
                || ! sameChannelSets (setup.outputBuses, context.layout.outputBuses)
                || setup.sampleRate != context.sampleRate)
            {
                // A setup that cannot be queued for deletion keeps its slot, silenced, and is
                // tried again at the next block.
                if (! retire_ (slot))
                    slot.buffer.clear();
                return;
            }
        }

        ensureSize_ (slot.buffer, context.numOutputs, context.numSamples);
        slot.numSamples = context.numSamples;
        slot.sampleRate = context.sampleRate;
        slot.inputs = slot.isCurrent ? inputCopy.getArrayOfReadPointers() : silence.getArrayOfReadPointers();
    }

    void SetupEngine::processSlot_ (Slot& slot, const RenderContext& context) noexcept
    {
        if (! slot.active.load() || slot.setup == nullptr || slot.inputs == nullptr)
            return;

        auto& setup = *slot.setup;

        if (! slot.isCurrent)
        {
            // A slot left waiting for room in the garbage ring has been silenced; it stays so.
            if (! sameChannelSets (setup.inputBuses, context.layout.inputBuses)
                || ! sameChannelSets (setup.outputBuses, context.layout.outputBuses)
                || setup.sampleRate != context.sampleRate)
                return;

            // 480 samples at 48000 Hz add 0.01 s. This counts rendered audio, not wall-clock time,
            // so it stands still while no blocks arrive.
            slot.elapsedSeconds += (float) context.numSamples / context.sampleRate;
        }

        slot.buffer.setNotClear();

        auto* engine = setup.getEngine();
        if (engine == nullptr)
            return;

        if (setup.sidechainUpdatePending.exchange (false))
        {
            // Bus 1 is the side chain and counts as 0 channels when absent. Four side-chain
            // channels with maxSidechainChannels at 2 give 2.
            const int sidechain = setup.inputBuses.size() > 1 ? setup.inputBuses.getReference (1).size() : 0;
            engine->setSidechainChannels (juce::jmin (setup.maxSidechainChannels, sidechain));
        }

        engine->process (const_cast<float**> (slot.buffer.getArrayOfWritePointers()),
                         const_cast<const float**> (slot.inputs),
                         context.numSamples);

        setup.samplesRendered += context.numSamples;
    }

    //==============================================================================
    bool SetupEngine::retire_ (Slot& slot) noexcept
    {
        if (slot.setup != nullptr)
        {
            if (! dispose_ (slot.setup.get()))
                return false; // the ring is full: the setup stays in its slot and is retried later

            // The ring has taken the setup. On the message thread push() may already have deleted
            // it, so the pointer is dropped without being read.
            slot.setup.release();
        }

        slot.active.store (false);
        slot.generation = nextGeneration_();
        slot.elapsedSeconds = 0.0f;
        slot.inputs = nullptr;
        return true;
    }

    bool SetupEngine::dispose_ (PluginSetup* setup) noexcept
    {
        return garbage.push (setup);
    }

    // Prefers a free slot, else the lowest generation. Counting from 0 with two slots and no
    // retirements, the first install stamps the current slot 0, the second stamps it 1 and the
    // spilled setup 2, the third 3 and 4. The fourth finds both slots taken and picks the one
    // stamped 2.
    SetupEngine::Slot* SetupEngine::chooseSpilloverSlot_() noexcept
    {
        Slot* oldest = nullptr;

        for (auto* slot : spilloverSlots)
        {
            if (! slot->active.load())
                return slot;

            if (oldest == nullptr || slot->generation < oldest->generation)
                oldest = slot;
        }

        return oldest;
    }

    int SetupEngine::nextGeneration_() noexcept
    {
        return generationCounter++;
    }

    void SetupEngine::ensureSize_ (juce::AudioBuffer<float>& buffer, int channels, int samples)
    {
        // Buffers only grow, each dimension on its own: 2 channels of 512 samples asked for 4 of
        // 256 become 4 of 512. The old content is lost, and the clear below keeps silence at zero.
        if (buffer.getNumChannels() >= channels && buffer.getNumSamples() >= samples)
            return;

        // Only a layout or block larger than any before allocates, once.
        buffer.setSize (juce::jmax (channels, buffer.getNumChannels()), juce::jmax (samples, buffer.getNumSamples()),
                        false, true, true);
        buffer.clear();
    }

    //==============================================================================
    PluginSetup* SetupEngine::getSpilloverSetup (int index) const noexcept
    {
        // An index out of range yields null from the array. The returned setup stays owned by its
        // slot, so the pointer lasts only until the setup is retired or displaced.
        if (auto* slot = spilloverSlots[index])
            return slot->active.load() ? slot->setup.get() : nullptr;
        return nullptr;
    }

    bool SetupEngine::isSpilloverActive (int index) const noexcept
    {
        if (auto* slot = spilloverSlots[index])
            return slot->active.load();
        return false;
    }

    float SetupEngine::getSpilloverElapsedSeconds (int index) const noexcept
    {
        if (auto* slot = spilloverSlots[index])
            return slot->elapsedSeconds;
        return 0.0f;
    }
}
