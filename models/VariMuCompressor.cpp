/*
 * Compresses one or two channels with a feedback gain cell followed by a tube-like stage, at the
 * sample rate or twice it. Setters post to a mailbox that process empties before it touches audio,
 * and some values are also kept in atomics for queries. processCore_ calls computeGain, which
 * applies the gain and moves the control voltage v, then hands the output level on to tubeStage.
 * Rate changes go through prepare_, since time constants and filters depend on the rate.
 */
#include "models/VariMuCompressor.h"

#include "models/ModelSupport.h"

#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>

using modelkit::gainFromDb;
using modelkit::meterLevelDb;
using modelkit::standardSetNormalised;

namespace
{
    // c0 holds the control voltage v and discharges through m; c1 and c2 hold u1 and u2, which
    // exchange charge with v through a0 and a1 and so draw out the release after long compression.
    struct TimingNetwork
    {
        double c0, c1, c2, a0, a1, m;  // capacitors (0 = none), couplings, discharge
    };

    // With model 0 the release time is about 1.1 · c0 / m: the first row gives 1.1 · 2e-6 · 61944
    // = 0.136 s, the fourth 0.97 s.
    constexpr TimingNetwork networks[6] = {
        { 2e-6, 0.0, 0.0, 0.0, 0.0, 1.0 / 61944.0 },
        { 2e-6, 0.0, 0.0, 0.0, 0.0, 1.0 / 149855.0 },
        { 4e-6, 0.0, 0.0, 0.0, 0.0, 1.0 / 150000.0 },
        { 4e-6, 0.0, 0.0, 0.0, 0.0, 1.0 / 220000.0 },
        { 4e-6, 8e-6, 0.0, 1e-5, 0.0, 1.0 / 220000.0 },
        { 2e-6, 8e-6, 2e-5, 1e-5, 1e-5, 1.0 / 220000.0 },
    };
}

//==============================================================================
VariMuChannel::VariMuChannel() noexcept
{
    inputMeter.setMode (0);
    outputMeter.setMode (0);
    setRate (44100.0f);
    configure();
}

// Stores the rate without redesigning the filters; configure and setSidechainFrequency must
// follow, as in prepare_, or coefficients and time constants stay those of the old rate.
void VariMuChannel::setRate (float newRate) noexcept
{
    rate = newRate;
    for (auto* s : { &highShelf, &peakA, &peakB })
        s->sampleRate = newRate;
    outputHighPass.sampleRate = sidechainHighPass.sampleRate = newRate;
    inputMeter.setSampleRate (newRate);
    outputMeter.setSampleRate (newRate);
}

void VariMuChannel::configure() noexcept
{
    // A time constant outside the table leaves the previous network in force.
    if (timeConstant >= 0 && timeConstant <= 5)
    {
        // A larger b means smaller steps per sample, so model 2 charges and releases more slowly
        // and model 1 faster.
        double b = static_cast<double> (rate) * 1.1;
        if (model == 2)
            b *= 1.15;
        else if (model == 1)
            b /= 1.15;
        const auto& n = networks[timeConstant];
        r0 = 1.0 / (b * n.c0);
        // A capacitor of zero would make this infinite. A step of zero freezes u1 instead, and the
        // zero coupling in the same rows keeps it from acting on v.
        r1 = n.c1 > 0.0 ? 1.0 / (b * n.c1) : 0.0;
        r2 = n.c2 > 0.0 ? 1.0 / (b * n.c2) : 0.0;
        a0 = n.a0;
        a1 = n.a1;
        m = n.m;
    }

    const bool flag = secondChannel != 0;
    float limit = 1.25f, knee = 0.7f, rectifierKnee = -0.06f;
    switch (model)
    {
        case 1:
            outputHighPass.setHighPass (21.69f);
            highShelf.setHighShelf (-0.8f, 6000.0f, 1.2f, 1.2f);
            peakA.setPeak (1.5f, 70.0f, 1.0f);
            setUnity (peakB);
            limit = flag ? 1.3f : 1.35f;
            knee = flag ? 0.8f : 0.85f;
            harmonicAmount = 0.15f;
            break;
        case 2:
            outputHighPass.setHighPass (45.0f);
            if (flag)
                highShelf.setHighShelf (1.0f, 5000.0f, 1.42f, 1.42f);
            else
                setUnity (highShelf);
            setUnity (peakA);
            peakB.setPeak (1.2f, 1000.0f, 0.6f);
            limit = flag ? 1.15f : 1.2f;
            knee = flag ? 0.6f : 0.55f;
            harmonicAmount = 0.35f;
            rectifierKnee = -0.07f;
            break;
        default:
            outputHighPass.setHighPass (21.69f);
            highShelf.setHighShelf (0.8f, 8000.0f, 1.2f, 1.2f);
            peakA.setPeak (3.0f, 45.0f, 1.0f);
            peakB.setPeak (-2.5f, 45.0f, 1.0f);
            harmonicAmount = 0.25f;
            break;
    }
    tubeClipper.setup (1, limit, -limit, knee, -knee);
    rectifier.setup (3, 0.0f, 0.0f, rectifierKnee, 0.0f);
}

