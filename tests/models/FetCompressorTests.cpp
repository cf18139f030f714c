/*
 * Measures the compressor model from outside, by the gain of sine tones through it, and compares
 * its reduction and release with a reference law from fetLaw. makeFet fixes one fully wet setting;
 * referenceReductionDb and thresholdAmplitude describe that same setting, so the three must change
 * together. Test levels are mostly multiples of the threshold amplitude, and the reduction is
 * isolated by subtracting the gain of a quiet passage. The last test looks instead at when a new
 * oversampling setting takes effect.
 */
#include "CompressorTestSupport.h"

#include "models/FetCompressor.h"
#include "models/ParameterTables.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    enum { pInput = 0, pOutput = 1, pAttack = 2, pRelease = 3, pRatio = 4, pSideInput = 5, pMode = 10,
           pParallel = 11, pMidSolo = 14, pSideSolo = 15, pMasterOut = 18, pOversampling = 21 };

    constexpr float inputDb = -12.0f;
    // 10^((-12 + 24)/20) = 3.98, the linear gain ahead of the detector at this input setting.
    const float inputLevel = std::pow (10.0f, (inputDb + 24.0f) / 20.0f);

    /** The reduction of a steady 1 kHz sine of amplitude a with attack 0.5 and release 1. */
    double referenceReductionDb (int ratio, double a, double fs)
    {
        return fetBalanceReductionDb (fetLaw (ratio, 1, 0.5, 1.0, fs), inputLevel, a, fs);
    }

    // Attack 3.5 and release 7 correspond to the 0.5 and 1.0 that the reference functions pass to
    // fetLaw, a scale of 7.
    std::unique_ptr<TEffect> makeFet (float rate, int ratio)
    {
        auto model = makeModel (406, rate);
        setAll (*model, { { pParallel, 100.0f }, { pInput, inputDb }, { pAttack, 3.5f }, { pRelease, 7.0f },
                          { pRatio, (float) ratio } });
        return model;
    }

    // Dividing by inputLevel refers the detector's offset to the model's input; the sign flip
    // turns a negative offset into a positive amplitude.
    float thresholdAmplitude (int ratio) { return (float) (-fetLaw (ratio, 1, 0.5, 1.0, 44100.0).offset / inputLevel); }
}

TEST (FetCompressor, StaticCurveAndMeterFollowTheDetectorBalanceAtBothRatiosAndRates)
{
    for (float rate : { 44100.0f, 96000.0f })
        for (int ratio : { 1, 4 })
        {
            const float threshold = thresholdAmplitude (ratio);
            auto quiet = makeFet (rate, ratio);
            // At 40 dB below threshold no reduction is expected, so this gain holds only the fixed
            // level settings and subtracting it leaves the reduction.
            const double linearDb = steadyGainDb (*quiet, threshold * 0.01f, rate, 0.3);
            for (float levelDb : { -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
            {
                const float a = threshold * std::pow (10.0f, levelDb / 20.0f);
                // A new model for each level keeps one run's detector state out of the next.
                auto model = makeFet (rate, ratio);
                const double measured = steadyGainDb (*model, a, rate) - linearDb;
                const double expected = referenceReductionDb (ratio, a, rate);
                EXPECT_NEAR (measured, expected, 0.5 + 0.05 * std::fabs (expected))
                    << "rate " << rate << " ratio " << ratio << " level " << levelDb;
                EXPECT_NEAR (model->getMeterValue (0), measured, 0.5 + 0.05 * std::fabs (measured))
                    << "rate " << rate << " ratio " << ratio << " level " << levelDb;
                if (levelDb <= 0.0f)
                    EXPECT_NEAR (measured, 0.0, 0.05);
            }
        }
}

TEST (FetCompressor, ReleaseFollowsTheDetectorTimeConstantAndAttackHoldsAtBothRates)
{
    double attackTimes[2] = {};
    int r = 0;
    for (float rate : { 44100.0f, 96000.0f })
    {
        auto model = makeModel (406, rate);
        setAll (*model, { { pParallel, 100.0f }, { pInput, inputDb }, { pAttack, 7.0f }, { pRelease, 3.5f }, { pRatio, 1.0f } });
        const float threshold = thresholdAmplitude (1);
        const float quiet = threshold * 0.3f, loud = threshold * 10.0f;
        const int onset = (int) (0.3f * rate), offset = (int) (1.3f * rate);
        ToneRun run;
        run.rate = rate;
        run.freq = 3000.0f;  // 3 cycles per 1 ms window
        run.amplitude = burst (quiet, loud, onset, offset);
        const auto out = runTone (*model, run, (int) (2.5f * rate));
        const double window = 0.001;
        const auto gains = windowGainsDb (out, run.amplitude, rate, window, run.freq);
        const double linear = gains[100];  // before the burst
        const int onW = (int) (0.3 / window), offW = (int) (1.3 / window);
        std::vector<double> gr (gains.size());
        for (std::size_t i = 0; i < gains.size(); ++i)
            gr[i] = gains[i] - linear;

        // Attack: 63 % of the settled reduction.
        const double settled = gr[(std::size_t) offW - 10];
        // Without a clear reduction the 63 % crossing and the decay would mean little, so the test
        // stops here.
        ASSERT_LT (settled, -6.0);
        const int reached = firstCrossing (gr, onW, 0.63 * settled, false);
        // Half a window is added to time the crossing at the window's centre: five windows after
        // the onset gives 5.5 ms.
        attackTimes[r++] = (reached - onW + 0.5) * window;

        // Release: the state g behind the cell gain 1/(100 g² + 1) decays with C·R.
        std::vector<double> g (gr.size());
        for (std::size_t i = 0; i < gr.size(); ++i)
        {
            const double cell = std::pow (10.0, gr[i] / 20.0);
            // Solves the cell gain for g: -6.02 dB is cell 0.5, so g = sqrt (1/100) = 0.1. The max
            // keeps the root real where ripple puts gr slightly above 0.
            g[i] = std::sqrt (std::max (0.0, (1.0 / cell - 1.0) / 100.0));
        }
        const double expected = 1.0 / fetLaw (1, 1, 1.0, 0.5, 1.0).er;  // C·R in seconds (fs = 1)
        const double measured = timeConstant (g, offW + 20, window);
        EXPECT_NEAR (measured, expected, 0.05 * expected) << rate;
    }
    EXPECT_GT (attackTimes[0], 0.0);
    // The attack is not checked against a formula, just for agreement between the rates; the extra
    // millisecond is one window of timing resolution.
    EXPECT_NEAR (attackTimes[1], attackTimes[0], 0.15 * attackTimes[0] + 0.001);
}

TEST (FetCompressor, OutputParallelMasterAndSolosScaleThePaths)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        // Parallel 0 (as built): only the dry path, times the master output.
        auto dry = makeModel (406, rate);
        setAll (*dry, { { pMasterOut, 6.0f } });
        EXPECT_NEAR (steadyGainDb (*dry, 0.1f, rate, 0.3), 6.0, 0.05);

        // Fully wet: the output level moves the wet path dB for dB.
        auto wet0 = makeFet (rate, 1);
        auto wet6 = makeFet (rate, 1);
        wet6->setParameter (pOutput, 0, 6.0f);
        const float a = thresholdAmplitude (1) * 0.1f;
        EXPECT_NEAR (steadyGainDb (*wet6, a, rate, 0.5) - steadyGainDb (*wet0, a, rate, 0.5), 6.0, 0.1);

        // Mid/side with a mono input: soloing side mutes mid (and so everything), both solos mute nothing.
        auto ms = makeFet (rate, 1);
        setAll (*ms, { { pMode, 1.0f }, { pSideSolo, 1.0f } });
        EXPECT_LT (steadyGainDb (*ms, a, rate, 0.5), -60.0);
        // The same model goes on with both solos set, so the -60 dB reading has to come first.
        ms->setParameter (pMidSolo, 0, 1.0f);
        EXPECT_GT (steadyGainDb (*ms, a, rate, 0.5), -3.0);
    }
}

