// The corrected peak and high-shelf designs with the shipped correction tables, against the
// analog magnitude of their prototypes computed here in double precision from the formulas.

#include "dsp/BiquadSection.h"
#include "dsp/DesignCorrection.h"

#include "support/AllocationCounter.h"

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
    constexpr double sampleRates[] { 44100.0, 48000.0, 96000.0 };

    struct Analog
    {
        double n2, n1, n0, d2, d1, d0;
        double magnitude (double f) const
        {
            const Complex s (0.0, twoPi * f);
            return std::abs ((n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0));
        }
    };

    Analog peak (double gainDb, double f0, double q)
    {
        const double w = twoPi * f0, h = std::pow (10.0, std::abs (gainDb) / 20.0);
        return gainDb > 0 ? Analog { 1, h * w / q, w * w, 1, w / q, w * w } : Analog { 1, w / q, w * w, 1, h * w / q, w * w };
    }

    Analog highShelf (double gainDb, double f0, double qZero, double qPole)
    {
        const double a = std::pow (10.0, gainDb / 40.0), a2 = a * a, w = twoPi * f0;
        return a > 1 ? Analog { a2, a * w / qZero, w * w, 1, w / qPole, w * w }
                     : Analog { a2, a2 * w / qPole, a2 * w * w, 1, a * w / qZero, a2 * w * w };
    }

    double magnitude (const BiquadSection& b, double f, double fs)
    {
        const Complex zi = std::polar (1.0, -twoPi * f / fs);
        return std::abs (((double) b.b0 + (double) b.b1 * zi + (double) b.b2 * zi * zi)
                         / (1.0 - (double) b.a1 * zi - (double) b.a2 * zi * zi));
    }

    double db (double m) { return 20.0 * std::log10 (m); }

    /** Largest dB difference between the section and the analog prototype from 20 Hz to top. */
    double worstError (const BiquadSection& s, const Analog& a, double fs, double top)
    {
        double worst = 0.0;
        for (double f = 20.0; f <= top; f *= 1.01)
            worst = std::max (worst, std::abs (db (magnitude (s, f, fs)) - db (a.magnitude (f))));
        return worst;
    }

    struct Design
    {
        const char* kind;
        double gainDb, f0, q1, q2;
        Analog analog;
        BiquadSection corrected, plain;
    };

    std::vector<Design> designs (double fs)
    {
        std::vector<Design> all;
        for (double f0 : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0 })
            for (double gain : { -15.0, -6.0, -1.0, 1.0, 6.0, 15.0 })
                for (double q : { 0.5, 1.0, 3.0 })
                {
                    Design d { "peak", gain, f0, q, 0.0, peak (gain, f0, q), {}, {} };
                    d.corrected.setPeakCorrected ((float) fs, (float) gain, (float) f0, (float) q);
                    const auto& a = d.analog;
                    d.plain.setAnalogBilinear (a.n2, a.n1, a.n0, a.d2, a.d1, a.d0);
                    all.push_back (d);
                }
        for (double f0 : { 1000.0, 4000.0, 8000.0, 12000.0 })
            for (double gain : { -12.0, -4.0, 4.0, 12.0 })
                for (double qz : { 0.7, 1.2 })
                    for (double qp : { 0.7, 1.0 })
                    {
                        Design d { "high shelf", gain, f0, qz, qp, highShelf (gain, f0, qz, qp), {}, {} };
                        d.corrected.setHighShelfCorrected ((float) fs, (float) gain, (float) f0, (float) qz, (float) qp);
                        const auto& a = d.analog;
                        d.plain.setAnalogBilinear (a.n2, a.n1, a.n0, a.d2, a.d1, a.d0);
                        all.push_back (d);
                    }
        return all;
    }
}

