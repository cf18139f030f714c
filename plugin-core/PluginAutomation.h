#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "dsp/RealtimeAnnotations.h"
#include "framework/model/PluginSetup.h"

namespace vq
{
    class PluginCore;

    /** A host-automatable parameter that mirrors one parameter of the core's setup.

        The host may set values on any thread: setValue stores the value at once and, off the
        message thread, hands the change to the message thread through a realtime-safe
        notifier, where applyHostValueChange passes it to the core. While a gesture on the
        parameter is open, host values are stored but not applied. The family class supplies
        matchesHandle, refreshFromCore and applyHostValueChange. */
    class PluginAutomation : public juce::AudioProcessorParameterWithID
    {
    public:
        /** What an automation needs of the core that registered it; PluginCore implements it. */
        class Host
        {
        public:
            virtual ~Host() = default;

            /** Whether the processor the host sees renders offline (not in real time); any thread. */
            virtual bool isHostRenderingOffline() const noexcept = 0;

            /** A new serial number for a host input (a value or a state), in arrival order; any
                thread. */
            virtual juce::uint64 nextHostInputSerial() noexcept = 0;
        };

        PluginAutomation (PluginCore* core, const juce::String& parameterId, const juce::String& name, float defaultValue);
        ~PluginAutomation() override;

        //============================================================================== juce::AudioProcessorParameter
        float getValue() const override { return value.load(); }
        /** Any thread. Off the message thread it neither blocks nor allocates: the change is
            applied later on the message thread; rendering offline, also at once on the calling
            thread, and when the core learns only afterwards that the block renders offline,
            by the core before that block renders (applyWaitingHostValue). */
        void setValue (float newValue) override;
        float getDefaultValue() const override { return defaultValue; }
        /** A stepped parameter's value text gives its step; otherwise the number at the start
            of the text, 0 when there is none. */
        float getValueForText (const juce::String& text) const override;
        /** Stepped (discrete) when describeValuesOf found two values or more; else continuous. */
        bool isDiscrete() const override { return valueTexts.size() >= 2; }
        /** A switch: the two values of an on/off parameter. */
        bool isBoolean() const override { return isSwitch; }
        /** The number of values of a stepped parameter; JUCE's default for a continuous one. */
        int getNumSteps() const override;
        /** A stepped parameter's value text at the step the setup takes for the normalised value
            (the nearest one); JUCE's number text for a continuous one. */
        juce::String getText (float normalisedValue, int maximumStringLength) const override;
        juce::StringArray getAllValueStrings() const override { return valueTexts; }

        /** Takes how hosts see the values from the setup's parameter: a discrete one with two
            values or more becomes stepped, step i at the normalised value i / (count - 1) with
            the parameter's text for value i, and an on/off one also a switch; the others stay
            continuous. The normalised values the host sets and reads stay the same. Call it
            once, before the core registers the automation (hosts read these from any thread). */
        void describeValuesOf (const Parameter& parameter);

        //============================================================================== own
        virtual bool matchesHandle (const ParamHandle& handle) = 0;
        /** Reads the parameter's normalised value from the core's setup and hands it to the host. */
        virtual void refreshFromCore() = 0;
        /** After the parameter named by the handle changed; the default calls refreshFromCore. */
        virtual void refreshFromCoreFor (const ParamHandle& handle, bool changed);
        /** Hands value to the core; changed tells whether any value since the last call differed. */
        virtual void applyHostValueChange (bool changed) = 0;
        /** Called once the core registered the automation. */
        virtual void addedToCore() {}

        PluginCore* getCore() const noexcept { return core; }

        /** Called by the core that registers the automation, before the host can see it. */
        void setHost (Host* newHost) noexcept { host = newHost; }

        /** Rendering thread, rendering offline, before the block renders: applies the host value
            that arrived off the message thread while the core did not render offline and that
            the message thread has not applied (a wrapper may set the parameters of a block
            before it tells that the block renders offline), unless a host state that came
            after it (serial up to supersededUpTo, see PluginCore::nextHostInputSerial) is in
            place. Nothing while a gesture is open. True when a value was applied. */
        bool applyWaitingHostValue (juce::uint64 supersededUpTo = 0);

        /** Checks the rules a plug-in's automatable parameters must obey for hosts: every default
            and initial value lies in 0..1 and the two are equal; and with n automatable
            parameters, fewer than (8 n) / 10 (for n up to 10) or (7 n) / 10 (above) share any one
            default value, and likewise any one initial value. Fails naming the first breach. */
        static juce::Result checkDefaultRules (juce::AudioProcessor& processor);

        /** Open gestures on this parameter; driven by the core. */
        std::atomic<int> gestureCount { 0 };
        /** Set when the last gesture ended: the next host value is applied even when equal. */
        std::atomic<bool> forceNextChange { false };

    private:
        class ActionFromHostAsyncCaller;

        enum { waitingNone = 0, waitingUnchanged = 1, waitingChanged = 2 };

        PluginCore* const core;
        Host* host = nullptr;
        const float defaultValue;
        std::atomic<float> value;
        /** A host value set off the message thread that neither the message thread nor an
            offline block has applied yet, with its serial. */
        std::atomic<int> hostValueWaiting { waitingNone };
        std::atomic<float> waitingValue { 0.0f };
        std::atomic<juce::uint64> waitingSerial { 0 };
        std::unique_ptr<ActionFromHostAsyncCaller> hostActionCaller;
        juce::StringArray valueTexts;
        bool isSwitch = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAutomation)
    };
}
