/*
 * Drives the vari-mu compressor, model 404, with sine tones and checks its gain against a
 * control-voltage equation solved in the test itself. The static test compares measured reduction
 * and the meter with that solution, while the burst test turns gain back into control voltage to
 * time attack and release. Tones are scaled from the amplitude at which the rectifier opens, so a
 * test can choose to sit below or above compression. The remaining tests cover gain staging,
 * linking, the side chain and the moment oversampling takes effect.
 */
#include "CompressorTestSupport.h"

#include "models/VariMuCompressor.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    // Indices handed straight to setParameter, so they have to match the model's own numbering.
    // Numbers left out are not touched by these tests.
    enum { pRightThreshold = 1, pRightDc = 2, pRightMode = 3, pLeftGain = 4, pLeftThreshold = 5, pLeftDc = 6,
           pLeftMode = 7, pMix = 8, pLevel = 9, pLatVert = 10, pSidechainRight = 11, pSidechainLeft = 12,
           pOversampling = 18, pLink = 19, pHarmonics = 20 };

    constexpr double thresholdScale = 3.5 * 0.5, dcThreshold = 0.4 * 0.5 + 0.05;
    constexpr double discharge[6] = { 1.0 / 61944.0, 1.0 / 149855.0, 1.0 / 150000.0, 1.0 / 220000.0, 0, 0 };

    /** The control voltage at which a steady sine of amplitude a charges the single-capacitor
        network as fast as it discharges, over a cycle: mean(drive)·gc = m·v. */
    double referenceReductionDb (int network, double a, double fs)
    {
        // A tenth of a second holds exactly 100 cycles of the 1 kHz sine, so the mean has no
        // partial-cycle error at either rate.
        const int n = (int) fs / 10;
        auto balance = [&] (double v)
        {
            const double g = std::max (0.001, 1.0 - 10.0 * v);
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
            {
                // The detector sees the signal after gain g. Raising v therefore lowers the drive
                // as well as adding discharge, so the balance falls steadily and has a single
                // crossing to bisect.
                const double x = std::fabs (a * std::sin (twoPi * 1000.0 * i / fs)) * g * 0.6 * thresholdScale - dcThreshold - v;
                sum += softThreshold (x, 0.0, -0.06) * 0.00125;
            }
            return sum / n - discharge[network] * v;
        };
        // At v = 0.1 the gain has reached its 0.001 floor, or -60 dB, so the bracket spans the
        // whole control range.
        const double v = bisect (balance, 0.0, 0.1);
        return 20.0 * std::log10 (std::max (0.001, 1.0 - 10.0 * v));
    }

    std::unique_ptr<TEffect> makeVariMu (float rate, int network)
    {
        auto model = makeModel (404, rate);
        // Both sides get identical settings, so a result does not depend on which channel is
        // measured.
        setAll (*model, { { pLatVert, 0.0f }, { pLeftThreshold, 5.0f }, { pRightThreshold, 5.0f }, { pLeftDc, 5.0f },
                          { pRightDc, 5.0f }, { pLeftMode, (float) network }, { pRightMode, (float) network },
                          { pSidechainLeft, 30.0f }, { pSidechainRight, 30.0f }, { pHarmonics, -23.0f } });
        return model;
    }

    // The rectifier opens 0.06 below zero.
    const float thresholdAmplitude = (float) ((dcThreshold - 0.06) / (0.6 * thresholdScale));
}

