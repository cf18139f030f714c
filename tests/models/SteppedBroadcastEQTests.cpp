/*
 * Checks the equaliser's filters against the analog networks that their component values form. The
 * band functions turn switch positions into an Analog, a function from angular frequency to linear
 * magnitude, and the tests compare it with the model's own sections or with its impulse response.
 * Where sections are read, a silent block runs after the parameter change and before the reading.
 * The closing tests measure the whole signal path with a very small impulse, which keeps the
 * harmonic stage out of the result.
 */
#include "ConsoleEqualiserTestSupport.h"

#include "models/SteppedBroadcastEQ.h"

#include <gtest/gtest.h>

#include <string>

using namespace zor::test::eq;

namespace
{
    // The values are the model's parameter indices, from 0 to 11, so the order here must match the
    // model's.
    enum { pHighFreq, pHighGain, pMidFreq, pMidGain, pMidQ, pLowFreq, pLowGain, pHpf, pLpf, pIn, pOut, pOversampling };

    std::unique_ptr<SteppedBroadcastEQ> makeBroadcast (float fs = 44100.0f)
    {
        return make<SteppedBroadcastEQ> (405, fs);
    }

    // The switch tables as the unit's documentation gives them.
    const double lowC[] = { 1.17e-7, 7.8e-8, 4.7e-8 };
    const double lowR1[] = { 6490, 14700, 24300, 37400, 68100, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6 };
    // The mirror image of lowR1: lowR2[g] equals lowR1[10 - g], and both are 1 MΩ at the centre,
    // position 5.
    const double lowR2[] = { 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 68100, 37400, 24300, 14700, 6490 };
    const double midRf[] = { 90909, 63758, 45346, 32000, 23000, 16200, 11500, 8060, 5620, 3830, 2870 };
    const double midRq[] = { 820, 2200, 1e6 };
    // Symmetric about position 5, whose 0 is a placeholder that the mid-band cases skip.
    const double midRg[] = { 2210, 3010, 4640, 7500, 17800, 0, 17800, 7500, 4640, 3010, 2210 };
    const double highG[] = { 1.2079e-4, 8.4809995e-5, 6.0395e-5 }, highCap[] = { 4.7e-9, 3.3e-9, 2.35e-9 };
    // The two parts of each row add up to 2570, and boostSplit holds the same rows reversed with
    // the parts swapped.
    const double cutSplit[5][2] = { { 0, 2570 }, { 750, 1820 }, { 1180, 1390 }, { 1540, 1030 }, { 2010, 560 } };
    const double boostSplit[5][2] = { { 560, 2010 }, { 1030, 1540 }, { 1390, 1180 }, { 1820, 750 }, { 2570, 0 } };
    const double hpRows[3][3] = { { 0.003999, 18400, 4620 }, { 0.00258, 11600, 3020 }, { 0.002021, 9200, 2400 } };
    const double lpX[] = { 6160, 4360, 3160, 2480, 680 };

    Analog lowBand (int f, int g)
    {
        // The smaller resistor decides the direction. At DC, position 0 gives (8.2e4 * 6490 +
        // 6.49e9) / (8.222e10 + 6.49e9) = 0.079, or -22 dB, and position 10 gives about +22 dB.
        const double C = lowC[f], R1 = lowR1[g], R2 = lowR2[g];
        return [=] (double w) {
            const Complex s (0, w);
            return std::abs (polynomial ({ 8.2e4 * R1 + R1 * R2, 6.724e9 * C * R1 + 1.64e5 * C * R1 * R2, 6.724e9 * C * C * R1 * R2 }, s)
                           / polynomial ({ 8.222e4 * R2 + R1 * R2, 6.76008e9 * C * R2 + 1.64e5 * C * R1 * R2,
                                           1.47928e12 * C * C * R2 + 6.724e9 * C * C * R1 * R2 }, s));
        };
    }

    Analog midBand (int f, int g, int q)
    {
        const double Rf = midRf[f], Rq = midRq[q], Rg = midRg[g];
        const double N2 = 0.007188885 * Rf * Rf * (Rq + Rg) + 1.52955e-6 * Rq * Rf * Rf * Rg;
        const double N0 = 1.52955e10 * Rq * Rg + 7.188885e13 * (Rq + Rg);
        const double A = 305.91 * Rq * Rf * Rg, B = 1479654 * Rq * Rf + A;
        // Cut and boost share one network with the middle terms exchanged. Where N0 and N2 * w²
        // cancel, the gain is A / B or B / A, whatever Rf and Rq are: with Rg = 2210 that is
        // 0.314, or -10.1 dB, at position 0 and +10.1 dB at position 10.
        const double top = g < 5 ? A : B, bottom = g < 5 ? B : A;
        return [=] (double w) {
            const Complex s (0, w);
            return std::abs (polynomial ({ N0, top, N2 }, s) / polynomial ({ N0, bottom, N2 }, s));
        };
    }

