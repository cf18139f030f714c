/*
 * Checks the preamp equaliser in two ways: the magnitudes of its filter sections against analog
 * transfer functions, and its rendered audio for gain, polarity, bypass and latency. The band
 * builders turn knob positions into polynomial ratios and return the magnitude at an angular
 * frequency; a Response reads the same band from channel 0 of a model. In the response test each
 * case applies its settings and runs silence before the two curves are compared, so that the
 * sections hold their final coefficients by then.
 */
#include "ConsoleEqualiserTestSupport.h"

#include "models/ConsolePreampEQ.h"

#include <gtest/gtest.h>

#include <string>

using namespace zor::test::eq;

namespace
{
    // The values are the indexes handed to setParameter, so the order matters: pGain is 0, pCue
    // 19, pOversampling 23. A name inserted in the middle would shift the later ones onto other
    // controls.
    enum
    {
        pGain, pHighFreq, pHighGain, pHighPower, pMid1Freq, pMid1Gain, pMid1Q, pMid1Power, pMid2Freq, pMid2Gain, pMid2Q,
        pMid2Power, pLowFreq, pLowGain, pLowPower, pHpfFreq, pHpfMute, pLpfFreq, pLpfMute, pCue, pPhase, pEqPower, pLevel,
        pOversampling
    };

    // make downcasts the factory's result without a check, so the id has to be one that builds a
    // ConsolePreampEQ.
    std::unique_ptr<ConsolePreampEQ> makePreamp (float fs = 44100.0f, int channels = 2)
    {
        return make<ConsolePreampEQ> (408, fs, channels);
    }

    // The channel's networks from their component values, in double precision.
    Analog lowBand (double g, double p, bool cued)
    {
        // r and o are the two sides of a 50k control, with end margins that keep both above zero:
        // g = 0 gives 49000 and 1000, g = 1 gives 500 and 49500. When cued the split is fixed and
        // g has no effect.
        const double r = cued ? 10300.001 : (1 - (0.97 * g + 0.02)) * 50000, o = 50000 - r;
        const double t = (1 - 0.96 * p) * 3;
        // Interpolates between 15, 47, 100 and 200 nF. p = 0 gives t = 3 and 200 nF; p = 1 gives t
        // = 0.12 and 15 + 32 · 0.12 = 18.84 nF.
        const double u = 1e-9 * (t < 1 ? 15 + 32 * t : t < 2 ? 47 + 53 * (t - 1) : t < 3 ? 100 + 100 * (t - 2) : 200);
        const double m = 8.36256e11 * u, l = 1.3488e8 * u * r * o, h = 2.0232 * r * o;
        const double c3 = 2.6354608e8 * u * u * r * o;
        const double c2 = 2.6354608e8 * u * (r + o) + 55051.273 * u * r * o + 8.36256e11 * u * u * r * o;
        // n1 and d1 are one expression with r and o exchanged, as are n0 and d0, so boost and cut
        // mirror each other. n0 / d0 is the gain at DC: 8.31, about 18.4 dB, for g = 1.
        const double n1 = 24683.04 * r + 30368.232 * o + m * (r + o) + l + 263546080 + h;
        const double d1 = 30368.232 * r + 24683.04 * o + m * (r + o) + l + 263546080 + h;
        const double n0 = 1.3488e8 * o + 8.36256e11, d0 = 1.3488e8 * r + 8.36256e11;
        return [=] (double w) {
            const Complex s (0, w);
            const Complex D = polynomial ({ d0, d1, c2, c3 }, s);
            // The cued numerator is N - D, which makes the result the band's response minus one:
            // what the band adds to the signal. c2 and c3 are common to both and cancel.
            const Complex N = cued ? polynomial ({ n0 - d0, n1 - d1 }, s) : polynomial ({ n0, n1, c2, c3 }, s);
            return std::abs (N / D);
        };
    }

