/*
 * Tests the equaliser's behaviour as a running effect: parameter ranges, level smoothing and
 * glides, bypass, reset, the clip light, mono against stereo, and oversampling. Most tests drive
 * blocks of 32 samples through a fresh model and then read its output or its accessors. Setters
 * give targets, and processing moves the levels and glides towards them and redesigns the
 * sections, so the number of blocks run between a setter and a check matters. Many tests compare
 * two models bit for bit, which requires identical input and an identical order of calls.
 */
#include "EqualiserTestSupport.h"
#include "support/AllocationCounter.h"

#include "models/ParameterTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace zor::test;

namespace
{
    // The phase comes from the absolute sample index, so the sine runs on without a break when
    // blocks are generated one by one.
    float sine (int n, float freq, float amplitude, float fs = 44100.0f)
    {
        return amplitude * std::sin (6.2831853f * freq * static_cast<float> (n) / fs);
    }

    // The seed is fixed inside the function, so two models given this noise receive the same
    // samples. The unsigned state wraps at 32 bits by definition. Dropping 8 bits leaves 24, which
    // a float holds exactly, and dividing by 2^24 and subtracting 0.5 gives values from -0.5 up
    // to, but not including, 0.5.
    std::vector<float> renderNoise (TVXProgramEQ& model, int blocks)
    {
        std::uint32_t state = 12345;
        std::vector<float> out;
        runBlocks (model, blocks, [&state] (int) {
            state = state * 1664525u + 1013904223u;
            return static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
        }, &out);
        return out;
    }
}

TEST (TVXProgramEQ, FactoryBuildsItWithTheTableItReports)
{
    std::unique_ptr<TEffect> model (createEffectModel (419));
    ASSERT_NE (model, nullptr);
    // The factory returns the base type; the cast proves that this number builds the equaliser and
    // not another effect with a similar table.
    EXPECT_NE (dynamic_cast<TVXProgramEQ*> (model.get()), nullptr);

    EffectInfo info;
    EXPECT_EQ (model->getInfo (info), getEffectParameterTable (419));
    EXPECT_EQ (info.parameterTable, getEffectParameterTable (419));
    EXPECT_EQ (info.parameterCount, 26);
    EXPECT_EQ (info.kindCode, 6);
    EXPECT_EQ (info.tempoSynced, 0);
    EXPECT_EQ (info.latencySamples, 0);
    EXPECT_EQ (info.tailSamples, 16384);

    // Latency depends on a setting: the oversampling filters add 3 samples. A caller that
    // compensates for delay has to ask again after this parameter changes.
    model->setParameter (pOversampling, 0, 1.0f);
    model->getInfo (info);
    EXPECT_EQ (info.latencySamples, 3);
}

// The two setters are opposites: setParameter takes a plain value and returns its 0 to 1 position,
// while setNormalisedParameter takes a position and returns the plain value. Both must answer the
// same way whether they apply the change or just look it up.
TEST (TVXProgramEQ, EveryParameterClampsToItsRangeAndReturnsItsPosition)
{
    auto model = makeEqualiser();
    for (int i = 0; i < TVXProgramEQParameterCount; ++i)
    {
        const auto& d = TVXProgramEQParameterTable[i];
        const float span = d.maximum - d.minimum;
        for (int queryOnly : { 1, 0 })
        {
            // An overshoot of 5 units on either side must land exactly on an end of the range. A
            // quarter of the span must return 0.25 for stepped controls as well, so the returned
            // position is not rounded to a step.
            EXPECT_FLOAT_EQ (model->setParameter (i, queryOnly, d.minimum - 5.0f), 0.0f) << i;
            EXPECT_FLOAT_EQ (model->setParameter (i, queryOnly, d.maximum + 5.0f), 1.0f) << i;
            EXPECT_NEAR (model->setParameter (i, queryOnly, d.minimum + 0.25f * span), 0.25f, 1e-6f) << i;
        }

        // The equaliser's controls are linear (kind 0) or linear and rounded to a step (kind 2).
        ASSERT_TRUE (d.kind == 0 || d.kind == 2) << i;
        // Worked out in double so that the reference adds no float error of its own. On a stepped
        // range from 0 to 4, position 0.6 gives 2.4 and must come back as 2; on a continuous range
        // from 0 to 10 it gives 6.
        const double linear = (double) d.minimum + 0.6 * ((double) d.maximum - (double) d.minimum);
        const double plain = d.kind == 2 ? std::round (linear) : linear;
        EXPECT_NEAR (model->setNormalisedParameter (i, 1, 0.6f), plain, 1.0e-5 * (1.0 + std::abs (plain))) << i;
    }

    // With 26 parameters, 26 is the first index past the table. A bad index returns -1, which
    // cannot be mistaken for a position.
    for (int index : { -1, 26, 1000 })
    {
        EXPECT_EQ (model->setParameter (index, 0, 1.0f), -1.0f);
        EXPECT_EQ (model->setNormalisedParameter (index, 0, 0.5f), -1.0f);
    }
}