    Analog highBand (int f, int gain)
    {
        const double g = highG[f], c = highCap[f];
        return [=] (double w) {
            const Complex s (0, w);
            // Position 5 has no row in either split table, so gain must not be 5: the boost index
            // gain - 6 would become -1.
            if (gain < 5)
            {
                const double o = cutSplit[gain][0], r = cutSplit[gain][1];
                return std::abs (polynomial ({ o + 2570, g * o }, s) / polynomial ({ o + 2570, g * r + g * o }, s));
            }
            const double r = boostSplit[gain - 6][0], t = boostSplit[gain - 6][1];
            // While t is not zero, the equal s² terms bring the curve back to unity at the top,
            // which makes a broad peak. At position 10, t and u are both 0 and a first-order shelf
            // remains, rising to 1 + g / (2570 * c) = 11, or 20.8 dB, for each of the three
            // frequencies.
            const double u = c * g * r * t, v = g * t + c * r * t + 2570 * c * r;
            // m scales only the numerator's middle term: DC and the top stay at unity while the
            // peak rises by 1.5 dB.
            const double m = f == 2 && (gain == 6 || gain == 7) ? 1.1885022 : 1.0;
            return std::abs (polynomial ({ t + 2570, (g * r + v) * m, u }, s) / polynomial ({ t + 2570, v, u }, s));
        };
    }

    Analog highPass (int p)
    {
        return [=] (double w) {
            const Complex s (0, w);
            if (p == 0)
                return std::abs (s / (s + 2 * M_PI * 7.23));
            // A second-order high-pass times a first-order one with time constant d. For p = 1, 1
            // / (2π * 0.003999) is 39.8 Hz, in line with the 40 Hz corner expected below.
            const double d = hpRows[p - 1][0], c = hpRows[p - 1][1], b = hpRows[p - 1][2], e = 1.849e-10 * b * c;
            return std::abs (e * s * s / polynomial ({ 1000, 8.6e-4 * b, e }, s) * d * s / (d * s + 1.0));
        };
    }

    Analog lowPass (int p)
    {
        // x enters only as x * s, so changing it slides the same curve along the frequency axis:
        // going from 6160 to 680 moves the 6200 Hz corner to about 56 kHz.
        const double x = lpX[p];
        return [=] (double w) {
            const Complex s (0, w);
            return std::abs (1000.0 / polynomial ({ 1000, 4.14e-6 * x, 1.71396e-14 * x * x }, s) / (4.13e-9 * x * s + 1.0));
        };
    }

    /** The -3 dB frequency of a response that rises (or falls) through it between lo and hi. */
    double corner (const std::function<double (double)>& magnitude, double lo, double hi)
    {
        // The target is absolute, so the passband has to sit near 0 dB, and the range must hold a
        // single crossing.
        const double target = std::pow (10.0, -3.0 / 20.0);
        const bool rising = magnitude (lo) < magnitude (hi);
        for (int i = 0; i < 60; ++i)
        {
            // Halves the range on a logarithmic scale: between 1 and 100 Hz the first probe is 10
            // Hz. A probe below the target moves lo up on a rising response and hi down on a
            // falling one.
            const double mid = std::sqrt (lo * hi);
            ((magnitude (mid) < target) == rising ? lo : hi) = mid;
        }
        return std::sqrt (lo * hi);
    }
}

