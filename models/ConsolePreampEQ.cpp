/*
 * Runs one or two channels through an input gain, an optional driven stage, a four-band equaliser,
 * an output stage that adds squared harmonics, high-pass and low-pass filters and an output gain.
 * Setters store values or targets and, where a filter depends on them directly, raise a design
 * bit. At the start of a block the audio thread takes those bits, remakes the affected filters and
 * then renders. The equaliser filters are computed as analogue transfer functions from component
 * values, on the left channel, and copied to the right. Prepare must run before the first block
 * and again whenever the sample rate changes.
 */
#include "models/ConsolePreampEQ.h"

#include "models/ModelSupport.h"

#include "dsp/AnalogDesign.h"
#include "dsp/FilterPolynomial.h"
#include "dsp/SectionCoefficients.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto acq = std::memory_order_acquire;
    constexpr auto rel = std::memory_order_release;
    constexpr float nano = 1e-9f, micro = 1e-6f;

    // Coefficients are in ascending powers of s: c0 sets the gain at DC and c3 the behaviour at
    // high frequencies. The designs below rely on this order.
    FilterPolynomial cubic (float c0, float c1, float c2, float c3) noexcept
    {
        FilterPolynomial p;
        p.coefficients[0] = c0;
        p.coefficients[1] = c1;
        p.coefficients[2] = c2;
        p.coefficients[3] = c3;
        p.count = 4;
        return p;
    }

    FilterPolynomial constant (float c0) noexcept
    {
        FilterPolynomial p;
        p.coefficients[0] = c0;
        p.count = 1;
        return p;
    }

    /** Inductance (H) and capacitance (F) of a mid band at frequency position v (0..1). */
    void midComponents (float v, float& L, float& C) noexcept
    {
        // Position 1 gives c = 1 and the smallest parts, position 0 gives c = 6 and the largest.
        // At v = 0.5, c = 3.5, so L = 0.325 H and C = 17.1 nF, which resonate near 2.1 kHz.
        // Neighbouring segments meet at their ends (C is 4.7 at c = 2 from both sides), so the
        // frequency moves without a jump; keep that when changing a value.
        const float c = 1.0f + 5.0f * (1.0f - v);
        if (c < 2.0f)      { L = 0.2f;                       C = 2.42f + 2.28f * (c - 1.0f); }
        else if (c < 3.0f) { L = 0.2f;                       C = 4.7f + 7.5f * (c - 2.0f); }
        else if (c < 4.0f) { L = 0.2f + 0.25f * (c - 3.0f);  C = 12.2f + 9.8f * (c - 3.0f); }
        else if (c < 5.0f) { L = 0.45f + 0.65f * (c - 4.0f); C = 22.0f + 25.0f * (c - 4.0f); }
        else if (c < 6.0f) { L = 1.1f + 0.9f * (c - 5.0f);   C = 47.0f + 53.0f * (c - 5.0f); }
        else               { L = 2.0f;                       C = 100.0f; }
        // The table above is in nanofarads, while L is already in henries.
        C *= nano;
    }

    /** Capacitance (F) of the low band at frequency position p (0..1). */
    float lowCapacitor (float p) noexcept
    {
        // The factor 0.96 stops t at 0.12, so p = 1 gives 18.84 nF and not the 15 nF the first
        // segment starts from. At p = 0, t = 3 and the last branch gives 200 nF; p = 0.5 gives t =
        // 1.56 and 76.68 nF.
        const float t = (1.0f - 0.96f * p) * 3.0f;
        float u;
        if (t < 1.0f)      u = 15.0f + 32.0f * t;
        else if (t < 2.0f) u = 47.0f + 53.0f * (t - 1.0f);
        else if (t < 3.0f) u = 100.0f + 100.0f * (t - 2.0f);
        else               u = 200.0f;
        return u * nano;
    }

    /** Segment and fraction of a position scaled to 0..segments. */
    void segmentOf (float scaled, int segments, int& k, float& x) noexcept
    {
        // A scaled value of 2.6 gives k = 2 and x = 0.6. At the very top k equals segments and x
        // is 0, which is why the callers' switches need a default case holding the end values.
        k = std::clamp (static_cast<int> (scaled), 0, segments);
        x = scaled - static_cast<float> (k);
    }
}