TEST (TVXProgramEQ, QueryOnlyCallsLeaveTheSoundUntouched)
{
    auto reference = makeEqualiser();
    auto probed = makeEqualiser();
    for (int i = 0; i < TVXProgramEQParameterCount; ++i)
    {
        // The probe asks for the maximum and then for the lowest position, so whatever the initial
        // value is, at least one of the two differs from it and would be heard if it were stored.
        probed->setParameter (i, 1, TVXProgramEQParameterTable[i].maximum);
        probed->setNormalisedParameter (i, 1, 0.0f);
    }

    EffectInfo info;
    probed->getInfo (info);
    // Had the query for the oversampling maximum been applied, the latency would now read 3.
    EXPECT_EQ (info.latencySamples, 0);
    EXPECT_EQ (renderNoise (*probed, 64), renderNoise (*reference, 64));
}

TEST (TVXProgramEQ, LevelsMoveEightPercentPerBlockTowardsTheirDecibelTargets)
{
    auto model = makeEqualiser();
    struct Case { int parameter; int level; float db; };
    // One model serves the four cases, because the levels are independent and start at 1, or 0 dB.
    // For +6 dB the target is 1.9953, so the first block must end at 1 + 0.9953 * 0.08 = 1.0796.
    // After 400 more blocks the remaining distance has shrunk by 0.92^400, far below float
    // precision.
    for (const auto& c : { Case { pInLevel, 0, 6.0f }, Case { pOutLevel, 1, -15.0f }, Case { pMidLevel, 2, 12.0f },
                           Case { pTvxLevel, 3, -12.0f } })
    {
        model->setParameter (c.parameter, 0, c.db);
        const float target = std::pow (10.0f, c.db / 20.0f);
        runSilence (*model, 1);
        EXPECT_FLOAT_EQ (model->getLevelValue (c.level), 1.0f + (target - 1.0f) * 0.08f) << c.parameter;
        runSilence (*model, 400);
        EXPECT_NEAR (model->getLevelValue (c.level), target, 1e-6f * target) << c.parameter;
    }
}

TEST (TVXProgramEQ, GlideReachesItsTargetOnTheHundredAndFirstBlockAndCanTurnBack)
{
    auto model = makeEqualiser();
    struct Case { int parameter; int glide; };
    for (const auto& c : { Case { pHighBoost, 0 }, Case { pHighAtten, 1 }, Case { pLowBoost, 2 }, Case { pBandwidth, 3 },
                           Case { pLowAtten, 4 } })
    {
        // The controls start at different values, so the glide is first brought to rest at 0. That
        // gives the count below the full distance from 0 to 1.
        model->setParameter (c.parameter, 0, 0.0f);
        runSilence (*model, 120);
        ASSERT_EQ (model->getGlideValue (c.glide), 0.0f);

        model->setParameter (c.parameter, 0, 10.0f);
        int blocks = 0;
        do
        {
            runSilence (*model, 1);
            // The state is read after the block, so the count includes the block in which the
            // glide ends. The limit of 200 stops the loop if a glide should not finish.
            ++blocks;
        } while (model->isGliding (c.glide) && blocks < 200);
        EXPECT_EQ (blocks, 101) << c.parameter;
        EXPECT_EQ (model->getGlideValue (c.glide), 1.0f) << c.parameter;

        // Reversed mid-way, it steps back by 0.01 per block.
        model->setParameter (c.parameter, 0, 0.0f);
        // Thirty steps down from 1 leave the glide near 0.7, far from either end. One step up and
        // one down must return to the same value, which shows that the direction is taken from the
        // current target and not fixed when the glide starts.
        runSilence (*model, 30);
        const float midway = model->getGlideValue (c.glide);
        model->setParameter (c.parameter, 0, 10.0f);
        runSilence (*model, 1);
        EXPECT_NEAR (model->getGlideValue (c.glide), midway + 0.01f, 1e-6f);
        model->setParameter (c.parameter, 0, 0.0f);
        runSilence (*model, 1);
        EXPECT_NEAR (model->getGlideValue (c.glide), midway, 1e-6f);
    }
}