    Analog midBand (double n, double v, double q, bool cued)
    {
        // n = 0 gives r = 9900 and l = 100, n = 1 the reverse; at n = 0.5 both are 5000, N equals
        // D and the reference is 0 dB everywhere. Cue fixes r, but q still acts through Rq.
        const double r = cued ? 2060.0002 : ((1 - n) * 0.98 + 0.01) * 10000, l = 10000 - r, Rq = 3233 * q;
        const double c = 1 + 5 * (1 - v);
        double L, C;
        // C is in nF until scaled below. c runs from 6 at v = 0 down to 1 at v = 1; v = 0.5 gives
        // c = 3.5, L = 0.325 and C = 17.1.
        if (c < 2)      { L = 0.2;                   C = 2.42 + 2.28 * (c - 1); }
        else if (c < 3) { L = 0.2;                   C = 4.7 + 7.5 * (c - 2); }
        else if (c < 4) { L = 0.2 + 0.25 * (c - 3);  C = 12.2 + 9.8 * (c - 3); }
        else if (c < 5) { L = 0.45 + 0.65 * (c - 4); C = 22 + 25 * (c - 4); }
        else if (c < 6) { L = 1.1 + 0.9 * (c - 5);   C = 47 + 53 * (c - 5); }
        else            { L = 2;                     C = 100; }
        C *= 1e-9;
        // Where w² = 1 / (L · C) the constant and s² terms cancel and the s terms alone set the
        // gain; that centre goes from about 356 Hz at v = 0 to 7.2 kHz at v = 1. T is in both
        // numerator and denominator, so a smaller T raises the peak: with n = 1 it is 12.4 dB at q
        // = 0 and 16.7 dB at q = 1.
        const double h = 6800 * C, T = h * (6800 - Rq) * (r + l) + h * r * l;
        return [=] (double w) {
            const Complex s (0, w);
            const Complex D = polynomial ({ 6.8e7, 1.5776e8 * C * r + T, 6.8e7 * L * C }, s);
            const Complex N = cued ? 1.5776e8 * C * (l - r) * s : polynomial ({ 6.8e7, 1.5776e8 * C * l + T, 6.8e7 * L * C }, s);
            return std::abs (N / D);
        };
    }

    Analog highBand (double n, double v, bool cued)
    {
        const double r = cued ? 2060.0002 : ((1 - n) * 0.8 + 0.1) * 10000, f = 10000 - r;
        const double h = (1 - v) * 2.2e-8 + 1e-8;
        // A0 and A1 serve both polynomials, so the gain at DC is one and the s² terms alone make
        // the shelf: at n = 1 their ratio is 8.06, about 18.1 dB.
        const double A1 = 75729.9 * h + 7.44e11 * h * h + 11160 * h, A0 = 1.488e8 * h + 1.116;
        return [=] (double w) {
            const Complex s (0, w);
            const Complex D = polynomial ({ A0, A1, (75729.9 + 1.116 * f) * r * h * h }, s);
            const Complex N = cued ? 75729.9 * h * h * (f - r) * s * s : polynomial ({ A0, A1, (75729.9 + 1.116 * r) * f * h * h }, s);
            return std::abs (N / D);
        };
    }

    Analog lowPass (double v)
    {
        const double e = (1 - v) * 4;
        // v = 0 gives e = 4, which selects the last of the five entries at x = 0. For v = 0.3, e =
        // 2.8, so k = 2, x = 0.8, L = 0.148 and C = 4.86 nF.
        const int k = std::min ((int) e, 4);
        const double x = e - k;
        const double L[] = { 0.05 + 0.03 * x, 0.08 + 0.02 * x, 0.1 + 0.06 * x, 0.16 + 0.04 * x, 0.2 };
        const double Cn[] = { 3.3, 3.3 + 2.2 * x, 5.5 - 0.8 * x, 4.7 + 2.1 * x, 6.8 };
        const double C = Cn[k] * 1e-9, LL = L[k];
        return [=] (double w) {
            return std::abs (6900.0 / polynomial ({ 6900, 1.836e7 * C + LL, 6900 * C * LL, 9.18e6 * C * C * LL }, Complex (0, w)));
        };
    }

    Analog highPass (double v)
    {
        const double c = (1 - v) * 3;
        const int k = std::min ((int) c, 3);
        const double x = c - k;
        // C · R stands in the s² coefficient below, so despite its name R acts as an inductance.
        const double R[] = { 1.3 + 1.7 * x, 3 + 4 * x, 7 + 3 * x, 10 };
        const double Cu[] = { 0.1 + 0.12 * x, 0.22 + 0.25 * x, 0.47 + 0.53 * x, 1 };
        const double C = Cu[k] * 1e-6, H = 6900 * C * C * R[k];
        const double d2 = 2 * C * R[k] + 9.18e6 * C * C;
        return [=] (double w) {
            const Complex s (0, w);
            return std::abs (H * s * s * s / polynomial ({ 1, 6900 * C, d2, H }, s));
        };
    }