void VariMuChannel::setSidechainFrequency (float hz) noexcept
{
    sidechainFrequency = hz;
    // Below 32 Hz the section becomes a plain pass-through, which switches the detector's
    // high-pass off. The frequency is stored either way so that prepare_ can repeat the design.
    if (hz < 32.0f)
    {
        sidechainHighPass.b0 = 1.0f;
        sidechainHighPass.b1 = sidechainHighPass.a1 = 0.0f;
    }
    else
    {
        sidechainHighPass.setHighPass (hz);
    }
}

void VariMuChannel::reset() noexcept
{
    gainReduction.store (0.0f);
    harmonicLevel.store (0.0f);
    v = u1 = u2 = 0.0;
    for (auto* s : { &highShelf, &peakA, &peakB })
        s->clearState();
    outputHighPass.clearState();
    sidechainHighPass.clearState();
}

// The detector signal is multiplied by the same g that scales the audio, and g comes from v as the
// previous sample left it. Returns the output level without the compression gain. out may be the
// same buffer as in or sidechain, because the meter and the detector filter read those before the
// loop writes.
float VariMuChannel::computeGain (float* out, const float* in, const float* sidechain) noexcept
{
    const float level = outputLevel.step();
    const float a = model == 1 ? inputGain * 1.2f : inputGain;
    const float dc = model == 1 ? dcThreshold * 0.8f : dcThreshold;
    inputMeter.processBlock (in);

    sidechainHighPass.processBlockTo (detect.data, sidechain != nullptr ? sidechain : in);
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        // The cell gain falls linearly with v: at 0.05 it is halved, a reduction of about 6 dB.
        // From 0.1 on it would be zero or negative, which the floor prevents.
        const float g = std::max (0.001f, static_cast<float> (1.0 - 10.0 * v) * a);
        out[i] = level * g * in[i];
        const float drive = rectifier.softThresholdSample (
            std::fabs (detect[i]) * g * 0.6f * thresholdScale - dc - static_cast<float> (v));
        // The three voltages step together from their old values; using a new u1 or v in the later
        // lines would change the charge passed between them.
        const double oldV = v, oldU1 = u1, oldU2 = u2;
        u1 = oldU1 + (oldV - oldU1) * r1 * a0;
        u2 = oldU2 + (oldV - oldU2) * r2 * a1;
        v = oldV + r0 * (drive * gc + (oldU1 - oldV) * a0 + (oldU2 - oldV) * a1 - m * oldV);
    }
    gainReduction.store (20.0f * std::log10 (std::max (0.001f, static_cast<float> (1.0 - 10.0 * v))));
    highShelf.processBlock (out);
    return level;
}

