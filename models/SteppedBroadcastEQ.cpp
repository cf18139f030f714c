/*
 * Filters one or two channels through switch-selected low, mid, high, high-pass and low-pass
 * sections, and mixes in a second harmonic before the closing filters. Setters put switch
 * positions and gain targets in atomics and flag the designs they affect. At the start of a block,
 * process takes those flags, recomputes the flagged sections on the left channel and copies the
 * coefficients to the right. Sections, running gains and scratch buffers are plain data, so
 * prepare must not run at the same time as process.
 */
#include "models/SteppedBroadcastEQ.h"

#include "models/ModelSupport.h"

#include "dsp/SectionCoefficients.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto acq = std::memory_order_acquire;
    constexpr auto rel = std::memory_order_release;

    // Component values selected by the switches. On every gain switch position 5 is flat.
    constexpr float lowCapacitors[3] = { 1.17e-7f, 7.8e-8f, 4.7e-8f };
    // Read in pairs by low gain position; lowR2 is lowR1 reversed, so boosts mirror cuts. Both are
    // 1e6 at position 5, where numerator and denominator nearly cancel: the constant terms are
    // 1.082e12 and 1.08222e12.
    constexpr float lowR1[11] = { 6490, 14700, 24300, 37400, 68100, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f };
    constexpr float lowR2[11] = { 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 68100, 37400, 24300, 14700, 6490 };

    // The mid centre is 1e8 / Rf radians per second whatever the gain or Q position: 90909 gives
    // about 175 Hz and 2870 about 5.5 kHz.
    constexpr float midFrequencyResistors[11] = { 90909, 63758, 45346, 32000, 23000, 16200, 11500, 8060, 5620, 3830, 2870 };
    // A larger value widens the mid band.
    constexpr float midQResistors[3] = { 820, 2200, 1e6f };
    // The 0 at position 5 must not reach the formulas: it would make A zero and leave the boost
    // denominator without damping. designMid_ returns before that.
    constexpr float midGainResistors[11] = { 2210, 3010, 4640, 7500, 17800, 0, 17800, 7500, 4640, 3010, 2210 };

    // In each row g is 25700 times c, so a row only shifts the curve in frequency. Halving c from
    // 4.7e-9 to 2.35e-9 moves it up one octave.
    struct HighNetwork { float g, c; };
    constexpr HighNetwork highNetworks[3] = { { 1.2079e-4f, 4.7e-9f }, { 8.4809995e-5f, 3.3e-9f }, { 6.0395e-5f, 2.35e-9f } };
    struct PotSplit { float a, b; };
    // Cut positions 0..4: (o, r); boost positions 6..10: (r, t).
    constexpr PotSplit highCutSplits[5] = { { 0, 2570 }, { 750, 1820 }, { 1180, 1390 }, { 1540, 1030 }, { 2010, 560 } };
    // Each pair adds up to 2570. Indexed by position minus 6, so the last row belongs to position
    // 10.
    constexpr PotSplit highBoostSplits[5] = { { 560, 2010 }, { 1030, 1540 }, { 1390, 1180 }, { 1820, 750 }, { 2570, 0 } };

    struct HighPassRow { float d, c, b; };
    // Both high-pass sections of a row share nearly the same corner and the second-order one has a
    // Q near 1, which together make a third-order Butterworth slope. The first row gives about 40
    // Hz, the last about 79 Hz.
    constexpr HighPassRow highPassRows[3] = { { 0.003999f, 18400, 4620 }, { 0.00258f, 11600, 3020 }, { 0.002021f, 9200, 2400 } };
    constexpr float lowPassResistors[5] = { 6160, 4360, 3160, 2480, 680 };

    // Lets a first-order response occupy a biquad slot, so the high band can change order between
    // positions while processChannel_ keeps running the same section.
    void designFirstOrderInto (BiquadSection& s, float fs, float n1, float n0, float d1, float d0) noexcept
    {
        FirstOrderSection f;
        f.sampleRate = fs;
        f.setAnalogPrototype (n1, n0, d1, d0);
        modelkit::setFromFirstOrder (s, f);
    }

    /** A whole switch position from a clamped plain value. */
    int positionOf (float plain, const ParameterDescriptor& d) noexcept
    {
        // The cast drops the fraction, so 4.9 selects position 4. The design functions index their
        // arrays with the result unchecked, so the table's ranges must match the array lengths.
        return std::clamp (static_cast<int> (plain), static_cast<int> (d.minimum), static_cast<int> (d.maximum));
    }
}

