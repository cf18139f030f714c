#include "dsp/Clipper.h"
#include "dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>

TEST (Clipper, CurvesOfEveryTypeAtTheirCornerPoints)
{
    struct Case { int type; float upper, lower, upperKnee, lowerKnee; float in, out; };
    const Case cases[] = {
        { 0, 1.0f, -0.5f, 0.0f, 0.0f, 2.0f, 1.0f },
        { 0, 1.0f, -0.5f, 0.0f, 0.0f, -3.0f, -0.5f },
        { 0, 1.0f, -0.5f, 0.0f, 0.0f, 0.3f, 0.3f },
        { 1, 1.0f, -1.0f, 0.5f, -0.5f, 0.5f, 0.5f },
        { 1, 1.0f, -1.0f, 0.5f, -0.5f, 0.75f, 0.71875f },
        { 1, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, 1.0f },
        { 1, 1.0f, -1.0f, 0.5f, -0.5f, 9.0f, 1.0f },
        { 1, 1.0f, -1.0f, 0.5f, -0.5f, -0.75f, -0.71875f },
        { 1, 1.0f, -2.0f, 0.5f, -1.0f, -3.0f, -2.0f },
        { 2, 1.0f, -1.0f, 0.5f, -0.5f, 0.5f + 0.25f * 3.14159265f, 1.0f },
        { 2, 1.0f, -1.0f, 0.5f, -0.5f, 0.75f, 0.5f + 0.5f * std::sin (0.5f) },
        { 2, 1.0f, -1.0f, 0.5f, -0.5f, -5.0f, -1.0f },
        { 3, 1.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.0f },
        { 3, 1.0f, 0.0f, 0.5f, 0.0f, 1.5f, 0.5f },
        { 3, 1.0f, 0.0f, 0.5f, 0.0f, 2.5f, 1.5f },
        { 3, 1.0f, 0.0f, 0.5f, 0.0f, -2.0f, 0.0f },
        { 4, 1.0f, -1.0f, 0.5f, -0.5f, 0.3f, 1.0f },
        { 4, 1.0f, -1.0f, 0.5f, -0.5f, -0.5f, 1.0f },
        { 4, 1.0f, -1.0f, 0.5f, -0.5f, 0.75f, 0.71875f / 0.75f },
        { 4, 1.0f, -1.0f, 0.5f, -0.5f, 4.0f, 0.25f },
    };
    for (const Case& c : cases)
    {
        Clipper clipper;
        clipper.setup (c.type, c.upper, c.lower, c.upperKnee, c.lowerKnee);
        float x = c.in;
        clipper.process (&x, 1);
        EXPECT_NEAR (x, c.out, 1e-6f) << "type " << c.type << " input " << c.in;
    }
}

TEST (Clipper, QuadraticKneeIsSmoothAtBothEnds)
{
    // Slope 1 entering the knee, slope 0 reaching the limit: finite differences on each side.
    Clipper clipper;
    clipper.setup (1, 0.9f, -0.9f, 0.6f, -0.6f);
    const float h = 1e-3f;
    for (const float edge : { 0.6f, 1.2f, -0.6f, -1.2f })
    {
        const float below = (clipper.shape (edge) - clipper.shape (edge - h)) / h;
        const float above = (clipper.shape (edge + h) - clipper.shape (edge)) / h;
        EXPECT_NEAR (below, above, 2e-3f) << edge;
    }
}

TEST (Clipper, MeasuredAmountAndTheType1Difference)
{
    Clipper hard;
    hard.setup (0, 1.0f, -1.0f, 0.0f, 0.0f);
    SampleBlock block;
    for (int i = 0; i < 32; ++i)
        block[i] = 2.0f;
    EXPECT_FLOAT_EQ (hard.processMeasured (block.data, 32), 32.0f);
    EXPECT_EQ (block[5], 1.0f);

    // processType1 touches only a type 1 clipper, and gives curve(x) - x.
    for (int i = 0; i < 32; ++i)
        block[i] = 2.0f;
    hard.processType1 (block.data, 32);
    EXPECT_EQ (block[0], 2.0f);

    Clipper knee;
    knee.setup (1, 1.0f, -1.0f, 0.5f, -0.5f);
    float samples[3] = { 0.75f, 0.2f, 3.0f };
    knee.processType1 (samples, 3);
    EXPECT_FLOAT_EQ (samples[0], 0.71875f - 0.75f);
    EXPECT_EQ (samples[1], 0.0f);
    EXPECT_FLOAT_EQ (samples[2], -2.0f);
}

