#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "dsp/RealtimeAnnotations.h"
#include "framework/realtime/HostEventsReceiver.h"
#include "framework/model/PluginSetup.h"
#include "plugin-core/PluginAutomation.h"
#include "plugin-core/TapDetector.h"

namespace vq
{
    class PluginResources;
    class PresetManager;
    class RealtimeSafeNotifier;

    /** The framework's audio processor. It owns the setup engine that renders the current
        PluginSetup on the audio thread, answers the host (buses, rate, latency, tempo, MIDI,
        host state), mirrors parameters as host automation, saves and restores its state per
        domain with an undo history, and loads and saves presets.

        The family core and the product derive from it. Everything except processBlock (and
        host automation or host state while a host renders offline) runs on the message thread.

        The first core of the process creates the shared PluginResources through the product's
        createPluginResources(); the last one destroyed deletes them. A core whose resources did
        not initialise has no setup and is never handed out directly: getProcessorForHost()
        returns a FailedAudioProcessor in its place. */
    class PluginCore : public juce::VSTCallbackHandler,
                       public juce::AudioProcessor,
                       public HostEventsReceiver::Delegate,
                       public PluginAutomation::Host
    {
    public:
        /** The bus description the settings hand to the processor (public here for callers
            outside the processor family). */
        using BusesProperties = juce::AudioProcessor::BusesProperties;

        //==============================================================================
        /** Construction settings; the builders return a changed copy. */
        struct Settings
        {
            Settings();

            Settings withBuses (const juce::AudioProcessor::BusesProperties& newBuses) const;
            Settings withHostSongPosition (bool follow) const;
            Settings withUndoOnGestureEnd (bool record) const;
            Settings withLatencyReporting (bool report) const;

            juce::AudioProcessor::BusesProperties buses;
            bool followsHostSongPosition = true;
            bool recordsUndoOnGestureEnd = true;
            bool reportsEngineLatency = false;
            int numSpilloverSlots = 4;
        };

        //==============================================================================
        /** How widgets and panels hear of the core's events. Called on the message thread, most
            recently added first; a listener removed during a call is skipped, none is called
            twice, and one added during a call is not called by it. */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void bpmChanged (PluginCore*) {}
            virtual void busesLayoutChanged (PluginCore*) {}
            virtual void sampleRateChanged (PluginCore*) {}
            virtual void undoHistoryChanged (PluginCore*) {}
            virtual void coreStateChanged (PluginCore*, PluginSetup::Domain) {}
            /** The nesting depth of state loads moved between 0 and above; idle once it is 0. */
            virtual void stateLoadingChanged (PluginCore*, bool idle) { juce::ignoreUnused (idle); }
            virtual void presetSourceChanged (PluginCore*) {}
            virtual void dirtyStateChanged (PluginCore*) {}
            virtual void parameterChanged (PluginCore*, const ParamHandle&) {}
            virtual void parameterValueChanged (PluginCore* core, const ParamHandle& handle, const juce::var* extra)
            {
                juce::ignoreUnused (extra);
                parameterChanged (core, handle);
            }
            virtual void parameterRangeChanged (PluginCore*, const ParamHandle&) {}
            virtual void parameterRangeValueChanged (PluginCore* core, const ParamHandle& handle, const juce::var* extra)
            {
                juce::ignoreUnused (extra);
                parameterRangeChanged (core, handle);
            }
            virtual void parameterGestureBegan (PluginCore*, const ParamHandle&) {}
            virtual void parameterGestureEnded (PluginCore*, const ParamHandle&) {}
            /** Never called by the core; widget carers use it to bring their widget up to date. */
            virtual void refresh() {}
            /** Never called by the core; the widget carers' own operation. */
            virtual void updateWidget() {}
        };

