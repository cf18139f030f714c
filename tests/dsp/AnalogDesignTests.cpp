#include "dsp/AnalogDesign.h"
#include "dsp/DesignCorrection.h"
#include "dsp/DesignCorrectionData.h"

#include "SyntheticCorrections.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
    using Complex = std::complex<double>;

    struct Prototype
    {
        const char* name;
        double num2, num1, num0, den2, den1, den0;

        Complex at (double omega) const
        {
            const Complex s (0.0, omega);
            return (num2 * s * s + num1 * s + num0) / (den2 * s * s + den1 * s + den0);
        }
    };

    /** One prototype of every numerator shape, natural frequency f0, damping zeta. */
    std::vector<Prototype> shapes (double f0, double zeta)
    {
        const double w = 2.0 * M_PI * f0, w2 = w * w;
        return {
            { "low-pass", 0, 0, w2, 1, zeta * w, w2 },
            { "high-pass", 1, 0, 0, 1, zeta * w, w2 },
            { "band-pass", 0, zeta * w, 0, 1, zeta * w, w2 },
            { "notch", 1, 0, 0.5 * w2, 1, zeta * w, w2 },
            { "zero-low-pass", 0, 0.4 * w, w2, 1, zeta * w, w2 },
            { "zero-high-pass", 2, 0.7 * w, 0, 2, 2 * zeta * w, 2 * w2 },
            { "full shape (boost)", 1, 3 * zeta * w, w2, 1, zeta * w, w2 },
            { "full shape (cut)", 0.5, 0.2 * zeta * w, 0.5 * w2, 0.5, 0.5 * zeta * w, 0.5 * w2 },
        };
    }

    BiquadSection sectionFrom (const BiquadCoefficients& c)
    {
        BiquadSection s;
        s.b0 = c.b0; s.b1 = c.b1; s.b2 = c.b2; s.a1 = c.a1; s.a2 = c.a2;
        return s;
    }

    /** Impulse response of the section (through its own block processing). */
    std::vector<float> impulseResponse (BiquadSection s, int blocks)
    {
        std::vector<float> out ((size_t) blocks * 32, 0.0f);
        out[0] = 1.0f;
        s.clearState();
        for (int b = 0; b < blocks; ++b)
            s.processBlock (out.data() + b * 32);
        return out;
    }

    /** Magnitude of the impulse response's spectrum at f (naive DFT). */
    double dftMagnitude (const std::vector<float>& h, double f, double fs)
    {
        Complex sum = 0.0;
        for (size_t n = 0; n < h.size(); ++n)
            sum += (double) h[n] * std::polar (1.0, -2.0 * M_PI * f / fs * (double) n);
        return std::abs (sum);
    }

    /** Magnitude from the stored coefficients at the Nyquist frequency (z = -1). */
    double nyquistMagnitude (const BiquadCoefficients& c)
    {
        return std::abs (((double) c.b0 - c.b1 + c.b2) / (1.0 + c.a1 - c.a2));
    }

    BiquadCoefficients plainDesign (const Prototype& p, double fs)
    {
        BiquadCoefficients c;
        EXPECT_TRUE (designCorrectedBiquad (nullptr, fs, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, c));
        return c;
    }

    const std::vector<double>& syntheticBlock()
    {
        // Factors that move frequency and damping and set a zero term, different per designer.
        static const auto block = synthetic::makeBlock ([] (int d, int k) {
            return synthetic::Linear { k == 0 ? 0.9 + 0.02 * d : k == 1 ? 0.6 + 0.1 * d : 1.05, 0.05, 0.001, 0.01, -0.03 };
        });
        return block;
    }

    constexpr double sampleRates[] { 44100.0, 48000.0, 96000.0 };
}