TEST (TVXProgramEQ, GlidingRedesignsThePassiveSectionEveryBlockUntilItStops)
{
    auto model = makeEqualiser();
    model->setParameter (pHighBoost, 0, 8.0f);
    // The coefficient b1 stands in for the whole design: a block counts as a redesign when b1
    // moves. It is read before the first block, so the first step of the glide is counted too.
    float previous = model->getChannelSections (0).passiveHigh.b1;
    int changes = 0;
    for (int b = 0; b < 120; ++b)
    {
        runSilence (*model, 1);
        const auto& left = model->getChannelSections (0);
        const auto& right = model->getChannelSections (1);
        // Compares the five coefficients of the section as raw memory, which needs them to lie
        // next to each other starting at b0. Both channels must receive the same design in the
        // same block.
        EXPECT_EQ (std::memcmp (&left.passiveHigh.b0, &right.passiveHigh.b0, 5 * sizeof (float)), 0);
        if (left.passiveHigh.b1 != previous)
            ++changes;
        previous = left.passiveHigh.b1;
    }
    EXPECT_NEAR (changes, 70, 1);  // 0.1 to 0.8 in steps of 0.01 (float steps may need one more)
    EXPECT_FALSE (model->isGliding (0));
    // The glide must end on the target itself, not on the sum of many 0.01 steps, which would be
    // off by rounding.
    EXPECT_EQ (model->getGlideValue (0), 0.8f);
}

namespace
{
    /** The coefficients of every section of both channels, for bit-for-bit comparisons. */
    std::vector<float> allCoefficients (const TVXProgramEQ& model)
    {
        std::vector<float> c;
        auto add = [&c] (const float* first, int n) { c.insert (c.end(), first, first + n); };
        for (int channel : { 0, 1 })
        {
            const auto& s = model.getChannelSections (channel);
            for (const auto* b : { &s.passiveLow, &s.passiveHigh, &s.peak1, &s.dip, &s.peak2, &s.lowCut2, &s.highCut2, &s.lowBump })
                add (&b->b0, 5);
            for (const auto* f : { &s.highAttenuation, &s.lowCut1, &s.highCut1, &s.lowPass32k, &s.highPass9 })
                add (&f->b0, 3);
        }
        return c;
    }

    std::vector<float> curve (TVXProgramEQ& model)
    {
        std::vector<float> points (300);
        model.getResponseCurve (6, points.data(), (int) points.size());
        return points;
    }

