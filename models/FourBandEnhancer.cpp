/*
 * Splits the signal into low, middle, upper and top signals, drives each through its own feedback
 * gain and clipper, and mixes the clipped sum with the input. Setters leave values in a mailbox
 * that process empties at the start of a block, before it runs the channels one after another.
 * Filter states and envelopes carry over between blocks, while prepare supplies the coefficients
 * and so has to come before audio.
 */
#include "models/FourBandEnhancer.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

using modelkit::copyFiniteBlock;

namespace
{
    constexpr double timeBase = 2.7185;  // the stages' time constants use this base, not e

    // Share of the remaining distance that an envelope covers per sample. For 0.02 s at 44100 Hz
    // the span is 882 samples and the result about 0.00113.
    float coefficient (double seconds, float sampleRate) noexcept
    {
        return (float) (1.0 - std::pow (timeBase, -1.0 / (seconds * (double) sampleRate)));
    }

    // Far above any level the gain law reacts to; keeps the envelope finite for absurd input.
    constexpr float envelopeCeiling = 1.0e6f;
}

//==============================================================================
FourBandEnhancerChannel::FourBandEnhancerChannel() noexcept
{
    // Set ahead of prepare, which reads the flag to pick the time constants: 10 ms attack and 60
    // ms release for these two, 20 and 120 ms for the others.
    bands[2].fast = bands[3].fast = true;
    for (auto& b : bands)
        b.clipper.setup (1, 0.5f, -0.5f, 0.2f, -0.2f);
    outputClipper.setup (1, 1.0f, -1.0f, 0.7f, -0.7f);
}

void FourBandEnhancerChannel::prepare (float fs) noexcept
{
    lowPass.sampleRate = highPass3000.sampleRate = highPass9000.sampleRate = fs;
    lowPass.setLowPass (80.0f, 2.0f);
    highPass3000.setHighPass (3000.0f, 2.0f);
    highPass9000.setHighPass (9000.0f, 2.0f);
    for (auto& b : bands)
    {
        b.attack = coefficient (b.fast ? 0.01 : 0.02, fs);
        b.release = coefficient (b.fast ? 0.06 : 0.12, fs);
    }
}

void FourBandEnhancerChannel::clear() noexcept
{
    lowPass.clearState();
    highPass3000.clearState();
    highPass9000.clearState();
    for (auto& b : bands)
        b.envelope = 0.0f;
}

void FourBandEnhancerChannel::process (float* out, const float* in) noexcept
{
    lowPass.processBlockTo (low.data, in);
    highPass3000.processBlockTo (high1.data, in);
    highPass9000.processBlockTo (high2.data, in);
    // The middle is what remains without the low and 3 kHz signals. The 9 kHz signal is not
    // subtracted, as it already lies within the 3 kHz one.
    for (int i = 0; i < sampleBlockSize; ++i)
        out[i] = in[i] - low[i] - high1[i];

    float* signals[4] = { low.data, out, high1.data, high2.data };
    for (int k = 0; k < 4; ++k)
    {
        auto& band = bands[k];
        float* s = signals[k];
        float E = band.envelope;
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // The envelope is measured after this gain, which closes a feedback loop. E = 0 gives
            // 10, E = 0.05 gives 4.5, and from about 0.0908 the 0.01 floor holds and keeps the
            // gain from turning negative.
            s[i] *= std::max (0.01f, 10.0f - 110.0f * E);
            const float a = std::fabs (s[i]);
            // The rise grows with the square of the distance, so small excesses barely move the
            // envelope. The fall heads for the level less 0.08: with E = 0.3 and a = 0.1 the
            // target is 0.02.
            if (a > E)
                E += (a - E) * (a - E) * band.attack;
            else
                E += (std::max (0.0f, a - 0.08f) - E) * band.release;
            E = std::min (E, envelopeCeiling);
        }
        band.envelope = E;
        band.clipper.process (s, sampleBlockSize);
    }

    // The vocal flag drops the low and middle results, but they were processed all the same, so
    // their envelopes are current when it is switched off.
    if (vocal)
        blockAdd (out, high1.data, high2.data);
    else
        for (int i = 0; i < sampleBlockSize; ++i)
            out[i] = out[i] + low[i] + high1[i] + high2[i];
    outputClipper.process (out, sampleBlockSize);
}

//==============================================================================
FourBandEnhancer::FourBandEnhancer()
{
    prepare (1, 1, 44100.0f);
    // Cleared directly, since reset only raises a request for a later process call.
    for (auto& c : channel)
        c.clear();
}

FourBandEnhancer::~FourBandEnhancer() = default;

void FourBandEnhancer::prepare (int numInputs, int numOutputs, float sampleRate)
{
    inputChannels = std::clamp (numInputs, 1, 2);
    outputChannels = std::clamp (numOutputs > 0 ? numOutputs : numInputs, 1, 2);
    for (auto& c : channel)
        c.prepare (sampleRate);
}

void FourBandEnhancer::reset()
{
    resetRequest.raise();
}

const ParameterDescriptor* FourBandEnhancer::getInfo (EffectInfo& info)
{
    info.parameterTable = FourBandEnhancerParameterTable;
    info.parameterCount = FourBandEnhancerParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    return FourBandEnhancerParameterTable;
}

float FourBandEnhancer::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, FourBandEnhancerParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float FourBandEnhancer::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&FourBandEnhancerParameterTable[index], plain);  // clamps plain
    if (queryOnly == 0)
        pending.post (index, plain);
    return n;
}

void FourBandEnhancer::pickUpChanges_() noexcept
{
    if (resetRequest.take())
        for (auto& c : channel)
            c.clear();
    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });
}

void FourBandEnhancer::apply_ (int index, float x) noexcept
{
    const float n = parameterPlainToNormalised (&FourBandEnhancerParameterTable[index], x);
    switch (index)
    {
        case 0: dry.setValue (x / 100.0f); break;
        case 1:
            for (auto& c : channel)
                c.vocal = x >= 0.5f;
            break;
        case 2:
            // Compression at n = 0 puts -24 dB before the bands and +18 dB after them; at n = 1 it
            // is 0 dB and -2 dB.
            inputGain = std::pow (10.0f, (24.0f * n - 24.0f) / 20.0f);
            outputGain = std::pow (10.0f, (18.0f - 20.0f * n) / 20.0f);
            break;
        case 3: wet.setValue (x / 100.0f); break;
        case 4: level.setValue (std::pow (10.0f, x / 20.0f)); break;
        default: break;
    }
}

void FourBandEnhancer::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    pickUpChanges_();

    const float L = level.step();
    const float Wt = wet.step();
    const float Dr = dry.step();
    const float wetGain = 0.5f * L * Wt;
    const float dryGain = Dr * L;

    for (int ch = 0; ch < std::min (outputChannels, 2); ++ch)
    {
        // A mono input feeds both output channels.
        float* in = guarded[ch].data;
        copyFiniteBlock (in, inputs[std::min (ch, inputChannels - 1)].data);
        float* out = outputs[ch].data;

        // The block in `in` must stay unchanged to the last line: it drives the bands, joins the
        // wet sum and supplies the dry part.
        blockCopyScaled (temp.data, in, inputGain);
        channel[ch].process (out, temp.data);
        blockAccumulate (out, in);
        blockScale (out, wetGain);
        blockScale (out, outputGain);
        blockAccumulateScaled (out, in, dryGain);
    }
}