//==============================================================================
SteppedBroadcastEQ::SteppedBroadcastEQ()
{
    for (auto& o : oversamplers)
        o.factor = 2;
    // Gives every section a rate and coefficients, so the object is usable before the host calls
    // prepare.
    prepare (2, 2, 44100.0f);
    reset();
}

SteppedBroadcastEQ::~SteppedBroadcastEQ() = default;

void SteppedBroadcastEQ::prepare (int numInputs, int, float newSampleRate)
{
    channelCount.store (std::clamp (numInputs, 1, 2), rel);
    sampleRate = newSampleRate;
    for (auto& c : channels)
    {
        for (auto* s : { &c.low, &c.mid, &c.high, &c.highPass2, &c.lowPass2, &c.harmonicsLowPass })
            s->sampleRate = newSampleRate;
        for (auto* s : { &c.inputStage, &c.highPass1, &c.lowPass1, &c.harmonicsHighPass })
            s->sampleRate = newSampleRate;
    }

    auto& left = channels[0];
    // These two sections depend on no parameter, so they are designed only here and copied
    // separately below; copyDesignsRight_ leaves them out. The input stage has unity gain at DC
    // and falls to 0.779, about -2.2 dB, at high frequencies.
    left.inputStage.setAnalogPrototype (1.21393105e-5f, 1.0f, 1.5580206e-5f, 1.0f);
    left.harmonicsHighPass.setHighPass (30.0f);

    // All designs are made below, so outstanding requests can be dropped. Taking them before the
    // positions are read means a later change raises a new request.
    requests.take();
    // Must precede the designs, because designHarmonics_ picks its rate and cutoff from this flag.
    oversamplingRunning = oversamplingOn.load (acq);
    makeDesigns_ (designHarmonics | designLow | designMid | designHigh | designHighPass | designLowPass);
    copyCoefficients (channels[1].inputStage, left.inputStage);
    copyCoefficients (channels[1].harmonicsHighPass, left.harmonicsHighPass);
}

void SteppedBroadcastEQ::reset()
{
    resetRequest.raise();  // carried out by the audio thread before its next block
}

void SteppedBroadcastEQ::setActive (int state)
{
    if (state == activeState.load (acq))
        return;
    activeState.store (state, rel);
    active = state;
    // Switching on starts from cleared filters, not from the signal held when processing stopped.
    if (state == 1)
        reset();
}

void SteppedBroadcastEQ::clearStates_() noexcept
{
    for (auto& c : channels)
    {
        for (auto* s : { &c.low, &c.mid, &c.high, &c.highPass2, &c.lowPass2, &c.harmonicsLowPass })
            s->clearState();
        for (auto* s : { &c.inputStage, &c.highPass1, &c.lowPass1, &c.harmonicsHighPass })
            s->clearState();
    }
    for (auto& o : oversamplers)
        o.reset();
}

const ParameterDescriptor* SteppedBroadcastEQ::getInfo (EffectInfo& info)
{
    info.parameterTable = SteppedBroadcastEQParameterTable;
    info.parameterCount = SteppedBroadcastEQParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    // Depends on the oversampling switch alone, not on whether the equaliser is active.
    info.latencySamples = oversamplingOn.load (acq) ? 3 : 0;
    return SteppedBroadcastEQParameterTable;
}

float SteppedBroadcastEQ::getMeterValue (int)
{
    return 0.0f;
}

//==============================================================================
float SteppedBroadcastEQ::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, SteppedBroadcastEQParameterTable, SteppedBroadcastEQParameterCount,
                                            index, queryOnly, normalised);
}