//==============================================================================
ConsolePreampEQ::Preamp ConsolePreampEQ::preampOfValue (float v) noexcept
{
    // Each range spans 24 dB: 0 gives -12 dB, 0.2 gives 0 dB and 0.4 gives +12 dB. The upper range
    // repeats this from 0.6 to 1 with the drive on, so 0.8 is again 0 dB.
    if (v <= 0.4f)
        return { std::pow (10.0f, (v * 24.0f / 0.4f - 12.0f) / 20.0f), false };
    if (v >= 0.6f)
        return { std::pow (10.0f, ((v - 0.6f) * 24.0f / 0.4f - 12.0f) / 20.0f), true };
    // Between the two ranges of the control the preamp is silent, as the console's switch
    // position between them is: intended, not a fault.
    return { 0.0f, false };
}

ConsolePreampEQ::ConsolePreampEQ()
{
    stage1Clipper.setup (1, 1.2f, -1.2f, 0.7f, -0.7f);
    stage2Clipper.setup (1, 1.4f, -1.4f, 0.7f, -0.7f);
    for (auto* o : { &stage1Oversamplers[0], &stage1Oversamplers[1], &stage2Oversamplers[0], &stage2Oversamplers[1] })
        o->factor = 2;
    // Designs every filter at a default rate so that the coefficients exist before the host calls
    // prepare with its own rate.
    prepare (2, 2, 44100.0f);
    reset();
}

ConsolePreampEQ::~ConsolePreampEQ() = default;

// Writes coefficients and plain members that process also uses, so it must not run while a block
// is being processed. The second argument is ignored, and filter memories are left as they are.
void ConsolePreampEQ::prepare (int numInputs, int, float newSampleRate)
{
    channelCount.store (std::clamp (numInputs, 1, 2), rel);
    sampleRate = newSampleRate;
    for (auto& c : channels)
    {
        // The two saturation low-passes get the base rate here, but designSaturation_ below
        // overwrites it when oversampling runs.
        for (auto* s : { &c.low2, &c.mid1, &c.mid2, &c.high2, &c.highPass2, &c.lowPass2, &c.stage1LowPass, &c.stage2LowPass })
            s->sampleRate = newSampleRate;
        for (auto* s : { &c.low1, &c.high1, &c.highPass1, &c.lowPass1, &c.highPass11a, &c.highPass11b })
            s->sampleRate = newSampleRate;
    }

    auto& left = channels[0];
    // These two high-passes depend on the sample rate alone, so they are designed here and have no
    // design bit.
    left.highPass11a.setHighPass (11.0f);
    left.highPass11b.setHighPass (11.0f);
    copyCoefficients (channels[1].highPass11a, left.highPass11a);
    copyCoefficients (channels[1].highPass11b, left.highPass11b);

    // Pending bits can be dropped because every design is made below. The running copies of the
    // switches must be refreshed first, since the designs read those copies and not the atomics.
    requests.take();
    oversamplingRunning = oversamplingOn.load (acq);
    cueRunning = cue.load (acq);
    makeDesigns_ (designLow | designMid1 | designMid2 | designHigh | designLowPass | designHighPass | designSaturation);
}

void ConsolePreampEQ::reset()
{
    resetRequest.raise();  // carried out by the audio thread before its next block
}

void ConsolePreampEQ::setActive (int state)
{
    // Repeating the current state does nothing, so it cannot trigger another reset.
    if (state == activeState.load (acq))
        return;
    activeState.store (state, rel);
    active = state;
    // Filter memories stand still while the model is inactive; the reset keeps that old signal
    // from sounding when it returns. Only state 1 asks for it, although process treats every
    // nonzero state as active.
    if (state == 1)
        reset();
}

void ConsolePreampEQ::clearStates_() noexcept
{
    for (auto& c : channels)
    {
        for (auto* s : { &c.low2, &c.mid1, &c.mid2, &c.high2, &c.highPass2, &c.lowPass2, &c.stage1LowPass, &c.stage2LowPass })
            s->clearState();
        for (auto* s : { &c.low1, &c.high1, &c.highPass1, &c.lowPass1, &c.highPass11a, &c.highPass11b })
            s->clearState();
    }
    for (auto* o : { &stage1Oversamplers[0], &stage1Oversamplers[1], &stage2Oversamplers[0], &stage2Oversamplers[1] })
        o->reset();
    lowGain.snap();
    lowFreq.snap();
}

