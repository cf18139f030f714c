/*
 * Measures the compressor stage's gain on tones and compares it with a reference solved here from
 * the detector and smoothing equations. The static test takes the uncompressed gain off each
 * reading, so that just the gain reduction is compared; the release test times the recovery after
 * a loud burst. Parameter writes are picked up by process, so a block is run before the core is
 * read or the rate changed.
 */
#include "CompressorTestSupport.h"

#include "models/FourParameterCompressor.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    enum { pSustain = 0, pRelease = 1, pRatio = 2, pLevel = 3 };
    const double threshold = std::pow (10.0, -9.0 / 20.0);

    /** Magnitude at f of the 200 Hz first-order high-pass through the bilinear transform. */
    double detectorMagnitude (double f, double fs)
    {
        // The bilinear transform bends the frequency axis, so f is first mapped to its analog
        // equivalent. At 1 kHz and 44.1 kHz fa is about 1001.7 Hz and the result 0.981.
        const double fa = fs / 3.141592653589793 * std::tan (3.141592653589793 * f / fs);
        return fa / std::sqrt (fa * fa + 200.0 * 200.0);
    }

    /** The exponent g (gain e^-g) at which a steady sine balances attack and release over a cycle. */
    double referenceReductionDb (double slope, double sustain, double a, double fs)
    {
        // The attack error falls to a hundredth in 20 ms (10^-2 after 0.02·fs samples); the
        // release below shrinks g by a factor of 2.718 per second.
        const double attack = std::pow (10.0, -2.0 / (0.02 * fs));
        const double release = std::pow (2.718, -1.0 / fs);
        const double peak = a * detectorMagnitude (1000.0, fs) * sustain;
        // A tenth of a second holds 100 whole cycles of 1 kHz (4410 samples at 44.1 kHz), so no
        // part cycle biases the sum.
        const int n = (int) fs / 10;
        auto balance = [&] (double g)
        {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
            {
                // The level is already reduced by e^-g when it meets the threshold, as in a
                // feedback compressor, so g must be solved for. The sum falls as g grows, which
                // gives bisect a single crossing.
                const double level = std::fabs (peak * std::sin (twoPi * 1000.0 * i / fs)) * std::exp (-g);
                const double v = (level - threshold) * -slope - g;
                sum += v > 0.0 ? v * (1.0 - attack) : g * (release - 1.0);
            }
            return sum;
        };
        return -8.685889638 * bisect (balance, 0.0, 20.0);
    }

    /** As both owners set it. */
    std::unique_ptr<FourParameterCompressor> makeStage (float rate, float ratio = 3.0f)
    {
        auto stage = std::make_unique<FourParameterCompressor>();
        setAll (*stage, { { pSustain, 9.0f }, { pRelease, 1.0f }, { pRatio, ratio }, { pLevel, -4.0f } });
        stage->prepare (2, 2, rate);
        stage->reset();
        return stage;
    }
}

TEST (FourParameterCompressor, StaticCurveFollowsTheCoreBalanceAtTwoRatiosAndRates)
{
    const double sustain = std::pow (10.0, 9.0 / 20.0);
    const float thresholdAmplitude = (float) (threshold / sustain);
    for (float rate : { 44100.0f, 96000.0f })
        for (auto [ratio, slope] : { std::pair { 3.0f, -2.2 }, std::pair { 10.0f, -5.0 } })
        {
            auto quiet = makeStage (rate, ratio);
            const double linearDb = steadyGainDb (*quiet, thresholdAmplitude * 0.01f, rate, 0.5);
            // Sustain +9 dB and Level -4 dB; the make-up shelves are near unity at 1 kHz.
            EXPECT_NEAR (linearDb, 5.0, 0.1);
            // Levels are relative to the threshold. At 0 dB the detector's high-pass still holds
            // the peak at 0.98 of it, so the first three levels expect no reduction and the last
            // two test the curve.
            for (float levelDb : { -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
            {
                const float a = thresholdAmplitude * std::pow (10.0f, levelDb / 20.0f);
                auto stage = makeStage (rate, ratio);
                const double measured = steadyGainDb (*stage, a, rate, 4.0) - linearDb;
                EXPECT_NEAR (measured, referenceReductionDb (slope, sustain, a, rate), 0.3)
                    << "rate " << rate << " ratio " << ratio << " level " << levelDb;
            }
        }
}

// Both owners set Release at 44.1 kHz in their constructors and prepare later at the real rate:
// the release time must follow the rate.
TEST (FourParameterCompressor, ReleaseTimeHoldsAfterPreparingAtAnotherRate)
{
    double times[2] = {};
    int r = 0;
    for (float rate : { 44100.0f, 96000.0f })
    {
        FourParameterCompressor stage;
        setAll (stage, { { pSustain, 9.0f }, { pRelease, 1.0f }, { pRatio, 3.0f }, { pLevel, -4.0f } });
        SampleBlock in[2], out[2];
        stage.process (out, in, 0);  // the values are taken at 44.1 kHz
        // A release coefficient left at its 44.1 kHz value would give 44100 / 96000 = 0.46 s at
        // the second rate, far outside the 0.05 s tolerance.
        stage.prepare (2, 2, rate);

        const float quiet = 0.01f, loud = 1.0f;
        ToneRun run;
        run.rate = rate;
        run.freq = 3000.0f;
        run.amplitude = burst (quiet, loud, (int) (0.5f * rate), (int) (1.5f * rate));
        const auto out2 = runTone (stage, run, (int) (5.0f * rate));
        const auto gains = windowGainsDb (out2, run.amplitude, rate, 0.001, run.freq);
        std::vector<double> depth (gains.size());
        // Windows last 1 ms: 400 lies before the burst, 1490 near its end and 1520 just after it,
        // in the release.
        for (std::size_t i = 0; i < gains.size(); ++i)
            depth[i] = gains[400] - gains[i];  // 8.69·g: linear in the exponent
        ASSERT_GT (depth[1490], 3.0);
        times[r] = timeConstant (depth, 1520, 0.001);
        EXPECT_NEAR (times[r], 1.0 / std::log (2.718), 0.05) << rate;
        ++r;
    }
    EXPECT_NEAR (times[1], times[0], 0.05 * times[0]);
}

TEST (FourParameterCompressor, QueryOnlyChangesNothingAndTheTableClamps)
{
    FourParameterCompressor stage;
    EXPECT_FLOAT_EQ (stage.setParameter (pRatio, 1, 5.0f), 0.5f);
    EXPECT_FLOAT_EQ (stage.setParameter (pLevel, 1, 10.0f), 1.0f);  // clamped to 0 dB
    SampleBlock in[2], out[2];
    stage.process (out, in, 0);
    // The core still has its starting slope, because the calls with mode 1 returned normalised
    // values without writing. The mode 0 write below does reach it.
    EXPECT_FLOAT_EQ (stage.getCore().slope, -3.0f);
    stage.setParameter (pRatio, 0, 10.0f);
    stage.process (out, in, 0);
    EXPECT_FLOAT_EQ (stage.getCore().slope, -5.0f);

    EffectInfo info;
    EXPECT_EQ (stage.getInfo (info), FourParameterCompressor::parameterTable);
    EXPECT_EQ (info.parameterCount, 4);
    EXPECT_EQ (info.latencySamples, 0);
}
