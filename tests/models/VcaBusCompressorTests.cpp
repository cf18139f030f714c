/*
 * Checks the VCA bus compressor, model 411, against a control balance worked out from its resistor
 * and capacitor values. The reference finds the control value at which charge and discharge cancel
 * over whole cycles, and 7.68 dB of reduction per unit turns that into the expected gain. Static
 * levels, burst timing and the meter are compared with it at two sample rates. Later tests cover
 * makeup, output, parallel mixing, mid/side solos and the side chain, and end by reading the
 * core's capacitor voltages as automatic release is entered and left.
 */
#include "CompressorTestSupport.h"

#include "models/VcaBusCompressor.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    enum { pThreshold = 0, pAttack = 1, pRatio = 2, pRelease = 3, pMakeup = 4, pSideRatio = 7, pGain = 10,
           pMode = 11, pSidechain = 12, pParallel = 13, pOutput = 14, pMidSolo = 18, pSideSolo = 19 };

    struct RatioLaw { double factor, knee; };
    // Maps the ratio control to a detector factor and knee in two segments that meet at factor 14
    // and knee 0.07. For n = 0.75, f is 1.4985, so the second segment applies with q = 0.4985,
    // giving a factor of about 21.5 and a knee of about 0.13.
    RatioLaw ratioLaw (double n)
    {
        const double f = 1.998 * n;
        const int i = (int) f;
        const double q = f - i;
        return i == 1 ? RatioLaw { 30 * q * q + 14, 0.12 * q + 0.07 } : RatioLaw { 7 * q * q + 7, 0.0035 * std::pow (20.0, q) };
    }

    constexpr double thresholdTerm = (12.37 * 0.46651649576840 - 0.37) * 0.25454545 * 0.075;  // n = 0.5 (0.5^1.1)
    constexpr double attackResistor = 17553.0, releaseResistor = 482425.0;           // both controls at 0.5
    constexpr double releaseLimit = 2.0 * (0.49 - 0.06 * 0.4975 - 0.3);              // attack 0.5: f = 2.4975

    // Detector sensitivity drops by 166 · 0.042, about 6.97 dB, for each unit of c, which closes
    // the feedback loop. With c = 0 the scale is about 1.115.
    double detectorScale (double c) { return 8.0 * std::pow (10.0, -166.0 * (0.042 * c + thresholdTerm) / 20.0); }

    /** The control value c at which a steady sine of amplitude a holds the first capacitor in
        balance over a cycle (charge through the release rectifier, discharge through Rr). */
    double referenceReductionDb (double ratioN, double a, double fs)
    {
        const RatioLaw law = ratioLaw (ratioN);
        // Per-sample charge and discharge rates, from time constants of about 8.25 ms and 227 ms;
        // dividing by fs keeps the balance point the same at both rates.
        const double a1 = 1.0 / (attackResistor * 4.7e-7 * fs), r1 = 1.0 / (releaseResistor * 4.7e-7 * fs);
        const int n = (int) fs / 10;
        auto balance = [&] (double c)
        {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double level = std::fabs (a * std::sin (twoPi * 1000.0 * i / fs)) * detectorScale (c);
                // The rectified level passes the knee, is multiplied by the ratio factor and is
                // then capped at 11.
                const double h = std::min (11.0, softThreshold (level, law.knee, 0.6 * law.knee) * law.factor);
                sum += softThreshold (h - c, releaseLimit, releaseLimit / 2.0) * a1 - r1 * c;
            }
            return sum;
        };
        // With c = 0 there is no discharge term, so a sum of zero means the tone never charges the
        // capacitor and there is no crossing to search for.
        if (balance (0.0) <= 0.0)
            return 0.0;
        // The upper bound of 20 lies above the cap of 11, so the balance is sure to be negative
        // there and the root is bracketed.
        return -7.68 * bisect (balance, 0.0, 20.0);
    }

    std::unique_ptr<TEffect> makeVca (float rate, float ratioN)
    {
        auto model = makeModel (411, rate);
        // A fresh model is silent until these are set, so the fully compressed path is opened at 0
        // dB output here.
        setAll (*model, { { pParallel, 100.0f }, { pOutput, 0.0f }, { pRatio, ratioN } });
        return model;
    }

    // The amplitude whose peak just reaches 0.6 of the knee, where the detector opens, before any
    // reduction. For 0.75 it is 0.6 · 0.1298 / 1.115, about 0.07.
    float thresholdAmplitude (float ratioN) { return (float) (0.6 * ratioLaw (ratioN).knee / detectorScale (0.0)); }
}