        /** A Listener whose callbacks are function members, each called when set. */
        class LambdaListener : public Listener
        {
        public:
            std::function<void (PluginCore*)> onBpmChanged;
            std::function<void (PluginCore*)> onBusesLayoutChanged;
            std::function<void (PluginCore*)> onSampleRateChanged;
            std::function<void (PluginCore*)> onUndoHistoryChanged;
            std::function<void (PluginCore*)> onPresetSourceChanged;
            std::function<void (PluginCore*)> onDirtyStateChanged;
            std::function<void (PluginCore*, PluginSetup::Domain)> onCoreStateChanged;
            std::function<void (PluginCore*, bool)> onStateLoadingChanged;
            std::function<void (PluginCore*, const ParamHandle&, const juce::var*)> onParameterValueChanged;
            std::function<void (PluginCore*, const ParamHandle&)> onParameterRangeChanged;
            std::function<void (PluginCore*, const ParamHandle&)> onParameterGestureBegan;
            std::function<void (PluginCore*, const ParamHandle&)> onParameterGestureEnded;

            void bpmChanged (PluginCore* c) override { if (onBpmChanged) onBpmChanged (c); }
            void busesLayoutChanged (PluginCore* c) override { if (onBusesLayoutChanged) onBusesLayoutChanged (c); }
            void sampleRateChanged (PluginCore* c) override { if (onSampleRateChanged) onSampleRateChanged (c); }
            void undoHistoryChanged (PluginCore* c) override { if (onUndoHistoryChanged) onUndoHistoryChanged (c); }
            void presetSourceChanged (PluginCore* c) override { if (onPresetSourceChanged) onPresetSourceChanged (c); }
            void dirtyStateChanged (PluginCore* c) override { if (onDirtyStateChanged) onDirtyStateChanged (c); }
            void coreStateChanged (PluginCore* c, PluginSetup::Domain d) override { if (onCoreStateChanged) onCoreStateChanged (c, d); }
            void stateLoadingChanged (PluginCore* c, bool idle) override { if (onStateLoadingChanged) onStateLoadingChanged (c, idle); }
            void parameterValueChanged (PluginCore* c, const ParamHandle& h, const juce::var* e) override
            {
                if (onParameterValueChanged)
                    onParameterValueChanged (c, h, e);
            }
            void parameterRangeChanged (PluginCore* c, const ParamHandle& h) override { if (onParameterRangeChanged) onParameterRangeChanged (c, h); }
            void parameterGestureBegan (PluginCore* c, const ParamHandle& h) override { if (onParameterGestureBegan) onParameterGestureBegan (c, h); }
            void parameterGestureEnded (PluginCore* c, const ParamHandle& h) override { if (onParameterGestureEnded) onParameterGestureEnded (c, h); }
        };

        /** Receives the host's MIDI messages on the message thread. */
        class MidiListener
        {
        public:
            virtual ~MidiListener() = default;
            virtual void handleMidiMessage (PluginCore*, const juce::MidiMessage&) = 0;
        };

        //==============================================================================
        /** Domain-2 snapshots, oldest first, with one description each. index is the position
            of the snapshot of the current state (-1 when empty). Undo and redo are done by the
            caller: lower or raise index by one, then setState (snapshots[index], undoSnapshot). */
        struct UndoHistory
        {
            /** At most this many snapshots are kept: a snapshot is a whole state document
                (a few kilobytes), so a long session stays within a megabyte or so, while a
                hundred steps reach back further than anyone undoes by hand. */
            static constexpr int maxSnapshots = 100;

            /** Takes ownership; drops every snapshot after index, appends, and makes the new
                snapshot the current one. Beyond maxSnapshots the oldest ones go. */
            void push (juce::XmlElement* snapshot, const juce::String& description);
            void clear();

            int getNumSnapshots() const noexcept { return snapshots.size(); }
            bool canUndo() const noexcept { return index > 0; }
            bool canRedo() const noexcept { return index < snapshots.size() - 1; }

            int index = -1;
            juce::OwnedArray<juce::XmlElement> snapshots;
            juce::StringArray descriptions;
        };

        //==============================================================================
        explicit PluginCore (const Settings& settings);
        ~PluginCore() override;

        /** Set by the plug-in factory once the product constructor has returned. */
        void markConstructionComplete() noexcept { constructionComplete = true; }

        /** What the outside world gets, decided once on first use: this core when construction
            completed and the resources initialised, else a FailedAudioProcessor owning it. */
        juce::AudioProcessor* getProcessorForHost();

