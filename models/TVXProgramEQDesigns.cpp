/*
 * Turns the control values into filter coefficients, and those into the response curve. Each
 * update method loads the values into a small struct and hands it to design functions that the
 * audio path and the curve share; each side passes its own sections and its own DesignHints, so
 * neither disturbs the other. The audio path designs one set and copies it to both channels. A
 * design is skipped when its inputs match the last ones bit for bit, and a section takes new
 * coefficients only if they are finite. For the curve, getResponseCurve calls designPreview_ and
 * then computeCurve_, in that order, because the second only reads the sections the first has
 * made.
 */
#include "models/TVXProgramEQ.h"

#include "dsp/AnalogDesign.h"
#include "dsp/DesignCorrection.h"
#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The section designs of the circuit models and the response curve.

namespace
{
    //==============================================================================
    // Component tables of the circuit models.

    struct LcPair
    {
        float capacitance;  // farads
        float inductance;   // henries
    };

    // Indexed by selector position; position 0 is the circuit's default pair.
    constexpr LcPair peak1Rows[] = {
        { 1e-6f, 0.56f }, { 6.8e-7f, 0.42f }, { 3.3e-7f, 0.28f }, { 2.7e-7f, 0.2f }, { 2e-7f, 0.12f },
    };

    // The resonance of a pair is 1 / (2π·sqrt(L·C)). Row 0 here gives sqrt(6.363e-7) = 7.98e-4, so
    // about 200 Hz, and the rows rise from there to about 6.76 kHz in the last one.
    constexpr LcPair dipRows[] = {
        { 1.515e-6f, 0.42f }, { 1e-6f, 0.277f }, { 6.8e-7f, 0.145f }, { 3.3e-7f, 0.145f },
        { 2.2e-7f, 0.1f }, { 1.7e-7f, 0.061f }, { 1.7e-7f, 0.034f }, { 8.2e-8f, 0.034f },
        { 4.7e-8f, 0.034f }, { 2.7e-8f, 0.032f }, { 1.85e-8f, 0.03f },
    };

    // By the same formula these run from 1500 Hz in row 0 to about 5.1 kHz in row 4.
    constexpr LcPair peak2Rows[] = {
        { 2.25e-8f, 0.5f }, { 1.3666666e-8f, 0.375f }, { 8.1666665e-9f, 0.36f },
        { 4.2666666e-9f, 0.36f }, { 2.6666667e-9f, 0.36f },
    };

    // One low-frequency position. Both capacitors enter the same second-order network in
    // designPassive, so changing either moves the boost and the attenuation together.
    struct LowNetworkRow
    {
        float boostCapacitor;
        float attenuationCapacitor;
        float subsonicSlope;   // Hz per unit of low boost, for the curve's subsonic high-pass
        float subsonicOffset;  // Hz
    };

    constexpr LowNetworkRow lowNetworkRows[] = {
        { 3.05e-6f, 1.8300001e-7f, 4.0f, 7.0f },
        { 1.8933333e-6f, 1.0735199e-7f, 5.0f, 8.0f },
        { 1.2672728e-6f, 6.919e-8f, 5.0f, 9.0f },
        { 7.2931033e-7f, 4.5935998e-8f, 6.0f, 10.0f },
    };

    // Angular frequencies (rad/s) of the high boost, by high-frequency position.
    constexpr float highBoostFrequencies[] = { 19100.32f, 25508.98f, 31729.15f, 49635.7f, 63458.3f, 75396.0f, 100528.0f };

    // Corners (Hz) of the high-attenuation shelf, by attenuation-select position.
    constexpr float highAttenuationCorners[] = { 800.0f, 1600.0f, 3200.0f };