TEST (VariMuCompressor, StaticCurveAndMeterFollowTheNetworkBalanceForTwoNetworksAndRates)
{
    for (float rate : { 44100.0f, 96000.0f })
        for (int network : { 0, 3 })
        {
            auto quiet = makeVariMu (rate, network);
            // At 40 dB below the threshold nothing is reduced, so this is the fixed gain to
            // subtract from later readings.
            const double linearDb = steadyGainDb (*quiet, thresholdAmplitude * 0.01f, rate, 0.5);
            for (float levelDb : { -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
            {
                // The threshold amplitude is 0.19 / 1.05, about 0.181, so the +20 dB step plays at
                // about 1.81.
                const float a = thresholdAmplitude * std::pow (10.0f, levelDb / 20.0f);
                // A new model for each level keeps charge left by one tone from affecting the
                // next.
                auto model = makeVariMu (rate, network);
                const double measured = steadyGainDb (*model, a, rate, 4.0) - linearDb;
                const double expected = referenceReductionDb (network, a, rate);
                EXPECT_NEAR (measured, expected, 0.3 + 0.05 * std::fabs (expected))
                    << "rate " << rate << " network " << network << " level " << levelDb;
                EXPECT_NEAR (model->getMeterValue (1), measured, 0.3 + 0.05 * std::fabs (measured))
                    << "rate " << rate << " network " << network << " level " << levelDb;
                // At 0 dB the sine's peak only just reaches the rectifier's opening point, so no
                // control voltage should build up.
                if (levelDb <= 0.0f)
                    EXPECT_NEAR (measured, 0.0, 0.05);
            }
        }
}

TEST (VariMuCompressor, ReleaseFollowsTheNetworkTimeConstantAndAttackHoldsAtBothRates)
{
    double attackTimes[2] = {};
    int r = 0;
    for (float rate : { 44100.0f, 96000.0f })
    {
        auto model = makeVariMu (rate, 0);
        ToneRun run;
        run.rate = rate;
        run.freq = 3000.0f;
        // With 1 ms windows the loud part covers windows 500 to 2500; the window numbers below
        // depend on these times.
        run.amplitude = burst (thresholdAmplitude * 0.3f, thresholdAmplitude * 10.0f, (int) (0.5f * rate), (int) (2.5f * rate));
        const auto out = runTone (*model, run, (int) (4.0f * rate));
        const double window = 0.001;
        const auto gains = windowGainsDb (out, run.amplitude, rate, window, run.freq);
        std::vector<double> v (gains.size());
        // Window 400 lies in the quiet lead-in and serves as zero reduction. A fall of 6.02 dB
        // gives gain 0.5 and so v = 0.05.
        for (std::size_t i = 0; i < gains.size(); ++i)
            v[i] = (1.0 - std::pow (10.0, (gains[i] - gains[400]) / 20.0)) / 10.0;  // gain = 1 - 10 v
        const double settled = v[2490];
        ASSERT_GT (settled, 0.02);
        // Takes the first window to reach 63 % of the settled voltage; the added 0.5 places the
        // crossing at the middle of that window.
        attackTimes[r++] = (firstCrossing (v, 500, 0.63 * settled, true) - 500 + 0.5) * window;

        // Discharge through the network's resistor: v' = -m v / (1.1 C).
        const double expected = 1.1 * 2e-6 * 61944.0;
        EXPECT_NEAR (timeConstant (v, 2510, window), expected, 0.05 * expected) << rate;
    }
    EXPECT_GT (attackTimes[0], 0.0);
    // The extra 0.001 allows for one window of timing resolution.
    EXPECT_NEAR (attackTimes[1], attackTimes[0], 0.15 * attackTimes[0] + 0.001);
}

TEST (VariMuCompressor, LevelMixGainLinkAndSideChain)
{
    const float a = thresholdAmplitude * 0.05f;
    for (float rate : { 44100.0f, 96000.0f })
    {
        auto base = makeVariMu (rate, 0);
        auto louder = makeVariMu (rate, 0);
        setAll (*louder, { { pLevel, 4.0f }, { pLeftGain, 3.0f } });
        // The tone is 26 dB below the threshold, so the 4 dB and 3 dB settings simply add up to 7
        // dB.
        EXPECT_NEAR (steadyGainDb (*louder, a, rate, 0.5) - steadyGainDb (*base, a, rate, 0.5), 7.0, 0.1);
    }

    // Linked: a loud right channel reduces the quiet left one.
    auto linked = makeVariMu (44100.0f, 0);
    linked->setParameter (pLink, 0, 1.0f);
    ToneRun stereo;
    stereo.amplitude = [] (int) { return thresholdAmplitude * 0.3f; };
    // The right channel plays at 0.3 · 30 = 9 times the threshold amplitude, while the left alone
    // would stay uncompressed.
    stereo.rightScale = 30.0f;
    runTone (*linked, stereo, 44100 * 2);
    EXPECT_LT (linked->getMeterValue (1), -3.0f);  // channel 0's reading

    // A loud external side chain compresses a quiet program.
    auto keyed = makeVariMu (44100.0f, 0);
    ToneRun run;
    run.amplitude = [a] (int) { return a; };
    run.sidechains = 1;
    run.sidechain = [] (int n) { return 3.0f * (float) std::sin (twoPi * 500.0 * n / 44100.0); };
    runTone (*keyed, run, 44100 * 2);
    EXPECT_LT (keyed->getMeterValue (1), -3.0f);
    EXPECT_EQ (keyed->getMeterValueOfKind (2, 0, 1), 0.0f);
}

TEST (VariMuCompressor, OversamplingIsAppliedByTheAudioThreadWithItsLatency)
{
    auto model = makeModel (404, 44100.0f);
    auto* variMu = static_cast<VariMuCompressor*> (model.get());
    EffectInfo info;
    model->setParameter (pOversampling, 0, 1.0f);
    // The new latency is reported as soon as the parameter is set, while the switch itself waits
    // for the next process() call.
    model->getInfo (info);
    EXPECT_EQ (info.latencySamples, 3);
    EXPECT_FALSE (variMu->isOversampling());
    SampleBlock in[2], out[2];
    model->process (out, in, 0);
    EXPECT_TRUE (variMu->isOversampling());
    EXPECT_FLOAT_EQ (variMu->getChannel (0).rate, 88200.0f);
}
