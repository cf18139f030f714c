/*
 * Compresses audio in blocks, as a linked pair or as separate mid and side signals. Setters post
 * plain values, which prepare or the next process call hands to apply_ to set up three cores. Each
 * core feeds its previous control value back into detection, smooths the result and applies it as
 * an exponential gain, and process then mixes in the dry signal. Core 0 serves the plain path,
 * cores 1 and 2 the mid/side path.
 */
#include "models/VcaBusCompressor.h"

#include "models/ModelSupport.h"

#include <algorithm>
#include <cmath>

using modelkit::gainFromDb;
using modelkit::standardSetNormalised;

namespace
{
    // Splits a scaled control position into segment and remainder: 2.4975 gives 2 and 0.4975. The
    // cast truncates toward zero, so f must not be negative.
    void splitFraction (float f, int& whole, float& fraction) noexcept
    {
        whole = static_cast<int> (f);
        fraction = f - static_cast<float> (whole);
    }
}

//==============================================================================
VcaBusChannel::VcaBusChannel() noexcept
{
    // Every control at its middle position.
    setThreshold (0.5f);
    setAttack (0.5f);
    setRatio (0.5f);
    setRelease (0.5f);
    prepare (44100.0f, 2);
}

void VcaBusChannel::prepare (float rate, int channels) noexcept
{
    sampleRate = rate;
    channelCount = channels;
    controlSmoother.sampleRate = rate;
    controlSmoother.setLowPassMatched (15000.0f);
    sidechainFilter[0].sampleRate = sidechainFilter[1].sampleRate = rate;
    setSidechainFrequency (sidechainFrequency);
    updateIntegration_();
}

// Clears signal state but keeps settings and gain smoothers. control must be zeroed with e1 and
// e2, because the next block's feedback starts from it.
void VcaBusChannel::reset() noexcept
{
    controlSmoother.clearState();
    sidechainFilter[0].clearState();
    sidechainFilter[1].clearState();
    e1 = e2 = 0.0;
    control = 0.0f;
}

void VcaBusChannel::setThreshold (float n) noexcept
{
    // A larger term makes the detector less sensitive. n = 0.5 gives about 0.103 and n = 1 about
    // 0.229, which process turns into roughly 17 and 38 dB of detector loss.
    thresholdTerm = (12.37f * std::pow (n, 1.1f) - 0.37f) * 0.25454545f * 0.075f;
}

void VcaBusChannel::setAttack (float n) noexcept
{
    static constexpr float S[4] = { 5500.0f, 18800.0f, 55000.0f, 188000.0f };
    static constexpr float B[4] = { 2700.0f, 8200.0f, 27000.0f, 82000.0f };
    static constexpr float K[4] = { 0.55f, 0.49f, 0.43f, 0.37f };

    int whole = 0;
    float q = 0.0f;
    // The factor just under 5 keeps n = 1 at the last table entry. n = 0.5 gives i = 1 and q =
    // 0.4975, so the resistor is 18800 * 0.4975 + 8200 = 17553.
    splitFraction (4.995f * n, whole, q);
    const int i = whole - 1;
    float k0 = 0.6f, kc = 0.05f;
    if (i >= 0 && i <= 3)
    {
        attackResistor = S[i] * q + B[i];
        k0 = K[i];
        kc = 0.06f;
    }
    else
    {
        attackResistor = 1880.0f * q + 820.0f;
    }
    // Slower attacks lower this limit: 0.6 at n = 0, about 0.32 at 0.5 and 0.02 at 1. The tables
    // join end to end, so it does not jump between segments.
    const float limit = 2.0f * (k0 - kc * q - 0.3f);
    releaseRectifier.setup (3, limit, 0.0f, limit / 2.0f, 0.0f);
    updateIntegration_();
}

void VcaBusChannel::setRatio (float n) noexcept
{
    int i = 0;
    float q = 0.0f;
    // The two laws meet near mid travel at a factor of 14 and a knee of 0.07, so the change of
    // branch is not a step. The factor 1.998 keeps n = 1 at i = 1.
    splitFraction (1.998f * n, i, q);
    float k = 0.0f;
    if (i == 1)
    {
        ratioFactor = 30.0f * q * q + 14.0f;
        k = 0.12f * q + 0.07f;
    }
    else
    {
        ratioFactor = 7.0f * q * q + 7.0f;
        k = 0.0035f * std::pow (20.0f, q);
    }
    kneeRectifier.setup (3, k, 0.0f, 0.6f * k, 0.0f);
}

