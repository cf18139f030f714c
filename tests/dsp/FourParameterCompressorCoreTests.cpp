// The feedback compressor core on steady levels and steps, against the fixed point of its gain
// law solved here by bisection and the geometric release written out in double precision.

#include "dsp/FourParameterCompressorCore.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double threshold = 0.3548134;
    constexpr double sampleRates[] { 44100.0, 96000.0 };

    /** The core as its owner sets it up: -9 dB threshold, 4.3 ms attack, release in seconds. */
    void configure (FourParameterCompressorCore& core, int channels, double fs, float slope, double releaseSeconds,
                    float inputGain, float outputGain, bool highPassDetector)
    {
        core.prepare (channels, channels, (float) fs);
        core.threshold = (float) threshold;
        core.attackCoef = (float) std::pow (10.0, -2.0 / (0.02 * fs));
        core.releaseCoef = (float) std::pow (2.718, -1.0 / (releaseSeconds * fs));
        core.slope = slope;
        if (highPassDetector)
        {
            core.detectorFilter[0].setHighPass (200.0f);
            core.detectorFilter[1] = core.detectorFilter[0];
        }
        core.setLinearGainMode (0);
        core.inputGain.setValue (inputGain);
        core.inputGain.snap();
        core.outputGain.setValue (outputGain);
        core.outputGain.snap();
    }

    /** The exponent where the gained level L e^(-g) and the law agree: g = k (L e^(-g) - T). */
    double fixedPoint (double level, double k)
    {
        if (level <= threshold)
            return 0.0;
        double lo = 0.0, hi = k * level;
        for (int i = 0; i < 200; ++i)
        {
            const double g = 0.5 * (lo + hi);
            (g - k * (level * std::exp (-g) - threshold) > 0.0 ? hi : lo) = g;
        }
        return 0.5 * (lo + hi);
    }

    /** Magnitude of the first-order bilinear high-pass at fc, at f. */
    double highPassMagnitude (double fc, double f, double fs)
    {
        const double c = 2.0 * fs, w = 6.2831855 * fc;
        const std::complex<double> zi = std::polar (1.0, -2.0 * M_PI * f / fs);
        return std::abs (c * (1.0 - zi) / ((c + w) - (c - w) * zi));
    }

    /** Runs `seconds` of a signal through the core, one block at a time; returns the left output
        and (per block) the exponent after it. */
    struct Run
    {
        std::vector<float> left;
        std::vector<float> exponent;
    };

    template <typename Signal>
    Run run (FourParameterCompressorCore& core, int channels, double fs, double seconds, Signal signal, std::int64_t& n)
    {
        Run r;
        const int blocks = (int) (seconds * fs / 32.0);
        SampleBlock in[2], out[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i, ++n)
                in[0][i] = in[1][i] = signal (n);
            core.processBlock (out, in, 0);
            r.left.insert (r.left.end(), out[0].data, out[0].data + 32);
            r.exponent.push_back (core.gainExponent);
            (void) channels;
        }
        return r;
    }

    float peakOf (const std::vector<float>& x, size_t from)
    {
        float peak = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            peak = std::max (peak, std::abs (x[i]));
        return peak;
    }
}

TEST (FourParameterCompressorCore, StaticCurveIsTheFixedPointOfTheFeedbackLaw)
{
    // A steady level with a pass-through detector: the exponent settles where
    // g = -slope (A gIn e^(-g) - T); below the threshold the gain stays at unity.
    for (double fs : sampleRates)
        for (float slope : { -1.0f, -2.2f, -5.0f })
            for (double amplitude : { 0.1, 0.3, 0.5, 1.0, 2.0, 8.0 })
            {
                SCOPED_TRACE (testing::Message() << "fs " << fs << " slope " << slope << " amplitude " << amplitude);
                FourParameterCompressorCore core;
                const float inputGain = 1.4f, outputGain = 0.7f;
                configure (core, 1, fs, slope, 1.0, inputGain, outputGain, false);

                std::int64_t n = 0;
                const auto r = run (core, 1, fs, 0.5, [amplitude] (std::int64_t) { return (float) amplitude; }, n);
                const double g = fixedPoint (amplitude * inputGain, -slope);
                const double expected = amplitude * inputGain * std::exp (-g) * outputGain;
                EXPECT_NEAR (r.left.back(), expected, 1e-3 * expected);
                if (amplitude * inputGain < threshold)
                    EXPECT_FLOAT_EQ (core.gainExponent, 1e-6f);
                else
                    EXPECT_NEAR (core.gainExponent, g, 1e-3 * g + 1e-6);
            }
}

