#include "models/TVXProgramEQ.h"

#include "dsp/PairLanes.h"
#include "dsp/SectionCoefficients.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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

    constexpr LcPair dipRows[] = {
        { 1.515e-6f, 0.42f }, { 1e-6f, 0.277f }, { 6.8e-7f, 0.145f }, { 3.3e-7f, 0.145f },
        { 2.2e-7f, 0.1f }, { 1.7e-7f, 0.061f }, { 1.7e-7f, 0.034f }, { 8.2e-8f, 0.034f },
        { 4.7e-8f, 0.034f }, { 2.7e-8f, 0.032f }, { 1.85e-8f, 0.03f },
    };

    constexpr LcPair peak2Rows[] = {
        { 2.25e-8f, 0.5f }, { 1.3666666e-8f, 0.375f }, { 8.1666665e-9f, 0.36f },
        { 4.2666666e-9f, 0.36f }, { 2.6666667e-9f, 0.36f },
    };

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
    constexpr float highCutFrequencies[] = { 1500, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000, 15000 };

    constexpr float twoPiApprox = 6.283f;  // the circuit models' 2π

    //==============================================================================
    template <std::size_t N>
    int selectorIndex (float position, const float (&)[N]) noexcept
    {
        return std::clamp (static_cast<int> (position), 0, static_cast<int> (N) - 1);
    }

    template <typename Row, std::size_t N>
    const Row& midRow (float position, const Row (&rows)[N]) noexcept
    {
        // Rows 1.. follow the selector; anything outside them is the default pair in row 0.
        const int row = static_cast<int> (position + 0.1f);
        return row >= 1 && row < static_cast<int> (N) ? rows[row] : rows[0];
    }

    bool allFinite (const BiquadSection& s) noexcept
    {
        return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
            && std::isfinite (s.a1) && std::isfinite (s.a2);
    }

    bool allFinite (const FirstOrderSection& s) noexcept
    {
        return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.a1);
    }

    // Every design is made in a scratch section and only a finite result replaces the
    // section's coefficients, so an odd prototype keeps the last good design in place.

    void designCorrected (BiquadSection& s, float fs, float n2, float n1, float n0,
                          float d2, float d1, float d0, float gainDb = 0.0f) noexcept
    {
        BiquadSection trial;
        trial.sampleRate = s.sampleRate;
        trial.b0 = trial.b1 = trial.b2 = trial.a1 = trial.a2 = std::numeric_limits<float>::quiet_NaN();
        trial.setAnalogCorrected (fs, n2, n1, n0, d2, d1, d0);  // leaves the NaNs when no design is finite
        if (gainDb != 0.0f)
            trial.applyGainDb (gainDb);
        if (allFinite (trial))
            copyCoefficients (s, trial);
    }

    void designBilinear (BiquadSection& s, double n2, double n1, double n0, double d2, double d1, double d0) noexcept
    {
        BiquadSection trial;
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
        float peak1Position, peak1Boost, dipPosition, dipAttenuation, peak2Position, peak2Boost;
    };

    void designPeak (BiquadSection& s, float fs, float boost, const LcPair& lc, float rs, float rpot, float gainDb) noexcept
    {
        if (boost < 0.02f)
        {
            setUnity (s);
            return;
        }

        const float w = (0.98f * boost + 0.02f) * 0.98f + 0.01f;
        const float rw = w * rpot, rr = rpot - rw;
        const float C = lc.capacitance, L = lc.inductance;

        designCorrected (s, fs,
                         rs * L * C, rs * C * rw, rs,
                         L * C * (rpot + rs), C * rw * (rr + rs), rpot + rs,
                         gainDb);
    }

    void designDip (BiquadSection& s, float fs, float attenuation, const LcPair& lc) noexcept
    {
        if (attenuation < 0.02f)
        {
            setUnity (s);
            return;
        }

        constexpr float rpot = 2500.0f;
        const float w = (0.97f * attenuation + 0.02f) * 0.98f + 0.01f;
        const float rw = w * rpot, rr = rpot - rw;
        const float C = lc.capacitance, L = lc.inductance;

        designCorrected (s, fs,
                         5000.0f * L * C * (rw + rr),
                         5000.0f * C * rw * rr + 1350000.0f * C * (rw + rr),
                         5000.0f * (rw + rr),
                         6300.0f * L * C * (rw + rr) + 6500000.0f * L * C,
                         6300.0f * C * rw * rr + 8.201e6f * C * rw + 1.701e6f * C * rr + 1.755e9f * C,
                         6300.0f * (rw + rr) + 6500000.0f,
                         5.0f);
    }

    void designMid (const MidValues& v, float fs, BiquadSection& peak1, BiquadSection& dip, BiquadSection& peak2) noexcept
    {
        designPeak (peak1, fs, v.peak1Boost, midRow (v.peak1Position, peak1Rows), 800.0f, 2500.0f, 12.3f);
        designDip (dip, fs, v.dipAttenuation, midRow (v.dipPosition, dipRows));
        designPeak (peak2, fs, v.peak2Boost, midRow (v.peak2Position, peak2Rows), 3500.0f, 10000.0f, 11.7f);
    }

    float cutFrequency (const float (&table)[11], float position) noexcept
    {
        const int i = std::clamp (static_cast<int> (position), 0, 10);
        if (i >= 10)
            return table[10];
        const float f = position - static_cast<float> (i);
        return table[i] * (1.0f - f) + table[i + 1] * f;
    }

    void designCuts (float lowPosition, float highPosition, float fs,
                     BiquadSection& lowCut2, FirstOrderSection& lowCut1,
                     BiquadSection& highCut2, FirstOrderSection& highCut1) noexcept
    {
        const float low = std::min (lowPosition, 10.0f);
        if (! (low >= 1.0f))
        {
            setUnity (lowCut2);
            setUnity (lowCut1);
        }
        else
        {
            const float w = twoPiApprox * cutFrequency (lowCutFrequencies, low);
            designCorrected (lowCut2, fs, 1.0f, 0.0f, 0.0f, 1.0f, w, w * w);
            designFirstOrder (lowCut1, 1.0f, 0.0f, 1.0f, w);
        }

        if (! (highPosition < 10.0f))
        {
            setUnity (highCut2);
            setUnity (highCut1);
        }
        else
        {
            const float w = twoPiApprox * cutFrequency (highCutFrequencies, std::max (highPosition, 0.0f));
            designCorrected (highCut2, fs, 0.0f, 0.0f, w * w, 1.0f, w, w * w);
            designFirstOrder (highCut1, 0.0f, w, 1.0f, w);
        }
    }

    struct PassiveValues
    {
        float highBoost, highAttenuation, lowBoost, bandwidth, lowAttenuation;
        float lowFrequencyPosition, highFrequencyPosition, attenuationSelectPosition;
    };

    void designPassive (const PassiveValues& v, float fs, TVXProgramEQ::PassiveDesign& out, FirstOrderSection* subsonic) noexcept
    {
        // Low network: boost and attenuation pots with a log taper against the selected capacitors.
        const auto& row = lowNetworkRows[std::clamp (static_cast<int> (v.lowFrequencyPosition), 0, 3)];
        const double pb = ((std::pow (30.0, (double) v.lowBoost) - 1.0) / 29.0 * 0.98 + 0.01) * 6500.0;
        const double pa = ((std::pow (30.0, (double) v.lowAttenuation) - 1.0) / 29.0 * 0.98 + 0.01) * 100000.0;
        const double cb = row.boostCapacitor, ca = row.attenuationCapacitor;

        const double n2 = 3.5e-5 * 1e10 * cb * ca * pb * pa;
        const double n1 = 3.5e-5 * (1e10 * (cb * pb + ca * pa) + 3e7 * ca * pb * pa);
        const double n0 = 3.5e-5 * (1e10 + 3e7 * pb + 1e4 * pb * pa);
        const double d2 = 1e-6 * 3.73e11 * cb * ca * pb * pa;
        const double d1 = 1e-6 * (3.73e11 * (cb * pb + ca * pa) + 1.32e8 * cb * pb * pa + 6.5e7 * ca * pb * pa);
        const double d0 = 1e-6 * (3.73e11 + 1.32e8 * pa + 6.5e7 * pb + 2.3e4 * pb * pa);
        designBilinear (out.low, n2, n1, n0, d2, d1, d0);

        if (subsonic != nullptr)
            subsonic->setHighPass (v.lowBoost * row.subsonicSlope + row.subsonicOffset);

        // High boost: a resonance whose height and width follow the boost and bandwidth.
        const float F = highBoostFrequencies[selectorIndex (v.highFrequencyPosition, highBoostFrequencies)];
        const float q = (v.highBoost + 0.5f) * (1.35f - 0.8f * v.bandwidth);
        const float G = std::pow (10.0f, (16.6f - 6.0f * v.bandwidth) * v.highBoost / 20.0f);
        designCorrected (out.high, fs, 1.0f, G * (F / q), F * F, 1.0f, F / q, F * F);

        // High attenuation: a first-order shelf down to Ga above the selected corner.
        const float ga = std::pow (10.0f, -15.1f * v.highAttenuation * v.highAttenuation / 20.0f);
        const float wa = twoPiApprox * highAttenuationCorners[selectorIndex (v.attenuationSelectPosition, highAttenuationCorners)];
        designFirstOrder (out.attenuation, ga / wa, 1.0f, 1.0f / wa, 1.0f);
    }

    void designFixed (BiquadSection& lowBump, FirstOrderSection& lowPass32k, FirstOrderSection* highPass9) noexcept
    {
        lowBump.setPeak (0.8f, 42.0f, 0.56f);
        lowPass32k.setLowPassMatched (32000.0f);
        if (highPass9 != nullptr)
            highPass9->setHighPass (9.0f);
    }

    template <typename Section>
    void setRate (Section& s, float rate) noexcept { s.sampleRate = rate; }

    void setRates (TVXProgramEQ::ChannelSections& c, float rate) noexcept
    {
        for (auto* s : { &c.passiveLow, &c.passiveHigh, &c.peak1, &c.dip, &c.peak2, &c.lowCut2, &c.highCut2, &c.lowBump })
            setRate (*s, rate);
        for (auto* s : { &c.highAttenuation, &c.lowCut1, &c.highCut1, &c.lowPass32k, &c.highPass9 })
            setRate (*s, rate);
    }

    void clearChannel (TVXProgramEQ::ChannelSections& c) noexcept
    {
        for (auto* s : { &c.passiveLow, &c.passiveHigh, &c.peak1, &c.dip, &c.peak2, &c.lowCut2, &c.highCut2, &c.lowBump })
            s->clearState();
        for (auto* s : { &c.highAttenuation, &c.lowCut1, &c.highCut1, &c.lowPass32k, &c.highPass9 })
            s->clearState();
    }

    /** lr = interleaved (left·gain, right·gain). */
    void interleaveScaled (float* lr, const float* left, const float* right, float gain) noexcept
    {
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            lr[2 * i] = left[i] * gain;
            lr[2 * i + 1] = right[i] * gain;
        }
    }

    /** The pairs back into two blocks, each sample times gain. */
    void deinterleaveScaled (float* left, float* right, const float* lr, float gain) noexcept
    {
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            left[i] = lr[2 * i] * gain;
            right[i] = lr[2 * i + 1] * gain;
        }
    }

    void interleave (float* lr, const float* left, const float* right) noexcept
    {
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            lr[2 * i] = left[i];
            lr[2 * i + 1] = right[i];
        }
    }

    void deinterleave (float* left, float* right, const float* lr) noexcept
    {
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            left[i] = lr[2 * i];
            right[i] = lr[2 * i + 1];
        }
    }

    void scalePairs (float* lr, float gain) noexcept
    {
        for (int i = 0; i < 2 * sampleBlockSize; ++i)
            lr[i] *= gain;
    }