    // Cut-offs (Hz) by the integer part of the cut position.
    constexpr float lowCutFrequencies[] = { 50, 50, 80, 100, 150, 250, 500, 750, 1000, 1500, 2000 };
    // Entries 9 and 10 are equal, so interpolation between them stays at 15 kHz; from position 10
    // designCuts switches the filter out. Likewise entry 0 of the low-cut table only repeats entry
    // 1, since positions below 1 mean no low cut.
    constexpr float highCutFrequencies[] = { 1500, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000, 15000 };

    constexpr float twoPiApprox = 6.283f;  // the circuit models' 2π

    //==============================================================================
    template <std::size_t N>
    int selectorIndex (float position, const float (&)[N]) noexcept
    {
        // Truncates, so 2.9 still selects entry 2, and pins positions beyond either end to the
        // nearest entry. midRow differs here: it falls back to row 0.
        return std::clamp (static_cast<int> (position), 0, static_cast<int> (N) - 1);
    }

    template <typename Row, std::size_t N>
    const Row& midRow (float position, const Row (&rows)[N]) noexcept
    {
        // Rows 1.. follow the selector; anything outside them is the default pair in row 0.
        const int row = static_cast<int> (position + 0.1f);
        // The 0.1 added above lets a position slightly under a whole number count as that number:
        // 2.95 gives row 3, while 0.85 stays on the default. With the five rows of peak1Rows,
        // position 5 also gives row 0, not row 4.
        return row >= 1 && row < static_cast<int> (N) ? rows[row] : rows[0];
    }

    // v·0 is ±0 for every finite v and NaN for NaN and both infinities; a NaN survives a sum.
    bool allFinite (const BiquadSection& s) noexcept
    {
        // One sum and one comparison test all five coefficients, since a single NaN makes the
        // comparison false. This needs IEEE arithmetic: a fast-math build may fold the products to
        // zero and the test would then always pass.
        return s.b0 * 0.0f + s.b1 * 0.0f + s.b2 * 0.0f + s.a1 * 0.0f + s.a2 * 0.0f == 0.0f;
    }

    bool allFinite (const FirstOrderSection& s) noexcept
    {
        return s.b0 * 0.0f + s.b1 * 0.0f + s.a1 * 0.0f == 0.0f;
    }

    // Every design is made in a scratch section and only a finite result replaces the
    // section's coefficients, so an odd prototype keeps the last good design in place.

    /** 10^(gainDb/20), exactly as BiquadSection::applyGainDb scales by it. */
    float gainOfDb (float gainDb) noexcept
    {
        // Goes through the section's own scaling, so a gain multiplied in later has the same bits
        // as one applied by applyGainDb.
        BiquadSection s;
        s.b0 = 1.0f;
        s.applyGainDb (gainDb);
        return s.b0;
    }

    // The mid designs' fixed gains, worked out once rather than on every design.
    const float peak1Gain = gainOfDb (12.3f), dipGain = gainOfDb (5.0f), peak2Gain = gainOfDb (11.7f);

    // Makes a second-order design from the analog prototype (n2·s² + n1·s + n0) / (d2·s² + d1·s +
    // d0), optionally scaled by gain. The section is written only after every check has passed, so
    // an early return leaves the whole old design, never a mix of old and new coefficients. The
    // hint belongs to one design and carries over to its next call.
    void designCorrected (const DesignCorrections* corrections, BiquadSection& s, CorrectionHint& hint, float fs,
                          float n2, float n1, float n0, float d2, float d1, float d0, const float* gain = nullptr) noexcept
    {
        BiquadCoefficients c;
        if (! designCorrectedBiquad (corrections, fs, n2, n1, n0, d2, d1, d0, c, &hint))
            return;  // no design is finite
        // The gain scales the numerator alone, which changes the level and leaves the poles as
        // they are.
        if (gain != nullptr)
        {
            // The scaled design must still be finite.
            c.b0 *= *gain;
            c.b1 *= *gain;
            c.b2 *= *gain;
            // Written as a negated equality because a NaN sum compares unequal and must take the
            // return.
            if (! (c.b0 * 0.0f + c.b1 * 0.0f + c.b2 * 0.0f == 0.0f))
                return;
        }
        s.b0 = c.b0;
        s.b1 = c.b1;
        s.b2 = c.b2;
        s.a1 = c.a1;
        s.a2 = c.a2;
    }