void VariMuChannel::tubeStage (float* block, float x) noexcept
{
    // The block already contains the output level, which is divided out before the clipper and
    // restored after it, so turning the output up does not add distortion. With x = 2, a sample of
    // 0.8 meets the clipper as 0.4 times tubeDrive. The floor guards the division at level 0.
    const float xs = std::max (x, 1e-6f);
    blockScale (block, tubeDrive / xs);
    tubeClipper.process (block, sampleBlockSize);
    peakA.processBlock (block);
    // Squaring a sine gives an offset and its second harmonic: with an amount of 0.25, samples of
    // 0.4 and -0.4 both gain 0.04. The output high-pass further down removes the offset.
    for (int i = 0; i < sampleBlockSize; ++i)
        scratch[i] = harmonicAmount * block[i] * block[i];
    blockAccumulate (block, scratch.data);
    blockScale (block, xs / tubeDrive);
    outputHighPass.processBlock (block);
    peakB.processBlock (block);
    outputMeter.processBlock (block);

    // Blocks last half as long at double the rate, so the factor is nearer 1: 0.997 squared is
    // about 0.994, which keeps the fall time alike.
    const float k = rate <= 48000.0f ? 0.994f : 0.997f;
    float h = (blockAbsPeak (scratch.data) * 0.8f + harmonicLevel.load()) * k;
    // Ends the tail at exact zero, which getMeterValue reports as -1000.
    if (h < 1e-8f)
        h = 0.0f;
    harmonicLevel.store (h);
}

//==============================================================================
VariMuCompressor::VariMuCompressor()
{
    // configure reads this flag, so it is set before prepare runs.
    channels[1].secondChannel = 1;
    for (auto& o : slices.oversamplers)
        o.factor = 2;
    prepare (2, 2, 44100.0f);
    for (auto& c : channels)
        c.reset();
    for (auto& o : slices.oversamplers)
        o.reset();
    for (int c = 0; c < 2; ++c)
        inputGainsShown[c].store (1.0f);
}

void VariMuCompressor::prepare (int newInputs, int, float newRate)
{
    // Queued values go in first so that the redesign below uses them. This empties the same
    // mailbox as process, so the two must not overlap.
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    numInputs = std::clamp (newInputs, 1, 2);
    sampleRate = newRate;
    prepare_();
}

void VariMuCompressor::prepare_() noexcept
{
    for (auto& c : channels)
    {
        c.setRate (sampleRate * (oversampling ? 2.0f : 1.0f));
        c.configure();
        c.setSidechainFrequency (c.sidechainFrequency);
    }
}

void VariMuCompressor::reset()
{
    resetRequest.raise();
}

void VariMuCompressor::setActive (int state)
{
    active = state;
    activeState.store (state, std::memory_order_release);
}

const ParameterDescriptor* VariMuCompressor::getInfo (EffectInfo& info)
{
    info.parameterTable = VariMuCompressorParameterTable;
    info.parameterCount = VariMuCompressorParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    // Reads the atomic that setParameter writes, so the latency is current as soon as oversampling
    // is set, before the audio side has switched.
    info.latencySamples = oversamplingShown.load (std::memory_order_acquire) ? 3 : 0;
    return VariMuCompressorParameterTable;
}

float VariMuCompressor::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, VariMuCompressorParameterTable, VariMuCompressorParameterCount,
                                  index, queryOnly, normalised);
}

float VariMuCompressor::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= VariMuCompressorParameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&VariMuCompressorParameterTable[index], plain);
    if (queryOnly == 0)
    {
        // The audio side's own copies change at a later block; these let getInfo and getMeterValue
        // answer without touching them. The gain order is crossed: index 0 belongs to channel 1,
        // index 4 to channel 0.
        if (index == 18)
            oversamplingShown.store (plain > 0.5f, std::memory_order_release);
        if (index == 10)
            lateralVerticalShown.store (plain > 0.5f, std::memory_order_release);
        if (index == 0 || index == 4)
            inputGainsShown[index == 0 ? 1 : 0].store (gainFromDb (plain));
        mailbox.post (index, plain);
    }
    return n;
}