const ParameterDescriptor* ConsolePreampEQ::getInfo (EffectInfo& info)
{
    info.parameterTable = ConsolePreampEQParameterTable;
    info.parameterCount = ConsolePreampEQParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    // Reads the requested switch and not the running one, so the reported latency changes as soon
    // as the parameter is set, before the audio thread switches over at its next block.
    info.latencySamples = oversamplingOn.load (acq) ? 6 : 0;  // two oversampled stages in series
    return ConsolePreampEQParameterTable;
}

float ConsolePreampEQ::getMeterValue (int)
{
    return 0.0f;
}

//==============================================================================
float ConsolePreampEQ::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    // Returns the plain value, whereas setParameter returns the normalised one; both return -1 for
    // an index outside the table.
    return modelkit::standardSetNormalised (*this, ConsolePreampEQParameterTable, ConsolePreampEQParameterCount,
                                            index, queryOnly, normalised);
}

float ConsolePreampEQ::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= ConsolePreampEQParameterCount)
        return -1.0f;

    const auto& d = ConsolePreampEQParameterTable[index];
    plain = modelkit::orFallback (plain, d.minimum);
    // Must stay ahead of the switch: the preamp, cue, output level and oversampling cases use
    // plain itself and rely on its having been clamped here.
    const float n = parameterPlainToNormalised (&d, plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    switch (index)
    {
        case 0:
        {
            const auto preamp = preampOfValue (plain);
            preampGain.store (preamp.gain, rel);
            driveOn.store (preamp.drive, rel);
            break;
        }
        // The value is stored before its bit is raised. In the other order the audio thread could
        // take the bit, design from the old value and have no reason to design again.
        case 1:  highFreq.store (n, rel); requests.request (designHigh); break;
        case 2:  highGain.store (n, rel); requests.request (designHigh); break;
        // The control is an "in" switch: below 0.5 the band is bypassed. The mute switches of the
        // high-pass and low-pass work the other way round and mute above 0.5.
        case 3:  highBypass.store (n < 0.5f, rel); requests.request (designHigh); break;
        case 4:  mid1Freq.store (n, rel); requests.request (designMid1); break;
        case 5:  mid1Gain.store (n, rel); requests.request (designMid1); break;
        case 6:  mid1Q.store (n, rel); requests.request (designMid1); break;
        case 7:  mid1Bypass.store (n < 0.5f, rel); requests.request (designMid1); break;
        case 8:  mid2Freq.store (n, rel); requests.request (designMid2); break;
        case 9:  mid2Gain.store (n, rel); requests.request (designMid2); break;
        case 10: mid2Q.store (n, rel); requests.request (designMid2); break;
        case 11: mid2Bypass.store (n < 0.5f, rel); requests.request (designMid2); break;
        // No design bit for the low band's frequency and gain: process steps both smoothers every
        // block and remakes the band whenever one of them moves.
        case 12: lowFreq.setTarget (n); break;
        case 13: lowGain.setTarget (n); break;
        case 14: lowBypass.store (n < 0.5f, rel); requests.request (designLow); break;
        case 15: highPassFreq.store (n, rel); requests.request (designHighPass); break;
        case 16: highPassMute.store (n > 0.5f, rel); requests.request (designHighPass); break;
        case 17: lowPassFreq.store (n, rel); requests.request (designLowPass); break;
        case 18: lowPassMute.store (n > 0.5f, rel); requests.request (designLowPass); break;
        case 19:
            cue.store (static_cast<int> (plain), rel);
            // All four bands are remade because the newly cued band changes to its difference form
            // and the one cued before must change back.
            requests.request (designHigh | designMid1 | designMid2 | designLow);
            break;
        case 20: phaseSign.store (n < 0.5f ? 1.0f : -1.0f, rel); break;
        case 21: eqBypass.store (n < 0.5f, rel); break;
        case 22: outputTarget.store (modelkit::gainFromDb (plain), rel); break;
        case 23: oversamplingOn.store (plain > 0.5f, rel); requests.request (designSaturation); break;
        default: break;
    }
    return n;
}

//==============================================================================
// Designs: made on the left channel's sections and copied to the right.