    void designBilinear (BiquadSection& s, double n2, double n1, double n0, double d2, double d1, double d0) noexcept
    {
        BiquadSection trial;
        // The prototype is converted at the trial's rate, so the trial needs the target section's
        // rate before the design call.
        trial.sampleRate = s.sampleRate;
        trial.setAnalogBilinear (n2, n1, n0, d2, d1, d0);
        if (allFinite (trial))
            copyCoefficients (s, trial);
    }

    void designFirstOrder (FirstOrderSection& s, float n1, float n0, float d1, float d0) noexcept
    {
        FirstOrderSection trial;
        trial.sampleRate = s.sampleRate;
        trial.setAnalogPrototype (n1, n0, d1, d0);
        if (allFinite (trial))
            copyCoefficients (s, trial);
    }

    //==============================================================================
    struct MidValues
    {
        // Each atomic is loaded once into this struct, so the change test and the design that
        // follows it see the same values.
        float peak1Position, peak1Boost, dipPosition, dipAttenuation, peak2Position, peak2Boost;
    };

    // A resonant boost across a potentiometer of rpot. Far from resonance the prototype's gain is
    // rs / (rpot + rs), for peak 1 800/3300 = 0.242, and the fixed gain of 12.3 dB (4.12) brings
    // that back to about 1. At resonance it is rs / (rr + rs), so at full boost, where rr is 25,
    // 800/825 · 4.12 gives about 4, or 12 dB.
    void designPeak (const DesignCorrections* corrections, BiquadSection& s, CorrectionHint& hint, float fs, float boost,
                     const LcPair& lc, float rs, float rpot, const float& gain) noexcept
    {
        // The wiper formula below does not reach zero: at boost 0 it would give w = 0.0296 and
        // leave a slight peak. Under 0.02 the section is therefore made exactly flat.
        if (boost < 0.02f)
        {
            setUnity (s);
            return;
        }

        // Keeps the wiper off both ends of the track: boost 0.02 gives about 0.049 and boost 1
        // gives 0.99, so rw and rr both stay above zero.
        const float w = (0.98f * boost + 0.02f) * 0.98f + 0.01f;
        const float rw = w * rpot, rr = rpot - rw;
        const float C = lc.capacitance, L = lc.inductance;

        designCorrected (corrections, s, hint, fs,
                         rs * L * C, rs * C * rw, rs,
                         L * C * (rpot + rs), C * rw * (rr + rs), rpot + rs,
                         &gain);
    }

    // The counterpart of designPeak, with its component values written into the terms. Far from
    // resonance the gain is 12.5e6 / 22.25e6 = 0.562, which dipGain (5 dB, 1.778) lifts to about
    // 1. At full attenuation the resonance falls to about 0.175 · 1.778 = 0.31, or -10 dB.
    void designDip (const DesignCorrections* corrections, BiquadSection& s, CorrectionHint& hint, float fs,
                    float attenuation, const LcPair& lc) noexcept
    {
        if (attenuation < 0.02f)
        {
            setUnity (s);
            return;
        }

        constexpr float rpot = 2500.0f;
        // Attenuation 1 gives w = 0.9802, so rw = 2450.5 and rr = 49.5. Their sum is always rpot,
        // which is why rw + rr stands for the whole track in the terms below.
        const float w = (0.97f * attenuation + 0.02f) * 0.98f + 0.01f;
        const float rw = w * rpot, rr = rpot - rw;
        const float C = lc.capacitance, L = lc.inductance;

        designCorrected (corrections, s, hint, fs,
                         5000.0f * L * C * (rw + rr),
                         5000.0f * C * rw * rr + 1350000.0f * C * (rw + rr),
                         5000.0f * (rw + rr),
                         6300.0f * L * C * (rw + rr) + 6500000.0f * L * C,
                         6300.0f * C * rw * rr + 8.201e6f * C * rw + 1.701e6f * C * rr + 1.755e9f * C,
                         6300.0f * (rw + rr) + 6500000.0f,
                         &dipGain);
    }