// Every switch position of every band lands on the network its components make, computed here
// in double precision from the tables above: the low shelf through the plain bilinear
// transform (below fs/8 only), the mid and high bands and both third-order filters through the
// corrected designs up to 0.45 fs (the third-order low-pass, 20 to 50 dB down up there, within
// 2 dB: its first-order part is Nyquist-matched, not corrected).
TEST (SteppedBroadcastEQ, EveryStepLandsOnItsComponentValuesAtEveryRate)
{
    struct Case
    {
        std::string family;
        std::vector<Setting> settings;
        double toleranceDb;  // above fs/8; negative: not checked there
        // A plain function pointer, so the lambdas stored here can't capture anything; the model
        // comes in as the argument.
        std::function<double (double)> (*response) (const SteppedBroadcastEQ&);
        Analog reference;
    };

    std::vector<Case> cases;
    for (int f = 0; f <= 2; ++f)
        for (int g = 0; g <= 10; ++g)
        {
            cases.push_back ({ "low", { { pLowFreq, (float) f }, { pLowGain, (float) g } }, -1.0,
                               [] (const SteppedBroadcastEQ& m) { return chain (m.getChannelSections (0).low); }, lowBand (f, g) });
            // The centre has no component row for this band; the next test checks that it is
            // exactly flat.
            if (g != 5)
                cases.push_back ({ "high", { { pHighFreq, (float) f }, { pHighGain, (float) g } }, 1.0,
                                   [] (const SteppedBroadcastEQ& m) { return chain (m.getChannelSections (0).high); }, highBand (f, g) });
        }
    for (int f = 0; f <= 10; ++f)
        for (int g = 0; g <= 10; ++g)
            for (int q = 0; q <= 2; ++q)
                if (g != 5)
                    cases.push_back ({ "mid", { { pMidFreq, (float) f }, { pMidGain, (float) g }, { pMidQ, (float) q } }, 0.5,
                                       [] (const SteppedBroadcastEQ& m) { return chain (m.getChannelSections (0).mid); }, midBand (f, g, q) });
    for (int p = 0; p <= 3; ++p)
        cases.push_back ({ "high-pass", { { pHpf, (float) p } }, 1.0, [] (const SteppedBroadcastEQ& m) {
            return chain (m.getChannelSections (0).highPass2, m.getChannelSections (0).highPass1); }, highPass (p) });
    for (int p = 0; p <= 4; ++p)
        cases.push_back ({ "low-pass", { { pLpf, (float) p } }, 2.0, [] (const SteppedBroadcastEQ& m) {
            return chain (m.getChannelSections (0).lowPass2, m.getChannelSections (0).lowPass1); }, lowPass (p) });

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        WorstErrors worst;
        // One model serves all the cases of a rate. Settings left over from other families do no
        // harm, because each case sets every control of its own band and reads only that band's
        // sections.
        auto model = makeBroadcast ((float) fs);
        for (const auto& c : cases)
        {
            for (const auto& s : c.settings)
                model->setParameter (s.parameter, 0, s.value);
            runSilence (*model, 1);
            const auto e = worstErrorDb (c.response (*model), fs, c.reference, 20.0, -50.0);
            std::string where = c.family + " at " + std::to_string (fs);
            for (const auto& s : c.settings)
                where += ", " + std::to_string (s.parameter) + "=" + std::to_string ((int) s.value);
            EXPECT_LT (e.low, 0.3) << where;
            if (c.toleranceDb > 0)
            {
                EXPECT_LT (e.high, c.toleranceDb) << where;
            }
            noteWorst (worst, c.family, e);
        }
        printWorst (worst, fs);
    }
}

TEST (SteppedBroadcastEQ, CentrePositionsAreFlatAndTheCutFiltersHaveTheirCorners)
{
    // The high rate puts Nyquist at 96 kHz, above the 90 kHz end of the search for the 56 kHz
    // corner.
    auto model = makeBroadcast (192000.0f);
    runSilence (*model, 1);
    // Held by reference, so each later setParameter and silent block shows through s without
    // fetching it again.
    const auto& s = model->getChannelSections (0);
    // Compared exactly: b0 = 1 with the rest 0 passes samples through unchanged, which a nearly
    // flat design would not do.
    for (const auto* band : { &s.mid, &s.high })
    {
        EXPECT_EQ (band->b0, 1.0f);
        EXPECT_EQ (band->b1, 0.0f);
        EXPECT_EQ (band->b2, 0.0f);
        EXPECT_EQ (band->a1, 0.0f);
        EXPECT_EQ (band->a2, 0.0f);
    }
    EXPECT_NE (s.low.b1, 0.0f);  // both resistors 1 MΩ: a network, close to flat
    for (double f : { 10.0, 100.0, 1000.0, 10000.0 })
        EXPECT_NEAR (toDb (s.low.getMagnitudeAt ((float) f)), 0.0, 0.01) << f;

    // HPF 0 still takes out what lies below about 7 Hz; LPF 4 leaves the audio band open.
    EXPECT_NEAR (corner (chain (s.highPass1, s.highPass2), 1.0, 100.0), 7.23, 0.05);
    model->setParameter (pLpf, 0, 4.0f);
    runSilence (*model, 1);
    EXPECT_NEAR (corner (chain (s.lowPass1, s.lowPass2), 1000.0, 90000.0), 56000.0, 600.0);
    EXPECT_GT (toDb (s.lowPass1.getMagnitudeAt (20000.0f) * s.lowPass2.getMagnitudeAt (20000.0f)), -0.2);

    const double highPassCorners[] = { 40, 62, 79 }, lowPassCorners[] = { 6200, 8800, 12200, 15500 };
    for (int p = 1; p <= 3; ++p)
    {
        model->setParameter (pHpf, 0, (float) p);
        runSilence (*model, 1);
        EXPECT_NEAR (corner (chain (s.highPass1, s.highPass2), 5.0, 1000.0), highPassCorners[p - 1], 1.5) << p;
    }
    for (int p = 0; p <= 3; ++p)
    {
        model->setParameter (pLpf, 0, (float) p);
        runSilence (*model, 1);
        EXPECT_NEAR (corner (chain (s.lowPass1, s.lowPass2), 1000.0, 60000.0), lowPassCorners[p], 0.02 * lowPassCorners[p]) << p;
    }
}

