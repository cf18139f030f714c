#include "ConsoleEqualiserTestSupport.h"

#include "models/FourBandConsoleEQ.h"

#include <gtest/gtest.h>

#include <string>

using namespace zor::test::eq;

namespace
{
    enum
    {
        pIn, pOut, pHighFreq, pHighGain, pHighMode, pHighPower, pMid1Freq, pMid1Gain, pMid1Power, pMid2Freq,
        pMid2Gain, pMid2Power, pLowFreq, pLowGain, pLowMode, pLowPower, pBandLimit, pCue, pOversampling
    };

    std::unique_ptr<FourBandConsoleEQ> makeConsole (float fs = 44100.0f, int channels = 2)
    {
        return make<FourBandConsoleEQ> (410, fs, channels);
    }

    // The console's controls as its documentation gives them, worked out here in double.
    const double lowHz[] = { 50, 100, 200, 300, 400 }, midHz[] = { 400, 790, 1450, 2930, 4900 },
                 highHz[] = { 4900, 7000, 9800, 12000, 15000 };

    double bandHz (const double (&points)[5], double p)
    {
        const int k = std::min ((int) (4 * p), 4);
        return k == 4 ? points[4] : points[k] + (points[k + 1] - points[k]) * (4 * p - k);
    }

    double decibelsOfDeflection (double d)
    {
        const double a = std::fabs (d);
        const double db = a < 0.6 ? 10 * a : a < 1 ? 6 + 15 * (a - 0.6) : 12;
        return d >= 0 ? db : -db;
    }

    /** The proportional-Q bell (or, cued, its band-pass) at gain position n and centre f. */
    Analog bell (double n, double f, bool cued = false)
    {
        const double d = cued ? 0.8 : 2 * (n - 0.5), a = std::fabs (d), db = decibelsOfDeflection (d);
        const double k = 1 / (0.92 * std::pow (a, 1.3) + 0.21), G = std::pow (10.0, std::fabs (db) / 20), w = 2 * M_PI * f;
        return [=] (double x) {
            const Complex s (0, x);
            const Complex wide = polynomial ({ w * w, k * w, 1 }, s), narrow = polynomial ({ w * w, G * k * w, 1 }, s);
            if (std::fabs (db) < 0.01)
                return 1.0;
            if (cued)
                return std::abs (G * k * w * s / wide);
            return db > 0 ? std::abs (narrow / wide) : std::abs (wide / narrow);
        };
    }

    /** First-order shelves: gain G below (low) or above (high) the corner. */
    Analog lowShelf (double n, double f)
    {
        const double db = decibelsOfDeflection (2 * (n - 0.5)), G = std::pow (10.0, db / 20);
        const double w = 2 * M_PI * f * std::pow (10.0, (12 - std::fabs (db)) / 20) * 1.1;
        return [=] (double x) {
            const Complex s (0, x);
            return std::fabs (G - 1) < 0.01 ? 1.0 : G > 1 ? std::abs ((s + G * w) / (s + w)) : std::abs ((s + w) / (s + w / G));
        };
    }

    Analog highShelf (double n, double f)
    {
        const double db = decibelsOfDeflection (2 * (n - 0.5)), G = std::pow (10.0, db / 20);
        const double w = 2 * M_PI * f / (std::pow (10.0, (12 - std::fabs (db)) / 20) * 1.2);
        return [=] (double x) {
            const Complex s (0, x);
            return std::fabs (G - 1) < 0.01 ? 1.0 : G > 1 ? std::abs ((G * s + w) / (s + w)) : std::abs ((G * s + G * w) / (s + G * w));
        };
    }

    struct Case
    {
        std::string name;
        std::vector<Setting> settings;
        double toleranceDb;  // above fs/8
        std::function<double (double)> (*section) (const FourBandConsoleEQ&);
        Analog reference;
    };
}

