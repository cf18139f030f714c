/*
 * Compares the gain a leveler applies to tones with a calculated model of its cell, then checks
 * timing, level controls, solos, the side chain and oversampling. The helpers turn a control state
 * into a resistance, and that into a gain and a detector drive, then search for the state where
 * attack and release cancel. Input levels are largely multiples of thresholdAmplitude, which
 * follows from one peak reduction setting, so the models and the calculation have to share that
 * constant.
 */
#include "CompressorTestSupport.h"

#include "models/OpticalLeveler.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    enum { pGain = 0, pPeakReduction = 1, pLimit = 2, pModel = 6, pInLevel = 7, pMidSide = 8, pSidechain = 9,
           pParallel = 10, pOutput = 11, pHarmonics = 14, pMidSolo = 15, pSideSolo = 16, pOversampling = 17,
           pTimeConstant = 18 };

    // Used by the expected curve and, as a percentage, by makeLeveler. At 0.5 the drive is 10 to
    // the power 0.85, about 7.08, which puts the threshold amplitude at 0.25 / 7.08, about 0.035.
    constexpr double peakReductionN = 0.5;
    const double drive = std::pow (10.0, 34.0 * peakReductionN / 20.0);

    /** The cell's resistance for a control state V, through the detector's soft threshold. */
    double cellResistance (double v)
    {
        // y = 0 gives 1e6, y = 1 gives 1000 and y = 2 gives 1. The branches meet at y = 1 and are
        // split there because a negative base raised to 1.5 would be NaN.
        const double y = softThreshold (v, 0.35, 0.25);
        return y < 1.0 ? 1000.0 * std::pow (1000.0, std::pow (1.0 - y, 1.5)) : 1000.0 * std::pow (1000.0, -std::pow (y - 1.0, 1.5));
    }

    double cellGain (double r, bool limit) { return (limit ? 1.086 : 1.068) * r / (r + 68000.0); }
    double detectorDrive (double r, bool limit)
    {
        // In limit mode p, 1755 at a setting of 0.5, is added to r, so about 0.027 of the drive
        // remains even at r = 0. In compress mode the drive falls to 0 along with r.
        const double p = (1.0 - 0.7 * peakReductionN) * 2700.0;
        return limit ? 1.068 * (p + r) / (r + 2700.0 + 68000.0) : 1.068 * r / (r + 68000.0);
    }

    /** The gain reduction (dB, against the resting cell) at which the control state of a
        steady sine of amplitude a balances attack and release over a cycle. The detector
        sees the tube-stage voicing and the side-chain filter at 1 kHz. */
    double referenceReductionDb (double a, bool limit, double fs)
    {
        const double voicing = peakMagnitude (2.5, 65.0, 0.7, 1000.0, fs) * peakMagnitude (-3.2, 63.0, 0.6, 1000.0, fs);
        const double detector = peakMagnitude (-1.0, 360.0, 0.5, 1000.0, fs);  // "Sidechain" at its bottom
        // The remaining distance shrinks to 1% in 0.12 s.
        const double attack = 1.0 - std::pow (10.0, -2.0 / (fs * 0.12));
        // A tenth of a second holds 100 whole cycles of 1 kHz, 4410 samples at 44.1 kHz, so no
        // partial cycle biases the sum.
        const int n = (int) fs / 10;
        // The time to fall to 1% is 1 s above 0.57 and 10 s below 0.47. In between it grows
        // smoothly, for example to about 3.2 s at 0.52, and meets both ends without a step.
        auto release = [fs] (double v)
        {
            if (v > 0.57) return 1.0 - std::pow (10.0, -2.0 / fs);
            if (v > 0.47) return 1.0 - std::pow (10.0, -2.0 / (fs * std::pow (10.0, (0.57 - v) * 10.0)));
            return 1.0 - std::pow (10.0, -2.0 / (fs * 10.0));
        };
        // Net movement of the state if it were held at v. At v = 0 no term is negative; a higher v
        // lowers the drive and subtracts more, so the zero crossing is the steady state.
        auto balance = [&] (double v)
        {
            const double d = detectorDrive (cellResistance (v), limit);
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double e = d * std::fabs (a * voicing * detector * std::sin (twoPi * 1000.0 * i / fs)) * drive - v;
                sum += e * (e >= 0.0 ? attack : release (v));
            }
            return sum;
        };
        const double resting = cellGain (1.0e6, limit);
        const double v = bisect (balance, 0.0, 5.0);
        return 20.0 * std::log10 (cellGain (cellResistance (v), limit) / resting);
    }

    std::unique_ptr<TEffect> makeLeveler (float rate, bool limit)
    {
        auto model = makeModel (413, rate);
        setAll (*model, { { pParallel, 100.0f }, { pOutput, 0.0f }, { pGain, 50.0f }, { pSidechain, 0.0f },
                          { pPeakReduction, (float) (100.0 * peakReductionN) }, { pLimit, limit ? 1.0f : 0.0f },
                          { pHarmonics, -15.0f } });
        return model;
    }

    // The cell starts to move where the drive reaches the soft threshold's knee (0.25).
    const float thresholdAmplitude = (float) (0.25 / drive);
}