void ConsolePreampEQ::designLow_() noexcept
{
    auto& left = channels[0];
    // Cue overrides the bypass, so a band that is switched out can still be listened to alone.
    const bool cued = cueRunning == 1;
    if (lowBypass.load (acq) && ! cued)
    {
        setUnity (left.low2);
        setUnity (left.low1);
    }
    else
    {
        const float g = lowGain.current();
        // The gain control splits 50 kilohms into r and o. Gain 1 gives r = 500 and o = 49500, for
        // a DC gain of about 8.3 (+18.4 dB); gain 0 gives r = 49000, for about -17.7 dB. A cued
        // band ignores the control and uses a fixed boost.
        const float r = cued ? 10300.001f : (1.0f - (0.97f * g + 0.02f)) * 50000.0f;
        const float o = 50000.0f - r;
        const float u = lowCapacitor (lowFreq.current());
        const float m = 8.36256e11f * u;
        const float l = 1.3488e8f * u * r * o;
        const float h = 2.0232f * r * o;
        // c2 and c3 serve both numerator and denominator, so the response tends to unity at high
        // frequencies and only the low end is shelved.
        const float c3 = 2.6354608e8f * u * u * r * o;
        const float c2 = 2.6354608e8f * u * (r + o) + 55051.273f * u * r * o + 8.36256e11f * u * u * r * o;
        auto numerator = cubic (1.3488e8f * o + 8.36256e11f,
                                24683.04f * r + 30368.232f * o + m * (r + o) + l + 263546080.0f + h, c2, c3);
        const auto denominator = cubic (1.3488e8f * r + 8.36256e11f,
                                        30368.232f * r + 24683.04f * o + m * (r + o) + l + 263546080.0f + h, c2, c3);
        // Subtracting the denominator turns H into H - 1. The shared c2 and c3 cancel, which
        // leaves only the low-frequency part.
        if (cued)
            numerator.subtract (denominator);  // what the band adds on its own
        designBiquadCascade (left.low2, left.low1, numerator, denominator, true);
    }
    copyCoefficients (channels[1].low2, left.low2);
    copyCoefficients (channels[1].low1, left.low1);
}

void ConsolePreampEQ::designMid_ (int which) noexcept
{
    auto& s = which == 1 ? channels[0].mid1 : channels[0].mid2;
    // The cue numbers run against the band numbers: 3 is the first mid band and 2 the second. The
    // switch in process uses the same mapping.
    const bool cued = cueRunning == (which == 1 ? 3 : 2);
    if ((which == 1 ? mid1Bypass : mid2Bypass).load (acq) && ! cued)
        setUnity (s);
    else
    {
        const float n = (which == 1 ? mid1Gain : mid2Gain).load (acq);
        const float v = (which == 1 ? mid1Freq : mid2Freq).load (acq);
        const float q = (which == 1 ? mid1Q : mid2Q).load (acq);
        // At n = 0.5 both r and l are 5000, numerator and denominator are equal and the band is
        // flat. n = 1 gives r = 100 for full boost, n = 0 gives r = 9900 for full cut. The cued
        // value equals n = 0.8.
        const float r = cued ? 2060.0002f : ((1.0f - n) * 0.98f + 0.01f) * 10000.0f;
        const float l = 10000.0f - r;
        const float Rq = 3233.0f * q;
        float L, C;
        midComponents (v, L, C);
        const float h = 6800.0f * C;
        // T is the same in numerator and denominator. A higher q raises Rq and shrinks T, which
        // narrows the band and strengthens its boost or cut. Rq stays at or below 3233 for q up to
        // 1, so the bracket remains positive.
        const float T = h * (6800.0f - Rq) * (r + l) + h * r * l;
        const float d2 = 6.8e7f * L * C, d1 = 1.5776e8f * C * r + T, d0 = 6.8e7f;
        // Coefficients run from the highest power down, numerator first. The outer terms of the
        // two polynomials are equal, so the cued difference keeps only the middle term and is a
        // pure band-pass.
        if (cued)
            s.setAnalogCorrected (sampleRate, 0.0f, 1.5776e8f * C * (l - r), 0.0f, d2, d1, d0);
        else
            s.setAnalogCorrected (sampleRate, d2, 1.5776e8f * C * l + T, d0, d2, d1, d0);
    }
    copyCoefficients (which == 1 ? channels[1].mid1 : channels[1].mid2, s);
}