void VariMuCompressor::apply_ (int index, float v) noexcept
{
    const float n = parameterPlainToNormalised (&VariMuCompressorParameterTable[index], v);
    VariMuChannel& right = channels[1];
    VariMuChannel& left = channels[0];

    switch (index)
    {
        case 0: right.inputGain = gainFromDb (v); break;
        case 1: right.thresholdScale = 3.5f * n; break;
        case 2: right.dcThreshold = 0.4f * n + 0.05f; break;
        case 3: right.timeConstant = static_cast<int> (v); right.configure(); break;
        case 4: left.inputGain = gainFromDb (v); break;
        case 5: left.thresholdScale = 3.5f * n; break;
        case 6: left.dcThreshold = 0.4f * n + 0.05f; break;
        case 7: left.timeConstant = static_cast<int> (v); left.configure(); break;
        case 8: parallelMix.setValue (n); break;
        case 9: outputLevel.setValue (gainFromDb (v)); break;
        case 10: lateralVertical = v > 0.5f; break;
        case 11: right.setSidechainFrequency (v); break;
        case 12: left.setSidechainFrequency (v); break;
        case 13: right.outputLevel.setValue (gainFromDb (v)); break;
        case 14: left.outputLevel.setValue (gainFromDb (v)); break;
        case 15:
            for (int c = 0; c < 2; ++c)
            {
                channels[c].model = static_cast<int> (v);
                channels[c].secondChannel = c;
                channels[c].configure();
            }
            break;
        case 16:
            for (auto& c : channels)
            {
                c.calibration = v;
                c.inputMeter.setCalibration (v);
                c.outputMeter.setCalibration (v);
            }
            break;
        case 17:
            for (auto& c : channels)
                c.inputMeter.setCeilingDb (v);
            break;
        case 18:
        {
            const bool on = v > 0.5f;
            if (on != oversampling)
                for (auto& o : slices.oversamplers)
                    o.reset();  // the filters start from silence when switched
            oversampling = on;
            prepare_();
            break;
        }
        case 19: link = v > 0.5f; break;
        case 20:
            for (auto& c : channels)
                c.tubeDrive = gainFromDb (v);
            break;
        default: break;
    }
}

//==============================================================================
void VariMuCompressor::processCore_ (SampleBlock* outputs, const SampleBlock* inputs, int sc) noexcept
{
    if (numInputs < 2)
    {
        const float g0 = channels[0].computeGain (outputs[0].data, inputs[0].data, inputs[sc].data);
        channels[0].tubeStage (outputs[0].data, g0);
        return;
    }

    float g0 = 0.0f, g1 = 0.0f;
    if (! lateralVertical)
    {
        // Without sidechains the channels listen to themselves; one sidechain feeds both from
        // inputs[2]; two feed them from inputs[2] and inputs[3].
        const float* l = sc > 0 ? inputs[2].data : inputs[0].data;
        const float* r = inputs[1 + sc].data;
        // Linking shares the detector signal, not the gain: each channel still follows its own
        // threshold and time constant.
        if (link)
        {
            for (int i = 0; i < sampleBlockSize; ++i)
                work[0][i] = (l[i] + r[i]) * 0.5f;
            l = r = work[0].data;
        }
        g0 = channels[0].computeGain (outputs[0].data, inputs[0].data, l);
        g1 = channels[1].computeGain (outputs[1].data, inputs[1].data, r);
    }
    else
    {
        SampleBlock& mid = work[0];
        SampleBlock& side = work[1];
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // Side is encoded at 1.5 and decoded by a third, so left 0.6 and right 0.2 give mid
            // 0.4, side 0.6 and s = 0.2, then 0.6 and 0.2 again. With equal settings, the raised
            // side reaches its threshold at a lower level.
            mid[i] = (inputs[0][i] + inputs[1][i]) * 0.5f;
            side[i] = (inputs[0][i] - inputs[1][i]) * 1.5f;
        }
        const float* dm = mid.data;
        const float* ds = side.data;
        if (sc == 1)
            dm = ds = inputs[2].data;
        else if (sc >= 2)
        {
            for (int i = 0; i < sampleBlockSize; ++i)
            {
                work[2][i] = (inputs[2][i] + inputs[3][i]) * 0.5f;
                work[3][i] = (inputs[2][i] - inputs[3][i]) * 1.5f;
            }
            dm = work[2].data;
            ds = work[3].data;
        }
        g0 = channels[0].computeGain (mid.data, mid.data, dm);
        g1 = channels[1].computeGain (side.data, side.data, ds);
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float s = side[i] * (1.0f / 3.0f);
            outputs[0][i] = mid[i] + s;
            outputs[1][i] = mid[i] - s;
        }
        // Both tube stages now work on left and right, which blend the two channels' levels, so
        // the larger one is divided out of both.
        g0 = g1 = std::max (g0, g1);
    }
    channels[0].tubeStage (outputs[0].data, g0);
    channels[1].tubeStage (outputs[1].data, g1);
}