TEST (FourParameterCompressorCore, StepsCompressWithTheAttackAndRecoverWithTheRelease)
{
    // The owner's set-up: 200 Hz high-passed detector, 9 dB into the detector and the audio,
    // slope -2.2, a 1 s release. A 1 kHz tone steps from well below the threshold to well
    // above it and back.
    for (double fs : sampleRates)
    {
        SCOPED_TRACE (testing::Message() << "fs " << fs);
        FourParameterCompressorCore core;
        const float inputGain = std::pow (10.0f, 9.0f / 20.0f);
        configure (core, 2, fs, -2.2f, 1.0, inputGain, 1.0f, true);
        const auto tone = [fs] (double amplitude) {
            return [fs, amplitude] (std::int64_t n) { return (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) n / fs)); };
        };
        std::int64_t n = 0;

        // Quiet: the gain is the input gain alone.
        const auto quiet = run (core, 2, fs, 0.3, tone (0.05), n);
        EXPECT_NEAR (peakOf (quiet.left, quiet.left.size() / 2), 0.05 * inputGain, 2e-4);
        EXPECT_FLOAT_EQ (core.gainExponent, 1e-6f);

        // Loud: the gain falls to the fixed point of the detector's peak level, within the
        // first tens of milliseconds, but not at once.
        const auto loud = run (core, 2, fs, 1.0, tone (0.5), n);
        const double peakLevel = 0.5 * inputGain * highPassMagnitude (200.0, 1000.0, fs);
        const double settled = fixedPoint (peakLevel, 2.2);
        const double expectedPeak = 0.5 * inputGain * std::exp (-settled);
        // The attack acts only on the few samples around each peak, and the release between
        // them holds the exponent a little under the peak's fixed point (1.2 % more level,
        // measured, at both rates).
        const float settledPeak = peakOf (loud.left, loud.left.size() - (size_t) (0.1 * fs));
        EXPECT_GE (settledPeak, expectedPeak);
        EXPECT_LT (settledPeak, 1.025 * expectedPeak);
        EXPECT_LT (loud.exponent.front(), 0.5 * settled);
        const auto blocksIn30ms = (size_t) (0.03 * fs / 32.0);
        EXPECT_GT (loud.exponent[blocksIn30ms], 0.9 * settled);

        // Quiet again: nothing drives the exponent, which decays by the release factor per
        // sample, e^(-t / 1 s) with the base 2.718, and the gain returns towards unity.
        const double g0 = core.gainExponent;
        const auto recovery = run (core, 2, fs, 1.0, tone (0.05), n);
        for (double t : { 0.25, 0.5, 0.99 })
        {
            const auto block = (size_t) std::lround (t * fs / 32.0) - 1;
            const double samples = 32.0 * (double) (block + 1);
            const double expected = g0 * std::pow (2.718, -samples / fs);
            EXPECT_NEAR (recovery.exponent[block], expected, 2e-3 * expected) << "t " << t;
        }
        // The tone's level over the last cycle follows the recovered gain.
        const double gEnd = recovery.exponent.back();
        EXPECT_NEAR (peakOf (recovery.left, recovery.left.size() - (size_t) (fs / 1000.0)), 0.05 * inputGain * std::exp (-gEnd), 2e-3 * 0.05 * inputGain);
        EXPECT_LT (gEnd, 0.4 * g0);
    }
}

