#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

#include "framework/model/Parameter.h"

namespace vq
{
    /** Names one parameter by index and id. Two handles match when both are equal; a handle
        with an empty name matches nothing, not even itself. */
    struct ParamHandle
    {
        ParamHandle() = default;
        /** A handle made from a parameter id, with index 0. */
        ParamHandle (const juce::String& parameterName) : name (parameterName) {}
        ParamHandle (const char* parameterName) : name (parameterName) {}
        ParamHandle (int parameterIndex, const juce::String& parameterName) : index (parameterIndex), name (parameterName) {}

        /** True when both denote the same parameter; never for an empty name. */
        bool matches (const ParamHandle& other) const noexcept
        {
            return name.isNotEmpty() && index == other.index && name == other.name;
        }

        /** Plain equality of index and name (two empty handles are equal here, but match nothing). */
        bool operator== (const ParamHandle& other) const noexcept { return index == other.index && name == other.name; }
        bool operator!= (const ParamHandle& other) const noexcept { return ! operator== (other); }

        int index = 0;
        juce::String name;
    };

    /** One complete, self-contained instance of the effect as the core runs it: the document
        side (parameters, state) and, through getEngine(), the audio side, together with the
        bus layout and sample rate it was prepared for and the preset its state came from. */
    class PluginSetup
    {
    public:
        /** The state domains a state is saved and loaded for. */
        enum Domain
        {
            hostState = 0,
            presetContent = 1,
            undoSnapshot = 2
        };

        /** Bits of the flags passed to parameterValueSet. */
        enum ValueSetFlags : juce::uint16
        {
            valueChanged = 0x0001,
            persistentValueChanged = 0x0100
        };

        /** The audio-side interface of a setup. */
        class Engine
        {
        public:
            virtual ~Engine() = default;

            /** Renders one host block: main input channels first, then side-chain channels. */
            virtual void process (float** outputs, const float** inputs, int numSamples) = 0;
            virtual void prepare (int numInputs, int numOutputs, float sampleRate) = 0;
            virtual void setSidechainChannels (int count) = 0;
            virtual void setTempo (float bpm) = 0;
            virtual void setSongPosition (double position) { juce::ignoreUnused (position); }
            virtual int getLatencySamples (int hostBlockSize) = 0;
            /** Sets one engine parameter and returns the engine's answer. */
            virtual float setParameter (const ParamHandle& handle, int engineIndex, float value) = 0;
            virtual void decayMeters (int milliseconds) = 0;
        };

        PluginSetup() = default;
        virtual ~PluginSetup() = default;

        /** Asked about a setup still sounding in a spill-over slot; true lets it go. */
        virtual bool canBeRetired (float elapsedSeconds) { juce::ignoreUnused (elapsedSeconds); return true; }

        /** Called on the message thread right after the setup left the current slot. */
        virtual void retiredFromCurrentSlot() {}

        /** Called by the core after it set a parameter's value; flags hold valueChanged and
            persistentValueChanged. The base pushes the parameter to the engine and returns the
            flags unchanged. */
        virtual juce::uint16 parameterValueSet (const ParamHandle& handle, juce::uint16 flags);

        /** The parameter named by the handle, null when there is none. */
        virtual Parameter* getParameter (const ParamHandle& handle) = 0;

        /** Pushes the parameter's current value to the engine by its type code: the plain value
            of an engine-bound continuous parameter, 1 or 0 of an engine-bound switch, the
            selected entry's value of an engine-bound list; document-side kinds stay here. */
        virtual void applyParameterToEngine (const ParamHandle& handle);

        /** A new element holding the setup document; the caller owns it. */
        virtual juce::XmlElement* saveState() = 0;
        virtual juce::Result loadState (const juce::XmlElement& state, Domain domain) = 0;
        virtual Engine* getEngine() = 0;

        /** Prepares the engine for the setup's bus layout and sample rate (0 Hz means 44100,
            others are kept within 11025..192000), then sends the side-chain channel count. */
        void prepareEngine();

        /** Values of a parameter the setup knows (a neutral value for one it does not). */
        float getParameterValue (const ParamHandle& handle);
        float getParameterNormalisedValue (const ParamHandle& handle);
        float getParameterDefaultNormalisedValue (const ParamHandle& handle);
        bool getParameterBoolValue (const ParamHandle& handle);
        int getParameterIntValue (const ParamHandle& handle);
        const juce::String& getParameterDisplayName (const ParamHandle& handle);

        const juce::String& getSourceBankName() const noexcept { return sourceBankName; }
        const juce::String& getSourcePresetName() const noexcept { return sourcePresetName; }
        const juce::String& getSourcePresetId() const noexcept { return sourcePresetId; }
        /** Each stores the text when it differs and returns whether it changed. */
        bool setSourceBankName (const juce::String& text) { return setIfDifferent_ (sourceBankName, text); }
        bool setSourcePresetName (const juce::String& text) { return setIfDifferent_ (sourcePresetName, text); }
        bool setSourcePresetId (const juce::String& text) { return setIfDifferent_ (sourcePresetId, text); }

        float getBpm() const noexcept { return bpm; }
        /** Stores the tempo when it differs; returns whether it changed. A tempo that is not a
            finite positive number is refused. */
        bool setBpm (float newBpm);

        juce::String sourceBankName;
        juce::String sourcePresetName;
        juce::String sourcePresetId;
        float bpm = 120.0f;
        int maxSidechainChannels = 0;
        std::atomic<bool> sidechainUpdatePending { false };
        juce::Array<juce::AudioChannelSet> inputBuses;
        juce::Array<juce::AudioChannelSet> outputBuses;
        float sampleRate = 0.0f;
        bool retired = false;
        juce::int64 samplesRendered = 0;

    private:
        static bool setIfDifferent_ (juce::String& target, const juce::String& text);

        JUCE_DECLARE_NON_COPYABLE (PluginSetup)
    };
}