// All bands flat, HPF 0, LPF 4: the two level factors cancel to 0.08 %, so a quiet signal
// hears only the input stage and the fixed filters (the harmonic is 0.2·x², far below).
TEST (SteppedBroadcastEQ, FlatSettingsLeaveOnlyTheInputStageAndTheFixedFilters)
{
    const double fs = 48000.0;
    auto model = makeBroadcast ((float) fs);
    model->setParameter (pLpf, 0, 4.0f);
    // At 1e-4 the harmonic term is 2e-9, a 2e-5 part of the signal. The 32768 samples last 0.68 s,
    // about 31 time constants of the 7.23 Hz high-pass, so its tail has died away.
    const auto h = impulseResponse (*model, 32768, 1e-4f);
    for (double f : { 30.0, 200.0, 1000.0, 5000.0, 15000.0 })
    {
        const Complex s (0, 2 * M_PI * f);
        // The input stage is a gentle treble cut: unity at DC, -1.4 dB at 15 kHz and at most -2.2
        // dB.
        const double input = std::abs ((1.21393105e-5 * s + 1.0) / (1.5580206e-5 * s + 1.0));
        const double expected = 0.892 * 1.122 * input * highPass (0) (2 * M_PI * f) * lowPass (4) (2 * M_PI * f);
        EXPECT_NEAR (toDb (dftMagnitude (h, f, fs)), toDb (expected), 0.05) << f;
    }
}

// Oversampling: 3 samples of latency, the harmonics low-pass at 8500 Hz at twice the rate, and
// the dry path delayed by the same 3 samples.
TEST (SteppedBroadcastEQ, OversamplingDelaysTheDryPathByItsLatency)
{
    auto plain = makeBroadcast();
    auto oversampled = makeBroadcast();
    for (auto* m : { plain.get(), oversampled.get() })
        apply (*m, { { pLowGain, 8 }, { pMidGain, 2 }, { pHighGain, 7 }, { pHpf, 2 }, { pLpf, 1 } });
    oversampled->setParameter (pOversampling, 0, 1.0f);

    EffectInfo info;
    // Asked before any block has run since the switch, so the latency must follow the parameter at
    // once.
    oversampled->getInfo (info);
    EXPECT_EQ (info.latencySamples, 3);
    plain->getInfo (info);
    EXPECT_EQ (info.latencySamples, 0);

    const auto a = impulseResponse (*plain, 4096, 1e-4f);
    const auto b = impulseResponse (*oversampled, 4096, 1e-4f);
    const auto& harmonics = oversampled->getChannelSections (0).harmonicsLowPass;
    EXPECT_EQ (harmonics.sampleRate, 88200.0f);
    {
        // A plain bilinear design: the analog low-pass at the warped frequency.
        const double w = 2 * M_PI * 8500, warped = 2 * 88200 * std::tan (M_PI * 8500 / 88200);
        // Without pre-warping, 8500 Hz on the digital side corresponds to about 8770 Hz on the
        // analog axis at 88200 Hz, so the reference is evaluated there.
        const double analog = w * w / std::abs (polynomial ({ w * w, 1.42 * w, 1 }, Complex (0, warped)));
        EXPECT_NEAR (toDb (harmonics.getMagnitudeAt (8500.0f)), toDb (analog), 0.01);
    }

    // A dry path without the delay would show up here, in the first three samples.
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR (b[(size_t) n], 0.0, 1e-6);
    // Adding 3 on the left avoids an unsigned subtraction; the last pair compared is b[4095] with
    // a[4092].
    for (size_t n = 0; n + 3 < a.size(); ++n)
        ASSERT_NEAR (b[n + 3], a[n], 1e-4) << n;  // the harmonic of a 1e-4 impulse is far below
}