    // Each design below is made again only when what it is made from changed: the same
    // values (and rate) give the same bits, so the section keeps the design it has.

    void designMid (const DesignCorrections* corrections, const MidValues& v, float fs,
                    BiquadSection& peak1, BiquadSection& dip, BiquadSection& peak2, TVXProgramEQ::DesignHints& hints) noexcept
    {
        // unchanged() also stores the values it is given, so call it exactly once per design and
        // follow a false result with the design. The values count as used even when the result was
        // not finite: the old design then stays until an input changes.
        if (! hints.peak1Inputs.unchanged (fs, v.peak1Position, v.peak1Boost))
            designPeak (corrections, peak1, hints.peak1, fs, v.peak1Boost, midRow (v.peak1Position, peak1Rows),
                        800.0f, 2500.0f, peak1Gain);
        if (! hints.dipInputs.unchanged (fs, v.dipPosition, v.dipAttenuation))
            designDip (corrections, dip, hints.dip, fs, v.dipAttenuation, midRow (v.dipPosition, dipRows));
        if (! hints.peak2Inputs.unchanged (fs, v.peak2Position, v.peak2Boost))
            designPeak (corrections, peak2, hints.peak2, fs, v.peak2Boost, midRow (v.peak2Position, peak2Rows),
                        3500.0f, 10000.0f, peak2Gain);
    }

    // Interpolates linearly between neighbouring entries: low-cut position 2.5 lies halfway
    // between 80 and 100, so 90 Hz. Index 10 returns early because there is no entry 11 to blend
    // with.
    float cutFrequency (const float (&table)[11], float position) noexcept
    {
        const int i = std::clamp (static_cast<int> (position), 0, 10);
        if (i >= 10)
            return table[10];
        const float f = position - static_cast<float> (i);
        return table[i] * (1.0f - f) + table[i + 1] * f;
    }

    // Each cut is a biquad with Q = 1 followed by a first-order section at the same w, which
    // together make a third-order Butterworth response, 3 dB down at the cut-off.
    void designCuts (const DesignCorrections* corrections, float lowPosition, float highPosition, float fs,
                     BiquadSection& lowCut2, FirstOrderSection& lowCut1,
                     BiquadSection& highCut2, FirstOrderSection& highCut1, TVXProgramEQ::DesignHints& hints) noexcept
    {
        // Both rates are in the key because the biquad is designed at fs and the first-order
        // section at its own sampleRate; a change in either must remake the pair.
        if (! hints.lowCutInputs.unchanged (fs, lowCut1.sampleRate, lowPosition))
        {
            const float low = std::min (lowPosition, 10.0f);
            // The negated comparison also catches NaN, which std::min passes through when it is
            // the first argument, so a NaN position switches the cut off. The high cut's test
            // below works the same way.
            if (! (low >= 1.0f))
            {
                setUnity (lowCut2);
                setUnity (lowCut1);
            }
            else
            {
                const float w = twoPiApprox * cutFrequency (lowCutFrequencies, low);
                designCorrected (corrections, lowCut2, hints.lowCut2, fs, 1.0f, 0.0f, 0.0f, 1.0f, w, w * w);
                designFirstOrder (lowCut1, 1.0f, 0.0f, 1.0f, w);
            }
        }

        if (! hints.highCutInputs.unchanged (fs, highCut1.sampleRate, highPosition))
        {
            if (! (highPosition < 10.0f))
            {
                setUnity (highCut2);
                setUnity (highCut1);
            }
            else
            {
                // Positions below zero are raised to 0, so the high cut then sits at its lowest
                // frequency, 1500 Hz.
                const float w = twoPiApprox * cutFrequency (highCutFrequencies, std::max (highPosition, 0.0f));
                designCorrected (corrections, highCut2, hints.highCut2, fs, 0.0f, 0.0f, w * w, 1.0f, w, w * w);
                designFirstOrder (highCut1, 0.0f, w, 1.0f, w);
            }
        }
    }