    using Response = std::function<double (double)> (*) (const ConsolePreampEQ&);
    // chain keeps references to the sections it is given, so the returned function has to be used
    // while the model is alive.
    const Response lowSections = [] (const ConsolePreampEQ& m) { return chain (m.getChannelSections (0).low2, m.getChannelSections (0).low1); };
    const Response mid1Section = [] (const ConsolePreampEQ& m) { return chain (m.getChannelSections (0).mid1); };
    const Response mid2Section = [] (const ConsolePreampEQ& m) { return chain (m.getChannelSections (0).mid2); };
    const Response highSections = [] (const ConsolePreampEQ& m) { return chain (m.getChannelSections (0).high2, m.getChannelSections (0).high1); };
    const Response lowPassSections = [] (const ConsolePreampEQ& m) { return chain (m.getChannelSections (0).lowPass2, m.getChannelSections (0).lowPass1); };
    const Response highPassSections = [] (const ConsolePreampEQ& m) { return chain (m.getChannelSections (0).highPass2, m.getChannelSections (0).highPass1); };
}

// Every band's sections against the network the knobs set, at 44.1, 48 and 96 kHz: the
// third-order low shelf, high-pass and low-pass split into a corrected biquad and a first-order
// section, the mid and high bands as corrected biquads, and the cued bands.
TEST (ConsolePreampEQ, BandsFollowTheirAnalogNetworksAtEveryRate)
{
    struct Case
    {
        std::string family;
        std::vector<Setting> settings;
        double toleranceDb;  // above fs/8
        Response response;
        Analog reference;
    };

    std::vector<Case> cases;
    for (double g : { 0.0, 0.25, 0.5, 0.8, 1.0 })
        for (double p : { 0.0, 0.4, 1.0 })
            cases.push_back ({ "low", { { pLowGain, (float) g }, { pLowFreq, (float) p } }, 0.3, lowSections, lowBand (g, p, false) });
    for (double n : { 0.0, 0.3, 0.5, 0.9, 1.0 })
        for (double v : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            for (int q : { 0, 1 })
            {
                cases.push_back ({ "mid 1", { { pMid1Gain, (float) n }, { pMid1Freq, (float) v }, { pMid1Q, (float) q } }, 0.6, mid1Section, midBand (n, v, q, false) });
                cases.push_back ({ "mid 2", { { pMid2Gain, (float) n }, { pMid2Freq, (float) v }, { pMid2Q, (float) q } }, 0.6, mid2Section, midBand (n, v, q, false) });
            }
    for (double n : { 0.0, 0.5, 1.0 })
        for (double v : { 0.0, 0.5, 1.0 })
            cases.push_back ({ "high", { { pHighGain, (float) n }, { pHighFreq, (float) v } }, 0.6, highSections, highBand (n, v, false) });
    for (double v : { 0.0, 0.3, 0.5, 0.8, 1.0 })
    {
        cases.push_back ({ "low-pass", { { pLpfFreq, (float) v } }, 2.0, lowPassSections, lowPass (v) });
        cases.push_back ({ "high-pass", { { pHpfFreq, (float) v } }, 0.3, highPassSections, highPass (v) });
    }
    for (double v : { 0.0, 0.5, 1.0 })
    {
        // Cue numbers do not follow the band order: 1 is low, 2 mid 2, 3 mid 1, 4 high. Mid 2 and
        // high are also switched off here, so their cue has to work whatever the band's power
        // switch says.
        cases.push_back ({ "low cued", { { pLowFreq, (float) v }, { pCue, 1 } }, 0.3, lowSections, lowBand (0.5, v, true) });
        cases.push_back ({ "mid 2 cued", { { pMid2Freq, (float) v }, { pMid2Power, 0 }, { pCue, 2 } }, 1.0, mid2Section, midBand (0.5, v, 0.5, true) });
        cases.push_back ({ "mid 1 cued", { { pMid1Freq, (float) v }, { pCue, 3 } }, 1.0, mid1Section, midBand (0.5, v, 0.5, true) });
        cases.push_back ({ "high cued", { { pHighFreq, (float) v }, { pHighPower, 0 }, { pCue, 4 } }, 1.0, highSections, highBand (0.5, v, true) });
    }

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        WorstErrors worst;
        for (const auto& c : cases)
        {
            auto model = makePreamp ((float) fs);
            for (const auto& s : c.settings)
                model->setParameter (s.parameter, 0, s.value);
            // The prefix test is meant for "low" and "low cued" but also matches "low-pass", hence
            // the exclusion.
            runSilence (*model, c.family.rfind ("low", 0) == 0 && c.family != "low-pass" ? 1100 : 1);  // the low glides
            const auto e = worstErrorDb (c.response (*model), fs, c.reference, 20.0, -50.0);
            std::string where = c.family + " at " + std::to_string (fs);
            for (const auto& s : c.settings)
                where += ", " + std::to_string (s.parameter) + "=" + std::to_string (s.value);
            EXPECT_LT (e.low, 0.3) << where;
            EXPECT_LT (e.high, c.toleranceDb) << where;
            noteWorst (worst, c.family, e);
        }
        printWorst (worst, fs);
    }
}