// Returns the normalised value of the clamped input, or -1 for an index out of range. With
// queryOnly set it converts without storing anything.
float SteppedBroadcastEQ::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= SteppedBroadcastEQParameterCount)
        return -1.0f;

    const auto& d = SteppedBroadcastEQParameterTable[index];
    plain = modelkit::orFallback (plain, d.minimum);
    const float n = parameterPlainToNormalised (&d, plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    // Maps parameter indices 0 to 8 to the section each one affects, so the order must follow the
    // position indices; index 3, for example, redesigns the mid band.
    constexpr unsigned designOfPosition[positionCount] = {
        designHigh, designHigh, designMid, designMid, designMid, designLow, designLow, designHighPass, designLowPass
    };

    if (index < positionCount)
    {
        // Store first, request second: in the reverse order the audio thread could take the
        // request, design from the old position and never redo it.
        positions[index].store (positionOf (plain, d), rel);
        requests.request (designOfPosition[index]);
    }
    else if (index == 9)
        inputTarget.store (modelkit::gainFromDb (plain), rel);
    else if (index == 10)
        outputTarget.store (modelkit::gainFromDb (plain), rel);
    else
    {
        oversamplingOn.store (plain > 0.5f, rel);
        requests.request (designHarmonics);
    }
    return n;
}

//==============================================================================
// Designs: made on the left channel's sections and copied to the right.

void SteppedBroadcastEQ::designLow_() noexcept
{
    const float C = lowCapacitors[positions[lowFreq].load (acq)];
    const int g = positions[lowGain].load (acq);
    const float R1 = lowR1[g], R2 = lowR2[g];
    // C appears squared in the second-order terms and once in the first-order ones, so a smaller
    // capacitor moves the same curve up in frequency. At gain position 0 the constant terms are
    // 7.02e9 over 8.87e10, a cut of about 22 dB at DC.
    channels[0].low.setAnalogBilinear (6.724e9f * C * C * R1 * R2,
                                       6.724e9f * C * R1 + 1.64e5f * C * R1 * R2,
                                       8.2e4f * R1 + R1 * R2,
                                       1.47928e12f * C * C * R2 + 6.724e9f * C * C * R1 * R2,
                                       6.76008e9f * C * R2 + 1.64e5f * C * R1 * R2,
                                       8.222e4f * R2 + R1 * R2);
}

void SteppedBroadcastEQ::designMid_() noexcept
{
    auto& s = channels[0].mid;
    const int g = positions[midGain].load (acq);
    if (g == 5)
    {
        setUnity (s);
        return;
    }

    const float Rf = midFrequencyResistors[positions[midFreq].load (acq)];
    const float Rq = midQResistors[positions[midQ].load (acq)];
    const float Rg = midGainResistors[g];
    const float N2 = 0.007188885f * Rf * Rf * (Rq + Rg) + 1.52955e-6f * Rq * Rf * Rf * Rg;
    const float N0 = 1.52955e10f * Rq * Rg + 7.188885e13f * (Rq + Rg);
    // At the centre frequency the other terms cancel and the gain is A / B, in which Rq and Rf
    // drop out. With Rg 2210 that is 0.314, about -10 dB; boost swaps A and B for the exact
    // inverse.
    const float A = 305.91f * Rq * Rf * Rg;
    const float B = 1479654.0f * Rq * Rf + A;
    if (g < 5)
        s.setAnalogCorrected (sampleRate, N2, A, N0, N2, B, N0);  // cut
    else
        s.setAnalogCorrected (sampleRate, N2, B, N0, N2, A, N0);  // boost
}