#if defined(__SSE2__)
    struct LinearGains
    {
        float input, tvx, mid, output;
    };

    // The linear part of a stereo block in one loop over the sample pairs: every section and
    // gain in signal order for each step of two pairs, so the sections' recursions overlap.
    // Consecutive sections of one kind share a register (BiquadPipe, FirstOrderPipe), the
    // second a step behind the first, so each pipe delays the chain by a step: the loop runs
    // `delay` steps longer than the block, and in those first and last steps each section
    // moves only while it has samples. Per sample and channel the operations are those of the
    // section-by-section path.
    template <bool tvx, bool mid, bool cut>
    void runLinearPairs (TVXProgramEQ::ChannelSections& l, TVXProgramEQ::ChannelSections& r,
                         const float* inL, const float* inR, float* outL, float* outR, const LinearGains& g) noexcept
    {
        using namespace pairlanes;
        BiquadPipe passive (l.passiveLow, r.passiveLow, l.passiveHigh, r.passiveHigh);
        FirstOrder highAttenuation (l.highAttenuation, r.highAttenuation);
        BiquadPipe peak1Dip (l.peak1, r.peak1, l.dip, r.dip);
        Biquad peak2 (l.peak2, r.peak2);
        BiquadPipe cut2 (l.lowCut2, r.lowCut2, l.highCut2, r.highCut2);
        FirstOrderPipe cut1 (l.lowCut1, r.lowCut1, l.highCut1, r.highCut1);
        const __m128 gIn = _mm_set1_ps (g.input), gTvx = _mm_set1_ps (g.tvx), gMid = _mm_set1_ps (g.mid),
                     gOut = _mm_set1_ps (g.output);

        constexpr int steps = sampleBlockSize / 2;
        constexpr int tvxStart = 0;                            // the step at which a part's first
        constexpr int midStart = tvxStart + (tvx ? 1 : 0);     // section sees the block's first pairs
        constexpr int cutStart = midStart + (mid ? 1 : 0);
        constexpr int delay = cutStart + (cut ? 2 : 0);

        runChain<steps, delay> ([&] (auto step) noexcept
        {
            constexpr int k = stepIndex<decltype (step)>;
            const int m = step;
            __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
            if constexpr (k == steadyStep || k < steps)
            {
                a = _mm_mul_ps (make (inL[2 * m], inR[2 * m]), gIn);
                b = _mm_mul_ps (make (inL[2 * m + 1], inR[2 * m + 1]), gIn);
            }
            if constexpr (tvx)
            {
                stepPipe<k, tvxStart, steps> (passive, a, b);
                stepSection<k, tvxStart + 1, steps> (highAttenuation, a, b);
                a = _mm_mul_ps (a, gTvx);
                b = _mm_mul_ps (b, gTvx);
            }
            if constexpr (mid)
            {
                stepPipe<k, midStart, steps> (peak1Dip, a, b);
                stepSection<k, midStart + 1, steps> (peak2, a, b);
                a = _mm_mul_ps (a, gMid);
                b = _mm_mul_ps (b, gMid);
            }
            if constexpr (cut)
            {
                stepPipe<k, cutStart, steps> (cut2, a, b);
                stepPipe<k, cutStart + 1, steps> (cut1, a, b);
            }
            if constexpr (k == steadyStep || k >= delay)
            {
                const int i = 2 * (m - delay);
                a = _mm_mul_ps (a, gOut);
                b = _mm_mul_ps (b, gOut);
                outL[i] = left (a);
                outR[i] = right (a);
                outL[i + 1] = left (b);
                outR[i + 1] = right (b);
            }
        });

        if constexpr (tvx)
        {
            passive.storeState (l.passiveLow, r.passiveLow, l.passiveHigh, r.passiveHigh);
            highAttenuation.storeState (l.highAttenuation, r.highAttenuation);
        }
        if constexpr (mid)
        {
            peak1Dip.storeState (l.peak1, r.peak1, l.dip, r.dip);
            peak2.storeState (l.peak2, r.peak2);
        }
        if constexpr (cut)
        {
            cut2.storeState (l.lowCut2, r.lowCut2, l.highCut2, r.highCut2);
            cut1.storeState (l.lowCut1, r.lowCut1, l.highCut1, r.highCut1);
        }
    }

    using LinearPairsFunction = void (*) (TVXProgramEQ::ChannelSections&, TVXProgramEQ::ChannelSections&,
                                          const float*, const float*, float*, float*, const LinearGains&) noexcept;

    constexpr LinearPairsFunction linearPairsFunctions[8] = {
        runLinearPairs<false, false, false>, runLinearPairs<false, false, true>,
        runLinearPairs<false, true, false>, runLinearPairs<false, true, true>,
        runLinearPairs<true, false, false>, runLinearPairs<true, false, true>,
        runLinearPairs<true, true, false>, runLinearPairs<true, true, true>,
    };

    /** The three fixed filters of a stereo block in one loop, in place; the two first-order
        ones share a register (see runLinearPairs). */
    void runFixedPairs (TVXProgramEQ::ChannelSections& l, TVXProgramEQ::ChannelSections& r, float* left, float* right) noexcept
    {
        using namespace pairlanes;
        Biquad lowBump (l.lowBump, r.lowBump);
        FirstOrderPipe firstOrder (l.lowPass32k, r.lowPass32k, l.highPass9, r.highPass9);
        constexpr int steps = sampleBlockSize / 2;
        constexpr int delay = 1;
        runChain<steps, delay> ([&] (auto step) noexcept
        {
            constexpr int k = stepIndex<decltype (step)>;
            const int m = step;
            __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
            if constexpr (k == steadyStep || k < steps)
            {
                a = make (left[2 * m], right[2 * m]);
                b = make (left[2 * m + 1], right[2 * m + 1]);
            }
            stepSection<k, 0, steps> (lowBump, a, b);
            stepPipe<k, 0, steps> (firstOrder, a, b);
            if constexpr (k == steadyStep || k >= delay)
            {
                const int i = 2 * (m - delay);
                left[i] = pairlanes::left (a);
                right[i] = pairlanes::right (a);
                left[i + 1] = pairlanes::left (b);
                right[i + 1] = pairlanes::right (b);
            }
        });
        lowBump.storeState (l.lowBump, r.lowBump);
        firstOrder.storeState (l.lowPass32k, r.lowPass32k, l.highPass9, r.highPass9);
    }