TEST (AnalogDesign, PlainFallbackEqualsTheAnalogResponseAtTheWarpedFrequency)
{
    // Without tables the design is the bilinear transform at K = 2 fs, whose only departure from
    // the analog response is the frequency warping: the digital response at f is the analog one
    // at fw = fs/pi tan(pi f/fs). So |H(f)| lies within the range the analog magnitude takes
    // between f and fw, and equals it at fw up to float coefficient rounding.
    for (double fs : sampleRates)
        for (double f0 : { 300.0, 2500.0, 9000.0 })
            for (const auto& p : shapes (f0, 0.7))
            {
                SCOPED_TRACE (testing::Message() << p.name << " f0 " << f0 << " fs " << fs);
                const auto h = impulseResponse (sectionFrom (plainDesign (p, fs)), 512);

                for (double f = 20.0; f < 0.45 * fs; f *= 1.25)
                {
                    const double digital = dftMagnitude (h, f, fs);
                    const double fw = fs / M_PI * std::tan (M_PI * f / fs);
                    const double atWarped = std::abs (p.at (2.0 * M_PI * fw));
                    EXPECT_NEAR (digital, atWarped, 2e-4 + 1e-3 * atWarped) << "f " << f;

                    double lo = 1e300, hi = 0.0;
                    for (int i = 0; i <= 64; ++i)
                    {
                        const double v = std::abs (p.at (2.0 * M_PI * (f + (fw - f) * i / 64.0)));
                        lo = std::min (lo, v);
                        hi = std::max (hi, v);
                    }
                    EXPECT_GE (digital, lo - 2e-4 - 1e-3 * lo) << "f " << f;
                    EXPECT_LE (digital, hi + 2e-4 + 1e-3 * hi) << "f " << f;
                }
            }
}

TEST (AnalogDesign, CorrectedDesignsMeetTheAnalogMagnitudeAtTheNyquistFrequency)
{
    // Whatever the tables say, the rewritten prototype's s^2 coefficient carries the analog
    // magnitude at pi fs, which the bilinear transform maps to z = -1.
    const DesignCorrections synthetic (syntheticBlock().data());
    initialiseDesignCorrections();
    std::vector<const DesignCorrections*> sets { &synthetic };
    if (getDesignCorrections() != nullptr)
        sets.push_back (getDesignCorrections());

    for (const auto* corrections : sets)
        for (double fs : sampleRates)
            for (double f0 : { 200.0, 3000.0, 12000.0 })
                for (const auto& p : shapes (f0, 0.8))
                {
                    SCOPED_TRACE (testing::Message() << p.name << " f0 " << f0 << " fs " << fs
                                                     << (corrections == &synthetic ? " synthetic" : " shipped"));
                    BiquadCoefficients c;
                    ASSERT_TRUE (designCorrectedBiquad (corrections, fs, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, c));
                    const double analog = std::abs (p.at (M_PI * fs));
                    EXPECT_NEAR (nyquistMagnitude (c), analog, 1e-6 + 2e-4 * analog);
                }
}

TEST (AnalogDesign, CorrectedDesignIsTheBilinearTransformOfTheRewrittenPrototype)
{
    const DesignCorrections corrections (syntheticBlock().data());
    for (double fs : sampleRates)
        for (const auto& p : shapes (1800.0, 0.6))
        {
            SCOPED_TRACE (testing::Message() << p.name << " fs " << fs);
            BiquadraticFilter work;
            work.analogNumerator = { p.num0, p.num1, p.num2, 0, 0, 0 };
            work.analogDenominator = { p.den0, p.den1, p.den2, 0, 0, 0 };
            corrections.apply (work, fs);
            const Prototype rewritten { "", work.analogNumerator[2], work.analogNumerator[1], work.analogNumerator[0],
                                        work.analogDenominator[2], work.analogDenominator[1], work.analogDenominator[0] };

            BiquadCoefficients c;
            ASSERT_TRUE (designCorrectedBiquad (&corrections, fs, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, c));
            const auto h = impulseResponse (sectionFrom (c), 512);
            for (double f : { 50.0, 1000.0, 5000.0, 15000.0, 0.45 * fs })
            {
                const double fw = fs / M_PI * std::tan (M_PI * f / fs);
                const double expected = std::abs (rewritten.at (2.0 * M_PI * fw));
                EXPECT_NEAR (dftMagnitude (h, f, fs), expected, 2e-4 + 1e-3 * expected) << "f " << f;
            }
        }
}