void VcaBusChannel::setRelease (float n) noexcept
{
    // n = 0.5 gives 3r = 1.7325, so the resistor is 290000 * 0.7325 + 270000 = 482425. Automatic
    // release starts at r = 1, or n of about 0.866, where case 3 takes over.
    const float r = 1.155f * n;
    int i = 0;
    float q = 0.0f;
    splitFraction (3.0f * r, i, q);
    switch (i)
    {
        case 1:  releaseResistor = 290000.0f * q + 270000.0f; break;
        case 2:  releaseResistor = 640000.0f * q + 560000.0f; break;
        case 3:  releaseResistor = 750000.0f; break;
        default: releaseResistor = 90000.0f * q + 180000.0f; break;
    }

    // Automatic mode uses e1 + e2 as control, manual mode e1 alone. Splitting or merging the
    // charge on a mode change keeps the control value continuous, and the test against autoRelease
    // stops repeated calls from splitting it again.
    const bool automatic = r >= 1.0f;
    if (automatic && ! autoRelease)
    {
        e2 = 0.1 * e1;
        e1 = 0.9 * e1;
    }
    else if (! automatic && autoRelease)
    {
        e1 = e1 + e2;
    }
    autoRelease = automatic;
    updateIntegration_();
}

void VcaBusChannel::setSidechainFrequency (float hz) noexcept
{
    sidechainFrequency = hz;
    auto& left = sidechainFilter[0];
    if (hz > 20.0f)
        left.setHighPass (hz);
    else
    {
        left.b0 = 1.0f;
        left.b1 = left.a1 = 0.0f;
    }
    // Linked detection needs both channels filtered alike, so the second takes the first's
    // coefficients and keeps its own state.
    sidechainFilter[1].b0 = left.b0;
    sidechainFilter[1].b1 = left.b1;
    sidechainFilter[1].a1 = left.a1;
}

// Turns each resistor and capacitance product into a per-sample step, 1 / (R * C * rate), and must
// run after a change to the rate or either resistor. A release of 482425 gives 0.227 s, so r1 is
// about 0.0001 at 44100 Hz.
void VcaBusChannel::updateIntegration_() noexcept
{
    const double fs = sampleRate;
    a1 = 1.0 / (attackResistor * 4.7e-7 * fs);
    a2 = 1.0 / (attackResistor * 6.8e-6 * fs);
    r1 = 1.0 / (releaseResistor * 4.7e-7 * fs);
    r2 = 1.0 / (0.6188 * fs);
}

void VcaBusChannel::process (float* out0, float* out1, const float* in0, const float* in1,
                             const float* detect0, const float* detect1) noexcept
{
    const bool stereo = channelCount >= 2;
    const float g = inputGain.step();
    const float x8 = 8.0f * g;
    const float m = makeup.step();

    // Filtering into local blocks before any output is written lets the detect signals share
    // memory with the outputs.
    SampleBlock detLeft, detRight;
    sidechainFilter[0].processBlockTo (detLeft.data, detect0);
    if (stereo)
        sidechainFilter[1].processBlockTo (detRight.data, detect1);

    float c = control;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        // c still holds the previous sample's control, and each unit of it takes about 7 dB off
        // the detector. With unit input gain and thresholdTerm 0.1031, f is about 1.115 at c = 0
        // and 0.5 at c = 1.
        const float f = x8 * std::pow (10.0f, -166.0f * (0.042f * c + thresholdTerm) / 20.0f);
        float level = std::fabs (detLeft[i] * f);
        if (stereo)
            level = std::max (level, std::fabs (detRight[i] * f));
        // The cap bounds the target at 11 * 7.68, about 84.5 dB of reduction.
        const float h = std::min (11.0f, kneeRectifier.softThresholdSample (level) * ratioFactor);

        if (autoRelease)
        {
            // Both states charge from the same difference, e1 about 14.5 times faster. e2 also
            // discharges more slowly, so long loud passages build up in it and recover later than
            // short peaks.
            const double x = releaseRectifier.softThresholdSample (static_cast<float> (h - (e1 + e2)));
            e1 += x * a1 - r1 * e1;
            e2 += x * a2 - r2 * e2;
            c = static_cast<float> (e1 + e2);
        }
        else
        {
            const double x = releaseRectifier.softThresholdSample (static_cast<float> (h - e1));
            if (x > 0.0)
                e2 = 0.9 * e2;
            e1 += x * a1 - r1 * e1;
            c = static_cast<float> (e1);
        }
        controlBlock[i] = c;
    }
    control = c;
    // The floor keeps long silence from decaying the states into subnormal numbers, which can be
    // slow to compute.
    if (e1 < 1e-6)
        e1 = 1e-6;
    if (e2 < 1e-6)
        e2 = 1e-6;

    controlSmoother.processBlock (controlBlock.data);
    // The gain law below is -0.384 * 20 = -7.68 dB per unit of control. The meter gets the first
    // sample of each block.
    gainReduction.store (-7.68f * controlBlock[0]);

    const float gm = g * m;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float gain = gm * std::pow (10.0f, -0.384f * controlBlock[i]);
        out0[i] = in0[i] * gain;
        if (stereo)
            out1[i] = in1[i] * gain;
    }
}