#endif

    float dbFromLevel (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    /** A float position or frequency as an int, with NaN and out-of-range values pinned. */
    int truncateToInt (double x) noexcept
    {
        if (! (x == x))
            return 0;
        x = std::clamp (x, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
        return static_cast<int> (x);
    }

    constexpr float curveRatio = 909.0909f;      // 22 Hz · 909.0909 = 20 kHz
    constexpr float curveLogRatio = 6.812445f;   // ln 909.0909
}

//==============================================================================
TVXProgramEQ::TVXProgramEQ()
{
    constexpr float initialGlides[glideCount] = { 0.1f, 0.25f, 0.7f, 0.6f, 0.25f };
    for (int i = 0; i < glideCount; ++i)
    {
        glides[i].current = initialGlides[i];
        glides[i].target.store (initialGlides[i]);
    }

    for (auto& tube : tubes)
    {
        tube.setType (2);
        tube.drive = tube.driveTarget = tube.driveBase = 1.0f;
    }

    clipLevel.store (1.0f);
    clipperActive.store (false);
    setUpClipper_();

    for (auto& o : oversamplers)
        o.factor = 2;

    prepare (2, 2, 44100.0f);
    reset();
}

TVXProgramEQ::~TVXProgramEQ() = default;

//==============================================================================
void TVXProgramEQ::prepare (int numInputs, int, float newSampleRate)
{
    const int numChannels = std::clamp (numInputs, 1, 2);
    channelCount.store (numChannels);
    sampleRate.store (newSampleRate);

    for (auto& tube : tubes)
        tube.setSampleRate (newSampleRate);
    auto& left = tubes[0];
    left.harmonicFilter.setHighPass (10.0f);
    left.preFilter.setLowShelf (34.0f, 1.9952624f);
    left.postFilter.setLowShelf (34.0f, 0.5011872f);
    left.setHarmonicCoefficients (0.008f, 0.005f, 0.005f, 0.005f, 0.0033f, 0.0025f);
    tubes[1].copySettingsFrom (left);

    for (auto& c : channels)
        setRates (c, newSampleRate);
    passiveApply.low.sampleRate = passiveApply.high.sampleRate = newSampleRate;
    passiveApply.attenuation.sampleRate = newSampleRate;

    // Whatever a setter changes from here on is picked up again by the next block.
    midSeen = midGeneration.load (std::memory_order_acquire);
    cutSeen = cutGeneration.load (std::memory_order_acquire);
    passiveSeen = passiveGeneration.load (std::memory_order_acquire);
    updateMidSection();
    updatePassiveSection (PassiveMode::apply);
    updateCutFilters();

    designFixed (channels[0].lowBump, channels[0].lowPass32k, &channels[0].highPass9);
    copyCoefficients (channels[1].lowBump, channels[0].lowBump);
    copyCoefficients (channels[1].lowPass32k, channels[0].lowPass32k);
    copyCoefficients (channels[1].highPass9, channels[0].highPass9);

    // A 0.1 s time constant at the block rate; the base 2.7185 is the library's, not e.
    clipLightRelease = 1.0f - std::pow (2.7185f, -1.0f / (newSampleRate * 0.1f * 0.03125f));

    markCurveDirty_();
}

void TVXProgramEQ::reset()
{
    // The audio thread owns the states: it clears them before its next block.
    clipLight.store (0.0f, std::memory_order_relaxed);
    resetPending.store (true, std::memory_order_release);
}

void TVXProgramEQ::setActive (int state)
{
    if (state == activeState.load (std::memory_order_acquire))
        return;

    activeState.store (state, std::memory_order_release);
    active = state;
    if (state == 1)
        reset();
}

void TVXProgramEQ::clearStates_() noexcept
{
    for (auto& c : channels)
        clearChannel (c);
    for (auto& o : oversamplers)
        o.reset();
    for (auto& tube : tubes)
        tube.reset();
    passiveApply.low.clearState();
    passiveApply.high.clearState();
    passiveApply.attenuation.clearState();
    clipLight.store (0.0f, std::memory_order_relaxed);
}

const ParameterDescriptor* TVXProgramEQ::getInfo (EffectInfo& info)
{
    info.parameterTable = TVXProgramEQParameterTable;
    info.parameterCount = TVXProgramEQParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = oversamplingOn.load (std::memory_order_acquire) ? 3 : 0;
    return TVXProgramEQParameterTable;
}

//==============================================================================
float TVXProgramEQ::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    if (index < 0 || index >= TVXProgramEQParameterCount)
        return -1.0f;

    const float plain = parameterNormalisedToPlain (&TVXProgramEQParameterTable[index], normalised);
    if (queryOnly == 0)
        setParameter (index, 0, plain);
    return plain;
}

