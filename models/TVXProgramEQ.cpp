/*
 * Runs an equaliser, clipper and tube stage over blocks of one or two channels. Setters publish
 * their values in atomics, and process takes them over at the start of a block, moves the smoothed
 * gains and glides, and redesigns the sections concerned. The active path then goes through the
 * linear sections, the clipper, the tube stage and three fixed filters, and ends with a check that
 * the recursive states are still finite. Stereo travels mostly as interleaved pairs, so that both
 * channels share a register; mono works in the output block. The bypass path only copies or
 * delays.
 */
#include "models/TVXProgramEQ.h"

#include "models/ModelSupport.h"

#include "dsp/PairLanes.h"
#include "dsp/SectionCoefficients.h"
#include "dsp/WideRegisters.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

// The processing: construction, parameters, the audio path and the meters. The section
// designs and the response curve are in TVXProgramEQDesigns.cpp.

namespace
{
    template <typename Section>
    void setRate (Section& s, float rate) noexcept { s.sampleRate = rate; }

    void setRates (TVXProgramEQ::ChannelSections& c, float rate) noexcept
    {
        // Two loops, because a braced list of pointers needs one element type: the biquads are in
        // the first, the first-order sections in the second. A new section has to be added here,
        // in clearChannel and in both branches of channelStateIsFinite.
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

    // Non-finite detection without false alarms: v·0 is 0 for every finite v and NaN for NaN
    // and both infinities, and a NaN survives every sum.
#if ! defined(__SSE2__)
    inline float poison (float v) noexcept { return v * 0.0f; }

    float poison (const BiquadSection& s) noexcept { return poison (s.x1) + poison (s.x2) + poison (s.y1) + poison (s.y2); }
    float poison (const FirstOrderSection& s) noexcept { return poison (s.x1) + poison (s.y1); }

    // Entries before `from` are left out of the sum: downArea is tested from entry 64 on, the
    // other arrays whole.
    template <std::size_t n>
    float poison (const float (&values)[n], std::size_t from = 0) noexcept
    {
        float sum = 0.0f;
        for (std::size_t i = from; i < n; ++i)
            sum += poison (values[i]);
        return sum;
    }
#endif

    /** Whether every state one channel carries from block to block (its sections, its
        oversampler and its tube stage) is finite: one NaN or infinite input sample reaches
        them all within the block. */
    bool channelStateIsFinite (const TVXProgramEQ::ChannelSections& c, const Oversampler& o, const TubeStage& t) noexcept
    {
#if defined(__SSE2__)
        // The same sum four floats at a time: a lane that met a NaN or an infinity holds a NaN.
        static_assert (offsetof (BiquadSection, y2) == offsetof (BiquadSection, x1) + 3 * sizeof (float));
        // load2 reads x1 and y1 with one eight-byte load, so the two must stay adjacent, just as
        // x1 to y2 of a biquad must for the four-float load. A reordered struct then fails to
        // compile instead of testing the wrong fields.
        static_assert (offsetof (FirstOrderSection, y1) == offsetof (FirstOrderSection, x1) + sizeof (float));
        const __m128 zero = _mm_setzero_ps();
        __m128 sum = zero;
        auto add = [&sum, zero] (__m128 v) noexcept { sum = _mm_add_ps (sum, _mm_mul_ps (v, zero)); };
        // Two floats (the other lanes 0) from an address only float-aligned.
        auto load2 = [] (const float* p) noexcept { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); };
        auto addRun = [&add, &load2] (const float* v, int n) noexcept
        {
            // Fours first, then a pair, then a single, so nothing beyond the run is read: 7 values
            // go as 4 + 2 + 1, 3 values as 2 + 1.
            int i = 0;
            for (; i + 4 <= n; i += 4)
                add (_mm_loadu_ps (v + i));
            if (i + 2 <= n)
            {
                add (load2 (v + i));
                i += 2;
            }
            if (i < n)
                add (_mm_load_ss (v + i));
        };
        for (auto* s : { &c.passiveLow, &c.passiveHigh, &c.peak1, &c.dip, &c.peak2, &c.lowCut2, &c.highCut2, &c.lowBump, &t.lowPass })
            add (_mm_loadu_ps (&s->x1));
        for (auto* s : { &c.highAttenuation, &c.lowCut1, &c.highCut1, &c.lowPass32k, &c.highPass9,
                         &t.harmonicFilter, &t.preFilter, &t.postFilter })
            add (load2 (&s->x1));
        addRun (o.work, 3);
        addRun (o.upState1, 7);
        addRun (o.upState2, 7);
        addRun (o.downArea + 64, halfBandDownsamplerAreaSize - 64);
        addRun (o.latencyRing, 4);
        addRun (o.tail, 4);
        addRun (&t.level, 1);
        // NaN compares unequal to everything, so a lane passes only if no NaN entered it, and 0xf
        // means that all four lanes passed. Negative values add -0, which still compares equal to
        // 0. The test depends on IEEE NaN rules, so it must not be built with options that let the
        // compiler assume finite maths.
        return _mm_movemask_ps (_mm_cmpeq_ps (sum, zero)) == 0xf;
#else
        float sum = 0.0f;
        for (auto* s : { &c.passiveLow, &c.passiveHigh, &c.peak1, &c.dip, &c.peak2, &c.lowCut2, &c.highCut2, &c.lowBump })
            sum += poison (*s);
        for (auto* s : { &c.highAttenuation, &c.lowCut1, &c.highCut1, &c.lowPass32k, &c.highPass9 })
            sum += poison (*s);
        sum += poison (o.work[0]) + poison (o.work[1]) + poison (o.work[2]);
        sum += poison (o.upState1) + poison (o.upState2) + poison (o.downArea, 64) + poison (o.latencyRing) + poison (o.tail);
        sum += poison (t.harmonicFilter) + poison (t.preFilter) + poison (t.postFilter) + poison (t.lowPass) + poison (t.level);
        return sum == 0.0f;
#endif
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
        // input is applied before the first section and output after the last; tvx and mid follow
        // their own parts and are applied only when those parts run.
        float input, tvx, mid, output;
    };