//==============================================================================
VcaBusCompressor::VcaBusCompressor()
{
    for (auto& meter : meters)
        meter.setMode (0);
    prepare (2, 2, 44100.0f);
    for (auto& core : cores)
        core.reset();
}

void VcaBusCompressor::prepare (int newInputs, int, float newRate)
{
    // Waiting values are applied at the old rate; the core prepare calls below then redo whatever
    // depends on the rate.
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });

    numInputs = std::clamp (newInputs, 1, 2);
    sampleRate = newRate;
    cores[0].prepare (newRate, numInputs);
    cores[1].prepare (newRate, 1);
    cores[2].prepare (newRate, 1);
    for (auto& meter : meters)
        meter.setSampleRate (newRate);
    inputsShown.store (numInputs, std::memory_order_release);
}

void VcaBusCompressor::reset()
{
    resetRequest.raise();
}

void VcaBusCompressor::setActive (int state)
{
    active = state;
    activeState.store (state, std::memory_order_release);
}

const ParameterDescriptor* VcaBusCompressor::getInfo (EffectInfo& info)
{
    info.parameterTable = VcaBusCompressorParameterTable;
    info.parameterCount = VcaBusCompressorParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    return VcaBusCompressorParameterTable;
}

float VcaBusCompressor::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, VcaBusCompressorParameterTable, VcaBusCompressorParameterCount,
                                  index, queryOnly, normalised);
}

// Returns the normalised value whether or not it is posted, and -1 for an index outside the table.
// apply_ relies on this check, as it indexes the table before its switch.
float VcaBusCompressor::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= VcaBusCompressorParameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&VcaBusCompressorParameterTable[index], plain);
    if (queryOnly == 0)
        mailbox.post (index, plain);
    return n;
}

void VcaBusCompressor::apply_ (int index, float v) noexcept
{
    const float n = parameterPlainToNormalised (&VcaBusCompressorParameterTable[index], v);
    // Parameters 0 to 4 go to the stereo and mid cores together, so a switch to mid/side keeps the
    // main settings on mid.
    auto mainCores = [this] (auto&& f) { f (cores[0]); f (cores[1]); };

    switch (index)
    {
        case 0: mainCores ([n] (VcaBusChannel& c) { c.setThreshold (n); }); break;
        case 1: mainCores ([n] (VcaBusChannel& c) { c.setAttack (n); }); break;
        case 2: mainCores ([n] (VcaBusChannel& c) { c.setRatio (n); }); break;
        case 3: mainCores ([n] (VcaBusChannel& c) { c.setRelease (n); }); break;
        case 4: mainCores ([v] (VcaBusChannel& c) { c.makeup.setValue (gainFromDb (v)); }); break;
        case 5: cores[2].setThreshold (n); break;
        case 6: cores[2].setAttack (n); break;
        case 7: cores[2].setRatio (n); break;
        case 8: cores[2].setRelease (n); break;
        case 9: cores[2].makeup.setValue (gainFromDb (v)); break;
        case 10:
            for (auto& c : cores)
                c.inputGain.setValue (gainFromDb (v));
            meters[0].inputGain = meters[1].inputGain = gainFromDb (v);
            break;
        case 11: midSide = v > 0.5f; midSideShown.store (midSide, std::memory_order_release); break;
        case 12:
            for (auto& c : cores)
                c.setSidechainFrequency (v);
            break;
        case 13: parallelMix.setValue (n); break;
        case 14: outputLevel.setValue (gainFromDb (v)); break;
        case 15:
            for (auto& meter : meters)
                meter.setCalibration (v);
            break;
        case 16:
            for (auto& meter : meters)
                meter.setCeilingDb (v);
            break;
        case 17:
            for (auto& c : cores)
                c.fondoScalaGainReduction = v;
            break;
        case 18: midSolo = v > 0.5f; modelkit::setSoloScales (cores[1].makeup, cores[2].makeup, midSolo, sideSolo); break;
        case 19: sideSolo = v > 0.5f; modelkit::setSoloScales (cores[1].makeup, cores[2].makeup, midSolo, sideSolo); break;
        default: break;
    }
}