void SteppedBroadcastEQ::designHigh_() noexcept
{
    auto& s = channels[0].high;
    const int hf = positions[highFreq].load (acq);
    const int g = positions[highGain].load (acq);
    const float gg = highNetworks[hf].g, c = highNetworks[hf].c;

    if (g == 5)
        setUnity (s);
    else if (g < 5)
    {
        const float o = highCutSplits[g].a, r = highCutSplits[g].b;
        // Gain is 1 at DC and o / 2570 at high frequencies: position 1 gives 750 / 2570, about
        // -10.7 dB. Position 0 has o = 0 and becomes a plain first-order low-pass.
        designFirstOrderInto (s, sampleRate, gg * o, o + 2570.0f, gg * r + gg * o, o + 2570.0f);
    }
    else if (g < 10)
    {
        const float r = highBoostSplits[g - 6].a, t = highBoostSplits[g - 6].b;
        const float u = c * gg * r * t;
        const float v = gg * t + c * r * t + 2570.0f * c * r;
        // Lifts the peak by 1.5 dB for these two positions of the highest network; position 6 goes
        // from about 2.0 to 3.5 dB.
        const float m = hf == 2 && (g == 6 || g == 7) ? 1.1885022f : 1.0f;
        s.setAnalogCorrected (sampleRate, u, (gg * r + v) * m, t + 2570.0f, u, v, t + 2570.0f);
    }
    else
    {
        // Here t is 0, so u would vanish and the bell turns into a first-order shelf. Its
        // high-frequency gain is 1 + gg / (2570 c) = 11, about 20.8 dB.
        const float r = highBoostSplits[4].a, t = highBoostSplits[4].b;
        const float l = gg * t + c * r * t + 2570.0f * c * r;
        designFirstOrderInto (s, sampleRate, gg * r + l, t + 2570.0f, l, t + 2570.0f);
    }
}

void SteppedBroadcastEQ::designHighPass_() noexcept
{
    auto& left = channels[0];
    const int p = positions[hpf].load (acq);
    if (p == 0)
    {
        // Position 0 leaves only a first-order 7.23 Hz high-pass in the path.
        setUnity (left.highPass2);
        left.highPass1.setHighPass (7.23f);
        return;
    }

    const auto& row = highPassRows[p - 1];
    const float e = 1.849e-10f * row.b * row.c;
    left.highPass2.setAnalogCorrected (sampleRate, e, 0.0f, 0.0f, e, 8.6e-4f * row.b, 1000.0f);
    left.highPass1.setAnalogPrototype (row.d, 0.0f, row.d, 1.0f);
}

void SteppedBroadcastEQ::designLowPass_() noexcept
{
    auto& left = channels[0];
    const float x = lowPassResistors[positions[lpf].load (acq)];
    // Corner frequency goes as 1 / x with Q fixed at 1, and lowPass1 shares the corner. 6160 gives
    // about 6.2 kHz; 680 puts it near 56 kHz, beyond the audible range.
    left.lowPass2.setAnalogCorrected (sampleRate, 0.0f, 0.0f, 1000.0f, 1.71396e-14f * x * x, 4.14e-6f * x, 1000.0f);
    left.lowPass1.setAnalogPrototype (0.0f, 1.0f, 4.13e-9f * x, 1.0f);
}

void SteppedBroadcastEQ::designHarmonics_() noexcept
{
    const float rate = oversamplingRunning ? 2.0f * sampleRate : sampleRate;
    for (auto& c : channels)
        c.harmonicsLowPass.sampleRate = rate;
    // Squaring doubles every frequency, so the cutoff limits how much of the result folds back.
    // Running at twice the rate leaves room for the higher cutoff.
    channels[0].harmonicsLowPass.setLowPass (oversamplingRunning ? 8500.0f : 5000.0f, 1.42f);
}

void SteppedBroadcastEQ::makeDesigns_ (unsigned designs) noexcept
{
    if (designs == 0)
        return;
    if (designs & designHarmonics) designHarmonics_();
    if (designs & designLow) designLow_();
    if (designs & designMid) designMid_();
    if (designs & designHigh) designHigh_();
    if (designs & designHighPass) designHighPass_();
    if (designs & designLowPass) designLowPass_();
    copyDesignsRight_();
}