float TVXProgramEQ::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= TVXProgramEQParameterCount)
        return -1.0f;

    const float n = parameterPlainToNormalised (&TVXProgramEQParameterTable[index], plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    constexpr auto rel = std::memory_order_release;
    auto setGlide = [this, n] (int glide)
    {
        glides[glide].target.store (n, std::memory_order_release);
        glides[glide].restart.store (true, std::memory_order_release);
    };

    switch (index)
    {
        case 0:  cutOn.store (plain > 0.5f, rel); break;
        case 1:  inputTarget.store (dbFromLevel (plain), rel); break;
        case 2:  outputTarget.store (dbFromLevel (plain), rel); break;
        case 3:
            clipLevel.store (dbFromLevel (plain), rel);
            clipperActive.store (plain <= 0.0f, rel);
            bump_ (clipGeneration);
            return n;  // the clipper is not part of the curve
        case 4:  midOn.store (plain > 0.5f, rel); break;
        case 5:  midTarget.store (dbFromLevel (plain), rel); break;
        case 6:  peak1FreqPos.store (plain, rel); bump_ (midGeneration); break;
        case 7:  peak1Boost.store (n, rel); bump_ (midGeneration); break;
        case 8:  dipFreqPos.store (plain, rel); bump_ (midGeneration); break;
        case 9:  dipAtten.store (n, rel); bump_ (midGeneration); break;
        case 10: peak2FreqPos.store (plain, rel); bump_ (midGeneration); break;
        case 11: peak2Boost.store (n, rel); bump_ (midGeneration); break;
        case 12: tvxOn.store (plain > 0.5f, rel); break;
        case 13: tvxTarget.store (dbFromLevel (plain), rel); break;
        case 14: setGlide (glideLowBoost); break;
        case 15: setGlide (glideLowAtten); break;
        case 16: lowFreqPos.store (plain, rel); bump_ (passiveGeneration); break;
        case 17: setGlide (glideBandwidth); break;
        case 18: setGlide (glideHighBoost); break;
        case 19: setGlide (glideHighAtten); break;
        case 20: highFreqPos.store (plain, rel); bump_ (passiveGeneration); break;
        case 21: attenSelPos.store (plain, rel); bump_ (passiveGeneration); break;
        case 22: highCutPos.store (plain, rel); bump_ (cutGeneration); break;
        case 23: lowCutPos.store (plain, rel); bump_ (cutGeneration); break;
        case 24: oversamplingOn.store (plain > 0.5f, rel); return n;
        case 25: calibrationGain.store (dbFromLevel (-14.0f - plain), rel); return n;
        default: return n;
    }

    markCurveDirty_();
    return n;
}