TEST (CorrectedSections, FollowTheAnalogPrototypeToNearTheNyquistFrequency)
{
    ASSERT_NE (getDesignCorrections(), nullptr);

    for (double fs : sampleRates)
    {
        double worstCorrected = 0.0, worstPlain = 0.0;
        for (const auto& d : designs (fs))
        {
            SCOPED_TRACE (testing::Message() << d.kind << " " << d.gainDb << " dB at " << d.f0 << " Hz, q " << d.q1 << " " << d.q2 << ", fs " << fs);
            const double corrected = worstError (d.corrected, d.analog, fs, 0.47 * fs);
            const double plain = worstError (d.plain, d.analog, fs, 0.47 * fs);
            worstCorrected = std::max (worstCorrected, corrected);
            worstPlain = std::max (worstPlain, plain);

            // The level at the Nyquist frequency is the analog one at pi fs.
            EXPECT_NEAR (db (magnitude (d.corrected, 0.5 * fs, fs)), db (d.analog.magnitude (0.5 * fs)), 0.01);
            // Measured worst cases: 0.85 dB for a 15 dB peak with q 3 at 15 kHz (44.1 kHz),
            // 0.14 dB for a 1 dB one; the plain transform is off by 10.8 and 0.9 dB there.
            EXPECT_LT (corrected, 0.2 + 0.05 * std::abs (d.gainDb));
            EXPECT_LT (corrected, 0.05 + 0.3 * plain);
        }
        std::printf ("fs %.0f: worst corrected error %.3f dB, plain bilinear %.3f dB (to 0.47 fs)\n", fs, worstCorrected, worstPlain);
    }
}

TEST (CorrectedSections, AlmostZeroGainIsTheUnitySection)
{
    for (float gain : { 0.009f, -0.009f, 0.0f })
    {
        BiquadSection p, s;
        p.setPeak (6.0f, 1000.0f, 1.0f);
        s.setHighShelf (6.0f, 1000.0f, 1.0f, 1.0f);
        p.setPeakCorrected (48000.0f, gain, 1000.0f, 1.0f);
        s.setHighShelfCorrected (48000.0f, gain, 1000.0f, 0.7f, 0.7f);
        for (const auto* b : { &p, &s })
        {
            EXPECT_EQ (b->b0, 1.0f);
            EXPECT_EQ (b->b1, 0.0f);
            EXPECT_EQ (b->b2, 0.0f);
            EXPECT_EQ (b->a1, 0.0f);
            EXPECT_EQ (b->a2, 0.0f);
        }
    }
}

TEST (CorrectedSections, OppositeHighShelvesCascadeToAlmostUnity)
{
    // +12 and -12 dB with the same frequency and q values have exactly inverse prototypes; the
    // corrections of the two are looked up separately, so the cascade is flat to within their
    // residual errors.
    for (double fs : sampleRates)
        for (double f0 : { 2000.0, 9000.0 })
        {
            BiquadSection boost, cut;
            boost.setHighShelfCorrected ((float) fs, 12.0f, (float) f0, 0.9f, 1.1f);
            cut.setHighShelfCorrected ((float) fs, -12.0f, (float) f0, 0.9f, 1.1f);
            double worst = 0.0;
            for (double f = 20.0; f < 0.47 * fs; f *= 1.01)
                worst = std::max (worst, std::abs (db (magnitude (boost, f, fs) * magnitude (cut, f, fs))));
            EXPECT_LT (worst, 0.3) << "fs " << fs << " f0 " << f0;
            EXPECT_NEAR (db (magnitude (boost, 0.5 * fs, fs)), -db (magnitude (cut, 0.5 * fs, fs)), 0.01);
        }
}

TEST (CorrectedSections, DesignsAllocateNothing)
{
    BiquadSection section;
    section.setPeakCorrected (44100.0f, 3.0f, 1000.0f, 1.0f);  // tables built before counting
    zor::test::AllocationCounter::Scope scope;
    for (int i = 0; i < 50; ++i)
    {
        section.setPeakCorrected (44100.0f, (float) (i - 25), 100.0f * (float) (i + 1), 0.5f + 0.1f * (float) i);
        section.setHighShelfCorrected (96000.0f, (float) (i - 25) * 0.5f, 300.0f * (float) (i + 1), 0.7f, 1.0f);
    }
    EXPECT_EQ (scope.count(), 0u);
}