// Every band against its analog prototype, computed here in double precision: the bells
// through the corrected designs, the first-order shelves through the Nyquist-matched design,
// and the band-limiting pair. Up to fs/8 every design is within 0.3 dB; above, the bounds are
// what the shipped correction tables reach on these prototypes (the band-limiting low-pass is
// not corrected and parts from the analog curve in its stop band at 96 kHz).
TEST (FourBandConsoleEQ, BandsFollowTheirAnalogPrototypesAtEveryRate)
{
    auto mid1 = [] (const FourBandConsoleEQ& m) { return chain (m.getChannelSections (0).mid1); };
    auto mid2 = [] (const FourBandConsoleEQ& m) { return chain (m.getChannelSections (0).mid2); };
    auto high = [] (const FourBandConsoleEQ& m) { return chain (m.getChannelSections (0).high); };
    auto low = [] (const FourBandConsoleEQ& m) { return chain (m.getChannelSections (0).low); };
    auto limits = [] (const FourBandConsoleEQ& m) {
        return chain (m.getChannelSections (0).bandLimitHighPass, m.getChannelSections (0).bandLimitLowPass);
    };

    std::vector<Case> cases;
    for (double p : { 0.0, 0.3, 0.5, 0.75, 1.0 })
        for (double n : { 0.0, 0.2, 0.45, 0.7, 0.8, 1.0 })
        {
            const float fp = (float) p, fn = (float) n;
            cases.push_back ({ "mid 1", { { pMid1Freq, fp }, { pMid1Gain, fn } }, 0.6, +mid1, bell (n, bandHz (midHz, p)) });
            cases.push_back ({ "mid 2", { { pMid2Freq, fp }, { pMid2Gain, fn } }, 0.6, +mid2, bell (n, bandHz (midHz, p)) });
            cases.push_back ({ "high bell", { { pHighMode, 0 }, { pHighFreq, fp }, { pHighGain, fn } }, 0.6, +high, bell (n, bandHz (highHz, p)) });
            cases.push_back ({ "low bell", { { pLowMode, 0 }, { pLowFreq, fp }, { pLowGain, fn } }, 0.6, +low, bell (n, bandHz (lowHz, p)) });
            cases.push_back ({ "high shelf", { { pHighFreq, fp }, { pHighGain, fn } }, 0.5, +high, highShelf (n, bandHz (highHz, p)) });
            cases.push_back ({ "low shelf", { { pLowFreq, fp }, { pLowGain, fn } }, 0.5, +low, lowShelf (n, bandHz (lowHz, p)) });
        }
    for (double p : { 0.0, 0.5, 1.0 })
        cases.push_back ({ "mid 2 cued", { { pMid2Freq, (float) p }, { pCue, 2 } }, 1.0, +mid2, bell (0.5, bandHz (midHz, p), true) });
    cases.push_back ({ "band limits", { { pBandLimit, 1 } }, 1.5, +limits, [] (double x) {
        const Complex s (0, x);
        return std::abs (s * s / polynomial ({ 35528.48, 376.98, 1 }, s) * 1.5790435e10 / polynomial ({ 1.5790435e10, 251320, 1 }, s));
    } });

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        WorstErrors worst;
        for (const auto& c : cases)
        {
            auto model = makeConsole ((float) fs);
            for (const auto& s : c.settings)
                model->setParameter (s.parameter, 0, s.value);
            runSilence (*model, 600);  // the low gain glides 0.001 per block
            const auto e = worstErrorDb (c.section (*model), fs, c.reference);
            EXPECT_LT (e.low, 0.3) << c.name << " at " << fs << ", " << c.settings.front().value << " " << c.settings.back().value;
            EXPECT_LT (e.high, c.toleranceDb) << c.name << " at " << fs << ", " << c.settings.front().value << " " << c.settings.back().value;
            noteWorst (worst, c.name, e);
        }
        printWorst (worst, fs, 12);
    }
}

TEST (FourBandConsoleEQ, GainPositionsGiveTheirBoostAtTheBandCentre)
{
    struct Row { float position; double db; };
    for (const auto& r : { Row { 0.5f, 0.0 }, Row { 0.8f, 6.0 }, Row { 1.0f, 12.0 }, Row { 0.2f, -6.0 }, Row { 0.0f, -12.0 }, Row { 0.65f, 3.0 } })
    {
        auto model = makeConsole (48000.0f);
        model->setParameter (pMid1Freq, 0, 0.5f);  // 1450 Hz
        model->setParameter (pMid1Gain, 0, r.position);
        runSilence (*model, 1);
        const auto& s = model->getChannelSections (0).mid1;
        EXPECT_NEAR (toDb (s.getMagnitudeAt (1450.0f)), r.db, 0.02) << r.position;
        if (r.db == 0.0)
        {
            EXPECT_EQ (s.b0, 1.0f);
            EXPECT_EQ (s.b1, 0.0f);
            EXPECT_EQ (s.b2, 0.0f);
            EXPECT_EQ (s.a1, 0.0f);
            EXPECT_EQ (s.a2, 0.0f);
        }
    }
}

// Cue 2: only mid 2 is heard, as a band-pass of 9 dB at its centre, with the levels, even
// when it is switched off and the other bands are set hard.
TEST (FourBandConsoleEQ, CueTwoPlaysMidTwoAloneAsABandPassEvenWhenItIsOff)
{
    const double fs = 44100.0;
    auto model = makeConsole ((float) fs);
    apply (*model, { { pMid2Freq, 0.75f }, { pMid2Power, 0 }, { pMid2Gain, 0.1f }, { pMid1Gain, 1 }, { pLowGain, 0 },
                     { pHighGain, 1 }, { pBandLimit, 1 }, { pIn, 6 }, { pOut, -3 }, { pCue, 2 } });
    const auto h = impulseResponse (*model, 16384);
    const auto reference = bell (0.5, 2930.0, true);
    for (double f : { 100.0, 500.0, 1500.0, 2930.0, 5000.0 })
        EXPECT_NEAR (toDb (dftMagnitude (h, f, fs)), toDb (reference (2 * M_PI * f)) + 3.0, 0.3) << f;
    EXPECT_NEAR (toDb (dftMagnitude (h, 2930.0, fs)), 12.0, 0.1);
}