    struct PassiveValues
    {
        float highBoost, highAttenuation, lowBoost, bandwidth, lowAttenuation;
        float lowFrequencyPosition, highFrequencyPosition, attenuationSelectPosition;
    };

    // Makes the three passive designs into out, each behind its own change test, so moving one
    // control does not remake the others. The rates come from the sections in out, which must be
    // set before the call. subsonic may be null; the audio path passes null, the curve passes its
    // own section.
    void designPassive (const DesignCorrections* corrections, const PassiveValues& v, float fs,
                        TVXProgramEQ::PassiveDesign& out, FirstOrderSection* subsonic, TVXProgramEQ::DesignHints& hints) noexcept
    {
        // Low network: boost and attenuation pots with a log taper against the selected capacitors.
        // (The curve's subsonic high-pass follows the same values at the same rate.)
        if (! hints.lowNetworkInputs.unchanged (out.low.sampleRate, v.lowBoost, v.lowAttenuation, v.lowFrequencyPosition))
        {
            const auto& row = lowNetworkRows[std::clamp (static_cast<int> (v.lowFrequencyPosition), 0, 3)];
            // The taper maps 0 to 0 and 1 to 1 along a power of 30, then keeps 1 % clear of each
            // end. A boost of 0.5 gives (5.477 - 1) / 29 = 0.154, then 0.161, so pb is about 1048
            // out of 6500.
            const double pb = ((std::pow (30.0, (double) v.lowBoost) - 1.0) / 29.0 * 0.98 + 0.01) * 6500.0;
            const double pa = ((std::pow (30.0, (double) v.lowAttenuation) - 1.0) / 29.0 * 0.98 + 0.01) * 100000.0;
            const double cb = row.boostCapacitor, ca = row.attenuationCapacitor;

            // n2 and d2 share the factor cb·ca·pb·pa, so towards high frequencies the prototype's
            // gain is 3.5e5 / 3.73e5 = 0.938 at every setting. The pots act on the lower-order
            // terms, and so at low frequencies.
            const double n2 = 3.5e-5 * 1e10 * cb * ca * pb * pa;
            const double n1 = 3.5e-5 * (1e10 * (cb * pb + ca * pa) + 3e7 * ca * pb * pa);
            const double n0 = 3.5e-5 * (1e10 + 3e7 * pb + 1e4 * pb * pa);
            const double d2 = 1e-6 * 3.73e11 * cb * ca * pb * pa;
            const double d1 = 1e-6 * (3.73e11 * (cb * pb + ca * pa) + 1.32e8 * cb * pb * pa + 6.5e7 * ca * pb * pa);
            const double d0 = 1e-6 * (3.73e11 + 1.32e8 * pa + 6.5e7 * pb + 2.3e4 * pb * pa);
            designBilinear (out.low, n2, n1, n0, d2, d1, d0);

            // The corner rises with the boost: on row 0 a boost of 0.5 gives 0.5 · 4 + 7 = 9 Hz.
            // It needs no change test of its own, because its inputs are part of the low network's
            // key.
            if (subsonic != nullptr)
                subsonic->setHighPass (v.lowBoost * row.subsonicSlope + row.subsonicOffset);
        }

        // High boost: a resonance whose height and width follow the boost and bandwidth.
        if (! hints.highBoostInputs.unchanged (fs, v.highBoost, v.bandwidth, v.highFrequencyPosition))
        {
            const float F = highBoostFrequencies[selectorIndex (v.highFrequencyPosition, highBoostFrequencies)];
            // More bandwidth lowers both q and the peak: at full boost q goes from 2.025 to 0.825
            // and G from 16.6 dB to 10.6 dB. The 0.5 keeps q above zero when the boost is 0, since
            // F is divided by it.
            const float q = (v.highBoost + 0.5f) * (1.35f - 0.8f * v.bandwidth);
            const float G = std::pow (10.0f, (16.6f - 6.0f * v.bandwidth) * v.highBoost / 20.0f);
            // Numerator and denominator differ only in the middle term, so the gain is exactly G
            // at F and tends to 1 far away. At zero boost G is 1 and the two are identical.
            designCorrected (corrections, out.high, hints.passiveHigh, fs, 1.0f, G * (F / q), F * F, 1.0f, F / q, F * F);
        }

        // High attenuation: a first-order shelf down to Ga above the selected corner.
        if (! hints.attenuationInputs.unchanged (out.attenuation.sampleRate, v.highAttenuation, v.attenuationSelectPosition))
        {
            // The square makes the control gentle at first: 0.5 gives -3.8 dB, 1 gives -15.1 dB.
            // At 0, ga is 1 and the shelf is flat.
            const float ga = std::pow (10.0f, -15.1f * v.highAttenuation * v.highAttenuation / 20.0f);
            const float wa = twoPiApprox * highAttenuationCorners[selectorIndex (v.attenuationSelectPosition, highAttenuationCorners)];
            designFirstOrder (out.attenuation, ga / wa, 1.0f, 1.0f / wa, 1.0f);
        }
    }