void VcaBusCompressor::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    if (resetRequest.take())
        for (auto& core : cores)
            core.reset();

    const bool activeNow = activeState.load (std::memory_order_acquire) != 0;
    const float mix = parallelMix.step();
    const float level = outputLevel.step();
    // With mix 0.25 and level 2, wet gain is 0.5 and dry gain 1.5.
    const float wetGain = mix * level, dryGain = (1.0f - mix) * level;
    const int sc = std::clamp (sidechainChannels, 0, 2);

    // Mid/side needs two inputs, so a mono setup takes this path even with the mode on.
    if (! midSide || numInputs < 2)
    {
        const bool stereo = numInputs >= 2;
        meters[0].processBlock (inputs[0].data);
        if (stereo)
            meters[1].processBlock (inputs[1].data);

        for (int ch = 0; ch < numInputs; ++ch)
        {
            if (! activeNow)
                outputs[ch].copyFrom (inputs[ch]);
        }
        if (activeNow)
        {
            // Keep the dry input: outputs may be the inputs.
            SampleBlock dry0 (inputs[0]), dry1;
            if (stereo)
                dry1 = inputs[1];
            const float* detect0 = sc > 0 ? inputs[numInputs].data : inputs[0].data;
            // Side-chain blocks follow the main inputs. In stereo, sc = 0 picks inputs[1], sc = 1
            // picks inputs[2], the same as detect0, and sc = 2 picks inputs[3].
            const float* detect1 = stereo ? inputs[sc + 1].data : nullptr;
            cores[0].process (outputs[0].data, stereo ? outputs[1].data : nullptr, dry0.data,
                              stereo ? dry1.data : nullptr, detect0, detect1);
            for (int i = 0; i < sampleBlockSize; ++i)
            {
                outputs[0][i] = outputs[0][i] * wetGain + dry0[i] * dryGain;
                if (stereo)
                    outputs[1][i] = outputs[1][i] * wetGain + dry1[i] * dryGain;
            }
        }
        meters[2].processBlock (outputs[0].data);
        if (stereo)
            meters[3].processBlock (outputs[1].data);
    }
    else
    {
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // Mid is a half sum but side a full difference, so side is halved before decoding.
            // Left 1 and right 0.5 give 0.75 and 0.5, then 0.75 + 0.25 = 1 and 0.75 - 0.25 = 0.5.
            mid[i] = (inputs[0][i] + inputs[1][i]) * 0.5f;
            side[i] = inputs[0][i] - inputs[1][i];
        }
        meters[0].processBlock (mid.data);
        meters[1].processBlock (side.data);

        if (! activeNow)
        {
            midOut = mid;
            sideOut = side;
        }
        else
        {
            const float* dm = mid.data;
            const float* ds = side.data;
            if (sc > 0)
            {
                for (int i = 0; i < sampleBlockSize; ++i)
                {
                    const float a = inputs[2][i];
                    const float b = sc < 2 ? a : inputs[3][i];
                    // A single side-chain channel drives both cores unchanged; a pair is encoded
                    // the same way as the audio.
                    detectMid[i] = sc < 2 ? a : (a + b) * 0.5f;
                    detectSide[i] = sc < 2 ? a : a - b;
                }
                dm = detectMid.data;
                ds = detectSide.data;
            }
            cores[1].process (midOut.data, nullptr, mid.data, nullptr, dm, nullptr);
            cores[2].process (sideOut.data, nullptr, side.data, nullptr, ds, nullptr);
            for (int i = 0; i < sampleBlockSize; ++i)
            {
                midOut[i] = midOut[i] * wetGain + mid[i] * dryGain;
                sideOut[i] = sideOut[i] * wetGain + side[i] * dryGain;
            }
        }
        // Needed when inactive too, since the decoding below expects half the difference.
        blockScale (sideOut.data, 0.5f);
        meters[2].processBlock (midOut.data);
        meters[3].processBlock (sideOut.data);
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            outputs[0][i] = midOut[i] + sideOut[i];
            outputs[1][i] = midOut[i] - sideOut[i];
        }
    }
    meters.publish();
}

void VcaBusCompressor::decayMeters (int milliseconds)
{
    meters.decayMilliseconds (milliseconds);
}

float VcaBusCompressor::getMeterValue (int index)
{
    const bool ms = midSideShown.load (std::memory_order_acquire);
    const int inputs = inputsShown.load (std::memory_order_acquire);

    // Odd indices carry side values and read 0 outside mid/side mode; 0, 2 and 4 are gain
    // reduction, input and output.
    switch (index)
    {
        case 0: return (ms ? cores[1] : cores[0]).gainReduction.readThenScale (0.96f);
        case 1: return ms ? cores[2].gainReduction.readThenScale (0.96f) : 0.0f;
        case 2: return meters.pairDb (0, ms && inputs >= 2, inputs >= 2);
        case 3: return ms ? meters.shownDb (1) : 0.0f;
        case 4: return meters.pairDb (2, ms && inputs >= 2, inputs >= 2);
        case 5: return ms ? meters.shownDb (3) : 0.0f;
        default: return 0.0f;
    }
}
