/*
 * Joins a JUCE audio processor to the engine link that renders and the setup that holds the
 * sound's state. Preparation pushes sample rate and bus layout into the current setup. Each block
 * then serves a pending setup install, passes on tempo, song position and latency changes, and
 * renders. States and MIDI from the host are queued in hostEvents instead of being handled in
 * place, and news for listeners goes through the Notifiers. A process-wide set of live cores tells
 * when the shared resources are to be created and deleted. When those resources are missing, the
 * constructor stops early and leaves engine and notifiers null.
 */
#include "plugin-core/PluginCore.h"

#include "plugin-core/FailedAudioProcessor.h"
#include "plugin-core/PluginAutomation.h"
#include "plugin-core/PluginCoreLinks.h"
#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace vq
{
    namespace
    {
        /** The process-wide set of live cores. */
        struct LiveCores
        {
            // Held around each read or change of cores, since a host may create and delete
            // plug-ins on different threads.
            juce::CriticalSection lock;
            std::set<PluginCore*> cores;
        };

        // A function-local static, so the set is built on first use, whichever core comes first.
        LiveCores& getLiveCores()
        {
            static LiveCores live;
            return live;
        }

        /** The shell a host gets from createEditor: it shows the core's editor content. */
        class CoreEditor : public juce::AudioProcessorEditor
        {
        public:
            // Takes ownership of the component createEditorContent returns; a null one is allowed
            // and leaves an empty shell.
            explicit CoreEditor (PluginCore& coreToShow)
                : juce::AudioProcessorEditor (coreToShow), content (coreToShow.createEditorContent())
            {
                if (content != nullptr)
                {
                    addAndMakeVisible (*content);
                    // Content that has not set its own size is 0 x 0, so the shell is given at
                    // least 1 x 1. Setting the size leads to resized, which is why content must
                    // already be in place here.
                    setSize (juce::jmax (1, content->getWidth()), juce::jmax (1, content->getHeight()));
                }
                else
                {
                    setSize (300, 150);
                }
            }

            void resized() override
            {
                if (content != nullptr)
                    content->setBounds (getLocalBounds());
            }

        private:
            std::unique_ptr<juce::Component> content;
        };
    }

    //==============================================================================
    struct PluginCore::Notifiers
    {
        // The callbacks hold the core by reference, so the core's destructor resets this object
        // itself. The two realtime-safe notifiers are for changes found in processBlock; the two
        // updaters serve preparation and layout changes.
        Notifiers (PluginCore& core)
            : bpm ([&core] { core.callListeners ([&core] (Listener& l) { l.bpmChanged (&core); }); }),
              latency ([&core] { core.applyReportedLatency_(); }),
              busesLayout (nullptr),
              sampleRate (nullptr)
        {
            busesLayout.handler = [&core] { core.callListeners ([&core] (Listener& l) { l.busesLayoutChanged (&core); }); };
            sampleRate.handler = [&core] { core.callListeners ([&core] (Listener& l) { l.sampleRateChanged (&core); }); };
        }

        RealtimeSafeNotifier bpm;
        RealtimeSafeNotifier latency;
        AsapUpdater busesLayout;
        AsapUpdater sampleRate;
    };

    //==============================================================================
    PluginCore::Settings::Settings()
        : buses (juce::AudioProcessor::BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
    {
    }

    // Like the other with... methods, leaves this object untouched and returns a changed copy, so
    // calls can be chained on a temporary.
    PluginCore::Settings PluginCore::Settings::withBuses (const juce::AudioProcessor::BusesProperties& newBuses) const
    {
        auto copy = *this;
        copy.buses = newBuses;
        return copy;
    }

    PluginCore::Settings PluginCore::Settings::withHostSongPosition (bool follow) const
    {
        auto copy = *this;
        copy.followsHostSongPosition = follow;
        return copy;
    }

    PluginCore::Settings PluginCore::Settings::withUndoOnGestureEnd (bool record) const
    {
        auto copy = *this;
        copy.recordsUndoOnGestureEnd = record;
        return copy;
    }

    PluginCore::Settings PluginCore::Settings::withLatencyReporting (bool report) const
    {
        auto copy = *this;
        copy.reportsEngineLatency = report;
        return copy;
    }

    //==============================================================================
    PluginCore::PluginCore (const Settings& settings)
        : juce::AudioProcessor (settings.buses),
          reportsLatency (settings.reportsEngineLatency),
          followsSongPosition (settings.followsHostSongPosition),
          undoOnGestureEnd (settings.recordsUndoOnGestureEnd)
    {
        // -1 marks a controller whose value has not arrived yet; it can't be confused with a real
        // value, which lies in 0..127.
        std::fill (std::begin (controllerValues), std::end (controllerValues), -1);
        hostEvents = std::make_unique<HostEventsLink> (*this);

        // The answer is taken out of the locked scope so that the factory below runs without
        // holding the lock.
        bool noLiveCores;
        {
            const juce::ScopedLock sl (getLiveCores().lock);
            noLiveCores = getLiveCores().cores.empty();
        }

        // The factory registers the resources as the process-wide instance itself, or leaves
        // nothing behind when they fail.
        if (noLiveCores && PluginResources::getInstance() == nullptr)
            createPluginResources();

        // Stopping here leaves the core out of the live set and without an engine: getSetup
        // returns null, processBlock gives silence, and getProcessorForHost hands out a
        // FailedAudioProcessor.
        if (! resourcesInitialised_())
            return;

        {
            const juce::ScopedLock sl (getLiveCores().lock);
            getLiveCores().cores.insert (this);
        }

        // Tells the destructor that this core entered the live set and must leave it again.
        liveCore = true;
        engine = std::make_unique<EngineLink> (*this, settings.numSpilloverSlots);
        // A setup has to be current before the undo history starts, as its first entry stands for
        // the default state.
        engine->installFirst (createPluginSetup());
        resetUndoHistory ("Default state");
        hostEvents->bind();
        notifiers = std::make_unique<Notifiers> (*this);
    }

    PluginCore::~PluginCore()
    {
        if (liveCore)
        {
            // The engine goes before the resources, which may be deleted further down if this is
            // the last core.
            engine.reset();

            // Erasing and testing for empty happen under one lock, so of several cores closing at
            // once just one finds itself last.
            bool lastCore;
            {
                const juce::ScopedLock sl (getLiveCores().lock);
                getLiveCores().cores.erase (this);
                lastCore = getLiveCores().cores.empty();
            }

            if (lastCore)
            {
                // A plug-in host may delete its plug-ins on a thread of its own while JUCE's
                // message thread is the wrapper's; the resources hold components.
                std::unique_ptr<juce::MessageManagerLock> messageLock;
                // The lock is taken only when a message manager exists and this thread does not
                // hold it already.
                auto* mm = juce::MessageManager::getInstanceWithoutCreating();

                if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
                    messageLock = std::make_unique<juce::MessageManagerLock>();

                delete PluginResources::getInstance();
            }
        }

        // Runs for a core whose constructor stopped early too; resetting a pointer that is already
        // null does nothing.
        openGestures.clear();
        automations.clear();
        undoHistory.clear();
        hostEvents.reset();
        engine.reset();
        notifiers.reset();
    }

    bool PluginCore::resourcesInitialised_() noexcept
    {
        return PluginResources::isInitialised();
    }

    juce::AudioProcessor* PluginCore::getProcessorForHost()
    {
        if (processorForHost == nullptr)
        {
            // The first call decides and the result is kept, so constructionComplete has to be set
            // before anyone asks for the processor.
            if (constructionComplete && resourcesInitialised_())
                processorForHost = this;
            else
                processorForHost = new FailedAudioProcessor (this);
        }

        return processorForHost;
    }

    juce::AudioProcessor* PluginCore::hostProcessor_() const noexcept
    {
        // Until getProcessorForHost has been called, the core stands in for itself.
        return processorForHost != nullptr ? processorForHost : const_cast<PluginCore*> (this);
    }

    bool PluginCore::isHostRenderingOffline() const noexcept
    {
        // The wrapper sets the rendering mode on the processor it was given, which need not be
        // this core, so the question goes there.
        return hostProcessor_()->isNonRealtime();
    }

    PluginSetup* PluginCore::getSetup() const noexcept
    {
        return engine != nullptr ? engine->getCurrentSetup() : nullptr;
    }

    void PluginCore::addAutomation (PluginAutomation* automation)
    {
        if (automation == nullptr)
            return;

        // The host link comes before addParameter: from then on the host can call setValue, which
        // reads it. addParameter also passes ownership of the automation to juce::AudioProcessor.
        automation->setHost (this);
        addParameter (automation);
        automations.add (automation);
        automation->addedToCore();
    }

    int PluginCore::getControllerValue (int controllerNumber) const noexcept
    {
        // A number outside 0..127 gives the same -1 as a controller that has not been received.
        return juce::isPositiveAndBelow (controllerNumber, 128) ? controllerValues[controllerNumber] : -1;
    }

    //==============================================================================
    juce::Component* PluginCore::createEditorContent()
    {
        // A placeholder for plug-ins that don't override this. The caller owns the result, and the
        // size matches the one CoreEditor uses without content.
        auto* label = new juce::Label ("editorContent", "Editor Content");
        label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff8b0000));
        label->setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
        label->setJustificationType (juce::Justification::centred);
        label->setSize (300, 150);
        return label;
    }

    bool PluginCore::shouldConfirmLosingChanges()
    {
        auto* resources = PluginResources::getInstance();
        auto* preferences = resources != nullptr ? resources->getPreferences() : nullptr;

        // Without preferences to ask, the answer is the cautious one: confirm.
        if (preferences == nullptr)
            return true;

        return (bool) preferences->get (PluginResources::confirmLosingChangesId);
    }

    const juce::String PluginCore::getName() const
    {
        return PluginResources::getProductDisplayName();
    }

    juce::AudioProcessorEditor* PluginCore::createEditor()
    {
        return new CoreEditor (*this);
    }

    //==============================================================================
    void PluginCore::prepareToPlay (double, int maximumBlockSize)
    {
        // Layout first, so that the setup already has its buses when a new sample rate prepares
        // the engine below. If both changed, the engine is prepared twice.
        processorLayoutsChanged();

        const auto rate = (float) getSampleRate();

        // Hosts may prepare repeatedly at the same rate; the comparison spares the setup and the
        // listeners that work.
        if (rate != sampleRate)
        {
            sampleRate = rate;

            // The setup may already carry this rate, in which case its engine is left alone while
            // listeners are still told.
            if (auto* setup = getSetup(); setup != nullptr && setup->sampleRate != rate)
            {
                setup->sampleRate = rate;
                setup->prepareEngine();
            }

            if (notifiers != nullptr)
                notifiers->sampleRate.updateAsap();
        }

        if (reportsLatency)
        {
            if (auto* setup = getSetup(); setup != nullptr && setup->getEngine() != nullptr)
            {
                const int latency = setup->getEngine()->getLatencySamples (maximumBlockSize);

                if (latency != reportedLatency.load())
                {
                    reportedLatency = latency;
                    // Stored as well so that a latency notice still pending from processBlock
                    // applies this value and does not bring back an older one.
                    latencyToReport = latency;
                    setLatencySamples (latency);
                }
            }
        }
    }

    void PluginCore::processorLayoutsChanged()
    {
        const auto layout = getBusesLayout();

        // prepareToPlay calls this each time, so an unchanged layout must end here without
        // preparing the engine again.
        if (layout == busesLayout)
            return;

        busesLayout = layout;

        if (auto* setup = getSetup())
        {
            if (setup->inputBuses != layout.inputBuses || setup->outputBuses != layout.outputBuses)
            {
                setup->inputBuses = layout.inputBuses;
                setup->outputBuses = layout.outputBuses;
                setup->prepareEngine();
            }
        }

        // Null until the constructor's last step, and for good when it stopped early.
        if (notifiers != nullptr)
            notifiers->busesLayout.updateAsap();
    }

    void PluginCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        auto* host = hostProcessor_();

        if (engine == nullptr)
        {
            // Never handed to a host; silence all the same.
            buffer.clear();
            midi.clear();
            return;
        }

        // Rendering offline, what the host handed over before the wrapper told the mode (LV2's
        // freewheel port and VST3's process mode come after a block's parameters; a state may
        // have come before the first block) is in place before the block renders, in the order
        // it came: the state blocks still queued for the message thread, then the host values
        // that came after them.
        const bool offline = host->isNonRealtime();

        if (offline)
            deliverWaitingHostEvents_ (host);

        // Comes after the state delivery, since loading a state may ask for an install, and before
        // the setup is read below, so that this block renders with the new one.
        engine->serveInstallRequest (host);

        if (offline)
        {
            // Read after delivery, so it covers the states just loaded. With a delivered state of
            // serial 5, a waiting value of serial 4 is dropped as older, while one of serial 6 is
            // applied on top of the state.
            const auto stateSerial = hostEvents->receiver.getDeliveredStateSerial();

            for (auto* automation : automations)
                automation->applyWaitingHostValue (stateSerial);
        }

        const int n = buffer.getNumSamples();
        auto* setup = engine->getCurrentSetup();
        auto* setupEngine = setup != nullptr ? setup->getEngine() : nullptr;

        if (reportsLatency && setupEngine != nullptr)
        {
            const int latency = setupEngine->getLatencySamples (n);

            // reportedLatency holds the last value passed on, so a steady latency causes no notice
            // per block.
            if (latency != reportedLatency.load())
                reportLatencyFromAudioThread_ (latency);
        }

        if (auto* playHead = getPlayHead())
        {
            if (const auto position = playHead->getPosition())
            {
                // Used when the host gives a position without a usable tempo: none at all, zero,
                // negative or not finite. With no position at all, hostBpm keeps its last value.
                float bpm = 120.0f;

                if (const auto hostTempo = position->getBpm())
                    if (std::isfinite (*hostTempo) && *hostTempo > 0.0)
                        bpm = (float) *hostTempo;

                if (bpm != hostBpm.load())
                {
                    hostBpm = bpm;

                    // Host tempo and position reach the engine only while bpmSource is 0; hostBpm
                    // is recorded and listeners are told either way.
                    if (bpmSource.load() == 0 && setupEngine != nullptr)
                        setupEngine->setTempo (bpm);

                    notifiers->bpm.notify();
                }

                // While the transport is stopped, the last song position stays in place.
                if (followsSongPosition && (position->getIsPlaying() || position->getIsRecording()))
                {
                    double p = 0.0;

                    // The host counts quarter notes and the engine is given whole notes: a
                    // position of 6 quarters becomes 1.5. A missing or non-finite position counts
                    // as 0.
                    if (const auto ppq = position->getPpqPosition())
                        if (std::isfinite (*ppq))
                            p = *ppq * 0.25;

                    if (p != songPosition.load())
                    {
                        songPosition = p;

                        if (bpmSource.load() == 0 && setupEngine != nullptr)
                            setupEngine->setSongPosition (p);
                    }
                }
            }
        }

        // JUCE may skip work on a buffer flagged as cleared, so the flag has to be down once the
        // engine writes sound through the raw channel pointers.
        buffer.setNotClear();

        // Input and output are the same channels, so the engine renders in place. An empty block
        // skips rendering, but its MIDI is still queued below.
        if (n > 0)
            engine->render (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), n, busesLayout, sampleRate);

        if (acceptsMidi() && ! midi.isEmpty())
            hostEvents->queueMidi (midi);
    }

    void PluginCore::deliverWaitingHostEvents_ (juce::AudioProcessor* host)
    {
        auto& receiver = hostEvents->receiver;

        // The message thread may be loading a state the host handed over before this block: it
        // finishes first (the install it may ask for is served meanwhile), unless loading takes
        // the callback lock the host holds around this call. A second at most.
        if (! locksCallbackDuringStateLoad)
        {
            const auto start = juce::Time::getMillisecondCounter();

            // The unsigned difference stays right when the millisecond counter wraps: from
            // 4294967290 to 10 it gives 16.
            while (receiver.isDelivering() && juce::Time::getMillisecondCounter() - start < 1000)
            {
                // A load that waits for its install would otherwise wait on this thread while this
                // thread waits for it, until the time limit.
                engine->serveInstallRequest (host);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        // Delivers what is still queued on the rendering thread itself, even when the wait above
        // ran out.
        receiver.handleAsapUpdate();
    }

    void PluginCore::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        // A cleared buffer is silent in each channel already, so copying would change nothing.
        if (buffer.hasBeenCleared())
            return;

        const int n = buffer.getNumSamples();

        // Input channels pass through unchanged and the channels beyond them get a copy of channel
        // 0. With one input and two channels, channel 1 repeats channel 0; with no inputs the loop
        // still starts at 1, as channel 0 is the source.
        for (int channel = juce::jmax (1, getTotalNumInputChannels()); channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, buffer, 0, 0, n);
    }

    void PluginCore::reportLatencyFromAudioThread_ (int latency) noexcept
    {
        // setLatencySamples tells the host's listeners under a lock; the message thread does it.
        reportedLatency = latency;
        // Stored before the notice goes out, so the handler finds the new value.
        latencyToReport = latency;
        notifiers->latency.notify();
    }

    void PluginCore::applyReportedLatency_()
    {
        // Reads the latest value, so several changes before the message thread gets here end in
        // one update, or in none if the latency is back where it was.
        const int latency = latencyToReport.load();

        if (latency != getLatencySamples())
            setLatencySamples (latency);
    }

    //==============================================================================
    void PluginCore::getStateInformation (juce::MemoryBlock& destData)
    {
        saveStateToMemoryBlock (destData, PluginSetup::hostState);
    }

    void PluginCore::setStateInformation (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 0 || data == nullptr)
            return;

        // Loading is left to the queue's receiver; when rendering offline, processBlock delivers
        // what is still waiting before it renders.
        hostEvents->queueState (data, sizeInBytes);
    }

    void PluginCore::handleHostMidiMessage (const juce::MidiMessage& message)
    {
        // Stored before anyone is told, so getControllerValue already returns the new value inside
        // a handler. The mask keeps the index within 0..127.
        if (message.isController())
            controllerValues[message.getControllerNumber() & 127] = message.getControllerValue();

        handleMidiMessage (message);
        midiListeners.call ([this, &message] (MidiListener& l) { l.handleMidiMessage (this, message); });
    }

    void PluginCore::handleHostSetStateInformation (const juce::MemoryBlock& block)
    {
        // Reads the same hostState form that getStateInformation writes; the two must stay in
        // step.
        setStateFromMemory (block.getData(), (int) block.getSize(), PluginSetup::hostState);
    }

    //==============================================================================
    template <typename ListenerType>
    void PluginCore::CallList<ListenerType>::remove (ListenerType* l)
    {
        // May be called from inside a callback, even by the listener being called. Take A, B, C, D
        // with a walk at C, index 2: removing A shifts C to 1, the walk's index follows, and B at
        // 0 comes next. Removing C itself leaves the index at 2, and the step down reaches B at 1.
        const int index = items.indexOf (l);

        if (index < 0)
            return;

        items.remove (index);

        // Positions above the removed one moved down by one: keep every walk on the listener
        // it has just called, so none is skipped and none is called twice.
        for (auto* it = iterations; it != nullptr; it = it->next)
            if (index < it->index)
                --it->index;
    }

    template <typename ListenerType>
    void PluginCore::CallList<ListenerType>::call (const std::function<void (ListenerType&)>& fn)
    {
        // Walks from the last listener to the first; an empty list starts at -1 and calls nobody.
        // The record lives on the stack and links to the walk it interrupts, so remove can correct
        // nested walks too.
        Iteration iteration { items.size() - 1, iterations };
        iterations = &iteration;

        while (iteration.index >= 0)
        {
            if (iteration.index < items.size())
                fn (*items.getUnchecked (iteration.index));

            // The clamp covers a list that shrank during the call: if every listener was removed,
            // the index becomes -1 and the walk ends.
            iteration.index = juce::jmin (iteration.index, items.size()) - 1;
        }

        // Walks end in the reverse order they began.
        iterations = iteration.next;
    }

    // Neither remove nor call takes a lock, so changes to a list and walks over it belong on the
    // same thread.
    void PluginCore::addListener (Listener* listener) { listeners.add (listener); }
    void PluginCore::removeListener (Listener* listener) { listeners.remove (listener); }
    void PluginCore::addMidiListener (MidiListener* listener) { midiListeners.add (listener); }
    void PluginCore::removeMidiListener (MidiListener* listener) { midiListeners.remove (listener); }

    void PluginCore::callListeners (const std::function<void (Listener&)>& call)
    {
        listeners.call (call);
    }
}
