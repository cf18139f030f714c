#include "plugin-core/PluginAutomation.h"
#include "framework/base/TextUtilities.h"

#include "framework/model/Parameter.h"
#include "framework/realtime/RealtimeSafeNotifier.h"

#include <cmath>
#include <map>

namespace vq
{
    /** Applies host values on the message thread. */
    class PluginAutomation::ActionFromHostAsyncCaller : public RealtimeSafeNotifier
    {
    public:
        explicit ActionFromHostAsyncCaller (PluginAutomation& owner) : automation (owner) {}

        void handleNotification() override
        {
            const bool changed = changedFlag.exchange (false);

            // Rendering offline, the rendering thread applies host values itself, before the
            // block they came with; applying one here, at a moment of its own, would push it to
            // the engine in the middle of the render.
            if (automation.host != nullptr && automation.host->isHostRenderingOffline())
                return;

            automation.hostValueWaiting.store (waitingNone);
            automation.applyHostValueChange (changed);
        }

        PluginAutomation& automation;
        std::atomic<bool> changedFlag { false };
    };

    PluginAutomation::PluginAutomation (PluginCore* owner, const juce::String& parameterId, const juce::String& name, float defaultNormalised)
        : juce::AudioProcessorParameterWithID (juce::ParameterID { parameterId, 0 }, name),
          core (owner),
          defaultValue (defaultNormalised),
          value (defaultNormalised),
          hostActionCaller (std::make_unique<ActionFromHostAsyncCaller> (*this))
    {
    }

    PluginAutomation::~PluginAutomation()
    {
        hostActionCaller.reset();
    }

    void PluginAutomation::setValue (float newValue)
    {
        const float previous = value.exchange (newValue);
        const bool changed = ! (newValue == previous);

        if (gestureCount.load() > 0)
            return;

        const bool forced = forceNextChange.exchange (false);

        if (! forced && ! changed)
            return;

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
        {
            // Offline rendering: in place before the block renders, every time, and only here.
            if (host != nullptr && host->isHostRenderingOffline())
            {
                applyHostValueChange (changed);
                return;
            }

            if (changed)
                hostActionCaller->changedFlag = true;

            // The wrappers tell the rendering mode after a block's parameters: when this block
            // turns out to render offline, the core applies the value before it renders.
            waitingValue.store (newValue);
            waitingSerial.store (host != nullptr ? host->nextHostInputSerial() : 0);

            if (changed)
            {
                hostValueWaiting.store (waitingChanged);
            }
            else
            {
                int none = waitingNone;
                hostValueWaiting.compare_exchange_strong (none, waitingUnchanged);
            }

            hostActionCaller->notify();
            return;
        }

        applyHostValueChange (changed);
    }

    void PluginAutomation::describeValuesOf (const Parameter& parameter)
    {
        valueTexts.clear();
        isSwitch = false;

        const int count = parameter.getNumValues();

        if (! parameter.isDiscrete() || count < 2)
            return;

        for (int i = 0; i < count; ++i)
        {
            juce::String text;
            parameter.getValueTextFor (i, text);
            valueTexts.add (text);
        }

        const int type = parameter.getTypeCode();
        isSwitch = type == Parameter::boolType || type == Parameter::engineBoolType;
    }

    int PluginAutomation::getNumSteps() const
    {
        return isDiscrete() ? valueTexts.size() : juce::AudioProcessorParameter::getNumSteps();
    }

    juce::String PluginAutomation::getText (float normalisedValue, int maximumStringLength) const
    {
        if (! isDiscrete())
            return juce::AudioProcessorParameter::getText (normalisedValue, maximumStringLength);

        // The step the setup's parameter takes for this value: an on/off one is on from 0.5, a
        // discrete one takes the nearest step.
        const int last = valueTexts.size() - 1;
        const float clamped = std::isnan (normalisedValue) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalisedValue);
        const int step = isSwitch ? (clamped >= 0.5f ? 1 : 0)
                                  : juce::jlimit (0, last, (int) ((float) last * clamped + 0.5f));
        return valueTexts[step].substring (0, juce::jmax (0, maximumStringLength));
    }

    bool PluginAutomation::applyWaitingHostValue (juce::uint64 supersededUpTo)
    {
        if (gestureCount.load() > 0 || hostValueWaiting.load() == waitingNone)
            return false;

        const int waiting = hostValueWaiting.exchange (waitingNone);

        // A host state that came later is in place.
        if (waiting == waitingNone || waitingSerial.load() <= supersededUpTo)
            return false;

        // Loading an older state may have put its own value here since; the host's is newer.
        const float hostValue = waitingValue.load();

        if (! (value.exchange (hostValue) == hostValue))
            sendValueChangedMessageToListeners (hostValue);

        applyHostValueChange (waiting == waitingChanged);
        return true;
    }

    float PluginAutomation::getValueForText (const juce::String& text) const
    {
        if (isDiscrete())
        {
            const int step = valueTexts.indexOf (text.trim(), true);

            if (step >= 0)
                return (float) step / (float) (valueTexts.size() - 1);
        }

        // Hosts hand this straight back as a normalised value.
        double parsed = 0.0;
        return parseLeadingNumber (text, parsed) ? juce::jlimit (0.0f, 1.0f, (float) parsed) : 0.0f;
    }

    juce::Result PluginAutomation::checkDefaultRules (juce::AudioProcessor& processor)
    {
        juce::Array<juce::AudioProcessorParameter*> automatable;

        for (auto* parameter : processor.getParameters())
            if (parameter->isAutomatable())
                automatable.add (parameter);

        const int n = automatable.size();
        const int limit = n <= 10 ? (8 * n) / 10 : (7 * n) / 10;
        std::map<float, int> defaults, initials;

        for (auto* parameter : automatable)
        {
            const float defaultValue = parameter->getDefaultValue();
            const float initialValue = parameter->getValue();
            const auto name = parameter->getName (64);

            if (! (defaultValue >= 0.0f && defaultValue <= 1.0f) || ! (initialValue >= 0.0f && initialValue <= 1.0f))
                return juce::Result::fail ("\"" + name + "\" has a default or initial value outside 0..1");

            if (defaultValue != initialValue)
                return juce::Result::fail ("\"" + name + "\" starts at a value other than its default");

            ++defaults[defaultValue];
            ++initials[initialValue];
        }

        for (const auto* counts : { &defaults, &initials })
            for (const auto& [value, count] : *counts)
                if (count >= limit)
                    return juce::Result::fail (juce::String (count) + " of " + juce::String (n)
                                               + " automatable parameters share the value " + juce::String (value));

        return juce::Result::ok();
    }

    void PluginAutomation::refreshFromCoreFor (const ParamHandle&, bool)
    {
        refreshFromCore();
    }
}