        void setLoadsStateInPlace (bool shouldLoadInPlace) noexcept { loadsStateInPlace = shouldLoadInPlace; }
        void setLocksCallbackDuringStateLoad (bool shouldLock) noexcept { locksCallbackDuringStateLoad = shouldLock; }
        bool getLoadsStateInPlace() const noexcept { return loadsStateInPlace; }
        bool getLocksCallbackDuringStateLoad() const noexcept { return locksCallbackDuringStateLoad; }

        /** The setup of the engine's current slot; null only when the resources failed. */
        PluginSetup* getSetup() const noexcept;

        /** Registers a host parameter (the processor takes ownership) and calls its addedToCore. */
        void addAutomation (PluginAutomation* automation);
        const juce::Array<PluginAutomation*>& getAutomations() const noexcept { return automations; }

        //============================================================================== own virtuals
        /** The component the editor shell shows; the caller owns it. */
        virtual juce::Component* createEditorContent();
        /** The "confirmLosingChanges" preference; true without preferences. */
        virtual bool shouldConfirmLosingChanges();
        virtual bool ignoresPresetIndependentChanges() { return true; }
        virtual bool presetIndependentChangesMarkDirty() { return ! ignoresPresetIndependentChanges(); }
        virtual int handleMidiMessage (const juce::MidiMessage&) { return 0; }
        /** Called at the end of every state load. */
        virtual void stateLoaded (PluginSetup::Domain) {}
        virtual void setupAboutToBeInstalled (int domain, PluginSetup* incoming) { juce::ignoreUnused (domain, incoming); }
        virtual void setupInstalled (int domain, PluginSetup* outgoing) { juce::ignoreUnused (domain, outgoing); }

        //============================================================================== juce::AudioProcessor
        const juce::String getName() const override;
        void prepareToPlay (double sampleRate, int maximumBlockSize) override;
        void releaseResources() override {}
        /** The audio callback. On the audio thread it neither allocates, locks nor blocks; what
            it hands over (tempo, latency, MIDI) reaches the message thread later. Called on the
            message thread or while the host renders offline, that delivery happens at once. */
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override ZOR_NONBLOCKING;
        using juce::AudioProcessor::processBlock;
        using juce::AudioProcessor::processBlockBypassed;
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
        void processorLayoutsChanged() override;
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        bool hasEditor() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override;
        /** The host state (domain 0) in JUCE binary XML. */
        void getStateInformation (juce::MemoryBlock& destData) override;
        /** Hands the bytes to the message thread (at once when called there or offline); they
            are then loaded as host state. */
        void setStateInformation (const void* data, int sizeInBytes) override;