void ConsolePreampEQ::designHigh_() noexcept
{
    auto& s = channels[0].high2;
    const bool cued = cueRunning == 4;
    if (highBypass.load (acq) && ! cued)
        setUnity (s);
    else
    {
        const float n = highGain.load (acq), v = highFreq.load (acq);
        // n = 0.5 gives r = f = 5000 and a flat band. n = 1 gives r = 1000 and f = 9000, a
        // high-frequency gain of about 8.06 (+18.1 dB).
        const float r = cued ? 2060.0002f : ((1.0f - n) * 0.8f + 0.1f) * 10000.0f;
        const float f = 10000.0f - r;
        const float h = (1.0f - v) * 2.2e-8f + 1e-8f;
        const float A1 = 75729.9f * h + 7.44e11f * h * h + 11160.0f * h;
        const float A0 = 1.488e8f * h + 1.116f;
        const float d2 = (75729.9f + 1.116f * f) * r * h * h;
        // A1 and A0 are shared, so low frequencies pass at unity. In the difference they cancel,
        // as do the r times f products, which leaves only the squared term.
        if (cued)
            s.setAnalogCorrected (sampleRate, 75729.9f * h * h * (f - r), 0.0f, 0.0f, d2, A1, A0);
        else
            s.setAnalogCorrected (sampleRate, (75729.9f + 1.116f * r) * f * h * h, A1, A0, d2, A1, A0);
    }
    copyCoefficients (channels[1].high2, s);
    setUnity (channels[0].high1);  // the high band's first-order section stays flat
    setUnity (channels[1].high1);
}

void ConsolePreampEQ::designLowPass_() noexcept
{
    auto& left = channels[0];
    if (lowPassMute.load (acq))
    {
        setUnity (left.lowPass2);
        setUnity (left.lowPass1);
    }
    else
    {
        int k;
        float x;
        // The control runs backwards: 1 selects the smallest parts and the highest cutoff. A value
        // of 0.35 gives 2.6, so segment 2 with x = 0.6, L = 0.136 H and C = 5.02 nF.
        segmentOf ((1.0f - lowPassFreq.load (acq)) * 4.0f, 4, k, x);
        float L, C;
        switch (k)
        {
            case 0:  L = 0.05f + 0.03f * x; C = 3.3f; break;
            case 1:  L = 0.08f + 0.02f * x; C = 3.3f + 2.2f * x; break;
            case 2:  L = 0.1f + 0.06f * x;  C = 5.5f - 0.8f * x; break;
            case 3:  L = 0.16f + 0.04f * x; C = 4.7f + 2.1f * x; break;
            default: L = 0.2f;              C = 6.8f; break;
        }
        C *= nano;
        // Numerator and denominator both start at 6900, so the DC gain is exactly one at every
        // setting.
        designBiquadCascade (left.lowPass2, left.lowPass1, constant (6900.0f),
                             cubic (6900.0f, 1.836e7f * C + L, 6900.0f * C * L, 9.18e6f * C * C * L), true);
    }
    copyCoefficients (channels[1].lowPass2, left.lowPass2);
    copyCoefficients (channels[1].lowPass1, left.lowPass1);
}

void ConsolePreampEQ::designHighPass_() noexcept
{
    auto& left = channels[0];
    if (highPassMute.load (acq))
    {
        setUnity (left.highPass2);
        // Muting leaves a very low first-order high-pass running here, unlike the low-pass, whose
        // mute makes both sections flat.
        left.highPass1.setHighPass (7.23f);
    }
    else
    {
        int k;
        float x;
        // As with the low-pass, 1 selects the smallest parts and so the highest cutoff. A value of
        // 0.5 gives 1.5, so segment 1 with x = 0.5, R = 5 and C = 0.345 microfarads.
        segmentOf ((1.0f - highPassFreq.load (acq)) * 3.0f, 3, k, x);
        float R, C;
        switch (k)
        {
            case 0:  R = 1.3f + 1.7f * x; C = 0.1f + 0.12f * x; break;
            case 1:  R = 3.0f + 4.0f * x; C = 0.22f + 0.25f * x; break;
            case 2:  R = 7.0f + 3.0f * x; C = 0.47f + 0.53f * x; break;
            default: R = 10.0f;           C = 1.0f; break;
        }
        C *= micro;
        const float H = 6900.0f * C * C * R;
        // The same H heads the numerator and the denominator, so the gain tends to one at high
        // frequencies.
        designBiquadCascade (left.highPass2, left.highPass1, cubic (0.0f, 0.0f, 0.0f, H),
                             cubic (1.0f, 6900.0f * C, 2.0f * C * R + 9.18e6f * C * C, H), true);
    }
    copyCoefficients (channels[1].highPass2, left.highPass2);
    copyCoefficients (channels[1].highPass1, left.highPass1);
}