    // These functions read each section's sampleRate, so it must be set first. highPass9 is null
    // for the curve, which has no such section.
    void designFixed (BiquadSection& lowBump, FirstOrderSection& lowPass32k, FirstOrderSection* highPass9) noexcept
    {
        lowBump.setPeak (0.8f, 42.0f, 0.56f);
        lowPass32k.setLowPassMatched (32000.0f);
        if (highPass9 != nullptr)
            highPass9->setHighPass (9.0f);
    }
    /** A float position or frequency as an int, with NaN and out-of-range values pinned. */
    int truncateToInt (double x) noexcept
    {
        // NaN must be caught before the clamp, which would let it through, and the clamp must come
        // before the cast, because converting a double outside the int range is undefined
        // behaviour.
        if (! (x == x))
            return 0;
        x = std::clamp (x, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
        return static_cast<int> (x);
    }

    constexpr float curveRatio = 909.0909f;      // 22 Hz · 909.0909 = 20 kHz
    constexpr float curveLogRatio = 6.812445f;   // ln 909.0909
}

//==============================================================================
void TVXProgramEQ::updateMidSection() noexcept
{
    constexpr auto acq = std::memory_order_acquire;
    const MidValues v { peak1FreqPos.load (acq), peak1Boost.load (acq), dipFreqPos.load (acq),
                        dipAtten.load (acq), peak2FreqPos.load (acq), peak2Boost.load (acq) };
    auto& left = channels[0];
    // Both channels share their settings, so only the left is designed. The copies run even when
    // no design was remade, which keeps the right channel equal to the left.
    designMid (getDesignCorrections(), v, left.peak1.sampleRate, left.peak1, left.dip, left.peak2, applyHints);
    copyCoefficients (channels[1].peak1, left.peak1);
    copyCoefficients (channels[1].dip, left.dip);
    copyCoefficients (channels[1].peak2, left.peak2);
    // The curve is flagged only after the sections are written.
    markCurveDirty_();
}

void TVXProgramEQ::updateCutFilters() noexcept
{
    auto& left = channels[0];
    designCuts (getDesignCorrections(), lowCutPos.load (std::memory_order_acquire), highCutPos.load (std::memory_order_acquire),
                left.lowCut2.sampleRate, left.lowCut2, left.lowCut1, left.highCut2, left.highCut1, applyHints);
    copyCoefficients (channels[1].lowCut2, left.lowCut2);
    copyCoefficients (channels[1].lowCut1, left.lowCut1);
    copyCoefficients (channels[1].highCut2, left.highCut2);
    copyCoefficients (channels[1].highCut1, left.highCut1);
    markCurveDirty_();
}

void TVXProgramEQ::updatePassiveSection (PassiveMode mode) noexcept
{
    constexpr auto acq = std::memory_order_acquire;
    const bool apply = mode == PassiveMode::apply;
    // The audio path follows the moving value so that a control change glides, while the curve
    // uses the target and shows where the glide will end.
    auto glideValue = [this, apply] (int g) { return apply ? glides[g].current : glides[g].target.load (std::memory_order_acquire); };

    const PassiveValues v { glideValue (glideHighBoost), glideValue (glideHighAtten), glideValue (glideLowBoost),
                            glideValue (glideBandwidth), glideValue (glideLowAtten),
                            lowFreqPos.load (acq), highFreqPos.load (acq), attenSelPos.load (acq) };

    if (apply)
    {
        designPassive (getDesignCorrections(), v, passiveApply.low.sampleRate, passiveApply, nullptr, applyHints);
        for (auto& c : channels)
        {
            copyCoefficients (c.passiveLow, passiveApply.low);
            copyCoefficients (c.passiveHigh, passiveApply.high);
            copyCoefficients (c.highAttenuation, passiveApply.attenuation);
        }
        // Set on every apply, so the curve is redrawn on request while a glide is moving, even
        // though its targets may be the same.
        markCurveDirty_();
    }
    else
    {
        // The curve's own design: it is what a clean curve was drawn from, so it leaves the flag.
        designPassive (getDesignCorrections(), v, preview.passive.low.sampleRate, preview.passive, &preview.subsonic, preview.hints);
    }
}

// The three fixed filters do not follow any control: designed once by prepare, for both channels.
void TVXProgramEQ::designFixedFilters_() noexcept
{
    designFixed (channels[0].lowBump, channels[0].lowPass32k, &channels[0].highPass9);
    copyCoefficients (channels[1].lowBump, channels[0].lowBump);
    copyCoefficients (channels[1].lowPass32k, channels[0].lowPass32k);
    copyCoefficients (channels[1].highPass9, channels[0].highPass9);
}

//==============================================================================
void TVXProgramEQ::designPreview_() noexcept
{
    // Loaded once, so the whole set is made at one rate. The loops below must run before the
    // designs, which read the rate from the sections and use it in their change tests; a new rate
    // therefore remakes everything.
    const float fs = sampleRate.load (std::memory_order_acquire);
    auto& p = preview;
    for (auto* s : { &p.passive.low, &p.passive.high, &p.peak1, &p.dip, &p.peak2, &p.lowCut2, &p.highCut2, &p.lowBump })
        s->sampleRate = fs;
    for (auto* s : { &p.passive.attenuation, &p.subsonic, &p.lowCut1, &p.highCut1, &p.lowPass32k })
        s->sampleRate = fs;

    constexpr auto acq = std::memory_order_acquire;
    const MidValues v { peak1FreqPos.load (acq), peak1Boost.load (acq), dipFreqPos.load (acq),
                        dipAtten.load (acq), peak2FreqPos.load (acq), peak2Boost.load (acq) };
    designMid (getDesignCorrections(), v, fs, p.peak1, p.dip, p.peak2, p.hints);
    designCuts (getDesignCorrections(), lowCutPos.load (acq), highCutPos.load (acq), fs,
                p.lowCut2, p.lowCut1, p.highCut2, p.highCut1, p.hints);
    updatePassiveSection (PassiveMode::preview);
    designFixed (p.lowBump, p.lowPass32k, nullptr);
}

// Multiplies the magnitudes of the preview sections at count frequencies spaced evenly on a log
// scale, then converts to dB. Levels come from the targets, not from the smoothed gains, and a
// section that is switched off contributes neither its filters nor its level.
void TVXProgramEQ::computeCurve_ (float* out, int count) const noexcept
{
    constexpr auto acq = std::memory_order_acquire;
    const bool tvx = tvxOn.load (acq), mid = midOn.load (acq), cut = cutOn.load (acq);
    const float tvxLevel = tvxTarget.load (acq), midLevel = midTarget.load (acq);
    const auto& p = preview;

    for (int i = 0; i < count; ++i)
    {
        // Dividing by count, not count - 1, means 20 kHz itself is not reached: with 200 points
        // the last one is near 19.3 kHz. Kinds 3 and 5 of getResponseCurve use the same scale, so
        // all three must change together.
        const float f = 22.0f * std::pow (curveRatio, static_cast<float> (i) / static_cast<float> (count));

        float m = p.lowBump.getMagnitudeAt (f);
        // The square root halves the combined dB of the bump and the low-pass. The power of 0.8
        // further down likewise draws the low network at 80 % of its dB.
        m = std::sqrt (m * p.lowPass32k.getMagnitudeAt (f));
        m *= p.subsonic.getMagnitudeAt (f);

        if (tvx)
            m *= std::pow (p.passive.low.getMagnitudeAt (f), 0.8f) * p.passive.high.getMagnitudeAt (f)
               * p.passive.attenuation.getMagnitudeAt (f) * tvxLevel;
        if (mid)
            m *= p.peak1.getMagnitudeAt (f) * p.dip.getMagnitudeAt (f) * p.peak2.getMagnitudeAt (f) * midLevel;
        if (cut)
            m *= p.lowCut2.getMagnitudeAt (f) * p.lowCut1.getMagnitudeAt (f)
               * p.highCut2.getMagnitudeAt (f) * p.highCut1.getMagnitudeAt (f);

        out[i] = 20.0f * std::log10 (std::max (m, 1e-10f));  // -200 dB floor for a full cut
    }
}

// For kinds 3 and 5, data[0] is the input and the answer is the return value; for kind 6, data
// receives count points in dB. An unknown kind, a null pointer or a count below 1 returns 0.
int TVXProgramEQ::getResponseCurve (int kind, float* data, int count)
{
    if (data == nullptr || count <= 0)
        return 0;

    switch (kind)
    {
        case 3:
            // Rejects zero, negative and NaN frequencies before the logarithm.
            if (! (data[0] > 0.0f))
                return 0;
            // Frequency to point index: 1000 Hz with 200 points gives 200 · 3.817 / 6.812 = 112.
            // Below 22 Hz the result is negative and above 20 kHz it exceeds count, so the caller
            // must allow for both.
            return truncateToInt (count * std::log (data[0] / 22.0f) / curveLogRatio);

        case 5:
            // The inverse, point index to whole Hz: index 100 of 200 gives 22 · sqrt(909.09),
            // which truncates to 663.
            return truncateToInt (22.0 * std::pow ((double) curveRatio, (double) data[0] / count));

        case 6:
            if (count > curveCacheSize)
            {
                // Too long for the cache: drawn straight into the caller's array every time.
                designPreview_();
                // This branch leaves the dirty flag and the cache untouched, so a later shorter
                // request still redraws if a value has changed.
                computeCurve_ (data, count);
                return count;
            }

            // The flag is cleared before the values are read, so a change that arrives during the
            // drawing sets it again and the next request redraws. Clearing it afterwards would
            // lose that change. The exchange stands first in the condition so that it runs on
            // every request, whatever the count.
            if (curveDirty.exchange (false, std::memory_order_acq_rel) || count != cachedCount)
            {
                designPreview_();
                computeCurve_ (curveCache, count);
                cachedCount = count;
            }
            std::copy (curveCache, curveCache + count, data);
            return count;

        default:
            return 0;
    }
}