        //============================================================================== juce::VSTCallbackHandler
        juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float) override { return 0; }

        //============================================================================== host events
        /** Message thread: one message of a delivered MIDI block. */
        void handleHostMidiMessage (const juce::MidiMessage& message) override;
        /** Message thread: a host state block; loaded as domain 0, the result ignored. */
        void handleHostSetStateInformation (const juce::MemoryBlock& block) override;

        //============================================================================== state (domains)
        /** The current setup's element plus the core attributes of the domain; caller owns it. */
        juce::XmlElement* createStateXml (PluginSetup::Domain domain);
        /** dest becomes createStateXml (domain) in JUCE binary XML. */
        void getStateAsBinary (juce::MemoryBlock& dest, PluginSetup::Domain domain);
        void saveStateToMemoryBlock (juce::MemoryBlock& dest, PluginSetup::Domain domain);

        /** Loads a binary state block. An empty block or one starting with "VQ_NODATA" changes
            nothing. A block that is truncated, no binary XML, or whose core attributes are out
            of range is refused with a text saying why, and nothing changes. */
        juce::Result setStateFromMemory (const void* data, int size, PluginSetup::Domain domain);

        /** Reads the text of a state (what a binary state block holds, or the text "Copy
            current state" puts on the clipboard) through the checks every state from outside
            goes through: well-formed UTF-8, markup JUCE's reader would take badly, a foreign
            encoding, parseOutsideXml, and text beside elements, which binary XML cannot hold
            (JUCE's single-line writer fails there). The element it gives can be written with
            copyXmlToBinary; null with the reason in problem. */
        static std::unique_ptr<juce::XmlElement> readStateText (const char* text, size_t numBytes, juce::String& problem);
        static std::unique_ptr<juce::XmlElement> readStateText (const juce::String& text, juce::String& problem);

        /** Loads a state element into the current setup and reads the core attributes of the
            domain; then tells the listeners and refreshes the host's view of every automation.
            A refused state leaves the core's flags, preset source and history as they were. */
        juce::Result setState (const juce::XmlElement& state, PluginSetup::Domain domain);

        /** Drops every snapshot and, unless undo is suspended, records the current state under
            the description; tells the listeners. */
        void resetUndoHistory (const juce::String& description);

        /** Records the current state (domain 2) as a new undo step and tells the listeners;
            nothing while undo is suspended. */
        void recordUndoStep (const juce::String& description);

        bool recordsUndoOnGestureEnd() const noexcept { return undoOnGestureEnd; }

        /** The undo history; the undo and redo controls move its index and call setState. */
        UndoHistory undoHistory;
        /** While above 0 no undo step is recorded. */
        int undoSuspendCount = 0;

        /** Values editors keep for the life of the processor; never saved with any state. */
        juce::NamedValueSet uiProperties;

        //============================================================================== parameters
        void beginParameterGesture (const ParamHandle& handle, bool notify);
        void endParameterGesture (const ParamHandle& handle, bool notify);
        void setParameterNormalisedValue (const ParamHandle& handle, float value, bool notify, const juce::var* extra = nullptr);
        void setParameterBoolValue (const ParamHandle& handle, bool value, bool notify, const juce::var* extra = nullptr);
        void setParameterIntValue (const ParamHandle& handle, int value, bool notify, const juce::var* extra = nullptr);
        void setParameterRangeValue (const ParamHandle& handle, int value, bool notify, const juce::var* extra = nullptr);

        bool isStateDirty() const noexcept { return stateDirty; }
        /** Stores the flag; when it changed and notify is set, calls dirtyStateChanged. */
        void setStateDirty (bool dirty, bool notify);

        //============================================================================== presets
        /** Stores the three texts in the current setup; calls presetSourceChanged when one
            changed and notify is set. */
        void setPresetSource (const juce::String& bankName, const juce::String& presetName,
                              const juce::String& presetId, bool notify);

        /** Loads a preset slot as preset content (an empty slot gives a fresh setup's state).
            On success the preset source names the slot, the state is clean and the history
            starts again; a failed load changes none of these. */
        juce::Result loadPreset (PresetManager& manager, int bankIndex, int presetIndex);

        /** Stores the preset content in the slot and names it. True when the database took
            both; then the state is clean, the source names the slot and the history starts
            again. False leaves the dirty flag, the source and the history as they were. */
        bool savePreset (PresetManager& manager, int bankIndex, int presetIndex, const juce::String& name);

        /** Loads a state file as preset content; the texts name the file on failure. */
        juce::Result loadStateFromFile (const juce::File& file, const juce::String& presetName, const juce::String& presetId);

        //============================================================================== listeners
        void addListener (Listener* listener);
        void removeListener (Listener* listener);
        using juce::AudioProcessor::addListener;
        using juce::AudioProcessor::removeListener;
        void addMidiListener (MidiListener* listener);
        void removeMidiListener (MidiListener* listener);

        /** Calls every listener, last added first, with the core's removal rules. */
        void callListeners (const std::function<void (Listener&)>& call);

        //============================================================================== readings
        float getHostBpm() const noexcept { return hostBpm.load(); }
        double getSongPosition() const noexcept { return songPosition.load(); }
        float getCoreBpm() const noexcept { return coreBpm; }
        /** Where the engine's tempo comes from: 0 the host, 1 the core's tempo, 2 the setup's. */
        int getBpmSource() const noexcept { return bpmSource.load(); }
        int getReportedLatency() const noexcept { return reportedLatency.load(); }
        /** Last value of a MIDI controller, -1 when none arrived. */
        int getControllerValue (int controllerNumber) const noexcept;
        TapDetector& getTapDetector() noexcept { return tapDetector; }
        bool followsHostSongPosition() const noexcept { return followsSongPosition; }
        bool reportsEngineLatency() const noexcept { return reportsLatency; }

        /** Whether the processor the host sees renders offline; safe on any thread. */
        bool isHostRenderingOffline() const noexcept override;

        /** Counts host input that waits for the message thread (host state, host automation),
            so that a block that renders offline applies it in the order it came; any thread. */
        juce::uint64 nextHostInputSerial() noexcept override { return ++hostInputCount; }

    private:
        //==============================================================================
        /** A listener array whose calls survive removals during the call. */
        template <typename ListenerType>
        class CallList
        {
        public:
            void add (ListenerType* l) { if (l != nullptr && ! items.contains (l)) items.add (l); }
            void remove (ListenerType* l);
            void call (const std::function<void (ListenerType&)>& fn);
            int size() const noexcept { return items.size(); }

        private:
            struct Iteration { int index; Iteration* next; };
            juce::Array<ListenerType*> items;
            Iteration* iterations = nullptr;
        };

        struct Notifiers;
        struct EngineLink;
        struct HostEventsLink;

        static bool resourcesInitialised_() noexcept;
        juce::AudioProcessor* hostProcessor_() const noexcept;
        void reportLatencyFromAudioThread_ (int latency) noexcept;
        void applyReportedLatency_();
        /** Rendering offline, at the start of a block: the host events still queued for the
            message thread, delivered on this thread. */
        void deliverWaitingHostEvents_ (juce::AudioProcessor* host);
        void changeDirtyFlag_ (bool dirty, bool notify);
        juce::Result loadIntoSetup_ (const juce::XmlElement& state, PluginSetup::Domain domain);
        juce::Result swapLoad_ (const juce::XmlElement& state, PluginSetup::Domain domain);
        float tempoForBpmSource_ (PluginSetup& setup) const;
        void changeLoadDepth_ (int delta);
        template <typename Setter>
        void setParameterValue_ (const ParamHandle& handle, Setter&& setter, bool notify, const juce::var* extra, bool rangeChange);
        juce::Result finishPresetLoad_ (const juce::Result& result, const juce::String& bankName,
                                        const juce::String& presetName, const juce::String& presetId);

        //==============================================================================
        bool constructionComplete = false;
        bool loadsStateInPlace = true;
        bool locksCallbackDuringStateLoad = true;
        bool stateDirty = false;
        CallList<Listener> listeners;
        CallList<MidiListener> midiListeners;
        TapDetector tapDetector;
        int controllerValues[128];
        bool reportsLatency = false;
        std::atomic<int> reportedLatency { 0 };
        std::atomic<int> latencyToReport { 0 };
        BusesLayout busesLayout;
        float sampleRate = 0.0f;
        std::atomic<int> bpmSource { 0 };
        float coreBpm = 120.0f;
        std::atomic<float> hostBpm { 120.0f };
        std::atomic<juce::uint64> hostInputCount { 0 };
        bool followsSongPosition = true;
        std::atomic<double> songPosition { 0.0 };
        // The setup engine and the host events receiver, with the notifiers the core owns.
        std::unique_ptr<EngineLink> engine;
        std::unique_ptr<HostEventsLink> hostEvents;
        std::unique_ptr<Notifiers> notifiers;
        bool undoOnGestureEnd = true;
        juce::Array<PluginAutomation*> automations;
        std::map<std::pair<int, juce::String>, std::set<PluginAutomation*>> openGestures;
        juce::AudioProcessor* processorForHost = nullptr;
        int stateLoadDepth = 0;
        bool liveCore = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCore)
    };
}

/** The product's setup factory: a new product setup, prepared for 2 in, 2 out, 44100 Hz and
    120 BPM, every parameter pushed to its engine once. The caller owns it. */
vq::PluginSetup* createPluginSetup();

/** The product's resources factory, called by the first core of the process: the product's
    resources, initialised; null (and nothing left behind) when initialisation failed. */
vq::PluginResources* createPluginResources();