void ConsolePreampEQ::designSaturation_() noexcept
{
    // When oversampling, these low-passes process the upsampled signal, so at 44100 Hz they must
    // be designed for 88200 Hz or their cutoff would land an octave too high.
    const float rate = oversamplingRunning ? 2.0f * sampleRate : sampleRate;
    const float cutoff = oversamplingRunning ? 6500.0f : 5000.0f;
    for (auto& c : channels)
    {
        c.stage1LowPass.sampleRate = c.stage2LowPass.sampleRate = rate;
        c.stage1LowPass.setLowPass (cutoff, 1.42f);
        c.stage2LowPass.setLowPass (cutoff, 1.42f);
    }
}

// Cue and oversampling copies must be up to date before this runs, because the designs choose
// their form and rate from them.
void ConsolePreampEQ::makeDesigns_ (unsigned designs) noexcept
{
    if (designs & designHigh) designHigh_();
    if (designs & designMid1) designMid_ (1);
    if (designs & designMid2) designMid_ (2);
    if (designs & designLow) designLow_();
    if (designs & designHighPass) designHighPass_();
    if (designs & designLowPass) designLowPass_();
    if (designs & designSaturation) designSaturation_();
}

//==============================================================================
void ConsolePreampEQ::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    if (resetRequest.take())
        clearStates_();

    // Taken before any parameter value is read. A change that arrives in between raises its bit
    // again and is designed in the next block; reading first could use up the bit on an old value.
    unsigned designs = requests.take();
    cueRunning = cue.load (acq);
    if (const bool os = oversamplingOn.load (acq); os != oversamplingRunning)
    {
        // Both saturation stages change rate: start them, and the half-band filters, clean.
        oversamplingRunning = os;
        for (auto* o : { &stage1Oversamplers[0], &stage1Oversamplers[1], &stage2Oversamplers[0], &stage2Oversamplers[1] })
            o->reset();
        for (auto& c : channels)
        {
            c.stage1LowPass.clearState();
            c.stage2LowPass.clearState();
        }
        // Added here as well, because the switch may be seen before its design bit has been
        // raised.
        designs |= designSaturation;
    }
    makeDesigns_ (designs);

    inputGain.setValue (preampGain.load (acq));
    inputGain.setScaleB (phaseSign.load (acq));
    outputGain.setValue (outputTarget.load (acq));
    inputGain.step();
    outputGain.step();
    // Stepped on its own line so that both smoothers advance in every block; inside the condition
    // below, a moving frequency would short-circuit past the gain.
    const bool gainMoved = lowGain.step();
    if (lowFreq.step() || gainMoved)
        designLow_();

    const int numChannels = channelCount.load (std::memory_order_relaxed);
    // Checked only after the designs and smoothers are brought up to date, so changes made while
    // inactive are already in place when the model is switched on.
    if (activeState.load (acq) == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (oversamplingRunning)
            {
                stage1Oversamplers[ch].bypassBlock (outputs[ch], inputs[ch]);
                // Works in place on the first stage's result, so the signal passes both
                // oversamplers in series, as it does when active.
                stage2Oversamplers[ch].bypassBlock (outputs[ch], outputs[ch]);
            }
            else
                outputs[ch].copyFrom (inputs[ch]);
        }
        return;
    }

    const bool eqOn = ! eqBypass.load (acq);
    // Cue plays one band's difference signal between the input and output gains, without the
    // saturation stages or the pass filters. With the equaliser bypassed, cue has no effect here
    // and the full path runs.
    if (cueRunning != 0 && eqOn)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& c = channels[ch];
            float* o = outputs[ch].data;
            blockCopyScaled (o, inputs[ch].data, inputGain.current);
            switch (cueRunning)
            {
                case 1:  c.low2.processBlock (o); c.low1.processBlock (o); break;
                case 2:  c.mid2.processBlock (o); break;
                case 3:  c.mid1.processBlock (o); break;
                default: c.high2.processBlock (o); c.high1.processBlock (o); break;
            }
            blockScale (o, outputGain.current);
        }
        return;
    }

    const bool drive = driveOn.load (acq);
    for (int ch = 0; ch < numChannels; ++ch)
        processChannel_ (ch, outputs[ch], inputs[ch], eqOn, drive);
}

