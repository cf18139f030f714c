/*
 * Runs audio through pre-emphasis filters and a self-levelling gain, then blends the result with
 * the dry input. Setters only post values and requests; process collects them at the start of a
 * block, steps the smoothed gains once and runs the channels one after the other. Inside a channel
 * the gain found from one output sample multiplies the next, so samples go strictly in order, and
 * gain and logLevel carry over between blocks. Filter designs and time constants depend on the
 * sample rate and are renewed in prepare.
 */
#include "models/EmphasisEnhancer.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

using modelkit::meterLevelDb;
using modelkit::copyFiniteBlock;
using modelkit::stepSection;

namespace
{
    constexpr double timeBase = 2.7185;  // the stages' time constants use this base, not e

    // Share of the remaining distance that a one-pole follower covers per sample. With 0.015 s at
    // 44100 Hz the exponent is -1/661.5, which gives about 0.00151; ten times the seconds gives
    // about a tenth of that.
    float coefficient (double seconds, float sampleRate) noexcept
    {
        return (float) (1.0 - std::pow (timeBase, -1.0 / (seconds * (double) sampleRate)));
    }

    // Must stay equal to exp(-startLevel / 2), the gain that the loop in process derives from
    // startLevel, or a cleared channel would jump after its first sample.
    constexpr float startGain = 12.182494f;  // e^2.5
    constexpr float startLevel = -5.0f;

    // Just below the logarithm of the largest float: an overflowing detector level saturates
    // there instead of turning the feedback infinite.
    constexpr float logLevelCeiling = 88.0f;
}

//==============================================================================
void EmphasisEnhancerChannel::prepare (float fs) noexcept
{
    sampleRate = fs;
    // The design calls below take no rate, so each section needs its own one set first.
    signalHighPass.sampleRate = emphasis.sampleRate = detectorHighPass.sampleRate = weighting.sampleRate = fs;
    signalHighPass1.sampleRate = fs;

    signalHighPass.setHighPass (16.0f, 1.2f);
    signalHighPass1.setHighPass (16.0f);
    emphasis.setFirstOrderPair (0.42f, 1000.0f, 0.42f, 4000.0f, 0.0f, 125660.0f, 1.0f, 125660.0f);
    detectorHighPass.setHighPass (16.0f, 1.2f);
    weighting.setFirstOrderPair (0.0396f, 400.0f, 0.0396f, 3400.0f, 1.0f, 0.0f, 1.0f, 314.15f);
    attack = coefficient (0.015, fs);
    release = coefficient (0.15, fs);
}

void EmphasisEnhancerChannel::clear() noexcept
{
    signalHighPass.clearState();
    signalHighPass1.clearState();
    emphasis.clearState();
    detectorHighPass.clearState();
    weighting.clearState();
    gain = startGain;
    logLevel = startLevel;
}

void EmphasisEnhancerChannel::process (float* out, const float* in, float inputGain, float outputGain) noexcept
{
    signalHighPass.processBlockTo (out, in);
    signalHighPass1.processBlock (out);
    emphasis.processBlock (out);
    blockScale (out, 4.0f * inputGain);

    float g = gain, E = logLevel;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float y = g * out[i];
        out[i] = y;
        const float d = stepSection (weighting, stepSection (detectorHighPass, y));
        // The floor of -5 means that a detector sample below about 0.082 in magnitude asks for the
        // full gain of 12.18. The 1e-7 keeps the logarithm finite at zero.
        const float C = std::clamp (std::log (d * d + 1e-7f), startLevel, logLevelCeiling);
        // The rise uses the squared distance, so jumps count far more than ripples: 4 above E
        // moves it by 16 * attack, 0.5 above by 0.25 * attack. The fall is proportional to the
        // distance.
        if (C > E)
            E += (C - E) * (C - E) * attack;
        else
            E += (C - E) * release;
        g = std::exp (-E / 2.0f);
    }
    gain = g;
    logLevel = E;

    blockScale (out, 0.08f * outputGain);
}

