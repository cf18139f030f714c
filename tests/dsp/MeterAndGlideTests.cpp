#include "dsp/EnvelopeFollower.h"
#include "dsp/MeterBallistics.h"
#include "dsp/ParameterGlide.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (MeterBallistics, SampleRateChangesBelowOneHertzAreIgnored)
{
    MeterBallistics meter;
    const float attack = meter.attackCoef;
    meter.setSampleRate (44100.5f);
    EXPECT_EQ (meter.attackCoef, attack);
    EXPECT_EQ (meter.blockRate, 1378.125f);

    meter.setSampleRate (48000.0f);
    EXPECT_EQ (meter.blockRate, 1500.0f);
    EXPECT_LT (meter.attackCoef, attack);  // more samples per time constant
}

TEST (MeterBallistics, TimeConstantsUseTheMetersOwnBase)
{
    // The per-sample factors follow 1 - 2.7185^(-1/(t·rate)); with e the values differ in the
    // fifth digit, so the comparison is tight.
    const MeterBallistics meter;
    EXPECT_NEAR (meter.attackCoef, 1.0 - std::pow (2.7185, -1.0 / (0.023 * 44100.0)), 1e-9);
    EXPECT_NEAR (meter.releaseCoef, 1.0 - std::pow (2.7185, -1.0 / (0.67 * 44100.0)), 1e-10);
    EXPECT_NEAR (meter.smoothB0, 0.03813363f, 1e-7f);
    EXPECT_NEAR (meter.smoothA1, 0.92373276f, 1e-7f);
}

TEST (MeterBallistics, FullScaleBlockRisesByTheAttackFactorAndStopsAtTheCeiling)
{
    MeterBallistics meter;
    meter.setCalibration (0.0f);
    SampleBlock ones;
    ones.fill (1);
    meter.processBlock (ones.data);

    // A first-order rise towards d: d·(1 - (1 - attackCoef)^32).
    const double d = std::pow (10.0, -14.0 / 20.0) * 4.05;
    const double expected = d * (1.0 - std::pow (1.0 - static_cast<double> (meter.attackCoef), 32.0));
    EXPECT_NEAR (meter.envelope, expected, 1e-6);
    EXPECT_NEAR (meter.output, meter.smoothB0 * meter.envelope, 1e-9);

    SampleBlock loud;
    for (int i = 0; i < 32; ++i)
        loud[i] = 100.0f;
    for (int b = 0; b < 200; ++b)
        meter.processBlock (loud.data);
    EXPECT_EQ (meter.envelope, 2.0f);
}

TEST (MeterBallistics, DecayMillisecondsFallsByTheReleaseTime)
{
    MeterBallistics meter;
    meter.envelope = 1.0f;
    meter.decayMilliseconds (670);
    EXPECT_NEAR (meter.envelope, std::exp (-1.0), 1e-6);
    EXPECT_EQ (meter.output, meter.envelope);
    EXPECT_EQ (meter.smoothX1, meter.envelope);

    meter.decayMilliseconds (100000);
    EXPECT_EQ (meter.envelope, 1e-6f);

    meter.reset();
    EXPECT_EQ (meter.output, 1e-6f);
}

TEST (MeterBallistics, StereoBlockDetectsTheMeanOfBothChannels)
{
    MeterBallistics mono, stereo;
    SampleBlock pair[2], mean;
    for (int i = 0; i < 32; ++i)
    {
        pair[0][i] = 0.2f;
        pair[1][i] = -0.6f;
        mean[i] = 0.4f;
    }
    for (int b = 0; b < 10; ++b)
    {
        mono.processBlock (mean.data);
        stereo.processStereoBlock (pair);
    }
    EXPECT_FLOAT_EQ (stereo.output, mono.output);
}

TEST (EnvelopeFollower, InstantAttackFollowsRisesAndReleaseFalls)
{
    EnvelopeFollower follower;
    follower.setAttackTime (0.0f);
    follower.prepare (1, 48000.0f);
    EXPECT_EQ (follower.smoothB0, 1.0f);
    EXPECT_EQ (follower.smoothA1, 0.0f);

    SampleBlock in, env;
    for (int i = 0; i < 32; ++i)
        in[i] = i < 16 ? 0.1f * static_cast<float> (i) : 0.0f;
    follower.processBlock (env, &in);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (env[i], 0.1f * static_cast<float> (i));
    // Then the release: one factor per sample from the peak 1.5.
    EXPECT_NEAR (env[31], 1.5 * std::pow (1.0 - follower.releaseCoef, 16.0), 1e-5);

    // A silent tail below 1e-8 is cut to 0.
    SampleBlock silence;
    for (int b = 0; b < 4000; ++b)
        follower.processBlock (env, &silence);
    EXPECT_EQ (follower.envelope, 0.0f);
}

TEST (EnvelopeFollower, TwoChannelsDetectTheirMean)
{
    EnvelopeFollower follower;
    follower.setAttackTime (0.0f);
    follower.prepare (2, 44100.0f);
    SampleBlock in[2], env;
    in[0].fill (1);
    for (int i = 0; i < 32; ++i)
        in[1][i] = -0.5f;
    follower.processBlock (env, in);
    EXPECT_FLOAT_EQ (env[0], 0.75f);
    EXPECT_EQ (follower.extraSamples, 0);
    follower.setExtraTime (0.01f);
    EXPECT_EQ (follower.extraSamples, 441);
}

TEST (ParameterGlide, MultiplicativeGlideTakes139StepsAndLandsExactly)
{
    ParameterGlide glide;
    glide.mode = 1;
    glide.current = 100.0f;
    glide.target = 200.0f;
    glide.active = 1;
    int steps = 0;
    while (glide.step())
        ++steps;
    EXPECT_EQ (steps, 139);
    EXPECT_EQ (glide.current, 200.0f);
    EXPECT_FALSE (glide.step());
}

TEST (ParameterGlide, AdditiveStepsAndSnapping)
{
    struct Case { float from, to; int coarse; int steps; };
    for (const Case c : { Case { 0.0f, 0.1f, 0, 100 }, Case { 0.0f, 0.1f, 1, 10 },
                          Case { 0.5f, 0.45f, 1, 5 }, Case { 0.3f, 0.3f, 0, 1 } })
    {
        ParameterGlide glide;
        glide.current = c.from;
        glide.target = c.to;
        glide.coarse = c.coarse;
        glide.active = 1;
        int steps = 0;
        while (glide.step())
            ++steps;
        // Float accumulation may land just short, costing one more step.
        EXPECT_GE (steps, c.steps) << c.from << " -> " << c.to;
        EXPECT_LE (steps, c.steps + 1) << c.from << " -> " << c.to;
        EXPECT_EQ (glide.current, c.to);
        EXPECT_EQ (glide.active, 0);
    }
}