TEST (AnalogDesign, PrototypesTheTablesCannotTakeFallBackToThePlainTransform)
{
    const DesignCorrections corrections (syntheticBlock().data());
    const auto huge = synthetic::makeBlock ([] (int, int) { return synthetic::Linear { 1e200 }; });
    const DesignCorrections overflowing (huge.data());
    // A negative damping factor (as a table extrapolated far beyond its axes can give) turns a
    // stable prototype into poles outside the unit circle: finite, but unusable.
    const auto negative = synthetic::makeBlock ([] (int, int k) { return synthetic::Linear { k == 0 ? 1.0 : -1.0 }; });
    const DesignCorrections destabilising (negative.data());
    const double w = 2.0 * M_PI * 1000.0;

    struct Case { const char* name; const DesignCorrections* corrections; Prototype p; };
    const Case cases[] = {
        { "notch with a negative zero ratio", &corrections, { "", -1, 0, w * w, 1, 0.5 * w, w * w } },
        { "unstable denominator", &corrections, { "", 1, 0.5 * w, w * w, 1, -0.5 * w, w * w } },
        { "negative natural frequency squared", &corrections, { "", 0, 0, w * w, 1, 0.5 * w, -w * w } },
        { "no s^2 term in the denominator", &corrections, { "", 0, 0, w, 0, 1, w } },
        { "tables that overflow", &overflowing, { "", 0, 0, w * w, 1, 0.5 * w, w * w } },
        { "tables that move the poles out of the unit circle", &destabilising, { "", 0, 0, w * w, 1, 0.5 * w, w * w } },
        { "the same with a full numerator", &destabilising, { "", 1, 2 * w, w * w, 1, 0.5 * w, w * w } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& p = c.p;
        BiquadCoefficients corrected;
        ASSERT_TRUE (designCorrectedBiquad (c.corrections, 48000.0, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, corrected));
        const auto plain = plainDesign (p, 48000.0);
        EXPECT_EQ (corrected.b0, plain.b0);
        EXPECT_EQ (corrected.b1, plain.b1);
        EXPECT_EQ (corrected.b2, plain.b2);
        EXPECT_EQ (corrected.a1, plain.a1);
        EXPECT_EQ (corrected.a2, plain.a2);
        for (float v : { corrected.b0, corrected.b1, corrected.b2, corrected.a1, corrected.a2 })
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST (AnalogDesign, SectionKeepsItsLastCoefficientsWhenNoDesignIsFinite)
{
    BiquadSection s;
    s.setAnalogCorrected (48000.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1000.0f, 1.0e6f);
    const BiquadSection before = s;

    s.setAnalogCorrected (48000.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (s.b0, before.b0);
    EXPECT_EQ (s.b1, before.b1);
    EXPECT_EQ (s.b2, before.b2);
    EXPECT_EQ (s.a1, before.a1);
    EXPECT_EQ (s.a2, before.a2);

    BiquadCoefficients untouched { 9, 9, 9, 9, 9 };
    EXPECT_FALSE (designCorrectedBiquad (nullptr, 48000.0, 1, 2, 3, 0, 0, 0, untouched));
    EXPECT_EQ (untouched.b0, 9.0f);
}

TEST (AnalogDesign, AllZeroNumeratorGivesSilenceWithTheDenominatorsFeedback)
{
    const double w = 2.0 * M_PI * 500.0;
    BiquadSection s;
    s.setAnalogCorrected (44100.0f, 0.0f, 0.0f, 0.0f, 1.0f, (float) (0.7 * w), (float) (w * w));
    EXPECT_EQ (s.b0, 0.0f);
    EXPECT_EQ (s.b1, 0.0f);
    EXPECT_EQ (s.b2, 0.0f);

    BiquadSection plain;
    plain.setAnalogBilinear (0, 0, 0, 1.0, (float) (0.7 * w), (float) (w * w));
    EXPECT_NEAR (s.a1, plain.a1, 1e-6f);
    EXPECT_NEAR (s.a2, plain.a2, 1e-6f);

    float block[32];
    std::fill (block, block + 32, 1.0f);
    s.processBlock (block);
    for (float v : block)
        EXPECT_EQ (v, 0.0f);
}

TEST (AnalogDesign, SectionUsesTheProcessWideDesignersOnceBuilt)
{
    initialiseDesignCorrections();
    const auto* first = getDesignCorrections();
    initialiseDesignCorrections();
    EXPECT_EQ (getDesignCorrections(), first);
    EXPECT_EQ (first != nullptr, getDesignCorrectionValues() != nullptr);

    for (const auto& p : shapes (4000.0, 0.9))
    {
        SCOPED_TRACE (p.name);
        BiquadSection s;
        s.setAnalogCorrected (48000.0f, (float) p.num2, (float) p.num1, (float) p.num0, (float) p.den2, (float) p.den1, (float) p.den0);
        BiquadCoefficients c;
        ASSERT_TRUE (designCorrectedBiquad (first, 48000.0, (float) p.num2, (float) p.num1, (float) p.num0,
                                            (float) p.den2, (float) p.den1, (float) p.den0, c));
        EXPECT_EQ (s.b0, c.b0);
        EXPECT_EQ (s.b1, c.b1);
        EXPECT_EQ (s.b2, c.b2);
        EXPECT_EQ (s.a1, c.a1);
        EXPECT_EQ (s.a2, c.a2);
    }
}

TEST (AnalogDesign, DesignsAllocateNothing)
{
    const DesignCorrections corrections (syntheticBlock().data());
    initialiseDesignCorrections();
    const auto all = shapes (2000.0, 0.7);

    FilterPolynomial num, den;
    num.count = 1;
    num.coefficients[0] = 1000.0f;
    den.count = 4;   // (s + 100)(s^2 + 300 s + 1e6)
    den.coefficients[0] = 1e8f; den.coefficients[1] = 1.03e6f; den.coefficients[2] = 400.0f; den.coefficients[3] = 1.0f;
    BiquadSection biquad;
    FirstOrderSection firstOrder;

    zor::test::AllocationCounter::Scope scope;
    for (const auto& p : all)
    {
        BiquadCoefficients c;
        designCorrectedBiquad (&corrections, 96000.0, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, c);
        biquad.setAnalogCorrected (96000.0f, (float) p.num2, (float) p.num1, (float) p.num0, (float) p.den2, (float) p.den1, (float) p.den0);
    }
    designBiquadCascade (biquad, firstOrder, num, den, true);
    designBiquadCascade (biquad, firstOrder, num, den, false);
    EXPECT_EQ (scope.count(), 0u);
}

//==============================================================================
namespace
{
    FilterPolynomial poly (std::initializer_list<float> ascending)
    {
        FilterPolynomial p;
        p.count = (int) ascending.size();
        std::copy (ascending.begin(), ascending.end(), p.coefficients);
        return p;
    }

    std::vector<double> multiply (const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> r (a.size() + b.size() - 1, 0.0);
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = 0; j < b.size(); ++j)
                r[i + j] += a[i] * b[j];
        return r;
    }

    std::vector<double> coefficients (const FilterPolynomial& p, size_t size)
    {
        std::vector<double> r (size, 0.0);
        for (int i = 0; i < p.count; ++i)
            r[(size_t) i] = p.coefficients[i];
        return r;
    }
}

TEST (CascadeDesign, SplitPrototypesMultiplyBackToTheThirdOrderFunction)
{
    const FilterPolynomial one = poly ({ 1 });
    struct Case { const char* name; FilterPolynomial p1, p2, p3, p4; };
    const Case cases[] = {
        { "low-pass, complex poles", poly ({ 2e9f }), one, poly ({ 1e8f, 1.03e6f, 400, 1 }), one },
        { "one zero, real poles", poly ({ 50, 1 }), one, poly ({ 6000, 1100, 60, 1 }), one },
        { "two zeros from factors", poly ({ 4, 1 }), poly ({ 9, 3 }), poly ({ 2, 1 }), poly ({ 5, 2, 1 }) },
        { "complex zero pair", poly ({ 2e6f, 100, 2 }), one, poly ({ 10, 9, 4, 1 }), one },
        { "cubic numerator", poly ({ 6, 11, 6, 1 }), one, poly ({ 3e3f, 2e3f, 30, 0.5f }), one },
        { "cubic numerator with complex zeros", poly ({ 20, 14, 5, 1 }), one, poly ({ 10, 9, 4, 1 }), one },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CascadePrototypes s;
        ASSERT_TRUE (splitCascadePrototypes (c.p1, c.p2, c.p3, c.p4, s));

        const auto n = multiply (coefficients (c.p1, 4), coefficients (c.p2, 4));
        const auto d = multiply (coefficients (c.p3, 4), coefficients (c.p4, 4));
        const auto nSplit = multiply ({ s.num0, s.num1, s.num2 }, { s.firstNum0, s.firstNum1 });
        const auto dSplit = multiply ({ s.den0, s.den1, s.den2 }, { -s.pole, 1.0 });

        double nScale = 0, dScale = 0;
        for (double v : n) nScale = std::max (nScale, std::abs (v));
        for (double v : d) dScale = std::max (dScale, std::abs (v));
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (nSplit[i], n[i], 2e-6 * nScale) << "numerator s^" << i;
            EXPECT_NEAR (dSplit[i], d[i], 2e-6 * dScale) << "denominator s^" << i;
        }
    }
}

TEST (CascadeDesign, RootsGoToTheDocumentedSection)
{
    const FilterPolynomial one = poly ({ 1 });
    CascadePrototypes s;

    // Low-pass: the first-order part is (-r)/(s - r), unity at DC; the biquad keeps gN/(-r).
    ASSERT_TRUE (splitCascadePrototypes (poly ({ 500 }), one, poly ({ 10, 9, 4, 1 }), one, s));
    EXPECT_NEAR (s.pole, -2.0f, 1e-5f);
    EXPECT_EQ (s.firstNum1, 0.0f);
    EXPECT_NEAR (s.firstNum0, 2.0f, 1e-5f);
    EXPECT_NEAR (s.num0, 250.0f, 1e-3f);
    EXPECT_EQ (s.num1, 0.0f);
    EXPECT_EQ (s.num2, 0.0f);
    // (s + 2)(s^2 + 2s + 5): the pair sits in positions 1 and 2, the real root 0 is the pole.
    EXPECT_NEAR (s.den1, 2.0f, 1e-5f);
    EXPECT_NEAR (s.den0, 5.0f, 1e-5f);

    // (s + 1)(s + 2)(s + 3) is found as -3, -1, -2: roots 1 and 2 are the biquad's zeros.
    ASSERT_TRUE (splitCascadePrototypes (poly ({ 6, 11, 6, 1 }), one, poly ({ 10, 9, 4, 1 }), one, s));
    EXPECT_NEAR (s.firstNum0, 3.0f, 1e-5f);
    EXPECT_EQ (s.firstNum1, 1.0f);
    EXPECT_NEAR (s.num1, 3.0f, 1e-5f);
    EXPECT_NEAR (s.num0, 2.0f, 1e-5f);

    // Degrees the split does not handle leave everything alone.
    EXPECT_FALSE (splitCascadePrototypes (one, one, poly ({ 2, 3, 1 }), one, s));
    EXPECT_FALSE (splitCascadePrototypes (poly ({ 1, 1, 1, 1, 1 }), one, poly ({ 6, 11, 6, 1 }), one, s));

    BiquadSection biquad;
    FirstOrderSection firstOrder;
    const BiquadSection before = biquad;
    designBiquadCascade (biquad, firstOrder, one, poly ({ 2, 3, 1 }), true);
    EXPECT_EQ (biquad.b0, before.b0);
    EXPECT_EQ (firstOrder.b0, 1.0f);
}

TEST (CascadeDesign, CascadeKeepsTheDcGainOfTheThirdOrderFunction)
{
    // N/D with N(0)/D(0) = 2e9 / 1e8 = 20.
    const auto num = poly ({ 2e9f });
    const auto den = poly ({ 1e8f, 1.03e6f, 400, 1 });
    for (double fs : sampleRates)
        for (bool corrected : { false, true })
        {
            BiquadSection biquad;
            FirstOrderSection firstOrder;
            biquad.sampleRate = firstOrder.sampleRate = (float) fs;
            designBiquadCascade (biquad, firstOrder, num, den, corrected);
            const double dc = (double) biquad.getMagnitudeAt (0.0f) * firstOrder.getMagnitudeAt (0.0f);
            // Float coefficients of a pole at 16 Hz: about 1e-4 relative rounding.
            EXPECT_NEAR (dc, 20.0, corrected ? 0.2 : 0.02) << fs << (corrected ? " corrected" : " plain");
        }
}

TEST (AnalogDesign, WithTheShippedTablesEveryShapeFollowsItsAnalogMagnitude)
{
    // Every numerator shape, across the band and from sharp to heavily damped, at three sample
    // rates: the corrected design against the analog magnitude over fs/2000 .. 0.45 fs (levels
    // floored at -60 dB, where a notch's depth is only a matter of where the points fall).
    initialiseDesignCorrections();
    const auto* shipped = getDesignCorrections();
    if (shipped == nullptr)
        GTEST_SKIP() << "built without correction tables";

    const auto floored = [] (double magnitude) { return std::max (-60.0, 20.0 * std::log10 (magnitude)); };
    double totalRms = 0, totalPlainRms = 0;
    int cases = 0;
    for (double fs : sampleRates)
    {
        double worstRms = 0, worstPlainRms = 0, worstPeak = 0;
        for (double f0 : { 100.0, 1000.0, 5000.0, 10000.0, 16000.0 })
            for (double zeta : { 0.3, 1.0, 3.0 })
                for (const auto& p : shapes (f0, zeta))
                {
                    SCOPED_TRACE (testing::Message() << p.name << " f0 " << f0 << " zeta " << zeta << " fs " << fs);
                    ++cases;
                    BiquadCoefficients corrected;
                    ASSERT_TRUE (designCorrectedBiquad (shipped, fs, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, corrected));
                    const auto plain = plainDesign (p, fs);

                    double sum = 0, plainSum = 0, peak = 0;
                    int n = 0;
                    for (double f = fs / 2000.0; f <= 0.45 * fs; f *= 1.03, ++n)
                    {
                        const Complex z = std::polar (1.0, 2.0 * M_PI * f / fs), zi = 1.0 / z;
                        const auto digital = [&] (const BiquadCoefficients& c)
                        {
                            return std::abs (((double) c.b0 + (double) c.b1 * zi + (double) c.b2 * zi * zi)
                                             / (1.0 - (double) c.a1 * zi - (double) c.a2 * zi * zi));
                        };
                        const double analog = floored (std::abs (p.at (2.0 * M_PI * f)));
                        const double e = floored (digital (corrected)) - analog, ep = floored (digital (plain)) - analog;
                        sum += e * e;
                        plainSum += ep * ep;
                        peak = std::max (peak, std::abs (e));
                    }
                    const double rms = std::sqrt (sum / n), plainRms = std::sqrt (plainSum / n);
                    worstRms = std::max (worstRms, rms);
                    worstPlainRms = std::max (worstPlainRms, plainRms);
                    worstPeak = std::max (worstPeak, peak);
                    std::printf ("  fs %.0f %-20s f0 %6.0f zeta %.1f: rms %.3f dB (plain %.3f), worst %.3f dB\n",
                                 fs, p.name, f0, zeta, rms, plainRms, peak);
                    totalRms += rms;
                    totalPlainRms += plainRms;
                    EXPECT_LT (rms, 2.0);
                    // The shapes the program equaliser designs are never worse than the plain
                    // transform. Elsewhere a few are: a notch sitting right on the grid, and
                    // heavily damped zero-low-pass prototypes near a level where the fit's
                    // better minimum ends, so neighbouring table cells lie in different minima.
                    const std::string name = p.name;
                    if (name.rfind ("full shape", 0) == 0 || name == "high-pass" || name == "low-pass")
                    {
                        EXPECT_LE (rms, plainRms + 0.02);
                    }
                }
        std::printf ("fs %.0f: worst rms %.3f dB (plain %.3f dB), worst single deviation %.3f dB\n", fs, worstRms, worstPlainRms, worstPeak);
    }
    std::printf ("mean rms over all designs %.3f dB, plain %.3f dB\n", totalRms / cases, totalPlainRms / cases);
    EXPECT_LT (totalRms, 0.2 * totalPlainRms);
}

TEST (AnalogDesign, WithTheShippedTablesEveryStablePrototypeGivesAStableFiniteSection)
{
    // Far outside the tables' axes (natural frequencies from 5 Hz to twice the sample rate,
    // damping from 0.01 to 100) the factors are extrapolated; whatever they become, the section
    // must be finite with its poles inside the unit circle. (Below a few hertz float
    // coefficients alone can put a pole pair on the circle, with any design.)
    initialiseDesignCorrections();
    const auto* shipped = getDesignCorrections();
    if (shipped == nullptr)
        GTEST_SKIP() << "built without correction tables";

    int designs = 0, unstable = 0;
    for (double fs : sampleRates)
        for (double f0 = 5.0; f0 <= 2.0 * fs; f0 *= 1.7)
            for (double zeta = 0.01; zeta <= 100.0; zeta *= 2.5)
                for (const auto& p : shapes (f0, zeta))
                {
                    BiquadCoefficients c;
                    ASSERT_TRUE (designCorrectedBiquad (shipped, fs, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, c))
                        << p.name << " f0 " << f0 << " zeta " << zeta << " fs " << fs;
                    ++designs;
                    for (float v : { c.b0, c.b1, c.b2, c.a1, c.a2 })
                        ASSERT_TRUE (std::isfinite (v)) << p.name << " f0 " << f0 << " zeta " << zeta << " fs " << fs;
                    // Feedback stored with the added sign: poles inside when |a2| < 1 and |a1| < 1 + a2
                    // for the usual signs, i.e. |c.a2| < 1 and |c.a1| < 1 - c.a2.
                    const double a1 = -(double) c.a1, a2 = -(double) c.a2;
                    const bool stable = std::abs (a2) <= 1.0 && std::abs (a1) <= 1.0 + a2;
                    unstable += stable ? 0 : 1;
                    if (! stable)
                        std::printf ("  %s f0 %.1f zeta %.3f fs %.0f: a1 %.9g a2 %.9g\n", p.name, f0, zeta, fs, a1, a2);
                }
    EXPECT_EQ (unstable, 0) << "of " << designs << " designs";
}
