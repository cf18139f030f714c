// How closely the corrected designs of the program equaliser's passive and cut sections follow
// their analog circuits up to the top of the band, with the shipped correction tables, against
// the analog magnitude computed here in double precision. The prototypes are written out from
// the circuit formulas, independently of the model.

#include "dsp/AnalogDesign.h"
#include "dsp/BiquadSection.h"
#include "dsp/DesignCorrection.h"
#include "dsp/FirstOrderSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{
    using Complex = std::complex<double>;
    constexpr double twoPi = 6.283185307179586;

    /** A second-order analog prototype, ascending powers of s. */
    struct Analog2
    {
        double n0, n1, n2, d0, d1, d2;
        Complex at (double w) const
        {
            const Complex s (0.0, w);
            return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
        }
    };

    /** A first-order analog prototype (num1 s + num0)/(den1 s + den0). */
    struct Analog1
    {
        double n0, n1, d0, d1;
        Complex at (double w) const
        {
            const Complex s (0.0, w);
            return (n1 * s + n0) / (d1 * s + d0);
        }
    };

    Complex response (const BiquadSection& b, double f)
    {
        const Complex zi = std::polar (1.0, -twoPi * f / (double) b.sampleRate);
        return ((double) b.b0 + (double) b.b1 * zi + (double) b.b2 * zi * zi)
             / (1.0 - (double) b.a1 * zi - (double) b.a2 * zi * zi);
    }

    Complex response (const FirstOrderSection& s, double f)
    {
        const Complex zi = std::polar (1.0, -twoPi * f / (double) s.sampleRate);
        return ((double) s.b0 + (double) s.b1 * zi) / (1.0 - (double) s.a1 * zi);
    }

    double db (Complex h) { return 20.0 * std::log10 (std::abs (h)); }

    BiquadSection biquad (double fs, const Analog2& p, bool corrected)
    {
        BiquadSection s;
        s.sampleRate = (float) fs;
        if (corrected)
            s.setAnalogCorrected ((float) fs, (float) p.n2, (float) p.n1, (float) p.n0, (float) p.d2, (float) p.d1, (float) p.d0);
        else
            s.setAnalogBilinear (p.n2, p.n1, p.n0, p.d2, p.d1, p.d0);
        return s;
    }

    FirstOrderSection firstOrder (double fs, const Analog1& p)
    {
        FirstOrderSection s;
        s.sampleRate = (float) fs;
        s.setAnalogPrototype ((float) p.n1, (float) p.n0, (float) p.d1, (float) p.d0);
        return s;
    }

    // The passive section's high boost: (s^2 + G (F/q) s + F^2) / (s^2 + (F/q) s + F^2).
    constexpr double highBoostFrequencies[] { 19100.32, 25508.98, 31729.15, 49635.7, 63458.3, 75396, 100528 };

    Analog2 highBoost (double F, double boost, double bandwidth)
    {
        const double q = (boost + 0.5) * (1.35 - 0.8 * bandwidth);
        const double G = std::pow (10.0, (16.6 - 6.0 * bandwidth) * boost / 20.0);
        return { F * F, G * F / q, 1.0, F * F, F / q, 1.0 };
    }

    // High attenuation shelf (Ga/Wa s + 1)/(s/Wa + 1).
    Analog1 highAttenuation (double attenuation, int select)
    {
        const double corners[] { 800.0, 1600.0, 3200.0 };
        const double Ga = std::pow (10.0, -15.1 * attenuation * attenuation / 20.0), Wa = 6.283 * corners[select];
        return { 1.0, Ga / Wa, 1.0, 1.0 / Wa };
    }

    // Low boost/attenuation network, by low-frequency position.
    Analog2 lowNetwork (double lowBoost, double lowAttenuation, int position)
    {
        const double Cbs[] { 3.05e-6, 1.8933333e-6, 1.2672728e-6, 7.2931033e-7 };
        const double Cas[] { 1.8300001e-7, 1.0735199e-7, 6.919e-8, 4.5935998e-8 };
        const double Cb = Cbs[position], Ca = Cas[position];
        const double Pb = ((std::pow (30.0, lowBoost) - 1.0) / 29.0 * 0.98 + 0.01) * 6500.0;
        const double Pa = ((std::pow (30.0, lowAttenuation) - 1.0) / 29.0 * 0.98 + 0.01) * 100000.0;
        return { 3.5e-5 * (1e10 + 3e7 * Pb + 1e4 * Pb * Pa),
                 3.5e-5 * (1e10 * (Cb * Pb + Ca * Pa) + 3e7 * Ca * Pb * Pa),
                 3.5e-5 * 1e10 * Cb * Ca * Pb * Pa,
                 1e-6 * (3.73e11 + 1.32e8 * Pa + 6.5e7 * Pb + 2.3e4 * Pb * Pa),
                 1e-6 * (3.73e11 * (Cb * Pb + Ca * Pa) + 1.32e8 * Cb * Pb * Pa + 6.5e7 * Ca * Pb * Pa),
                 1e-6 * 3.73e11 * Cb * Ca * Pb * Pa };
    }

    /** One third-order cut: second-order part and first-order part at w = 6.283 fc. */
    struct Cut
    {
        bool on = false;
        Analog2 second {};
        Analog1 first {};
    };

    Cut lowCut (double fc)  { const double w = 6.283 * fc; return { true, { 0, 0, 1, w * w, w, 1 }, { 0, 1, w, 1 } }; }
    Cut highCut (double fc) { const double w = 6.283 * fc; return { true, { w * w, 0, 0, w * w, w, 1 }, { w, 0, w, 1 } }; }

    /** The frequencies compared: log-spaced from 20 Hz to 0.45 fs. */
    std::vector<double> band (double fs)
    {
        std::vector<double> f;
        for (int i = 0; i <= 300; ++i)
            f.push_back (20.0 * std::pow (0.45 * fs / 20.0, i / 300.0));
        return f;
    }

    constexpr double sampleRates[] { 44100.0, 48000.0, 96000.0 };
}