TEST (TubeStage, ZeroDriveFadesByEightPercentAndThenAddsNothing)
{
    TubeStage tube;  // type 1, pass-through filters
    tube.setSampleRate (44100.0f);
    tube.driveTarget = 0.0f;

    SampleBlock io, scratch;
    int blocks = 0;
    float expected = 1.0f;
    while (tube.drive != 0.0f && blocks < 1000)
    {
        io.fill (1);
        tube.processBlock (io, scratch);
        expected += (0.0f - expected) * 0.08f;
        if (std::fabs (expected) < 1e-6f)
            expected = 0.0f;
        ASSERT_EQ (tube.drive, expected);
        ++blocks;
    }
    EXPECT_EQ (blocks, static_cast<int> (std::ceil (std::log (1e-6) / std::log (0.92))));

    // With no drive the harmonic path is silent once its low-pass has emptied.
    for (int b = 0; b < 50; ++b)
    {
        for (int i = 0; i < 32; ++i)
            io[i] = 0.8f * std::sin (0.3f * static_cast<float> (b * 32 + i));
        SampleBlock dry = io;
        tube.processBlock (io, scratch);
        if (b > 5)
        {
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (io[i], dry[i]);
        }
    }
}

TEST (TubeStage, Type1AddsAnAsymmetricEvenProduct)
{
    // The type 1 limits (+16, -12) with knees at 0 make the added signal -x²/64 above zero
    // and +x²/48 below: a DC shift and a second harmonic.
    TubeStage tube;
    tube.setSampleRate (44100.0f);
    SampleBlock io, scratch;
    float sum = 0.0f;
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 32; ++i)
            io[i] = 0.5f * std::sin (2.0f * 3.14159265f * 100.0f * static_cast<float> (b * 32 + i) / 44100.0f);
        tube.processBlock (io, scratch);
        if (b >= 20)
            for (int i = 0; i < 32; ++i)
                sum += io[i];
    }
    EXPECT_NE (sum, 0.0f);
}

TEST (TubeStage, MeteredLevelDecaysByTheRateDependentFactor)
{
    for (const auto& [rate, k] : { std::pair { 44100.0f, 0.995f }, std::pair { 96000.0f, 0.9978f } })
    {
        TubeStage tube;
        tube.setSampleRate (rate);
        tube.level = 1.0f;
        SampleBlock io, scratch;
        tube.processBlockMetered (io, scratch);
        EXPECT_FLOAT_EQ (tube.level, k) << rate;
    }

    TubeStage tube;
    tube.level = 1.0f;
    tube.decayLevel();
    EXPECT_FLOAT_EQ (tube.level, 0.98f);
    tube.level = 1e-7f;
    tube.decayLevel();
    EXPECT_EQ (tube.level, 0.0f);
}

TEST (TubeStage, CopiedSettingsFollowWithoutTheOtherStagesState)
{
    TubeStage left, right;
    left.setType (2);
    left.setSampleRate (48000.0f);
    left.preFilter.setLowShelf (34.0f, 1.9952624f);
    left.setHarmonicCoefficients (0.008f, 0.005f, 0.005f, 0.005f, 0.0033f, 0.0025f);
    left.driveTarget = 0.5f;
    right.driveScaleA = 2.0f;

    SampleBlock io, scratch;
    io.fill (1);
    left.processBlock (io, scratch);
    right.copySettingsFrom (left);

    EXPECT_EQ (right.type, 2);
    EXPECT_EQ (right.sampleRate, 48000.0f);
    EXPECT_EQ (right.preFilter.b0, left.preFilter.b0);
    EXPECT_EQ (right.lowPass.a2, left.lowPass.a2);
    EXPECT_EQ (right.clipper.upperLimit, 1.7f);
    EXPECT_EQ (right.harmonics[5], 0.0025f);
    EXPECT_EQ (right.preFilter.x1, 0.0f);
    EXPECT_NE (left.preFilter.x1, 0.0f);
    EXPECT_EQ (right.driveBase, 0.5f);
    EXPECT_EQ (right.driveTarget, 1.0f);
    EXPECT_EQ (right.drive, 1.0f);  // the smoothed drive is not copied
}

TEST (TubeStage, TubeLowPassFollowsItsAnalogPrototype)
{
    // Type 2 designs w²/(s² + 1.7·w·s + w²) at 8 kHz by the plain bilinear transform: at low
    // frequencies the digital section matches the analog magnitude closely.
    TubeStage tube;
    tube.setType (2);
    tube.setSampleRate (96000.0f);
    const double w = 50265.484375;
    for (const double f : { 100.0, 1000.0, 3000.0 })
    {
        const std::complex<double> s (0.0, 2.0 * 3.14159265358979323846 * f);
        const double analog = std::abs (w * w / (s * s + 1.7 * w * s + w * w));
        EXPECT_NEAR (tube.lowPass.getMagnitudeAt (static_cast<float> (f)), analog, 0.01 * analog) << f;
    }
}