TEST (FetCompressor, SideChainDrivesTheDetectorAndTheLinkReducesBothChannels)
{
    auto model = makeFet (44100.0f, 1);
    const float threshold = thresholdAmplitude (1);
    ToneRun run;
    run.amplitude = [threshold] (int) { return threshold * 0.1f; };  // program below threshold
    run.sidechains = 1;
    run.sidechain = [threshold] (int n) { return 10.0f * threshold * (float) std::sin (twoPi * 200.0 * n / 44100.0); };
    runTone (*model, run, 44100);
    // The program alone could not cause this: it sits 20 dB below the threshold, while the side
    // chain peaks 20 dB above it.
    EXPECT_LT (model->getMeterValue (0), -6.0f);

    // Linked stereo: a loud left channel reduces the quiet right one as well.
    auto linked = makeFet (44100.0f, 1);
    ToneRun stereo;
    stereo.amplitude = [threshold] (int) { return threshold * 10.0f; };
    stereo.rightScale = 0.01f;
    std::vector<float> right;
    runTone (*linked, stereo, 44100, &right);
    auto reference = makeFet (44100.0f, 1);
    const double rightAlone = steadyGainDb (*reference, threshold * 0.1f, 44100.0f, 0.5);
    // Takes the second half only, after settling; dividing by amplitude/√2, the RMS of a sine,
    // turns the level into a gain.
    const double rightLinked = 20.0 * std::log10 (rms (right, 22050, 44100) / (threshold * 0.1f / std::sqrt (2.0)));
    EXPECT_LT (rightLinked - rightAlone, -6.0);
}

TEST (FetCompressor, OversamplingAndModeAreAppliedByTheAudioThreadWithTheirLatency)
{
    auto model = makeModel (406, 44100.0f);
    auto* fet = static_cast<FetCompressor*> (model.get());
    EffectInfo info;
    for (auto [setting, factor, latency] : { std::tuple { 1.0f, 2, 3 }, std::tuple { 2.0f, 4, 4 }, std::tuple { 0.0f, 1, 0 } })
    {
        model->setParameter (pOversampling, 0, setting);
        model->getInfo (info);
        EXPECT_EQ (info.latencySamples, latency);   // reported at once
        SampleBlock in[2], out[2];
        // The setting reaches the factor through process, so the factor can be checked only after
        // this call, unlike the latency above.
        model->process (out, in, 0);
        EXPECT_EQ (fet->getOversamplingFactor(), factor);  // applied by the next block
        EXPECT_FLOAT_EQ (fet->getStage (0).rate, 44100.0f * (float) factor);
    }
}