TEST (VcaBusCompressor, StaticCurveAndMeterFollowTheControlBalanceAtBothRatiosAndRates)
{
    for (float rate : { 44100.0f, 96000.0f })
        for (float ratioN : { 0.25f, 0.75f })
        {
            const float threshold = thresholdAmplitude (ratioN);
            auto quiet = makeVca (rate, ratioN);
            const double linearDb = steadyGainDb (*quiet, threshold * 0.01f, rate, 0.3);
            // Unity gain when uncompressed is what lets the burst test below read its window gains
            // directly as reduction.
            EXPECT_NEAR (linearDb, 0.0, 0.01);
            for (float levelDb : { -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
            {
                const float a = threshold * std::pow (10.0f, levelDb / 20.0f);
                auto model = makeVca (rate, ratioN);
                const double measured = steadyGainDb (*model, a, rate) - linearDb;
                const double expected = referenceReductionDb (ratioN, a, rate);
                EXPECT_NEAR (measured, expected, 0.3 + 0.05 * std::fabs (expected))
                    << "rate " << rate << " ratio " << ratioN << " level " << levelDb;
                EXPECT_NEAR (model->getMeterValue (0), measured, 0.3 + 0.05 * std::fabs (measured))
                    << "rate " << rate << " ratio " << ratioN << " level " << levelDb;
                if (levelDb <= 0.0f)
                    EXPECT_NEAR (measured, 0.0, 0.05);
            }
        }
}

TEST (VcaBusCompressor, ReleaseFollowsTheReleaseCapacitorAndAttackHoldsAtBothRates)
{
    double attackTimes[2] = {};
    int r = 0;
    for (float rate : { 44100.0f, 96000.0f })
    {
        auto model = makeVca (rate, 0.75f);
        const float threshold = thresholdAmplitude (0.75f);
        // At 1 ms per window these times are windows 300 and 1300, so onW and offW must change
        // together with them.
        const int onset = (int) (0.3f * rate), offset = (int) (1.3f * rate);
        ToneRun run;
        run.rate = rate;
        run.freq = 3000.0f;
        run.amplitude = burst (threshold * 0.3f, threshold * 10.0f, onset, offset);
        const auto out = runTone (*model, run, (int) (2.5f * rate));
        const double window = 0.001;
        auto gr = windowGainsDb (out, run.amplitude, rate, window, run.freq);
        const int onW = 300, offW = 1300;
        const double settled = gr[(std::size_t) offW - 10];
        // Stops here if there is little compression, since the 63 % crossing and the decay fit
        // would then mean nothing.
        ASSERT_LT (settled, -6.0);
        // Reduction is negative, so the search is for a falling crossing: a settled -12 dB would
        // be crossed at -7.56 dB.
        attackTimes[r++] = (firstCrossing (gr, onW, 0.63 * settled, false) - onW + 0.5) * window;

        // The reduction in dB is -7.68 times the capacitor voltage, which discharges through Rr.
        std::vector<double> depth (gr.size());
        // The sign is flipped to give a positive, decaying curve. It can stay in dB because dB is
        // proportional to the capacitor voltage.
        for (std::size_t i = 0; i < gr.size(); ++i)
            depth[i] = -gr[i];
        const double expected = releaseResistor * 4.7e-7;
        // Expects about 0.227 s, fitted from 20 ms after the burst ends.
        EXPECT_NEAR (timeConstant (depth, offW + 20, window), expected, 0.05 * expected) << rate;
    }
    EXPECT_GT (attackTimes[0], 0.0);
    EXPECT_NEAR (attackTimes[1], attackTimes[0], 0.15 * attackTimes[0] + 0.001);
}

TEST (VcaBusCompressor, SilentUntilSetThenMakeupOutputAndParallelScale)
{
    auto fresh = makeModel (411, 44100.0f);
    EXPECT_LT (steadyGainDb (*fresh, 0.1f, 44100.0f, 0.1), -100.0);  // parallel and output start at 0

    for (float rate : { 44100.0f, 96000.0f })
    {
        const float a = thresholdAmplitude (0.5f) * 0.1f;
        auto base = makeVca (rate, 0.5f);
        auto louder = makeVca (rate, 0.5f);
        setAll (*louder, { { pMakeup, 6.0f }, { pOutput, 3.0f } });
        // Both tones sit 20 dB below the threshold, so only the 6 dB makeup and 3 dB output
        // settings separate them.
        EXPECT_NEAR (steadyGainDb (*louder, a, rate, 0.3) - steadyGainDb (*base, a, rate, 0.3), 9.0, 0.05);

        // Half parallel on a loud tone: the dry half keeps the result above the compressed one.
        auto wet = makeVca (rate, 0.5f);
        auto half = makeVca (rate, 0.5f);
        half->setParameter (pParallel, 0, 50.0f);
        const float loud = thresholdAmplitude (0.5f) * 10.0f;
        const double wetDb = steadyGainDb (*wet, loud, rate, 0.5);
        const double halfDb = steadyGainDb (*half, loud, rate, 0.5);
        // The mix is linear in amplitude with the dry part at unity: a wet result of -12 dB, or
        // 0.251, gives 0.626, about -4.1 dB.
        EXPECT_NEAR (std::pow (10.0, halfDb / 20.0), 0.5 * std::pow (10.0, wetDb / 20.0) + 0.5, 0.01);
    }
}

TEST (VcaBusCompressor, MidSideSolosSideChainAndAutomaticRelease)
{
    const float a = thresholdAmplitude (0.5f) * 0.1f;
    auto ms = makeVca (44100.0f, 0.5f);
    setAll (*ms, { { pMode, 1.0f }, { pSideSolo, 1.0f } });
    EXPECT_LT (steadyGainDb (*ms, a, 44100.0f, 0.5), -60.0);  // a mono input has no side
    // The side solo stays on; adding the mid solo brings the mono signal back at full level.
    ms->setParameter (pMidSolo, 0, 1.0f);
    EXPECT_NEAR (steadyGainDb (*ms, a, 44100.0f, 0.5), 0.0, 0.05);

    // A loud side chain compresses a quiet program.
    auto keyed = makeVca (44100.0f, 0.75f);
    ToneRun run;
    run.amplitude = [a] (int) { return a; };
    run.sidechains = 1;
    // Amplitude 1 is about 23 dB above the threshold for this ratio, while the program is far
    // below it, so the reduction can come only from the side chain.
    run.sidechain = [] (int n) { return (float) std::sin (twoPi * 300.0 * n / 44100.0); };
    runTone (*keyed, run, 44100);
    EXPECT_LT (keyed->getMeterValue (0), -3.0f);

    // Entering the automatic release splits the voltage 9:1; leaving folds it back.
    auto* vca = static_cast<VcaBusCompressor*> (keyed.get());
    // Total voltage left by the keyed run, kept as the yardstick for the check after automatic
    // release is left.
    const double before = vca->getCore (0).e1 + vca->getCore (0).e2;
    keyed->setParameter (pRelease, 0, 1.0f);
    SampleBlock in[3], out[3];
    keyed->process (out, in, 0);
    EXPECT_TRUE (vca->getCore (0).autoRelease);
    // A 9:1 split leaves one tenth of the total on e2.
    EXPECT_NEAR (vca->getCore (0).e2 / (vca->getCore (0).e1 + vca->getCore (0).e2), 0.1, 0.02);
    keyed->setParameter (pRelease, 0, 0.5f);
    keyed->process (out, in, 0);
    EXPECT_FALSE (vca->getCore (0).autoRelease);
    // The two blocks are very short beside the 227 ms release, so most of the voltage should still
    // be there once folded back into e1.
    EXPECT_GT (vca->getCore (0).e1, 0.5 * before);
}