// The work buffers are shared by both channels and filled anew in each call; what lasts between
// blocks lives in the sections and oversamplers of channel ch. With the drive off but oversampling
// on, stage 1 still delays the signal, so the latency does not depend on the drive.
void ConsolePreampEQ::processChannel_ (int ch, SampleBlock& out, const SampleBlock& in, bool eqOn, bool drive) noexcept
{
    auto& c = channels[ch];
    float* o = out.data;
    float* x = scratch.data;
    blockCopyScaled (o, in.data, inputGain.current);

    // Stage 1: the driven preamp, clipped, with the square of a low-passed copy added.
    if (drive)
    {
        if (oversamplingRunning)
        {
            auto& os = stage1Oversamplers[ch];
            os.storeTail (o);
            os.upsample2x (work, o);
            stage1Clipper.process (work, 2 * sampleBlockSize);
            std::copy (work, work + 2 * sampleBlockSize, harmonic);
            // The doubled block is filtered in two halves, in time order, because the section's
            // memory carries from the first into the second.
            c.stage1LowPass.processBlock (harmonic);
            c.stage1LowPass.processBlock (harmonic + sampleBlockSize);
            // Squaring adds even harmonics: a sine of amplitude 0.5 gives 0.2 * 0.25 = 0.05 at its
            // peaks, half of it a constant offset and half a tone at twice the frequency.
            for (int i = 0; i < 2 * sampleBlockSize; ++i)
                work[i] += 0.2f * harmonic[i] * harmonic[i];
            os.downsample2x (o, work);
        }
        else
        {
            stage1Clipper.process (o, sampleBlockSize);
            c.stage1LowPass.processBlockTo (x, o);
            for (int i = 0; i < sampleBlockSize; ++i)
                o[i] += 0.2f * x[i] * x[i];
        }
        // Takes out the constant offset that the squared term brings, before it reaches the
        // equaliser and the second clipper.
        c.highPass11a.processBlock (o);
    }
    else if (oversamplingRunning)
        stage1Oversamplers[ch].delayBlock (out);

    if (eqOn)
    {
        c.low2.processBlock (o);
        c.low1.processBlock (o);
        c.mid1.processBlock (o);
        c.mid2.processBlock (o);
        c.high2.processBlock (o);
        c.high1.processBlock (o);
    }

    // Stage 2: the output stage. Oversampled, the clipping acts only inside the harmonic path
    // and the signal passes unclipped; otherwise the signal itself is clipped.
    if (oversamplingRunning)
    {
        auto& os = stage2Oversamplers[ch];
        // x first carries the stage's input and later the downsampled harmonics, while o keeps the
        // direct signal.
        std::copy (o, o + sampleBlockSize, x);
        os.storeTail (x);
        os.upsample2x (work, x);
        c.stage2LowPass.processBlock (work);
        c.stage2LowPass.processBlock (work + sampleBlockSize);
        stage2Clipper.process (work, 2 * sampleBlockSize);
        for (float& w : work)
            w = w * w;
        os.downsample2x (x, work);
        // The direct signal is delayed to line up with the harmonics, which have been through the
        // up- and downsampling filters; without this the sum would be skewed in time.
        os.delayBlock (out);
        blockAccumulateScaled (o, x, 0.2f);
    }
    else
    {
        stage2Clipper.process (o, sampleBlockSize);
        c.stage2LowPass.processBlockTo (x, o);
        for (int i = 0; i < sampleBlockSize; ++i)
            o[i] += 0.2f * x[i] * x[i];
    }

    // Runs in every block of the full path, since stage 2 adds its squared term, and with it an
    // offset, whether or not the drive is on.
    c.highPass11b.processBlock (o);

    // The pass filters belong to the equaliser switch too, but sit after the output stage, so they
    // also shape the harmonics made there.
    if (eqOn)
    {
        c.highPass1.processBlock (o);
        c.highPass2.processBlock (o);
        c.lowPass1.processBlock (o);
        c.lowPass2.processBlock (o);
    }

    // Applied after both saturation stages, so it changes only the level, while the input gain
    // also sets how hard those stages are driven.
    blockScale (o, outputGain.current);
}