//==============================================================================
void TVXProgramEQ::updateMidSection() noexcept
{
    constexpr auto acq = std::memory_order_acquire;
    const MidValues v { peak1FreqPos.load (acq), peak1Boost.load (acq), dipFreqPos.load (acq),
                        dipAtten.load (acq), peak2FreqPos.load (acq), peak2Boost.load (acq) };
    auto& left = channels[0];
    designMid (v, left.peak1.sampleRate, left.peak1, left.dip, left.peak2);
    copyCoefficients (channels[1].peak1, left.peak1);
    copyCoefficients (channels[1].dip, left.dip);
    copyCoefficients (channels[1].peak2, left.peak2);
    markCurveDirty_();
}

void TVXProgramEQ::updateCutFilters() noexcept
{
    auto& left = channels[0];
    designCuts (lowCutPos.load (std::memory_order_acquire), highCutPos.load (std::memory_order_acquire),
                left.lowCut2.sampleRate, left.lowCut2, left.lowCut1, left.highCut2, left.highCut1);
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
    auto glideValue = [this, apply] (int g) { return apply ? glides[g].current : glides[g].target.load (std::memory_order_acquire); };

    const PassiveValues v { glideValue (glideHighBoost), glideValue (glideHighAtten), glideValue (glideLowBoost),
                            glideValue (glideBandwidth), glideValue (glideLowAtten),
                            lowFreqPos.load (acq), highFreqPos.load (acq), attenSelPos.load (acq) };

    if (apply)
    {
        designPassive (v, passiveApply.low.sampleRate, passiveApply, nullptr);
        for (auto& c : channels)
        {
            copyCoefficients (c.passiveLow, passiveApply.low);
            copyCoefficients (c.passiveHigh, passiveApply.high);
            copyCoefficients (c.highAttenuation, passiveApply.attenuation);
        }
        markCurveDirty_();
    }
    else
    {
        // The curve's own design: it is what a clean curve was drawn from, so it leaves the flag.
        designPassive (v, preview.passive.low.sampleRate, preview.passive, &preview.subsonic);
    }
}