TEST (OpticalLeveler, StaticCurveAndMeterFollowTheCellBalanceInCompressAndLimit)
{
    for (float rate : { 44100.0f, 96000.0f })
        for (bool limit : { false, true })
        {
            // At 1% of the threshold the cell stays at rest, so this gain is the zero point for
            // the reductions below.
            auto quiet = makeLeveler (rate, limit);
            const double linearDb = steadyGainDb (*quiet, thresholdAmplitude * 0.01f, rate, 0.5);
            for (float levelDb : { -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
            {
                const float a = thresholdAmplitude * std::pow (10.0f, levelDb / 20.0f);
                // A new model per level keeps the state left by one tone out of the next
                // measurement.
                auto model = makeLeveler (rate, limit);
                const double measured = steadyGainDb (*model, a, rate, 4.0) - linearDb;
                const double expected = referenceReductionDb (a, limit, rate);
                EXPECT_NEAR (measured, expected, 0.3 + 0.05 * std::fabs (expected))
                    << "rate " << rate << " limit " << limit << " level " << levelDb;
                // The meter includes the resting gain that the measured difference cancels: 0 dB
                // in compress mode, about 0.15 dB in limit mode.
                const double meterExpected = measured + 20.0 * std::log10 (cellGain (1.0e6, limit));
                EXPECT_NEAR (model->getMeterValue (0), meterExpected, 0.3 + 0.05 * std::fabs (measured))
                    << "rate " << rate << " limit " << limit << " level " << levelDb;
                if (levelDb <= -10.0f)
                    EXPECT_NEAR (measured, 0.0, 0.05);
            }
        }
}

TEST (OpticalLeveler, ReleaseAndAttackTimesHoldAtBothRates)
{
    double releaseTimes[2] = {}, attackTimes[2] = {};
    int r = 0;
    for (float rate : { 44100.0f, 96000.0f })
    {
        auto model = makeLeveler (rate, false);
        const int onset = (int) (0.5f * rate), offset = (int) (3.5f * rate);
        ToneRun run;
        run.rate = rate;
        run.freq = 3000.0f;
        run.amplitude = burst (thresholdAmplitude * 0.3f, thresholdAmplitude * 10.0f, onset, offset);
        const auto out = runTone (*model, run, (int) (6.0f * rate));
        // With 1 ms windows the indices below are milliseconds: 400 lies before the onset at 500,
        // and 3490 just before the offset at 3500.
        const double window = 0.001;
        const auto gains = windowGainsDb (out, run.amplitude, rate, window, run.freq);
        std::vector<double> gr (gains.size());
        for (std::size_t i = 0; i < gains.size(); ++i)
            gr[i] = gains[i] - gains[400];
        const double settled = gr[3490];
        ASSERT_LT (settled, -6.0);
        // Reduction is negative, so attack is a downward crossing and release an upward one. The
        // half places the time mid-window: a crossing at 520 gives 20.5 ms.
        attackTimes[r] = (firstCrossing (gr, 500, 0.63 * settled, false) - 500 + 0.5) * window;
        releaseTimes[r] = (firstCrossing (gr, 3500, 0.37 * settled, true) - 3500 + 0.5) * window;
        ++r;
    }
    EXPECT_GT (attackTimes[0], 0.005);
    EXPECT_NEAR (attackTimes[1], attackTimes[0], 0.1 * attackTimes[0]);
    EXPECT_GT (releaseTimes[0], 0.05);
    EXPECT_NEAR (releaseTimes[1], releaseTimes[0], 0.05 * releaseTimes[0]);
}

TEST (OpticalLeveler, SilentUntilOutputThenGainOutputInLevelAndSolosScale)
{
    auto fresh = makeModel (413, 44100.0f);
    EXPECT_LT (steadyGainDb (*fresh, 0.1f, 44100.0f, 0.1), -100.0);

    for (float rate : { 44100.0f, 96000.0f })
    {
        // Far below the threshold, so the level changes are not masked by gain reduction.
        const float a = thresholdAmplitude * 0.01f;
        auto base = makeLeveler (rate, false);
        auto louder = makeLeveler (rate, false);
        setAll (*louder, { { pGain, 75.0f }, { pOutput, 3.0f }, { pInLevel, 2.0f } });
        // Gain from 50 to 75 adds 28 * 0.25 = 7 dB; output 3 dB; input 2 dB.
        EXPECT_NEAR (steadyGainDb (*louder, a, rate, 0.5) - steadyGainDb (*base, a, rate, 0.5), 12.0, 0.1);

        auto ms = makeLeveler (rate, false);
        setAll (*ms, { { pMidSide, 1.0f }, { pSideSolo, 1.0f } });
        EXPECT_LT (steadyGainDb (*ms, a, rate, 0.5), -60.0);
        ms->setParameter (pMidSolo, 0, 1.0f);
        EXPECT_NEAR (steadyGainDb (*ms, a, rate, 0.5), steadyGainDb (*base, a, rate, 0.5), 0.1);
    }
}

TEST (OpticalLeveler, SideChainDrivesTheCellAndOversamplingIsAppliedByTheAudioThread)
{
    auto keyed = makeLeveler (44100.0f, false);
    ToneRun run;
    run.amplitude = [] (int) { return thresholdAmplitude * 0.1f; };
    run.sidechains = 1;
    run.sidechain = [] (int n) { return 10.0f * thresholdAmplitude * (float) std::sin (twoPi * 1000.0 * n / 44100.0); };
    runTone (*keyed, run, 44100 * 2);
    // The main tone alone, 20 dB below the threshold, would leave the cell at rest, so this
    // reduction has to come from the side chain.
    EXPECT_LT (keyed->getMeterValue (0), -3.0f);

    auto model = makeModel (413, 48000.0f);
    auto* leveler = static_cast<OpticalLeveler*> (model.get());
    EffectInfo info;
    for (auto [setting, factor, latency] : { std::tuple { 1.0f, 2, 3 }, std::tuple { 2.0f, 4, 4 }, std::tuple { 0.0f, 1, 0 } })
    {
        model->setParameter (pOversampling, 0, setting);
        // The latency is expected as soon as the parameter is set, while the factor and the unit's
        // rate are checked only after a block has been processed.
        model->getInfo (info);
        EXPECT_EQ (info.latencySamples, latency);
        SampleBlock in[2], out[2];
        model->process (out, in, 0);
        EXPECT_EQ (leveler->getOversamplingFactor(), factor);
        EXPECT_FLOAT_EQ (leveler->getUnit (0).sampleRate, 48000.0f * (float) factor);
    }
}