namespace
{
    /** Amplitude at f of the last second of a 44.1 kHz rendering. */
    double amplitudeAt (const std::vector<float>& out, double f)
    {
        std::vector<double> tail (out.end() - 44100, out.end());
        // The tail needs at least 44100 samples. One second holds whole periods of any integer
        // frequency, so 5, 441 and 882 Hz do not leak into each other. A sine of amplitude A sums
        // to A · 44100 / 2, hence the scaling.
        return 2.0 * dftMagnitude (tail, f, 44100.0) / 44100.0;
    }

    std::vector<float> renderTone (ConsolePreampEQ& model, double amplitude, int blocks = 1800)
    {
        std::vector<float> out;
        run (model, blocks, [amplitude] (int n) { return sine (n, 441.0, amplitude); }, &out);
        return out;
    }
}

// The Gain control has two ranges of -12..+12 dB; the upper one drives the first saturation
// stage. Between them (strictly between 0.4 and 0.6) the preamp is silent: intended.
TEST (ConsolePreampEQ, GainControlHasTwoRangesWithSilenceBetweenThem)
{
    struct Row { float value; double db; bool drive; };
    // Each range climbs 60 dB per unit of the control: -12 + 60 · 0.2 = 0 dB. The end points 0.4
    // and 0.6 belong to the ranges, not to the silent gap.
    for (const auto& r : { Row { 0.0f, -12, false }, Row { 0.2f, 0, false }, Row { 0.4f, 12, false }, Row { 0.6f, -12, true },
                           Row { 0.8f, 0, true }, Row { 1.0f, 12, true } })
    {
        EXPECT_NEAR (toDb (ConsolePreampEQ::preampOfValue (r.value).gain), r.db, 1e-4) << r.value;
        EXPECT_EQ (ConsolePreampEQ::preampOfValue (r.value).drive, r.drive) << r.value;
    }

    for (float v : { 0.41f, 0.45f, 0.5f, 0.55f, 0.59f })
    {
        auto model = makePreamp();
        model->setParameter (pGain, 0, v);
        const auto out = renderTone (*model, 0.5, 400);
        EXPECT_EQ (model->getInputLevel(), 0.0f) << v;
        for (size_t n = out.size() - 3200; n < out.size(); ++n)
            ASSERT_LT (std::fabs (out[n]), 1e-9f) << v;  // what is left of the filters' tails
    }

    // 0.2 and 0.8 give the same level; only the second adds the first stage's harmonics.
    auto lower = makePreamp();
    auto upper = makePreamp();
    lower->setParameter (pGain, 0, 0.2f);
    upper->setParameter (pGain, 0, 0.8f);
    const auto quietLower = renderTone (*lower, 0.01), quietUpper = renderTone (*upper, 0.01);
    EXPECT_NEAR (toDb (amplitudeAt (quietUpper, 441.0) / amplitudeAt (quietLower, 441.0)), 0.0, 0.01);
    // The same two models carry on from the quiet render; amplitudeAt reads only the last second,
    // well after the step in level.
    const auto loudLower = renderTone (*lower, 0.5), loudUpper = renderTone (*upper, 0.5);
    EXPECT_GT (amplitudeAt (loudUpper, 882.0), 2.0 * amplitudeAt (loudLower, 882.0));
}