//==============================================================================
void TVXProgramEQ::setUpClipper_() noexcept
{
    const float c = clipLevel.load (std::memory_order_acquire);
    clipperRunning = clipperActive.load (std::memory_order_acquire);
    clipper.setup (1, 0.9f * c, -0.9f * c, 0.6f * c, -0.6f * c);
}

void TVXProgramEQ::pickUpChanges_ (bool& passiveChanged) noexcept
{
    constexpr auto acq = std::memory_order_acquire;

    if (const unsigned g = clipGeneration.load (acq); g != clipSeen)
    {
        clipSeen = g;
        setUpClipper_();
    }

    if (const unsigned g = midGeneration.load (acq); g != midSeen)
    {
        midSeen = g;
        updateMidSection();
    }

    if (const unsigned g = cutGeneration.load (acq); g != cutSeen)
    {
        cutSeen = g;
        updateCutFilters();
    }

    if (const unsigned g = passiveGeneration.load (acq); g != passiveSeen)
    {
        passiveSeen = g;
        passiveChanged = true;
    }

    for (auto& glide : glides)
        if (glide.restart.load (std::memory_order_relaxed) && glide.restart.exchange (false, std::memory_order_acq_rel))
            glide.gliding = true;

    // Oversampling switched on: start its filters and its bypass delay from silence, so
    // nothing held from an earlier stretch of oversampled audio is heard again.
    const bool os = oversamplingOn.load (acq);
    if (os && ! oversamplingRunning)
        for (auto& o : oversamplers)
            o.reset();
    oversamplingRunning = os;
}

bool TVXProgramEQ::moveGlides_() noexcept
{
    bool anyGliding = false;
    for (auto& g : glides)
    {
        if (! g.gliding)
            continue;

        anyGliding = true;
        const float target = g.target.load (std::memory_order_acquire);
        if (target > g.current)
        {
            g.current += 0.01f;
            if (g.current >= target)
            {
                g.current = target;
                g.gliding = false;
            }
        }
        else
        {
            g.current -= 0.01f;
            if (g.current <= target)
            {
                g.current = target;
                g.gliding = false;
            }
        }
    }
    return anyGliding;
}