    // Stricter than comparing floats: it tells 0 from -0, and a NaN equals another NaN with the
    // same bits. The sizes are compared first so that memcmp cannot read past the shorter vector.
    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

// A design whose inputs did not change since its last design is kept rather than made again:
// after any sequence of changes the sections (and the curve) must be those of a model that
// was prepared with only the final values.
TEST (TVXProgramEQ, DesignsKeptForUnchangedInputsAreTheDesignsAFreshModelMakes)
{
    struct Set
    {
        int parameter;
        float value;
    };
    struct Case
    {
        const char* what;
        std::vector<std::vector<Set>> blocks;  // the changes before each block
        float rateAfter = 0.0f;                // prepared again at this rate after the blocks, when set
    };

    // An inner list is what changes before one block, so the number of lists is the number of
    // design steps. The cases aim at where a kept design could go stale: a value sent twice, a
    // value left and returned to, a control at its off end, a selector moved while the glides
    // rest, and a new sample rate with unchanged settings.
    const std::vector<Case> cases = {
        { "one mid boost moves, the others stay", { { { pPeak1Boost, 3 } }, { { pPeak1Boost, 3.5f } }, { { pPeak1Boost, 4 } } } },
        { "each mid control in turn",
          { { { pDipAtten, 6 } }, { { pPeak2Boost, 7 } }, { { pPeak1Freq, 3 } }, { { pDipFreq, 8 } }, { { pPeak2Freq, 1 } } } },
        { "a value sent again, then away and back", { { { pPeak2Boost, 5 } }, { { pPeak2Boost, 5 } }, { { pPeak2Boost, 9 } }, { { pPeak2Boost, 5 } } } },
        { "one cut moves, then the other", { { { pLowCut, 4 } }, { { pLowCut, 4.5f } }, { { pHighCut, 2 } }, { { pHighCut, 10 } } } },
        { "cuts to their off ends and back", { { { pLowCut, 0 } }, { { pHighCut, 10 } }, { { pLowCut, 6 }, { pHighCut, 3 } } } },
        { "one passive glide moves, the others stay", { { { pHighBoost, 7 } }, { { pLowAtten, 2 } }, { { pHighAtten, 9 } } } },
        { "passive selectors with the glides at rest",
          { { { pLowFreq, 3 } }, { { pHighFreq, 5 } }, { { pAttenSel, 2 } }, { { pHighFreq, 0 } } } },
        { "everything moves in one block",
          { { { pPeak1Boost, 2 }, { pDipAtten, 1 }, { pPeak2Boost, 8 }, { pLowCut, 2 }, { pHighCut, 5 },
              { pLowBoost, 9 }, { pBandwidth, 1 }, { pLowFreq, 1 } } } },
        { "the same values at another rate", { { { pPeak1Boost, 6 }, { pLowCut, 3 } } }, 96000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto model = makeEqualiser();
        // NaN marks the parameters the case does not touch, so the reference leaves those at their
        // initial values. A later change overwrites an earlier one, which leaves the final value
        // of each control.
        std::vector<float> finalValues (TVXProgramEQParameterCount, std::numeric_limits<float>::quiet_NaN());
        for (const auto& block : c.blocks)
        {
            for (const auto& set : block)
            {
                model->setParameter (set.parameter, 0, set.value);
                finalValues[(size_t) set.parameter] = set.value;
            }
            runSilence (*model, 1);
            curve (*model);  // the curve designs at each step too
        }
        const float rate = c.rateAfter > 0.0f ? c.rateAfter : 44100.0f;
        if (c.rateAfter > 0.0f)
            model->prepare (2, 2, rate);
        runSilence (*model, 120);  // every glide at rest

        // The reference runs at another rate until its glides rest at the final values and is
        // then prepared at this one, so every design it holds was made from the final values.
        auto fresh = makeEqualiser (32000.0f);
        for (int p = 0; p < TVXProgramEQParameterCount; ++p)
            if (! std::isnan (finalValues[(size_t) p]))
                fresh->setParameter (p, 0, finalValues[(size_t) p]);
        runSilence (*fresh, 120);
        fresh->prepare (2, 2, rate);
        // A single block follows prepare, so the comparison also relies on prepare keeping the
        // settings and the glide positions.
        runSilence (*fresh, 1);

        EXPECT_TRUE (sameBits (allCoefficients (*model), allCoefficients (*fresh)));
        EXPECT_TRUE (sameBits (curve (*model), curve (*fresh)));
    }
}

TEST (TVXProgramEQ, BypassDelaysByThreeSamplesWithOversamplingAndNoneWithout)
{
    for (int oversampling : { 1, 0 })
    {
        auto model = makeEqualiser();
        model->setParameter (pOversampling, 0, (float) oversampling);
        model->setActive (0);
        std::vector<float> left, right;
        // The ramp starts at 0.001 and not at 0, so the zeros from the empty delay line can be
        // told from the first input sample. With oversampling, output sample 3 must be exactly
        // 0.001.
        auto ramp = [] (int n) { return 0.001f * (float) (n + 1); };
        runBlocks (*model, 4, ramp, &left, &right);

        const int delay = oversampling ? 3 : 0;
        for (int n = 0; n < 128; ++n)
        {
            const float expected = n < delay ? 0.0f : ramp (n - delay);
            ASSERT_EQ (left[(size_t) n], expected) << "oversampling " << oversampling << " sample " << n;
            ASSERT_EQ (right[(size_t) n], expected);
        }
        // In bypass the clipper sees no signal, so the light must stay dark.
        EXPECT_EQ (model->getMeterValue (0), 0.0f);
    }
}

TEST (TVXProgramEQ, BypassContinuesTheOversampledSignalWithoutAGap)
{
    // Bypass right after oversampled processing delivers the samples the processed path held.
    auto model = makeEqualiser();
    model->setParameter (pOversampling, 0, 1.0f);
    std::vector<float> out;
    auto ramp = [] (int n) { return 0.001f * (float) (n + 1); };
    runBlocks (*model, 2, ramp, &out);
    model->setActive (0);
    SampleBlock in[2], outBlocks[2];
    // Continues the ramp at sample 64, where the two processed blocks ended, so a gap or a
    // repeated sample would show in the output.
    for (int i = 0; i < 32; ++i)
        in[0][i] = in[1][i] = ramp (64 + i);
    model->process (outBlocks, in, 0);
    // The first three samples come from what was held before the switch; they have been through
    // the filters, so just a non-zero start is asked for. From sample 3 on the output is the input
    // three samples earlier: output 3 is ramp (64).
    EXPECT_GT (std::fabs (outBlocks[0][0]), 0.0f);
    for (int i = 3; i < 32; ++i)
        EXPECT_EQ (outBlocks[0][i], ramp (64 + i - 3));
}

TEST (TVXProgramEQ, ClipLightHoldsAPeakAtOnceAndReleasesWithTheTenthOfASecondCoefficient)
{
    auto model = makeEqualiser();
    model->setParameter (pClipLevel, 0, -12.0f);
    runBlocks (*model, 20, [] (int n) { return sine (n, 1000.0f, 1.0f); });
    const float held = model->getMeterValue (0);
    EXPECT_EQ (held, 1.0f);  // far over the 1/15 that lights it fully

    // Find the raw value from one quiet block: the light falls by the release coefficient.
    const float release = 1.0f - std::pow (2.7185f, -1.0f / (44100.0f * 0.1f * 0.03125f));
    float previous = -1.0f;
    // The 2000 blocks are more than 14 time constants, ample for the light to go out, and they
    // bound the loop if it does not.
    for (int b = 0; b < 2000 && model->getMeterValue (0) > 0.0f; ++b)
    {
        runSilence (*model, 1);
        const float now = model->getMeterValue (0);
        // Three readings are left out: the first, which has no predecessor; those still at 1,
        // where the display is limited and hides the value underneath; and the final snap to 0.
        if (previous > 0.0f && previous < 1.0f && now > 0.0f)
        {
            EXPECT_NEAR (now, previous * (1.0f - release), 1e-5f * previous);
        }
        previous = now;
    }
    EXPECT_EQ (model->getMeterValue (0), 0.0f);  // small values snap to 0
    EXPECT_EQ (model->getMeterValue (1), 0.0f);
}

TEST (TVXProgramEQ, ClipperAboveZeroDecibelsIsOffAndTheLightStaysDark)
{
    // A sine of amplitude 4 is far over any limit, so a dark light can only mean that the clipper
    // is off for levels above 0 dB.
    for (float level : { 0.5f, 1.0f })
    {
        auto model = makeEqualiser();
        model->setParameter (pClipLevel, 0, level);
        runBlocks (*model, 40, [] (int n) { return sine (n, 1000.0f, 4.0f); });
        EXPECT_EQ (model->getMeterValue (0), 0.0f) << level;
    }

    auto model = makeEqualiser();
    // Exactly 0 dB still clips, with its limit at 0.9. At -6 dB the limit scales to 0.9 * 0.501 =
    // 0.451, so a sine of amplitude 1 must light it.
    model->setParameter (pClipLevel, 0, 0.0f);
    runSilence (*model, 1);
    EXPECT_FLOAT_EQ (model->getClipper().upperLimit, 0.9f);
    model->setParameter (pClipLevel, 0, -6.0f);
    runSilence (*model, 1);
    EXPECT_FLOAT_EQ (model->getClipper().upperLimit, 0.9f * std::pow (10.0f, -6.0f / 20.0f));
    runBlocks (*model, 40, [] (int n) { return sine (n, 1000.0f, 1.0f); });
    EXPECT_GT (model->getMeterValue (0), 0.0f);
}

TEST (TVXProgramEQ, MonoDoesNotHalveTheClipSum)
{
    auto signal = [] (int n) { return sine (n, 500.0f, 0.8f); };
    auto mono = makeEqualiser (44100.0f, 1);
    auto stereo = makeEqualiser (44100.0f, 2);
    for (auto* m : { mono.get(), stereo.get() })
        m->setParameter (pClipLevel, 0, -12.0f);

    // The per-channel clip amount is the same; stereo halves the sum of two, mono takes one.
    runBlocks (*mono, 8, signal);
    runBlocks (*stereo, 8, signal);
    EXPECT_GT (mono->getMeterValue (0), 0.0f);
    EXPECT_FLOAT_EQ (mono->getMeterValue (0), stereo->getMeterValue (0));

    // With the right channel silent, stereo reads half of mono. The sections are off and the
    // sine is just over the knee, so the light stays below full scale.
    auto stereoLeftOnly = makeEqualiser (44100.0f, 2);
    auto monoQuiet = makeEqualiser (44100.0f, 1);
    for (auto* m : { stereoLeftOnly.get(), monoQuiet.get() })
    {
        // At full scale both lights would read 1 and the factor of one half could not be seen,
        // hence the weak clipping here.
        m->setParameter (pClipLevel, 0, 0.0f);
        for (int p : { pTvxOn, pMidOn, pCutOn })
            m->setParameter (p, 0, 0.0f);
    }
    SampleBlock in[2], out[2];
    for (int b = 0; b < 3; ++b)
    {
        for (int i = 0; i < 32; ++i)
        {
            in[0][i] = sine (b * 32 + i, 500.0f, 0.7f);
            in[1][i] = 0.0f;
        }
        // Both models may write to the same output, since the meters are what is compared.
        stereoLeftOnly->process (out, in, 0);
        monoQuiet->process (out, in, 0);
    }
    EXPECT_GT (monoQuiet->getMeterValue (0), 0.0f);
    EXPECT_LT (monoQuiet->getMeterValue (0), 1.0f);
    EXPECT_NEAR (stereoLeftOnly->getMeterValue (0), 0.5f * monoQuiet->getMeterValue (0), 1e-6f);
}

TEST (TVXProgramEQ, MonoProcessesOneChannelLikeTheLeftOfStereo)
{
    // Stereo runs its own loops over both channels at once; for every set of sections that
    // can be on, with and without oversampling, the left channel must keep mono's bits.
    for (int sections = 0; sections < 16; ++sections)
    {
        auto mono = makeEqualiser (44100.0f, 1);
        auto stereo = makeEqualiser (44100.0f, 2);
        for (auto* m : { mono.get(), stereo.get() })
        {
            m->setParameter (pHighBoost, 0, 7.0f);
            m->setParameter (pPeak1Boost, 0, 8.0f);
            m->setParameter (pDipAtten, 0, 4.0f);
            m->setParameter (pPeak2Boost, 0, 3.0f);
            m->setParameter (pLowCut, 0, 3.0f);
            m->setParameter (pHighCut, 0, 5.0f);
            m->setParameter (pClipLevel, 0, -6.0f);
            m->setParameter (pTvxOn, 0, (float) (sections & 1));
            m->setParameter (pMidOn, 0, (float) ((sections >> 1) & 1));
            m->setParameter (pCutOn, 0, (float) ((sections >> 2) & 1));
            m->setParameter (pOversampling, 0, (float) ((sections >> 3) & 1));
        }

        SampleBlock in[2], monoOut[2], stereoOut[2];
        monoOut[1].fill (1);  // a mono model never writes a second channel
        // The high boost needs 60 steps to go from 0.1 to 0.7, so its glide runs through all 50
        // blocks and the redesigns are part of the comparison.
        for (int b = 0; b < 50; ++b)
        {
            for (int i = 0; i < 32; ++i)
                in[0][i] = in[1][i] = sine (b * 32 + i, 300.0f, 0.5f) + sine (b * 32 + i, 9000.0f, 0.3f);
            mono->process (monoOut, in, 0);
            stereo->process (stereoOut, in, 0);
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_EQ (monoOut[0][i], stereoOut[0][i]) << "sections " << sections << ", block " << b << ", sample " << i;
                ASSERT_EQ (monoOut[1][i], 1.0f);
            }
        }
    }
}

TEST (TVXProgramEQ, CalibrationMovesGainFromAfterTheClipperToBeforeTheEqualiser)
{
    // Oversampled, the tube stage sees the clipper's level too, so the two calibrations must
    // give the same sound; without oversampling only the clip amount must agree.
    for (int oversampling : { 1, 0 })
    {
        auto at14 = makeEqualiser();
        auto at24 = makeEqualiser();
        for (auto* m : { at14.get(), at24.get() })
        {
            m->setParameter (pClipLevel, 0, -6.0f);
            m->setParameter (pOversampling, 0, (float) oversampling);
        }
        at14->setParameter (pCalibration, 0, -14.0f);
        at24->setParameter (pCalibration, 0, -24.0f);

        std::vector<float> out14, out24;
        auto signal = [] (int n) { return sine (n, 700.0f, 0.9f); };
        runBlocks (*at14, 60, signal, &out14);
        runBlocks (*at24, 60, signal, &out24);

        // Both lights being dark would also agree, so the clipper is first shown to be at work.
        EXPECT_GT (at14->getMeterValue (0), 0.0f);
        EXPECT_NEAR (at14->getMeterValue (0), at24->getMeterValue (0), 1e-4f) << oversampling;
        if (oversampling)
        {
            // The same sound up to float rounding, which the recursive sections amplify
            // differently at the two internal levels: at least 70 dB below the peak.
            float peak = 0;
            for (float v : out14)
                peak = std::max (peak, std::abs (v));
            for (size_t n = 0; n < out14.size(); ++n)
                ASSERT_NEAR (out14[n], out24[n], 3.2e-4f * peak) << n;
        }
    }
}

TEST (TVXProgramEQ, OversamplingOnlyDelaysAndBandLimitsAtUnityDrive)
{
    auto plain = makeEqualiser();
    auto oversampled = makeEqualiser();
    for (auto* m : { plain.get(), oversampled.get() })
        m->setParameter (pCalibration, 0, -14.0f);
    oversampled->setParameter (pOversampling, 0, 1.0f);

    std::vector<float> a, b;
    auto signal = [] (int n) { return sine (n, 1000.0f, 0.3f); };
    runBlocks (*plain, 100, signal, &a);
    runBlocks (*oversampled, 100, signal, &b);

    // The plain path's output taken through the same half-band pair is what oversampling gives.
    Oversampler halfBands;
    // One object serves the whole run, because its filters carry state from one block to the next;
    // a new one per block would put a discontinuity at each boundary.
    std::vector<float> filtered (a.size());
    alignas (16) float up[64];
    for (size_t block = 0; block < a.size(); block += 32)
    {
        // Up and straight down again with nothing in between: 32 samples become 64 and then 32.
        // This adds the delay and band limit of the filter pair to the plain output.
        halfBands.upsample2x (up, a.data() + block);
        halfBands.downsample2x (filtered.data() + block, up);
    }

    double error = 0.0, energy = 0.0;
    // The first 1000 samples are left out so that start-up differences do not count. A result
    // below -50 dB means that the difference holds less than 1 / 100000 of the signal's energy.
    for (size_t n = 1000; n < a.size(); ++n)
    {
        error += (b[n] - filtered[n]) * (b[n] - filtered[n]);
        energy += b[n] * b[n];
    }
    EXPECT_LT (10.0 * std::log10 (error / energy), -50.0);
}

TEST (TVXProgramEQ, ResetClearsEveryStateButKeepsTheSettings)
{
    auto model = makeEqualiser();
    model->setParameter (pOversampling, 0, 1.0f);
    model->setParameter (pClipLevel, 0, -10.0f);
    // The low boost glides from 0.7 to 1, which takes 30 steps, so after 20 blocks it is still
    // moving when the reset comes.
    model->setParameter (pLowBoost, 0, 10.0f);
    runBlocks (*model, 20, [] (int n) { return sine (n, 100.0f, 1.0f); });
    const float glide = model->getGlideValue (2);
    // The light must be on before the reset, or finding it at 0 afterwards would show nothing.
    ASSERT_GT (model->getMeterValue (0), 0.0f);

    model->reset();
    EXPECT_EQ (model->getMeterValue (0), 0.0f);
    std::vector<float> out;
    runSilence (*model, 1);
    runBlocks (*model, 1, [] (int) { return 0.0f; }, &out);
    for (float x : out)
        EXPECT_EQ (x, 0.0f);
    // Two blocks have run since the reset, one unrecorded and one recorded, and each adds 0.01. A
    // reset that stopped the glide or jumped it to its target would fail here.
    EXPECT_NEAR (model->getGlideValue (2), glide + 0.02f, 1e-6f);  // the glide went on
}

TEST (TVXProgramEQ, SwitchingBackOnResetsOnceAndBypassStillRunsTheGlides)
{
    auto model = makeEqualiser();
    runBlocks (*model, 10, [] (int n) { return sine (n, 100.0f, 1.0f); });
    model->setActive (1);  // already on: no reset
    std::vector<float> out;
    runBlocks (*model, 1, [] (int) { return 0.0f; }, &out);
    // The tail of the sine is still ringing in the filters, so a silent input must give a non-zero
    // last sample. A reset by the repeated call would have made it 0.
    EXPECT_NE (out.back(), 0.0f);

    model->setActive (0);
    model->setParameter (pHighBoost, 0, 10.0f);
    runSilence (*model, 5);
    // The glide starts at 0.1 and takes five steps of 0.01 although the sound passes by the
    // sections.
    EXPECT_NEAR (model->getGlideValue (0), 0.15f, 1e-6f);

    // This time the state really changes from off to on, so the filters must be cleared. Otherwise
    // the old tail would sound when the effect comes back.
    model->setActive (1);
    out.clear();
    runBlocks (*model, 1, [] (int) { return 0.0f; }, &out);
    for (float x : out)
        EXPECT_EQ (x, 0.0f);
}

TEST (TVXProgramEQ, ProcessAllocatesNothingWhileEveryControlMoves)
{
    auto model = makeEqualiser();
    SampleBlock in[2], out[2];
    in[0].fill (2);
    in[1].fill (2);

    // Opened after the model and the buffers exist, so their own allocations are not counted.
    AllocationCounter::Scope scope;
    for (int b = 0; b < 400; ++b)
    {
        // One parameter moves per block, and passes of 26 blocks alternate between positions 0.1
        // and 0.9: blocks 0 to 25 go low, 26 to 51 go high. Over 400 blocks this moves the glides
        // both ways, redesigns the sections and flips the switches. Blocks 200 to 219 run in
        // bypass, so both transitions are covered.
        const int i = b % TVXProgramEQParameterCount;
        model->setNormalisedParameter (i, 0, (b / TVXProgramEQParameterCount) % 2 ? 0.9f : 0.1f);
        if (b == 200)
            model->setActive (0);
        if (b == 220)
            model->setActive (1);
        model->process (out, in, 0);
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST (TVXProgramEQ, OutputStaysFiniteAcrossRatesAndExtremeSettings)
{
    // The lowest rate puts many corner frequencies above half the sample rate, and the highest
    // squeezes the low ones close to zero, where float coefficients are most delicate.
    for (float fs : { 4000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 768000.0f })
        for (float setting : { 0.0f, 1.0f })
        {
            auto model = makeEqualiser (fs);
            // Position 0 and position 1 put the whole panel at one end, including the switches and
            // the oversampling.
            for (int i = 0; i < TVXProgramEQParameterCount; ++i)
                model->setNormalisedParameter (i, 0, setting);
            std::vector<float> out;
            // Impulses excite the full band. Their spacing of 50 samples is not a multiple of 32,
            // so they fall on different places within the blocks, and 300 blocks run well past the
            // end of the glides.
            runBlocks (*model, 300, [] (int n) { return n % 50 == 0 ? 1.0f : 0.0f; }, &out);
            for (float x : out)
                ASSERT_TRUE (std::isfinite (x)) << fs << " " << setting;
        }
}