TEST (ConsolePreampEQ, PhaseInvertsTheOutput)
{
    auto normal = makePreamp();
    auto inverted = makePreamp();
    inverted->setParameter (pPhase, 0, 1.0f);
    apply (*normal, { { pHighGain, 0.8f }, { pMid1Gain, 0.2f } });
    apply (*inverted, { { pHighGain, 0.8f }, { pMid1Gain, 0.2f } });
    for (auto* m : { normal.get(), inverted.get() })
    {
        runSilence (*m, 300);  // the input level glides to the inverted sign
        // Resetting after the glide lets both renders start from settled levels and empty filters,
        // so they can be compared sample by sample.
        m->reset();
    }
    const auto a = renderTone (*normal, 1e-3, 200), b = renderTone (*inverted, 1e-3, 200);
    double peak = 0.0;
    for (float x : a)
        peak = std::max (peak, (double) std::fabs (x));
    // Without this, two silent outputs would pass the comparison below. An even term of 0.2·x² at
    // x = 1e-3 leaves 2 · 2e-7 = 4e-7 in a + b, within the 1e-6 allowed for a peak of 1e-3.
    ASSERT_GT (peak, 5e-4);
    // The harmonics (0.2·x², even) do not turn over with the signal; at this level they are
    // 70 dB down.
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_NEAR (b[n], -a[n], 1e-3 * peak) << n;
}

// With the equaliser off the cue, the bands and both cut filters are out of the path; the
// saturation stages and the 11 Hz high-passes remain.
TEST (ConsolePreampEQ, EqualiserOffSkipsBandsCueAndFiltersButKeepsTheStages)
{
    auto plain = makePreamp();
    auto busy = makePreamp();
    auto on = makePreamp();
    for (auto* m : { plain.get(), busy.get(), on.get() })
        m->setParameter (pEqPower, 0, 0.0f);
    // The control: it gets the same settings as busy but with the equaliser on, and must differ
    // from plain. Otherwise equality of the other two would not show that the settings were
    // skipped.
    on->setParameter (pEqPower, 0, 1.0f);
    for (auto* m : { busy.get(), on.get() })
        apply (*m, { { pHighGain, 1 }, { pMid1Gain, 0 }, { pMid2Gain, 1 }, { pLowGain, 1 }, { pHpfFreq, 1 }, { pLpfFreq, 0 }, { pCue, 2 } });

    std::vector<float> a, b, c;
    auto tone = [] (int n) { return sine (n, 441.0, 0.3) + sine (n, 5.0, 0.3); };
    run (*plain, 1500, tone, &a);
    run (*busy, 1500, tone, &b);
    run (*on, 1500, tone, &c);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    // The 11 Hz high-pass after the output stage: 5 Hz is taken down by about 7 dB, 441 Hz is not.
    EXPECT_NEAR (toDb (amplitudeAt (a, 5.0) / 0.3), toDb (5.0 / std::hypot (5.0, 11.0)), 0.3);
    EXPECT_NEAR (toDb (amplitudeAt (a, 441.0) / 0.3), 0.0, 0.05);
}

// Oversampling: both stages at twice the rate, 6 samples of latency in all, the same 6 when
// the model is switched off; the sound is the plain one, delayed.
TEST (ConsolePreampEQ, OversamplingDelaysEverythingBySixSamples)
{
    auto plain = makePreamp();
    auto oversampled = makePreamp();
    oversampled->setParameter (pOversampling, 0, 1.0f);
    EffectInfo info;
    oversampled->getInfo (info);
    EXPECT_EQ (info.latencySamples, 6);
    plain->getInfo (info);
    EXPECT_EQ (info.latencySamples, 0);

    for (auto* m : { plain.get(), oversampled.get() })
        apply (*m, { { pGain, 0.8f }, { pHighGain, 0.7f }, { pLowGain, 0.3f } });
    // The low amplitude keeps the saturation almost linear: 0.2·x² at 1e-4 is 2e-5 of the signal.
    // The loop below indexes b by the size of a, so both need the same length.
    const auto a = impulseResponse (*plain, 2048, 1e-4f);
    const auto b = impulseResponse (*oversampled, 2048, 1e-4f);
    // Finds the delay as the peak of the cross-correlation. If no lag gives a positive sum this
    // stays -1 and the check fails.
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag <= 12; ++lag)
    {
        double sum = 0.0;
        for (size_t n = 0; n + (size_t) lag < a.size(); ++n)
            sum += a[n] * b[n + (size_t) lag];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 6);
    // The half-band pairs are flat far below the Nyquist frequency: the delayed impulse
    // responses agree in level where the bands act.
    for (double f : { 50.0, 300.0, 2000.0, 8000.0 })
        EXPECT_NEAR (toDb (dftMagnitude (b, f, 44100.0)), toDb (dftMagnitude (a, f, 44100.0)), 0.05) << f;
}
