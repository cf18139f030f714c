/*
 * Carries parameter values and the bus layout from the document side of a setup to its audio
 * engine, and offers reads that tolerate unknown handles. A changed value passes through
 * parameterValueSet to applyParameterToEngine, which finds the parameter and the engine through
 * the subclass and forwards one float. Preparing the engine is a separate step and sends no
 * parameter values.
 */
#include "framework/model/PluginSetup.h"

#include <cmath>

namespace vq
{
    juce::uint16 PluginSetup::parameterValueSet (const ParamHandle& handle, juce::uint16 flags)
    {
        // Pushes whatever the flags say, even when valueChanged is not set. The call is virtual,
        // so a subclass can change the push alone.
        applyParameterToEngine (handle);
        return flags;
    }

    void PluginSetup::applyParameterToEngine (const ParamHandle& handle)
    {
        auto* parameter = getParameter (handle);
        // The engine is requested only for a known parameter, so the single null test below covers
        // both cases.
        auto* engine = parameter != nullptr ? getEngine() : nullptr;

        if (engine == nullptr)
            return;

        float value = 0.0f;

        switch (parameter->getTypeCode())
        {
            case Parameter::engineContinuousType:
            case Parameter::engineListType:
                value = parameter->getValue();
                break;

            case Parameter::engineBoolType:
                value = parameter->getBoolValue() ? 1.0f : 0.0f;
                break;

            default:
                return;
        }

        // The parameters keep their values finite; this guards the engine against any kind
        // that does not.
        if (! std::isfinite (value))
            return;

        // The engine's answer is ignored; the parameter keeps its own value.
        engine->setParameter (handle, parameter->getEngineIndex(), value);
    }

    void PluginSetup::prepareEngine()
    {
        auto* engine = getEngine();

        if (engine == nullptr)
            return;

        float rate = sampleRate;

        // Zero would otherwise be clamped to 11025, and NaN would pass through the limiter because
        // its comparisons all fail. Other rates are clamped, so 384000 becomes 192000. The stored
        // sampleRate is left unchanged.
        if (rate == 0.0f || std::isnan (rate))
            rate = 44100.0f;
        else
            rate = juce::jlimit (11025.0f, 192000.0f, rate);

        // The first bus on each side is the main one; a missing bus counts as zero channels.
        const int inputs = inputBuses.isEmpty() ? 0 : inputBuses.getReference (0).size();
        const int outputs = outputBuses.isEmpty() ? 0 : outputBuses.getReference (0).size();
        engine->prepare (inputs, outputs, rate);

        const int sidechain = inputBuses.size() < 2 ? 0 : inputBuses.getReference (1).size();
        // The setup's maximum caps the bus: a stereo side chain with a maximum of 1 sends 1, and
        // the default maximum of 0 sends none.
        engine->setSidechainChannels (juce::jmin (maxSidechainChannels, sidechain));
    }

    float PluginSetup::getParameterValue (const ParamHandle& handle)
    {
        auto* parameter = getParameter (handle);
        return parameter != nullptr ? parameter->getValue() : 0.0f;
    }

    float PluginSetup::getParameterNormalisedValue (const ParamHandle& handle)
    {
        auto* parameter = getParameter (handle);
        return parameter != nullptr ? parameter->getNormalisedValue() : 0.0f;
    }

    float PluginSetup::getParameterDefaultNormalisedValue (const ParamHandle& handle)
    {
        auto* parameter = getParameter (handle);
        return parameter != nullptr ? parameter->getDefaultNormalisedValue() : 0.0f;
    }

    bool PluginSetup::getParameterBoolValue (const ParamHandle& handle)
    {
        auto* parameter = getParameter (handle);
        return parameter != nullptr && parameter->getBoolValue();
    }

    int PluginSetup::getParameterIntValue (const ParamHandle& handle)
    {
        auto* parameter = getParameter (handle);
        return parameter != nullptr ? parameter->getIntValue() : 0;
    }

    const juce::String& PluginSetup::getParameterDisplayName (const ParamHandle& handle)
    {
        // Returned by reference, so the empty text must outlive the call.
        static const juce::String none;
        auto* parameter = getParameter (handle);
        return parameter != nullptr ? parameter->getLabel() : none;
    }

    bool PluginSetup::setBpm (float newBpm)
    {
        // False covers both an unchanged and a refused tempo. Storing it does not inform the
        // engine; setTempo is a separate call.
        if (newBpm == bpm || ! std::isfinite (newBpm) || newBpm <= 0.0f)
            return false;

        bpm = newBpm;
        return true;
    }

    bool PluginSetup::setIfDifferent_ (juce::String& target, const juce::String& text)
    {
        if (target == text)
            return false;

        target = text;
        return true;
    }
}