    // The linear part of a stereo block in one loop over the sample pairs: every section and
    // gain in signal order for each step of two pairs, so the sections' recursions overlap.
    // Consecutive sections of one kind share a register (BiquadPipe, FirstOrderPipe), the
    // second a step behind the first, so each pipe delays the chain by a step: the loop runs
    // `delay` steps longer than the block, and in those first and last steps each section
    // moves only while it has samples. Per sample and channel the operations are those of the
    // section-by-section path.
    //
    // With pairsOut the block leaves as interleaved pairs at outL (64 floats; outR unused).
    template <bool tvx, bool mid, bool cut, bool pairsOut>
    void runLinearPairs (TVXProgramEQ::ChannelSections& l, TVXProgramEQ::ChannelSections& r,
                         const float* inL, const float* inR, float* outL, float* outR, const LinearGains& g) noexcept
    {
        using namespace pairlanes;
        // All registers are loaded whichever parts are on; the template flags decide which of them
        // are stepped and stored back.
        BiquadPipe passive (l.passiveLow, r.passiveLow, l.passiveHigh, r.passiveHigh);
        FirstOrder highAttenuation (l.highAttenuation, r.highAttenuation);
        BiquadPipe peak1Dip (l.peak1, r.peak1, l.dip, r.dip);
        Biquad peak2 (l.peak2, r.peak2);
        BiquadPipe cut2 (l.lowCut2, r.lowCut2, l.highCut2, r.highCut2);
        FirstOrderPipe cut1 (l.lowCut1, r.lowCut1, l.highCut1, r.highCut1);
        const __m128 gIn = _mm_set1_ps (g.input), gTvx = _mm_set1_ps (g.tvx), gMid = _mm_set1_ps (g.mid),
                     gOut = _mm_set1_ps (g.output);

        // A step handles two samples of both channels, so a block of 32 samples takes 16 steps.
        constexpr int steps = sampleBlockSize / 2;
        constexpr int tvxStart = 0;                            // the step at which a part's first
        constexpr int midStart = tvxStart + (tvx ? 1 : 0);     // section sees the block's first pairs
        constexpr int cutStart = midStart + (mid ? 1 : 0);
        // Each pipe costs one step: tvx and mid hold one pipe each, cut holds two. With all three
        // on, midStart is 1, cutStart 2 and delay 4, so the loop runs 20 steps for the 16 of the
        // block. With all three off, delay is 0.
        constexpr int delay = cutStart + (cut ? 2 : 0);

        runChain<steps, delay> ([&] (auto step) noexcept
        {
            // k is a compile-time value, so the tests on it vanish from the running loop.
            // steadyStep marks the steps that both read input and write output; m is the step
            // number at run time.
            constexpr int k = stepIndex<decltype (step)>;
            const int m = step;
            // In the last `delay` steps the input is used up, and inL[2 * m] would lie past the
            // end of the block. The zeros only fill the registers while the pipes give out what
            // they still hold.
            __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
            if constexpr (k == steadyStep || k < steps)
            {
                a = _mm_mul_ps (make (inL[2 * m], inR[2 * m]), gIn);
                b = _mm_mul_ps (make (inL[2 * m + 1], inR[2 * m + 1]), gIn);
            }
            if constexpr (tvx)
            {
                stepPipe<k, tvxStart, steps> (passive, a, b);
                // The pipe before it holds the signal back by a step, so this section meets the
                // block's first pairs at tvxStart + 1. peak2 follows its pipe in the same way.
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
                // What leaves now came in `delay` steps ago: with a delay of 4, step 4 writes
                // samples 0 and 1, and step 19 writes samples 30 and 31. The writes never get
                // ahead of the reads.
                const int i = 2 * (m - delay);
                a = _mm_mul_ps (a, gOut);
                b = _mm_mul_ps (b, gOut);
                if constexpr (pairsOut)
                {
                    // Sample i of the left channel lands at 2·i and that of the right at 2·i + 1,
                    // the layout that the clipper and the tube stage take in processActive_.
                    store (outL + 2 * i, a);
                    store (outL + 2 * i + 2, b);
                }
                else
                {
                    outL[i] = left (a);
                    outR[i] = right (a);
                    outL[i + 1] = left (b);
                    outR[i + 1] = right (b);
                }
            }
        });

        // Only the parts that ran write their states back. A part that is switched off keeps the
        // state it last had and goes on from it when it is switched on again, unless the states
        // were cleared meanwhile.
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

    // The index is 4 for tvx plus 2 for mid plus 1 for cut, as `variant` in processActive_ builds
    // it, so the order of the entries is fixed. With tvx and cut on and mid off it is 5, the sixth
    // entry, <true, false, true>.
    template <bool pairsOut>
    constexpr LinearPairsFunction linearPairsFunctions[8] = {
        runLinearPairs<false, false, false, pairsOut>, runLinearPairs<false, false, true, pairsOut>,
        runLinearPairs<false, true, false, pairsOut>, runLinearPairs<false, true, true, pairsOut>,
        runLinearPairs<true, false, false, pairsOut>, runLinearPairs<true, false, true, pairsOut>,
        runLinearPairs<true, true, false, pairsOut>, runLinearPairs<true, true, true, pairsOut>,
    };

 #if ZOR_WIDE_KERNELS
    // The same body and the same operations as runLinearPairs, under the ZOR_WIDE_KERNEL marking.
    // It is called only when wideKernels is set, which prepare takes from
    // wideRegisters::enabled().
    template <bool tvx, bool mid, bool cut, bool pairsOut>
    ZOR_WIDE_KERNEL void runLinearPairsWide (TVXProgramEQ::ChannelSections& l, TVXProgramEQ::ChannelSections& r,
                                             const float* inL, const float* inR, float* outL, float* outR, const LinearGains& g) noexcept
    {
        runLinearPairs<tvx, mid, cut, pairsOut> (l, r, inL, inR, outL, outR, g);
    }

    // The entries must stand in the same order as in linearPairsFunctions, since one variant index
    // serves both tables.
    template <bool pairsOut>
    constexpr LinearPairsFunction linearPairsWideFunctions[8] = {
        runLinearPairsWide<false, false, false, pairsOut>, runLinearPairsWide<false, false, true, pairsOut>,
        runLinearPairsWide<false, true, false, pairsOut>, runLinearPairsWide<false, true, true, pairsOut>,
        runLinearPairsWide<true, false, false, pairsOut>, runLinearPairsWide<true, false, true, pairsOut>,
        runLinearPairsWide<true, true, false, pairsOut>, runLinearPairsWide<true, true, true, pairsOut>,
    };
 #endif

    /** The three fixed filters of a stereo block in one loop, in place; the two first-order
        ones share a register (see runLinearPairs). With inPairs the block comes from those
        interleaved pairs instead, each sample times inGain on its way in. */
    void runFixedPairs (TVXProgramEQ::ChannelSections& l, TVXProgramEQ::ChannelSections& r, float* left, float* right,
                        const float* inPairs = nullptr, float inGain = 1.0f) noexcept
    {
        using namespace pairlanes;
        Biquad lowBump (l.lowBump, r.lowBump);
        FirstOrderPipe firstOrder (l.lowPass32k, r.lowPass32k, l.highPass9, r.highPass9);
        const __m128 gain = _mm_set1_ps (inGain);
        constexpr int steps = sampleBlockSize / 2;
        // One pipe, one step of delay: 17 steps for the 16 of the block.
        constexpr int delay = 1;
        runChain<steps, delay> ([&] (auto step) noexcept
        {
            constexpr int k = stepIndex<decltype (step)>;
            const int m = step;
            __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
            if constexpr (k == steadyStep || k < steps)
            {
                if (inPairs != nullptr)
                {
                    // A step takes four floats: step 3 loads floats 12 to 15, which are samples 6
                    // and 7 of both channels.
                    a = _mm_mul_ps (load (inPairs + 4 * m), gain);
                    b = _mm_mul_ps (load (inPairs + 4 * m + 2), gain);
                }
                else
                {
                    a = make (left[2 * m], right[2 * m]);
                    b = make (left[2 * m + 1], right[2 * m + 1]);
                }
            }
            // lowBump is a single section and holds nothing back, so the pipe behind it starts at
            // step 0 as well.
            stepSection<k, 0, steps> (lowBump, a, b);
            stepPipe<k, 0, steps> (firstOrder, a, b);
            if constexpr (k == steadyStep || k >= delay)
            {
                // Working in place is possible because the writes trail the reads: step m writes
                // samples 2·m - 2 and 2·m - 1, which the step before has already read.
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

 #if ZOR_WIDE_KERNELS
    ZOR_WIDE_KERNEL void runFixedPairsWide (TVXProgramEQ::ChannelSections& l, TVXProgramEQ::ChannelSections& r, float* left, float* right,
                                            const float* inPairs = nullptr, float inGain = 1.0f) noexcept
    {
        runFixedPairs (l, r, left, right, inPairs, inGain);
    }
 #endif
#endif

    // Amplitude decibels: 0 gives 1, 20 gives 10 and -6 gives about 0.501. The result is above 0
    // for any finite db, which processActive_ needs for its division by d.
    float levelFromDb (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
}

//==============================================================================
TVXProgramEQ::TVXProgramEQ()
{
    constexpr float initialGlides[glideCount] = { 0.1f, 0.25f, 0.7f, 0.6f, 0.25f };
    for (int i = 0; i < glideCount; ++i)
    {
        // current and target start out equal, so there is no distance to glide until a setter
        // stores another target.
        glides[i].current = initialGlides[i];
        glides[i].target.store (initialGlides[i]);
    }

    for (auto& tube : tubes)
    {
        tube.setType (2);
        tube.drive = tube.driveTarget = tube.driveBase = 1.0f;
    }

    // setUpClipper_ reads both atomics, so they have to be stored before the call.
    clipLevel.store (1.0f);
    clipperActive.store (false);
    setUpClipper_();

    for (auto& o : oversamplers)
        o.factor = 2;

    // Leaves the object prepared for stereo at 44.1 kHz until a caller prepares it again, and the
    // flag set by reset makes the first block clear the states.
    prepare (2, 2, 44100.0f);
    reset();
}

TVXProgramEQ::~TVXProgramEQ() = default;

//==============================================================================
void TVXProgramEQ::prepare (int numInputs, int, float newSampleRate)
{
    // The audio path knows mono and stereo only: 0 or a negative count is taken as 1, and 6 as 2.
    const int numChannels = std::clamp (numInputs, 1, 2);
    channelCount.store (numChannels);
    sampleRate.store (newSampleRate);
    wideKernels = wideRegisters::enabled();

    for (auto& tube : tubes)
        tube.setSampleRate (newSampleRate);
    auto& left = tubes[0];
    left.harmonicFilter.setHighPass (10.0f);
    // The two shelves undo each other: as linear gains, 1.9952624 is +6 dB and 0.5011872 is -6 dB,
    // and their product is 1. Change one only together with the other and keep their frequencies
    // equal.
    left.preFilter.setLowShelf (34.0f, 1.9952624f);
    left.postFilter.setLowShelf (34.0f, 0.5011872f);
    left.setHarmonicCoefficients (0.008f, 0.005f, 0.005f, 0.005f, 0.0033f, 0.0025f);
    // The right tube takes over the left one's settings, so this has to follow the last setting
    // made on the left.
    tubes[1].copySettingsFrom (left);

    // The rates go in before the updates and designFixedFilters_ below, because a section's
    // coefficients depend on its rate.
    for (auto& c : channels)
        setRates (c, newSampleRate);
    passiveApply.low.sampleRate = passiveApply.high.sampleRate = newSampleRate;
    passiveApply.attenuation.sampleRate = newSampleRate;

    // Whatever a setter changes from here on is picked up again by the next block.
    midSeen = midGeneration.load (std::memory_order_acquire);
    cutSeen = cutGeneration.load (std::memory_order_acquire);
    passiveSeen = passiveGeneration.load (std::memory_order_acquire);
    // The counters were read before these designs. A setter that comes in between moves its
    // counter past the value noted, so the worst outcome is one design too many, not a lost
    // change.
    updateMidSection();
    updatePassiveSection (PassiveMode::apply);
    updateCutFilters();

    designFixedFilters_();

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

    // processBypass_ does not run the filter sections, so on the way back to active they would
    // still hold the signal from before the bypass. The reset makes them start from silence; a
    // call that changes nothing has returned above and leaves them playing.
    activeState.store (state, std::memory_order_release);
    active = state;
    if (state == 1)
        reset();
}

void TVXProgramEQ::clearStates_() noexcept
{
    // Only the signal memory goes. Gains, glides and coefficients stay as they are, so a reset
    // does not alter the settings or make them glide again.
    for (auto& c : channels)
        clearChannel (c);
    for (auto& o : oversamplers)
        o.reset();
    for (auto& tube : tubes)
        tube.reset();
    passiveApply.low.clearState();
    passiveApply.high.clearState();
    passiveApply.attenuation.clearState();
    // reset has stored 0 already, but a block running at that moment may have written its own
    // value after it, so the audio thread stores it once more.
    clipLight.store (0.0f, std::memory_order_relaxed);
}

const ParameterDescriptor* TVXProgramEQ::getInfo (EffectInfo& info)
{
    info.parameterTable = TVXProgramEQParameterTable;
    info.parameterCount = TVXProgramEQParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    // This depends on parameter 24, so the reported latency changes when oversampling is switched
    // on or off, whether or not the effect is active.
    info.latencySamples = oversamplingOn.load (std::memory_order_acquire) ? 3 : 0;
    return TVXProgramEQParameterTable;
}

//==============================================================================
float TVXProgramEQ::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, TVXProgramEQParameterTable, TVXProgramEQParameterCount,
                                            index, queryOnly, normalised);
}

float TVXProgramEQ::setParameter (int index, int queryOnly, float plain)
{
    // The result is the normalised value, or -1 for an index outside the table. A nonzero
    // queryOnly converts the value without storing anything.
    if (index < 0 || index >= TVXProgramEQParameterCount)
        return -1.0f;

    const float n = parameterPlainToNormalised (&TVXProgramEQParameterTable[index], plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    constexpr auto rel = std::memory_order_release;
    auto setGlide = [this, n] (int glide)
    {
        // The target goes out before the flag, so whoever takes the flag also sees the new target.
        // A change in mid glide needs no special case, since moveGlides_ reads the target afresh
        // in each block and carries on from the current value.
        glides[glide].target.store (n, std::memory_order_release);
        glides[glide].restart.store (true, std::memory_order_release);
    };

    // Switches and gain targets are read anew in each block, so storing them is enough. Values
    // that feed a design also bump their group's counter, and the bump must come after the store,
    // or the audio thread could note the new count and design from the old value. Glided values go
    // through setGlide instead.
    switch (index)
    {
        case 0:  cutOn.store (plain > 0.5f, rel); break;
        case 1:  inputTarget.store (levelFromDb (plain), rel); break;
        case 2:  outputTarget.store (levelFromDb (plain), rel); break;
        case 3:
            // Levels up to 0 dB run the clipper and higher ones turn it off: -6 stores about 0.501
            // and on, 1 stores about 1.122 and off. Both values are stored before the bump, so
            // setUpClipper_ finds them together.
            clipLevel.store (levelFromDb (plain), rel);
            clipperActive.store (plain <= 0.0f, rel);
            bump_ (clipGeneration);
            return n;  // the clipper is not part of the curve
        case 4:  midOn.store (plain > 0.5f, rel); break;
        case 5:  midTarget.store (levelFromDb (plain), rel); break;
        case 6:  peak1FreqPos.store (plain, rel); bump_ (midGeneration); break;
        case 7:  peak1Boost.store (n, rel); bump_ (midGeneration); break;
        case 8:  dipFreqPos.store (plain, rel); bump_ (midGeneration); break;
        case 9:  dipAtten.store (n, rel); bump_ (midGeneration); break;
        case 10: peak2FreqPos.store (plain, rel); bump_ (midGeneration); break;
        case 11: peak2Boost.store (n, rel); bump_ (midGeneration); break;
        case 12: tvxOn.store (plain > 0.5f, rel); break;
        case 13: tvxTarget.store (levelFromDb (plain), rel); break;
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
        // A value of -14 gives a gain of 1, and -18 gives +4 dB, about 1.585. processActive_
        // multiplies by this gain at the input and divides by it at the end of the linear part, so
        // the curve does not move.
        case 25: calibrationGain.store (levelFromDb (-14.0f - plain), rel); return n;
        default: return n;
    }

    markCurveDirty_();
    return n;
}

//==============================================================================
void TVXProgramEQ::setUpClipper_() noexcept
{
    const float c = clipLevel.load (std::memory_order_acquire);
    // The audio path tests this copy and not the atomic, so the clipper is switched in the same
    // step that sets its limits, at the start of a block.
    clipperRunning = clipperActive.load (std::memory_order_acquire);
    // The limits are symmetric and follow the level: a level of 0.5 gives ±0.45 and ±0.3.
    clipper.setup (1, 0.9f * c, -0.9f * c, 0.6f * c, -0.6f * c);
}

void TVXProgramEQ::pickUpChanges_ (bool& passiveChanged) noexcept
{
    constexpr auto acq = std::memory_order_acquire;

    // A count other than the one last seen means at least one change, and several changes between
    // two blocks cost a single setup. The count is noted before the work, so a change that arrives
    // during it is found by the next block. The three tests below follow the same pattern.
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
        // Only noted here, because a moving glide can call for the same design in this block;
        // process joins the two reasons into one call.
        passiveChanged = true;
    }

    // The relaxed load keeps the dearer exchange for the rare case of a request. The exchange
    // takes the request exactly once and makes the target stored before it visible; moveGlides_
    // ends the glide.
    for (auto& glide : glides)
        if (glide.restart.load (std::memory_order_relaxed) && glide.restart.exchange (false, std::memory_order_acq_rel))
            glide.gliding = true;

    // Oversampling switched on: start its filters and its bypass delay from silence, so
    // nothing held from an earlier stretch of oversampled audio is heard again.
    const bool os = oversamplingOn.load (acq);
    if (os && ! oversamplingRunning)
        for (auto& o : oversamplers)
            o.reset();
    // The rest of the block goes by this copy, so a switch made while a block runs waits for the
    // next one and cannot split the up and down steps.
    oversamplingRunning = os;
}

bool TVXProgramEQ::moveGlides_() noexcept
{
    // Each gliding value moves 0.01 per block and stops exactly on its target: from 0.1 to 0.125
    // it goes 0.11, 0.12, 0.125. The full range takes about 100 blocks, some 73 ms at 44.1 kHz.
    // The block that arrives still returns true, so that the final value gets its design too.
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
            // An equal target also comes here: the step goes below it, the test puts the value
            // back, and the glide ends without a net move.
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
    // Clearing comes before anything else, so that the new input does not meet old states and the
    // block is processed whole from silence.
    if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false, std::memory_order_acq_rel))
        clearStates_();

    bool passiveChanged = false;
    pickUpChanges_ (passiveChanged);

    constexpr auto acq = std::memory_order_acquire;
    inputGain.setValue (inputTarget.load (acq));
    outputGain.setValue (outputTarget.load (acq));
    midGain.setValue (midTarget.load (acq));
    tvxGain.setValue (tvxTarget.load (acq));
    // The gains step once per block even in bypass or while their part is switched off, so they
    // keep following their targets and do not start from an outdated value later.
    inputGain.step();
    outputGain.step();
    midGain.step();
    tvxGain.step();

    // moveGlides_ has to stand on the left: behind passiveChanged the || would skip it, and the
    // glides would stand still in a block that also brings a position change.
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
    // The calibration is divided out before the clipper, so the linear gains multiply to input
    // times output: a calibration of 2 with both gains at 1 gives gIn 2 and gOut 0.5. It reaches
    // the later stages only through d.
    const float gOut = outputGain.current / calibration;
    // The fourth root of the input gain, so a gIn of 16 gives 2. At 1x it scales the signal into
    // the tube stage and 1 / d takes it out again, so it sets how hard the stage is driven. gIn
    // must be above 0, or 1 / d would not be finite.
    const float d = std::sqrt (std::sqrt (gIn));
    const bool tvx = tvxOn.load (acq), mid = midOn.load (acq), cut = cutOn.load (acq);
    float clipSum = 0.0f;

    // The right pointer stays null in mono, so code that uses it has to test for stereo first.
    float* out[2] = { outputs[0].data, numChannels > 1 ? outputs[1].data : nullptr };
    using C = ChannelSections;
    const bool stereo = numChannels == 2;
    alignas (16) float pairs[2 * sampleBlockSize];

    // One section of the linear part: both channels in one pass, or the left alone.
    auto run = [this, stereo, &out, &pairs] (auto member)
    {
        using Section = std::remove_reference_t<decltype (channels[0].*member)>;
        // The signal is in `pairs` in stereo and in out[0] in mono. So the interleaving has to be
        // done before the first run or scale, and the reverse after the last. The member pointer
        // picks the same section from both channels.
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

    // At 1x in stereo the block stays in interleaved pairs (in `pairs`) from the linear part
    // through the clipper and the tube stage to the fixed filters.
    bool inPairs = false;
#if defined(__SSE2__)
    if (stereo)
    {
        const int variant = (tvx ? 4 : 0) + (mid ? 2 : 0) + (cut ? 1 : 0);
        // With oversampling the block has to come apart into out[] again, because storeTail and
        // the upsampler take the channels separately.
        inPairs = ! oversamplingRunning;
 #if ZOR_WIDE_KERNELS
        const auto linear = wideKernels ? (inPairs ? linearPairsWideFunctions<true> : linearPairsWideFunctions<false>)[variant]
                                        : (inPairs ? linearPairsFunctions<true> : linearPairsFunctions<false>)[variant];
 #else
        const auto linear = (inPairs ? linearPairsFunctions<true> : linearPairsFunctions<false>)[variant];
 #endif
        linear (
            channels[0], channels[1], inputs[0].data, inputs[1].data, inPairs ? pairs : out[0], out[1],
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

    // Clipper and tube stage: in stereo both channels at once through interleaved pairs,
    // else the one channel alone.
    if (stereo && ! oversamplingRunning)
    {
        float* lr = pairs;
        alignas (16) float scratch[2 * sampleBlockSize];
        // With SSE2 the linear part has already left the block in `pairs`. Without it the section
        // path has put the channels back into out[], and they have to be paired up again.
        if (! inPairs)
            interleave (lr, out[0], out[1]);
        if (clipperRunning)
        {
            float left, right;
            clipper.processMeasuredPairs (lr, sampleBlockSize, left, right, wideKernels);
            // Divided by the number of samples each channel passed through, 32 here and 64 at 2x,
            // so that the light does not depend on the oversampling.
            clipSum += left / 32.0f;
            clipSum += right / 32.0f;
        }
        // d comes in after the clipper, so the clipper's limits apply to the signal before this
        // scaling.
        scalePairs (lr, d);
        TubeStage::processPairs (tubes[0], tubes[1], lr, scratch, 1, wideKernels);
        // When the block stays in pairs, the factor 1 / d is left to the fixed filters, which
        // apply it while loading.
        if (! inPairs)
            deinterleaveScaled (out[0], out[1], lr, 1.0f / d);
    }
    else if (stereo)
    {
        alignas (16) float wide[4 * sampleBlockSize];
        alignas (16) float scratch[4 * sampleBlockSize];
        // storeTail needs the block as it is before the downsampler writes over out[].
        oversamplers[0].storeTail (out[0]);
        oversamplers[1].storeTail (out[1]);
        Oversampler::upsample2xPairs (oversamplers[0], oversamplers[1], wide, out[0], out[1], wideKernels);
        if (clipperRunning)
        {
            float left, right;
            clipper.processMeasuredPairs (wide, 2 * sampleBlockSize, left, right, wideKernels);
            clipSum += left / 64.0f;
            clipSum += right / 64.0f;
        }
        TubeStage::processPairs (tubes[0], tubes[1], wide, scratch, 2, wideKernels);
        Oversampler::downsample2xPairs (oversamplers[0], oversamplers[1], out[0], out[1], wide, wideKernels);
    }
    else for (int ch = 0; ch < numChannels; ++ch)
    {
        // Both stereo cases are dealt with above, so this loop serves mono and runs once.
        if (oversamplingRunning)
        {
            auto& o = oversamplers[ch];
            o.storeTail (out[ch]);
            o.upsample2x (oversampledWork, out[ch]);
            if (clipperRunning)
                clipSum += clipper.processMeasured (oversampledWork, 64) / 64.0f;
            // The 64 oversampled samples go through in two halves of 32. The first half must come
            // first, since the tube's filters carry their state into the second.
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
        // From the pairs, each sample times 1/d on the way in, as deinterleaveScaled would.
        const float* from = inPairs ? pairs : nullptr;
        const float gain = inPairs ? 1.0f / d : 1.0f;
#if ZOR_WIDE_KERNELS
        if (wideKernels)
            runFixedPairsWide (channels[0], channels[1], out[0], out[1], from, gain);
        else
#endif
            runFixedPairs (channels[0], channels[1], out[0], out[1], from, gain);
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

    // A NaN or infinite input sample would stay in the recursive states for good: a channel
    // whose state is no longer finite starts again from the reset state, silent for this block.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Each channel is judged by itself, so a NaN on the left does not interrupt the right. The
        // output is silenced as well as the states, because the block just computed may already
        // hold the bad values.
        if (! channelStateIsFinite (channels[ch], oversamplers[ch], tubes[ch]))
        {
            clearChannel (channels[ch]);
            oversamplers[ch].reset();
            tubes[ch].reset();
            std::fill (out[ch], out[ch] + sampleBlockSize, 0.0f);
        }
    }

    updateClipLight_ (clipSum, numChannels);
}

void TVXProgramEQ::processBypass_ (SampleBlock* outputs, const SampleBlock* inputs, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // While oversampling is on, the untouched signal takes the oversampler's bypass delay, in
        // keeping with the latency that getInfo reports in bypass too.
        if (oversamplingRunning)
            oversamplers[ch].bypassBlock (outputs[ch], inputs[ch]);
        else
            outputs[ch].copyFrom (inputs[ch]);
    }

    // A sum of 0 lets the light fade out during bypass instead of freezing at its last value.
    updateClipLight_ (0.0f, numChannels);
}

void TVXProgramEQ::updateClipLight_ (float clipSum, int numChannels) noexcept
{
    // The mean of the two channels: 0.2 on the left and 0 on the right count as 0.1.
    float m = numChannels >= 2 ? clipSum * 0.5f : clipSum;
    if (! std::isfinite (m))
        m = 0.0f;  // a block with a NaN or infinite sample does not light it for good
    // A higher value is taken at once, a lower one is approached by the fraction clipLightRelease
    // per block. At 48 kHz there are 1500 blocks a second, so the fraction is about 1/150.
    float value = clipLight.load (std::memory_order_relaxed);
    if (m > value)
        value = m;
    else
        value += (m - value) * clipLightRelease;
    // An exponential fade never reaches 0 by itself, so the rest is cut off here; this also keeps
    // the value out of the denormal range.
    if (value < 1e-4f)
        value = 0.0f;
    clipLight.store (value, std::memory_order_relaxed);
}

float TVXProgramEQ::getMeterValue (int index)
{
    // Full scale is reached at 1/15, about 0.067, and anything above is held at 1. Other meter
    // indices read 0.
    return index == 0 ? std::min (1.0f, 15.0f * clipLight.load (std::memory_order_relaxed)) : 0.0f;
}

//==============================================================================
float TVXProgramEQ::getGlideValue (int glide) const noexcept
{
    // An unknown index gives 0. The value is a plain member that the audio thread moves, so it is
    // dependable only while no block is being processed; the same goes for the two getters below.
    return glide >= 0 && glide < glideCount ? glides[glide].current : 0.0f;
}

bool TVXProgramEQ::isGliding (int glide) const noexcept
{
    return glide >= 0 && glide < glideCount && glides[glide].gliding;
}

float TVXProgramEQ::getLevelValue (int level) const noexcept
{
    // These are the smoothed gains as the last block used them, not the targets the setters
    // stored, so they trail a fresh setting.
    switch (level)
    {
        case 0: return inputGain.current;
        case 1: return outputGain.current;
        case 2: return midGain.current;
        case 3: return tvxGain.current;
        default: return 0.0f;
    }
}