TEST (FourParameterCompressorCore, DetectorReadsTheAudioOrTheSideChainInputs)
{
    // One loud block among four silent ones; the detector compresses only when it reads it.
    // Stereo detection averages the two detectors, so a side channel read by both counts whole
    // and one read by one detector counts half.
    struct Case { int channels, sidechain; double weight[4]; };
    const Case cases[] {
        { 1, 0, { 1, 0, 0, 0 } },
        { 1, 1, { 0, 1, 0, 0 } },
        { 2, 0, { 0.5, 0.5, 0, 0 } },
        { 2, 1, { 0, 0, 1, 0 } },      // a single side-chain channel feeds both detectors
        { 2, 2, { 0, 0, 0.5, 0.5 } },
    };

    for (const auto& c : cases)
        for (int loud = 0; loud < 4; ++loud)
        {
            SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.sidechain << " side-chain, loud input " << loud);
            FourParameterCompressorCore core;
            configure (core, c.channels, 44100.0, -2.0f, 1.0, 1.0f, 1.0f, false);
            SampleBlock in[4], out[2];
            for (int i = 0; i < 32; ++i)
                in[loud][i] = 1.0f;
            for (int b = 0; b < 400; ++b)
                core.processBlock (out, in, c.sidechain);

            const double level = c.weight[loud];
            EXPECT_NEAR (core.gainExponent, std::max (1e-6, fixedPoint (level, 2.0)), 2e-3);
        }
}

TEST (FourParameterCompressorCore, SilenceDecaysToTheFloorAndMonoLeavesTheSecondOutputAlone)
{
    FourParameterCompressorCore core;
    configure (core, 1, 48000.0, -3.0f, 0.4, 1.0f, 1.0f, true);
    core.gainExponent = 0.8f;

    SampleBlock in[2], out[2];
    for (int i = 0; i < 32; ++i)
        out[1][i] = 42.0f;
    double expected = 0.8;
    for (int b = 0; b < 9000; ++b)
    {
        core.processBlock (out, in, 0);
        for (int i = 0; i < 32; ++i)
            expected *= (double) core.releaseCoef;
        ASSERT_NEAR (core.gainExponent, std::max (expected, 1e-6), 1e-4 * expected + 1e-9) << b;
        ASSERT_EQ (blockAbsPeak (out[0].data), 0.0f);
    }
    EXPECT_EQ (core.gainExponent, 1e-6f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[1][i], 42.0f);
}

TEST (FourParameterCompressorCore, PrepareAndResetTouchOnlyWhatTheyOwn)
{
    FourParameterCompressorCore core;
    EXPECT_EQ (core.channelCount, 2);
    EXPECT_EQ (core.sampleRate, 44100.0f);
    EXPECT_EQ (core.slope, -3.0f);
    EXPECT_EQ (core.gainExponent, 0.0f);
    EXPECT_EQ (core.detectorFilter[0].sampleRate, 44100.0f);
    EXPECT_EQ (core.makeupFilter[1].b0, 1.0f);

    // The same rate again leaves the detector sections alone; a new one reaches both.
    core.detectorFilter[0].sampleRate = 1234.0f;
    core.prepare (1, 7, 44100.0f);
    EXPECT_EQ (core.channelCount, 1);
    EXPECT_EQ (core.detectorFilter[0].sampleRate, 1234.0f);
    core.makeupFilter[0].sampleRate = 5.0f;
    core.prepare (2, 2, 96000.0f);
    EXPECT_EQ (core.sampleRate, 96000.0f);
    EXPECT_EQ (core.detectorFilter[0].sampleRate, 96000.0f);
    EXPECT_EQ (core.detectorFilter[1].sampleRate, 96000.0f);
    EXPECT_EQ (core.makeupFilter[0].sampleRate, 5.0f);

    core.setLinearGainMode (0);
    EXPECT_EQ (core.gainExponent, 1e-6f);
    core.detectorFilter[1].y1 = 0.5f;
    core.makeupFilter[1].x2 = 0.25f;
    core.reset();
    EXPECT_EQ (core.gainExponent, 0.0f);
    EXPECT_EQ (core.detectorFilter[1].y1, 0.0f);
    EXPECT_EQ (core.makeupFilter[1].x2, 0.0f);
}

TEST (FourParameterCompressorCore, ProcessingInPlaceAllocatesNothing)
{
    FourParameterCompressorCore core;
    configure (core, 2, 44100.0, -2.2f, 1.0, 2.8f, 0.6f, true);
    core.makeupFilter[0].setDualShelf (100.0f, 0.85f, 18000.0f, 0.85f);
    core.makeupFilter[1] = core.makeupFilter[0];

    SampleBlock io[2];
    zor::test::RealtimeScope realtime;
    for (int b = 0; b < 500; ++b)
    {
        io[0].fill (2);
        io[1].fill (2);
        core.processBlock (io, io, 0);
    }
    EXPECT_TRUE (std::isfinite (io[0][31]) && std::isfinite (io[1][31]));
}