TEST (EqualiserDesignAccuracy, TheShippedTablesAreInUseWithoutAnyExplicitStart)
{
    // Built while the program starts: a section designed straight away is corrected.
    ASSERT_NE (getDesignCorrections(), nullptr);
    const auto p = highBoost (highBoostFrequencies[6], 1.0, 0.0);
    const auto corrected = biquad (44100.0, p, true), plain = biquad (44100.0, p, false);
    EXPECT_NE (corrected.b1, plain.b1);
}

TEST (EqualiserDesignAccuracy, HighBoostPeaksWhereTheAnalogCircuitPeaks)
{
    // The plain bilinear transform squeezes a 16 kHz boost at 44.1 kHz down to about 11.9 kHz;
    // the corrected design keeps it at 16 kHz with its level.
    for (double fs : sampleRates)
        for (int position : { 4, 5, 6 })
            for (double bandwidth : { 0.0, 0.5, 1.0 })
            {
                const double F = highBoostFrequencies[position], f0 = F / twoPi;
                const auto p = highBoost (F, 1.0, bandwidth);
                const auto corrected = biquad (fs, p, true), plain = biquad (fs, p, false);

                double peakCorrected = 0, peakPlain = 0, levelCorrected = -1e9, levelPlain = -1e9;
                for (double f = 1000.0; f < 0.5 * fs; f *= 1.0005)
                {
                    const double c = db (response (corrected, f)), q = db (response (plain, f));
                    if (c > levelCorrected) { levelCorrected = c; peakCorrected = f; }
                    if (q > levelPlain) { levelPlain = q; peakPlain = f; }
                }
                const double analogLevel = db (p.at (F));
                std::printf ("fs %.0f boost at %.0f Hz, bandwidth %.1f: corrected peak %.0f Hz %.2f dB, plain %.0f Hz %.2f dB, analog %.2f dB\n",
                             fs, f0, bandwidth, peakCorrected, levelCorrected, peakPlain, levelPlain, analogLevel);
                SCOPED_TRACE (testing::Message() << "fs " << fs << " f0 " << f0 << " bandwidth " << bandwidth);
                // A broad peak's maximum moves with small level errors: 4 % at bandwidth 1.
                EXPECT_NEAR (peakCorrected / f0, 1.0, 0.04);
                EXPECT_LT (std::abs (peakCorrected - f0), std::abs (peakPlain - f0) + 0.005 * f0);
                // The level of the sharpest peak near the top of the band is good to about half
                // a dB (0.51 dB for the 16 kHz boost at 48 kHz, where the tables trade a little
                // at the node for the blends around it).
                EXPECT_NEAR (levelCorrected, analogLevel, 0.6);
                if (fs == 44100.0 && position == 6)
                {
                    EXPECT_LT (peakPlain, 13000.0);
                }
            }
}