void VariMuCompressor::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    if (resetRequest.take())
    {
        for (auto& c : channels)
            c.reset();
        for (auto& o : slices.oversamplers)
            o.reset();
    }

    const float level = outputLevel.step();
    const float mix = parallelMix.step();
    const int sc = std::clamp (sidechainChannels, 0, 2);

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        for (auto& c : channels)
        {
            c.inputMeter.decayBlock();
            c.outputMeter.decayBlock();
        }
        for (int c = 0; c < numInputs; ++c)
        {
            // getInfo reports the same latency in either state, so with oversampling on the
            // bypassed signal still goes through the oversamplers.
            if (oversampling)
                slices.oversamplers[c].bypassBlock (outputs[c], inputs[c]);
            else
                outputs[c].copyFrom (inputs[c]);
        }
        publishMeters_();
        return;
    }

    // Kept before processing because outputs may share the input buffers, and mixParallel needs
    // the unprocessed signal.
    for (int c = 0; c < numInputs; ++c)
        dry[c] = inputs[c];

    if (! oversampling)
        processCore_ (outputs, inputs, sc);
    else
        slices.process (2, outputs, inputs, numInputs + sc, numInputs,
                        [this, sc] (SampleBlock* sliceOut, const SampleBlock* sliceIn)
                        { processCore_ (sliceOut, sliceIn, sc); });

    slices.mixParallel (oversampling ? 2 : 1, outputs, dry, numInputs, level, mix);
    publishMeters_();
}

void VariMuCompressor::publishMeters_() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        meterOutputs[c].store (channels[c].inputMeter.output);
        meterOutputs[2 + c].store (channels[c].outputMeter.output);
    }
}

void VariMuCompressor::decayMeters (int milliseconds)
{
    for (auto& c : channels)
    {
        c.inputMeter.decayMilliseconds (milliseconds);
        c.outputMeter.decayMilliseconds (milliseconds);
    }
    publishMeters_();
}

float VariMuCompressor::getMeterValue (int index)
{
    auto harmonics = [] (VariMuChannel& c)
    {
        const float h = c.harmonicLevel.load();
        return h > 0.0f ? 7.0f * std::log10 (h) : -1000.0f;
    };
    switch (index)
    {
        // Reading also shrinks the stored value by 0.96, so the display falls back towards 0 when
        // no new blocks arrive.
        case 0: return channels[1].gainReduction.readThenScale (0.96f);
        case 1: return channels[0].gainReduction.readThenScale (0.96f);
        // The input meter runs ahead of the input gain, so the gain is added here in dB.
        case 2:
            return meterLevelDb (meterOutputs[1].load()) + 20.0f * std::log10 (inputGainsShown[1].load())
                 - (lateralVerticalShown.load (std::memory_order_acquire) ? 3.0f : 0.0f);
        case 3: return meterLevelDb (meterOutputs[0].load()) + 20.0f * std::log10 (inputGainsShown[0].load());
        case 4: return meterLevelDb (meterOutputs[3].load());
        case 5: return meterLevelDb (meterOutputs[2].load());
        case 6: return harmonics (channels[1]);
        case 7: return harmonics (channels[0]);
        default: return 0.0f;
    }
}

float VariMuCompressor::getMeterValueOfKind (int kind, int, int index)
{
    return kind == 3 ? getMeterValue (index) : 0.0f;
}