void TVXProgramEQ::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false, std::memory_order_acq_rel))
        clearStates_();

    bool passiveChanged = false;
    pickUpChanges_ (passiveChanged);

    constexpr auto acq = std::memory_order_acquire;
    inputGain.setValue (inputTarget.load (acq));
    outputGain.setValue (outputTarget.load (acq));
    midGain.setValue (midTarget.load (acq));
    tvxGain.setValue (tvxTarget.load (acq));
    inputGain.step();
    outputGain.step();
    midGain.step();
    tvxGain.step();

    if (moveGlides_() || passiveChanged)
        updatePassiveSection (PassiveMode::apply);

    const int numChannels = channelCount.load (std::memory_order_relaxed);
    if (activeState.load (acq) != 0)
        processActive_ (outputs, inputs, numChannels);
    else
        processBypass_ (outputs, inputs, numChannels);
}

void TVXProgramEQ::processActive_ (SampleBlock* outputs, const SampleBlock* inputs, int numChannels) noexcept
{
    constexpr auto acq = std::memory_order_acquire;
    const float calibration = calibrationGain.load (acq);
    const float gIn = inputGain.current * calibration;
    const float gOut = outputGain.current / calibration;
    const float d = std::sqrt (std::sqrt (gIn));
    const bool tvx = tvxOn.load (acq), mid = midOn.load (acq), cut = cutOn.load (acq);
    float clipSum = 0.0f;

    float* out[2] = { outputs[0].data, numChannels > 1 ? outputs[1].data : nullptr };
    using C = ChannelSections;
    const bool stereo = numChannels == 2;
    alignas (16) float pairs[2 * sampleBlockSize];

    // One section of the linear part: both channels in one pass, or the left alone.
    auto run = [this, stereo, &out, &pairs] (auto member)
    {
        using Section = std::remove_reference_t<decltype (channels[0].*member)>;
        if (stereo)
            Section::processPairs (channels[0].*member, channels[1].*member, pairs, pairs);
        else
            (channels[0].*member).processBlock (out[0]);
    };
    auto scale = [stereo, &out, &pairs] (float gain)
    {
        if (stereo)
            scalePairs (pairs, gain);
        else
            blockScale (out[0], gain);
    };

#if defined(__SSE2__)
    if (stereo)
    {
        linearPairsFunctions[(tvx ? 4 : 0) + (mid ? 2 : 0) + (cut ? 1 : 0)] (
            channels[0], channels[1], inputs[0].data, inputs[1].data, out[0], out[1],
            { gIn, tvxGain.current, midGain.current, gOut });
    }
    else
#endif
    {
        // The linear part, section by section over both channels.
        if (stereo)
            interleaveScaled (pairs, inputs[0].data, inputs[1].data, gIn);
        else
            blockCopyScaled (out[0], inputs[0].data, gIn);

        if (tvx)
        {
            run (&C::passiveLow);
            run (&C::passiveHigh);
            run (&C::highAttenuation);
            scale (tvxGain.current);
        }

        if (mid)
        {
            run (&C::peak1);
            run (&C::dip);
            run (&C::peak2);
            scale (midGain.current);
        }

        if (cut)
        {
            run (&C::lowCut2);
            run (&C::highCut2);
            run (&C::lowCut1);
            run (&C::highCut1);
        }

        if (stereo)
            deinterleaveScaled (out[0], out[1], pairs, gOut);
        else
            blockScale (out[0], gOut);
    }

    // Clipper and tube stage: at 2x both channels at once through interleaved pairs, else
    // channel by channel.
    if (stereo && oversamplingRunning)
    {
        alignas (16) float wide[4 * sampleBlockSize];
        alignas (16) float scratch[4 * sampleBlockSize];
        oversamplers[0].storeTail (out[0]);
        oversamplers[1].storeTail (out[1]);
        Oversampler::upsample2xPairs (oversamplers[0], oversamplers[1], wide, out[0], out[1]);
        if (clipperRunning)
        {
            float left, right;
            clipper.processMeasuredPairs (wide, 2 * sampleBlockSize, left, right);
            clipSum += left / 64.0f;
            clipSum += right / 64.0f;
        }
        TubeStage::processPairs (tubes[0], tubes[1], wide, scratch, 2);
        Oversampler::downsample2xPairs (oversamplers[0], oversamplers[1], out[0], out[1], wide);
    }
    else for (int ch = 0; ch < numChannels; ++ch)
    {
        if (oversamplingRunning)
        {
            auto& o = oversamplers[ch];
            o.storeTail (out[ch]);
            o.upsample2x (oversampledWork, out[ch]);
            if (clipperRunning)
                clipSum += clipper.processMeasured (oversampledWork, 64) / 64.0f;
            tubes[ch].processSamples (oversampledWork, tubeScratch.data);
            tubes[ch].processSamples (oversampledWork + 32, tubeScratch.data);
            o.downsample2x (out[ch], oversampledWork);
        }
        else
        {
            if (clipperRunning)
                clipSum += clipper.processMeasured (out[ch], 32) / 32.0f;
            blockScale (out[ch], d);
            tubes[ch].processBlock (outputs[ch], tubeScratch);
            blockScale (out[ch], 1.0f / d);
        }
    }

#if defined(__SSE2__)
    if (stereo)
    {
        runFixedPairs (channels[0], channels[1], out[0], out[1]);
    }
    else
#endif
    {
        if (stereo)
            interleave (pairs, out[0], out[1]);
        run (&C::lowBump);
        run (&C::lowPass32k);
        run (&C::highPass9);
        if (stereo)
            deinterleave (out[0], out[1], pairs);
    }

    updateClipLight_ (clipSum, numChannels);
}