void SteppedBroadcastEQ::copyDesignsRight_() noexcept
{
    auto& l = channels[0];
    auto& r = channels[1];
    copyCoefficients (r.low, l.low);
    copyCoefficients (r.mid, l.mid);
    copyCoefficients (r.high, l.high);
    copyCoefficients (r.highPass2, l.highPass2);
    copyCoefficients (r.lowPass2, l.lowPass2);
    copyCoefficients (r.harmonicsLowPass, l.harmonicsLowPass);
    copyCoefficients (r.highPass1, l.highPass1);
    copyCoefficients (r.lowPass1, l.lowPass1);
}

//==============================================================================
void SteppedBroadcastEQ::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    if (resetRequest.take())
        clearStates_();

    // Taken before makeDesigns_ reads the positions, so a change arriving meanwhile is handled in
    // the next block.
    unsigned designs = requests.take();
    if (const bool os = oversamplingOn.load (acq); os != oversamplingRunning)
    {
        // The harmonics path changes rate: start it, and the half-band filters, clean.
        oversamplingRunning = os;
        for (auto& o : oversamplers)
            o.reset();
        for (auto& c : channels)
            c.harmonicsLowPass.clearState();
        // setParameter stores the switch before its request, so this block may see the new switch
        // without the request.
        designs |= designHarmonics;
    }
    makeDesigns_ (designs);

    inputGain.setValue (inputTarget.load (acq));
    outputGain.setValue (outputTarget.load (acq));
    // Gains step once per block ahead of the inactive return, so they keep moving towards their
    // targets during bypass.
    inputGain.step();
    outputGain.step();

    const int numChannels = channelCount.load (std::memory_order_relaxed);
    if (activeState.load (acq) == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (oversamplingRunning)
                oversamplers[ch].bypassBlock (outputs[ch], inputs[ch]);
            else
                outputs[ch].copyFrom (inputs[ch]);
        }
        return;
    }

    // The input and output stages' level factors; together they come to 1.0008.
    const float gi = inputGain.current * 0.892f;
    const float go = outputGain.current * 1.122f;
    for (int ch = 0; ch < numChannels; ++ch)
        processChannel_ (ch, outputs[ch], inputs[ch], gi, go);
}

void SteppedBroadcastEQ::processChannel_ (int ch, SampleBlock& out, const SampleBlock& in, float gi, float go) noexcept
{
    auto& c = channels[ch];
    float* o = out.data;
    c.inputStage.processBlockTo (o, in.data);
    c.low.processBlock (o);
    c.mid.processBlock (o);
    c.high.processBlock (o);
    blockScale (o, gi);

    // The second harmonic: the square of a low-passed copy, without its DC, added back.
    float* x = scratch.data;
    // scratch and work are shared by both channels, so channels must be processed one after the
    // other.
    std::copy (o, o + sampleBlockSize, x);
    if (oversamplingRunning)
    {
        auto& os = oversamplers[ch];
        os.storeTail (x);
        os.upsample2x (work, x);
        // work holds two blocks at the doubled rate; they are filtered in time order because the
        // filter state carries from one to the next.
        c.harmonicsLowPass.processBlock (work);
        c.harmonicsLowPass.processBlock (work + sampleBlockSize);
        for (float& w : work)
            w = w * w;
        os.downsample2x (x, work);
        // Delays the direct signal to line up with the harmonic, which passed through the up and
        // down sampling filters, before the two are summed.
        os.delayBlock (out);
    }
    else
    {
        c.harmonicsLowPass.processBlock (x);
        for (int i = 0; i < sampleBlockSize; ++i)
            x[i] = x[i] * x[i];
    }

    // Squaring a sine of amplitude a gives a DC offset of a²/2 and a second harmonic of the same
    // size; this filter removes the offset. After the 0.2 factor, an amplitude of 0.5 adds a
    // harmonic of 0.025, or 5 percent.
    c.harmonicsHighPass.processBlock (x);
    blockAccumulateScaled (o, x, 0.2f);
    blockScale (o, go);

    // Placed after the sum so that the low-pass and high-pass switches shape the added harmonic
    // too.
    c.lowPass1.processBlock (o);
    c.lowPass2.processBlock (o);
    c.highPass1.processBlock (o);
    c.highPass2.processBlock (o);
}