TEST (EqualiserDesignAccuracy, PassiveAndCutSectionsFollowTheAnalogCircuitToTheTopOfTheBand)
{
    // A grid over the high boost (frequency, boost, bandwidth), high attenuation (amount,
    // corner), low network (boost, attenuation, frequency) and both cuts; the chain's response
    // is compared with the analog one up to 0.45 fs, corrected and with the plain transform.
    // Below -60 dB (deep in a cut's stop band) float coefficients, not the design, set the
    // error, so those points are left out.
    const double cutLow[] { 0.0, 50.0, 150.0, 1000.0, 2000.0 };     // 0: off
    const double cutHigh[] { 1500.0, 5000.0, 10000.0, 15000.0, 0.0 }; // 0: off

    for (double fs : sampleRates)
    {
        const auto freqs = band (fs);
        double worstCorrected = 0, worstPlain = 0, worstHighBoost = 0, worstCutBiquads = 0, worstCutFirstOrder = 0;
        double worstHighAttenuation = 0, worstLowNetwork = 0;
        int chain = 0;
        for (int position = 0; position < 7; ++position)
            for (double boost : { 0.0, 0.5, 1.0 })
                for (double bandwidth : { 0.0, 0.5, 1.0 })
                    for (double attenuation : { 0.0, 0.6, 1.0 })
                        for (int select = 0; select < 3; ++select, ++chain)
                        {
                            // The low network and the cuts cycle through their own grids.
                            const double lowBoost = 0.5 * (chain % 3), lowAttenuation = 0.5 * ((chain / 3) % 3);
                            const int lowPosition = (chain / 9) % 4;
                            const double lc = cutLow[chain % 5], hc = cutHigh[(chain / 5) % 5];

                            const auto hb = highBoost (highBoostFrequencies[position], boost, bandwidth);
                            const auto ha = highAttenuation (attenuation, select);
                            const auto low = lowNetwork (lowBoost, lowAttenuation, lowPosition);
                            const Cut cuts[] { lc > 0 ? lowCut (lc) : Cut {}, hc > 0 ? highCut (hc) : Cut {} };

                            const auto haSection = firstOrder (fs, ha);
                            const auto lowSection = biquad (fs, low, false);
                            for (bool corrected : { true, false })
                            {
                                const auto hbSection = biquad (fs, hb, corrected);
                                BiquadSection cutSecond[2];
                                FirstOrderSection cutFirst[2];
                                for (int k = 0; k < 2; ++k)
                                    if (cuts[k].on)
                                    {
                                        cutSecond[k] = biquad (fs, cuts[k].second, corrected);
                                        cutFirst[k] = firstOrder (fs, cuts[k].first);
                                    }

                                for (double f : freqs)
                                {
                                    const double w = twoPi * f;
                                    Complex analog = hb.at (w) * ha.at (w) * low.at (w);
                                    Complex digital = response (hbSection, f) * response (haSection, f) * response (lowSection, f);
                                    Complex analogCuts = 1.0, digitalCuts = 1.0;
                                    for (int k = 0; k < 2; ++k)
                                        if (cuts[k].on)
                                        {
                                            analogCuts *= cuts[k].second.at (w) * cuts[k].first.at (w);
                                            digitalCuts *= response (cutSecond[k], f) * response (cutFirst[k], f);
                                        }
                                    if (db (analog * analogCuts) < -60.0)
                                        continue;
                                    const double deviation = std::abs (db (digital * digitalCuts) - db (analog * analogCuts));
                                    (corrected ? worstCorrected : worstPlain) = std::max (corrected ? worstCorrected : worstPlain, deviation);
                                    if (corrected)
                                    {
                                        worstHighBoost = std::max (worstHighBoost, std::abs (db (response (hbSection, f)) - db (hb.at (w))));
                                        worstHighAttenuation = std::max (worstHighAttenuation, std::abs (db (response (haSection, f)) - db (ha.at (w))));
                                        worstLowNetwork = std::max (worstLowNetwork, std::abs (db (response (lowSection, f)) - db (low.at (w))));
                                        for (int k = 0; k < 2; ++k)
                                            if (cuts[k].on && db (cuts[k].second.at (w) * cuts[k].first.at (w)) > -60.0)
                                            {
                                                worstCutBiquads = std::max (worstCutBiquads, std::abs (db (response (cutSecond[k], f)) - db (cuts[k].second.at (w))));
                                                worstCutFirstOrder = std::max (worstCutFirstOrder, std::abs (db (response (cutFirst[k], f)) - db (cuts[k].first.at (w))));
                                            }
                                    }
                                }
                            }
                        }
        std::printf ("fs %.0f: %d settings, worst deviation up to 0.45 fs: corrected %.3f dB, plain bilinear %.3f dB; "
                     "corrected high boost alone %.3f dB, cut biquads %.3f dB, first-order cut parts %.3f dB; "
                     "uncorrected parts: high attenuation (first order) %.3f dB, low network %.3f dB\n",
                     fs, chain, worstCorrected, worstPlain, worstHighBoost, worstCutBiquads, worstCutFirstOrder,
                     worstHighAttenuation, worstLowNetwork);
        // The corrected sections' own error: under 1 dB at 0.45 fs (the rewrite has three free
        // factors, fitted in the least-squares sense over the whole band). The first-order cut
        // parts are matched at the Nyquist frequency only and add up to about 1 dB of their own.
        EXPECT_LT (worstHighBoost, 1.0) << "fs " << fs;
        EXPECT_LT (worstCutBiquads, 1.0) << "fs " << fs;
        EXPECT_LT (worstCorrected, 3.0) << "fs " << fs;
        EXPECT_LT (worstCorrected, 0.1 * worstPlain) << "fs " << fs;
    }
}