void TVXProgramEQ::processBypass_ (SampleBlock* outputs, const SampleBlock* inputs, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (oversamplingRunning)
            oversamplers[ch].bypassBlock (outputs[ch], inputs[ch]);
        else
            outputs[ch].copyFrom (inputs[ch]);
    }

    updateClipLight_ (0.0f, numChannels);
}

void TVXProgramEQ::updateClipLight_ (float clipSum, int numChannels) noexcept
{
    const float m = numChannels >= 2 ? clipSum * 0.5f : clipSum;
    float value = clipLight.load (std::memory_order_relaxed);
    if (m > value)
        value = m;
    else
        value += (m - value) * clipLightRelease;
    if (value < 1e-4f)
        value = 0.0f;
    clipLight.store (value, std::memory_order_relaxed);
}

float TVXProgramEQ::getMeterValue (int index)
{
    return index == 0 ? std::min (1.0f, 15.0f * clipLight.load (std::memory_order_relaxed)) : 0.0f;
}

//==============================================================================
float TVXProgramEQ::getGlideValue (int glide) const noexcept
{
    return glide >= 0 && glide < glideCount ? glides[glide].current : 0.0f;
}

bool TVXProgramEQ::isGliding (int glide) const noexcept
{
    return glide >= 0 && glide < glideCount && glides[glide].gliding;
}

float TVXProgramEQ::getLevelValue (int level) const noexcept
{
    switch (level)
    {
        case 0: return inputGain.current;
        case 1: return outputGain.current;
        case 2: return midGain.current;
        case 3: return tvxGain.current;
        default: return 0.0f;
    }
}

//==============================================================================
void TVXProgramEQ::designPreview_() noexcept
{
    const float fs = sampleRate.load (std::memory_order_acquire);
    auto& p = preview;
    for (auto* s : { &p.passive.low, &p.passive.high, &p.peak1, &p.dip, &p.peak2, &p.lowCut2, &p.highCut2, &p.lowBump })
        s->sampleRate = fs;
    for (auto* s : { &p.passive.attenuation, &p.subsonic, &p.lowCut1, &p.highCut1, &p.lowPass32k })
        s->sampleRate = fs;

    constexpr auto acq = std::memory_order_acquire;
    const MidValues v { peak1FreqPos.load (acq), peak1Boost.load (acq), dipFreqPos.load (acq),
                        dipAtten.load (acq), peak2FreqPos.load (acq), peak2Boost.load (acq) };
    designMid (v, fs, p.peak1, p.dip, p.peak2);
    designCuts (lowCutPos.load (acq), highCutPos.load (acq), fs, p.lowCut2, p.lowCut1, p.highCut2, p.highCut1);
    updatePassiveSection (PassiveMode::preview);
    designFixed (p.lowBump, p.lowPass32k, nullptr);
}

void TVXProgramEQ::computeCurve_ (float* out, int count) const noexcept
{
    constexpr auto acq = std::memory_order_acquire;
    const bool tvx = tvxOn.load (acq), mid = midOn.load (acq), cut = cutOn.load (acq);
    const float tvxLevel = tvxTarget.load (acq), midLevel = midTarget.load (acq);
    const auto& p = preview;

    for (int i = 0; i < count; ++i)
    {
        const float f = 22.0f * std::pow (curveRatio, static_cast<float> (i) / static_cast<float> (count));

        float m = p.lowBump.getMagnitudeAt (f);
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

int TVXProgramEQ::getResponseCurve (int kind, float* data, int count)
{
    if (data == nullptr || count <= 0)
        return 0;

    switch (kind)
    {
        case 3:
            if (! (data[0] > 0.0f))
                return 0;
            return truncateToInt (count * std::log (data[0] / 22.0f) / curveLogRatio);

        case 5:
            return truncateToInt (22.0 * std::pow ((double) curveRatio, (double) data[0] / count));

        case 6:
            if (count > curveCacheSize)
            {
                // Too long for the cache: drawn straight into the caller's array every time.
                designPreview_();
                computeCurve_ (data, count);
                return count;
            }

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