namespace
{
    /** Amplitude of the harmonic k of a 441 Hz tone in one second of output at 44.1 kHz. */
    double harmonicAmplitude (const std::vector<float>& out, int k)
    {
        std::vector<double> tail (out.end() - 44100, out.end());
        return 2.0 * dftMagnitude (tail, 441.0 * k, 44100.0) / 44100.0;
    }
}

// The harmonics polynomial, from the amplitude of the second and third harmonic of a tone that
// stays below the clipper's knee: 0.125·x² + 0.0375·x³ + 0.0046875·x⁴ at the base rate, and
// 0.04 and 0.005 for the upper terms with oversampling, which also reports 3 samples of latency.
TEST (FourBandConsoleEQ, OversamplingChangesTheLatencyAndTheHarmonicsPolynomial)
{
    const double A = 0.6;
    for (int oversampling : { 0, 1 })
    {
        auto model = makeConsole();
        model->setParameter (pOversampling, 0, (float) oversampling);
        EffectInfo info;
        model->getInfo (info);
        EXPECT_EQ (info.latencySamples, oversampling ? 3 : 0);

        std::vector<float> out;
        run (*model, 2800, [A] (int n) { return sine (n, 441.0, A); }, &out);
        const double c3 = oversampling ? 0.04 : 0.0375, c4 = oversampling ? 0.005 : 0.0046875;
        // x² gives A²/2 at 2f, x⁴ adds A⁴/2 there (in the same phase); x³ gives A³/4 at 3f.
        EXPECT_NEAR (harmonicAmplitude (out, 2), 0.125 * A * A / 2 + c4 * std::pow (A, 4) / 2, 0.01 * 0.0225) << oversampling;
        EXPECT_NEAR (harmonicAmplitude (out, 3), c3 * std::pow (A, 3) / 4, 0.01 * c3 * 0.054) << oversampling;
    }
}

// The light follows the meter, which adds a tenth of the block's largest squared harmonics
// input and then keeps 99 %: a steady level c settles at 9.9·c². Dark up to 0.2, full from 0.5333.
TEST (FourBandConsoleEQ, HarmonicsLightFollowsTheSettledMeterAndFallsBackToDark)
{
    for (double c : { 0.1, 0.142, 0.15, 0.2, 0.2321, 0.3 })
    {
        auto model = makeConsole();
        run (*model, 3000, [c] (int) { return (float) c; });
        const double meter = 9.9 * c * c;
        EXPECT_NEAR (model->getRawMeter(), meter, 1e-4 * meter) << c;
        const double light = std::pow (std::min (1.0, 3 * std::max (0.0, meter - 0.2)), 2);
        EXPECT_NEAR (model->getMeterValue (0), light, 2e-3) << c;
        if (meter <= 0.2)
        {
            EXPECT_EQ (model->getMeterValue (0), 0.0f);
        }
        if (meter >= 0.534)
        {
            EXPECT_EQ (model->getMeterValue (0), 1.0f);
        }

        int blocks = 0;
        float previous = model->getRawMeter();
        while (model->getRawMeter() > 0.0f && blocks < 5000)
        {
            runSilence (*model, 1);
            if (blocks++ > 2 && model->getRawMeter() > 0.0f)
            {
                EXPECT_NEAR (model->getRawMeter(), previous * 0.99f, 1e-6f * previous);
            }
            previous = model->getRawMeter();
        }
        EXPECT_EQ (model->getRawMeter(), 0.0f);
    }
}

TEST (FourBandConsoleEQ, LowGainGlidesByAThousandthPerBlockAndResetLandsIt)
{
    auto model = makeConsole();
    model->setParameter (pLowMode, 0, 0.0f);  // bell: 0.5 is flat
    runSilence (*model, 1);
    model->setParameter (pLowGain, 0, 0.6f);
    runSilence (*model, 50);
    EXPECT_NEAR (model->getLowGainGlide(), 0.55f, 1e-4f);
    EXPECT_TRUE (model->isLowGainGliding());
    const float midway = model->getChannelSections (0).low.getMagnitudeAt (200.0f);
    EXPECT_NEAR (toDb (midway), 1.0, 0.02);  // d = 0.1: 1 dB

    model->reset();
    runSilence (*model, 1);
    EXPECT_EQ (model->getLowGainGlide(), 0.6f);
    EXPECT_FALSE (model->isLowGainGliding());
    EXPECT_EQ (model->getChannelSections (0).low.getMagnitudeAt (200.0f), midway);  // redesigned only by the next move

    runSilence (*model, 200);
    model->setParameter (pLowGain, 0, 0.5f);
    int blocks = 0;
    while (model->isLowGainGliding() || blocks == 0)
    {
        runSilence (*model, 1);
        ++blocks;
    }
    EXPECT_NEAR (blocks, 100, 1);
    EXPECT_EQ (model->getChannelSections (0).low.b0, 1.0f);  // flat again
}