//==============================================================================
EmphasisEnhancer::EmphasisEnhancer()
{
    meter.setMode (1);
    prepare (1, 1, 44100.0f);
    clearStates_();
}

EmphasisEnhancer::~EmphasisEnhancer() = default;

void EmphasisEnhancer::prepare (int numInputs, int numOutputs, float sampleRate)
{
    inputChannels = std::clamp (numInputs, 1, 2);
    outputChannels = std::clamp (numOutputs > 0 ? numOutputs : numInputs, 1, 2);
    for (auto& c : channel)
        c.prepare (sampleRate);
    meter.setSampleRate (sampleRate);
}

void EmphasisEnhancer::reset()
{
    resetRequest.raise();
}

void EmphasisEnhancer::setActive (int state)
{
    // The exchange yields the old state, so the reset is raised just on a change to 1; setting 1
    // again leaves the running histories alone.
    const int previous = activeState.exchange (state, std::memory_order_acq_rel);
    active = state;
    if (state == 1 && previous != 1)
        reset();
}

void EmphasisEnhancer::clearStates_() noexcept
{
    for (auto& c : channel)
        c.clear();
    meter.reset();
    published.publish (meter);
}

const ParameterDescriptor* EmphasisEnhancer::getInfo (EffectInfo& info)
{
    info.parameterTable = EmphasisEnhancerParameterTable;
    info.parameterCount = EmphasisEnhancerParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    return EmphasisEnhancerParameterTable;
}

float EmphasisEnhancer::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, EmphasisEnhancerParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float EmphasisEnhancer::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&EmphasisEnhancerParameterTable[index], plain);  // clamps plain
    if (queryOnly == 0)
        pending.post (index, plain);
    return n;
}

void EmphasisEnhancer::pickUpChanges_() noexcept
{
    // The reset comes before the new settings and covers filter histories, levelling state and
    // meter; the smoothed gains keep their place.
    if (resetRequest.take())
        clearStates_();
    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    published.applyPendingDecay (meter);
}

void EmphasisEnhancer::apply_ (int index, float x) noexcept
{
    const float n = parameterPlainToNormalised (&EmphasisEnhancerParameterTable[index], x);
    switch (index)
    {
        case 0: dry.setValue (x / 100.0f); break;
        case 1: wet.setValue (x / 100.0f); break;
        case 2:
            // Drive and make-up move in opposite directions around n = 0.5, where both are 0 dB.
            // At n = 1 the input gets +16 dB (6.31) and the output -9 dB (0.355).
            inputGain = std::pow (10.0f, (32.0f * n - 16.0f) / 20.0f);
            outputGain = std::pow (10.0f, (9.0f - 18.0f * n) / 20.0f);
            break;
        case 3: level.setValue (std::pow (10.0f, x / 20.0f)); break;
        default: break;
    }
}

void EmphasisEnhancer::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    pickUpChanges_();

    // Stepped ahead of the active check, so the gains keep moving toward their targets while the
    // stage is off.
    const float L = level.step();
    const float Dr = dry.step();
    const float Wt = wet.step();

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        meter.decayBlock();
        published.publish (meter);
        return;  // the owner passes the input
    }

    for (int ch = 0; ch < std::min (outputChannels, 2); ++ch)
    {
        // A mono input feeds both output channels.
        float* in = guarded[ch].data;
        copyFiniteBlock (in, inputs[std::min (ch, inputChannels - 1)].data);
        float* out = outputs[ch].data;

        channel[ch].process (out, in, inputGain, outputGain);
        blockScale (out, Wt * L);
        if (ch == 0)
        {
            meter.processBlock (out);
            published.publish (meter);
        }
        blockAccumulateScaled (out, in, Dr * L);
    }
}

float EmphasisEnhancer::getMeterValue (int)
{
    return meterLevelDb (published.read());
}

void EmphasisEnhancer::decayMeters (int milliseconds)
{
    published.decay (milliseconds);
}
