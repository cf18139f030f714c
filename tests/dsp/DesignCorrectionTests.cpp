/*
 * Tests the correction layer from the bottom up: bracketing a value on an axis, interpolating in
 * tables, volumes and volume sets, then rewriting whole second-order filters. Grids filled from
 * linear functions make the expected results computable in closed form, because linear
 * interpolation and extrapolation reproduce such functions up to rounding. For the filter tests, a
 * prototype is copied into a BiquadraticFilter, DesignCorrections::apply rewrites it in place, and
 * the coefficients are compared with formulas evaluated here or, bit for bit, with a second route
 * to the same design. Hints carry the last brackets from one design to the next and must not
 * change a result.
 */
#include "dsp/AnalogPrototype.h"
#include "dsp/CorrectionTables.h"
#include "dsp/DesignCorrection.h"

#include "SyntheticCorrections.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
    /** A table over non-uniform axes holding f at every grid point. */
    struct SmallTable
    {
        template <typename F>
        SmallTable (std::vector<double> xs, std::vector<double> ys, F f) : xAxis (std::move (xs)), yAxis (std::move (ys))
        {
            // The y index runs fastest, so the value for xAxis[i] and yAxis[j] lands at i *
            // yAxis.size() + j. With 4 x entries and 5 y entries, i = 2 and j = 3 give index 13.
            // Swapping the loops would transpose the grid without changing its size.
            for (double x : xAxis)
                for (double y : yAxis)
                    data.push_back (f (x, y));
            table.build (xAxis.data(), yAxis.data(), (int) xAxis.size(), (int) yAxis.size(), data.data());
        }

        // The arrays handed to build are members beside the table, so they stay alive as long as
        // it does, whether or not the table keeps pointers to them.
        std::vector<double> xAxis, yAxis, data;
        CorrectionTable table;
    };
}

TEST (CorrectionLookup, BracketingPicksTheLastEntryNotAboveTheValueWithinTheAxis)
{
    // The spacing is uneven so that the weight depends on the width of the chosen interval. For
    // 1.25 the interval is 0.5 to 2.0 and the weight (1.25 - 0.5) / 1.5 = 0.5; for 7.0 it is 2.0
    // to 4.0 and the weight (7 - 2) / 2 = 2.5.
    const double axis[] { -1.0, 0.0, 0.5, 2.0, 4.0 };
    struct Case { double v; int lo; double t; };
    const Case cases[] = {
        { -3.0, 0, -2.0 },     // below: first interval, negative weight
        { -1.0, 0, 0.0 },      // first entry
        { 0.0, 1, 0.0 },       // an inner entry takes its own row with weight 0
        { 0.25, 1, 0.5 },
        { 1.25, 2, 0.5 },
        { 2.0, 3, 0.0 },
        { 4.0, 3, 1.0 },       // the upper end takes the last interval with weight 1
        { 7.0, 3, 2.5 },       // above: last interval, extrapolated
    };
    for (const auto& c : cases)
    {
        const auto b = bracketAxis (axis, 5, c.v);
        EXPECT_EQ (b.lo, c.lo) << c.v;
        EXPECT_DOUBLE_EQ (b.t, c.t) << c.v;
    }
}

TEST (CorrectionLookup, SearchFromAHintFindsTheBinarySearchBracketFromAnyStart)
{
    const double axis[] { -1.0, 0.0, 0.5, 2.0, 4.0, 4.5, 9.0 };
    constexpr int n = 7;
    // Covers entries, points between them, points past both ends, and non-finite values. For NaN
    // and the infinities the weight is not finite, but the row still has to agree with the fresh
    // search, since it is used as an index.
    const double values[] { -50.0, -1.0, -0.999, 0.0, 0.25, 0.5, 1.0, 2.0, 3.9, 4.0, 4.25, 4.5, 8.0, 9.0, 12.0,
                            std::nan (""), INFINITY, -INFINITY };
    // Valid rows here are 0 to 5. The starts run from -2 to 8, so hints that are no row of this
    // axis, on either side, must also lead to the right bracket.
    for (int start = -2; start <= n + 1; ++start)
    {
        for (double v : values)
        {
            // Copied afresh for each value because the search overwrites its hint with the row it
            // found, which is checked below.
            int hint = start;
            const auto expected = bracketAxis (axis, n, v);
            const auto found = bracketAxisFrom (axis, n, v, hint);
            EXPECT_EQ (found.lo, expected.lo) << "start " << start << ", v " << v;
            EXPECT_EQ (hint, expected.lo);
            // NaN compares unequal to itself, so a plain equality check would fail even when both
            // searches agree.
            if (std::isnan (expected.t))
                EXPECT_TRUE (std::isnan (found.t));
            else
                EXPECT_EQ (found.t, expected.t) << "start " << start << ", v " << v;
        }
    }

    // A value moving in small steps keeps finding the same brackets as fresh searches.
    int hint = -1;
    // The step of 0.037 is far smaller than the narrowest interval, 0.5, so a move crosses at most
    // one entry. The hint is carried over from call to call, starting at -1, and the sweep leaves
    // the axis at both ends.
    for (double v = -2.0; v < 10.0; v += 0.037)
        EXPECT_EQ (bracketAxisFrom (axis, n, v, hint).lo, bracketAxis (axis, n, v).lo) << v;
}

TEST (CorrectionLookup, LinearTablesAreReproducedExactlyInsideAndOutsideTheirAxes)
{
    // Without an x * y term the function is linear in each coordinate, so extrapolation is exact
    // too apart from rounding. At x = 5, y = 8, outside both axes, the lookup must give 0.75 -
    // 12.5 + 32 = 20.25.
    auto plane = [] (double x, double y) { return 0.75 - 2.5 * x + 4.0 * y; };
    SmallTable t ({ -1.0, 0.0, 0.3, 2.0 }, { 0.0, 0.1, 0.5, 1.5, 3.0 }, plane);

    for (double x : { -4.0, -1.0, 0.0, 0.2, 0.3, 1.7, 2.0, 5.0 })
        for (double y : { -2.0, 0.0, 0.1, 0.33, 3.0, 8.0 })
            EXPECT_NEAR (t.table.lookup (x, y), plane (x, y), 1e-12) << x << ", " << y;
}

TEST (CorrectionLookup, OutsideTheAxisTheFirstOrLastIntervalSlopeIsUsedNotTheEndValue)
{
    // A curved row tells extrapolation from clamping and from the wrong interval.
    SmallTable t ({ 0.0, 1.0 }, { 0.0, 1.0, 2.0, 3.0 }, [] (double, double y) { return y * y; });
    EXPECT_DOUBLE_EQ (t.table.lookup (0.0, -0.5), -0.5);      // 0 + (1 - 0) * -0.5
    EXPECT_DOUBLE_EQ (t.table.lookup (0.0, 4.0), 9.0 + 5.0);  // 9 + (9 - 4) * 1
    EXPECT_DOUBLE_EQ (t.table.lookup (0.0, 2.0), 4.0);        // on an entry: its value
    // Halfway between the entries 1 and 4 the straight line gives 2.5, while the curve itself
    // would be 2.25.
    EXPECT_DOUBLE_EQ (t.table.lookup (0.0, 1.5), 2.5);
}

TEST (CorrectionLookup, VolumesAndVolumeSetsBlendEveryLevelLinearly)
{
    // The four slopes differ, so exchanging two coordinates in the lookup or in the data layout
    // shows up as a wrong value.
    auto f = [] (double w, double z, double x, double y) { return 1.0 + 0.5 * w - 0.25 * z + 2.0 * x - 3.0 * y; };
    const std::vector<double> wAxis { 0.0, 1.0, 3.0 }, zAxis { -2.0, 0.0, 2.0, 4.0 }, xAxis { 0.0, 0.4, 1.0 }, yAxis { 0.0, 0.5, 1.0, 1.2 };

    // The nesting fixes the layout: w is outermost and y innermost, 3 * 4 * 3 * 4 = 144 values.
    // One w entry covers 48 consecutive values, which is what lets a single volume be built from
    // the start of the same array.
    std::vector<double> data;
    for (double w : wAxis)
        for (double z : zAxis)
            for (double x : xAxis)
                for (double y : yAxis)
                    data.push_back (f (w, z, x, y));

    CorrectionVolumeSet set;
    set.build (wAxis.data(), 3, zAxis.data(), xAxis.data(), yAxis.data(), 4, 3, 4, data.data());
    CorrectionVolume volume;   // the first volume of the set on its own
    volume.build (zAxis.data(), xAxis.data(), yAxis.data(), 4, 3, 4, data.data());

    for (double w : { -1.0, 0.0, 2.0, 3.0, 4.5 })
        for (double z : { -3.0, 1.0, 4.0 })
            for (double x : { -0.5, 0.4, 1.3 })
                for (double y : { -0.2, 0.75, 2.0 })
                {
                    EXPECT_NEAR (set.lookup (w, z, x, y), f (w, z, x, y), 1e-12);
                    // The lone volume was built from the first 48 values, the slice at w = 0, and
                    // has no w coordinate, so it can be compared with f at that w alone.
                    if (w == 0.0)
                    {
                        EXPECT_NEAR (volume.lookup (z, x, y), f (0.0, z, x, y), 1e-12);
                    }
                }
}

//==============================================================================
namespace
{
    struct Prototype
    {
        const char* name;
        double num2, num1, num0, den2, den1, den0;
    };

    std::complex<double> response (const Prototype& p, double omega)
    {
        const std::complex<double> s (0.0, omega);
        return (p.num2 * s * s + p.num1 * s + p.num0) / (p.den2 * s * s + p.den1 * s + p.den0);
    }

    BiquadraticFilter workFilter (const Prototype& p)
    {
        BiquadraticFilter f;
        // The filter stores ascending powers of s, the reverse of the order in Prototype: index 0
        // is the constant term and index 2 the s squared term. The three upper slots stay zero for
        // a second-order section.
        f.analogNumerator = { p.num0, p.num1, p.num2, 0, 0, 0 };
        f.analogDenominator = { p.den0, p.den1, p.den2, 0, 0, 0 };
        return f;
    }

    /** Distinct linear factors for every container of every designer. */
    synthetic::Linear linearFactor (int designer, int container)
    {
        // The first member is the constant part of the factor. It changes with the designer, so
        // reading another designer's block gives a wrong result: the frequency constant is 1.03
        // for designer 3 and 1.04 for designer 4. High-pass, designer 2, uses container 1 as its
        // damping factor, with constant 0.4 + 0.05 * 2 = 0.5.
        const double d = designer;
        switch (container)
        {
            case 0:  return { 1.0 + 0.01 * d, 0.03, 0.002, 0.01, -0.02 };      // frequency factor
            case 1:  return { 0.4 + 0.05 * d, 0.2, 0.004, -0.03, 0.1 };        // zero term (high-pass: damping)
            default: return { 1.1 - 0.02 * d, -0.04, 0.001, 0.02, 0.05 };     // damping factor
        }
    }

    const std::vector<double>& linearBlock()
    {
        // Built on the first call and kept until the program ends, so pointers taken from the
        // returned reference stay valid for all the tests.
        static const auto block = synthetic::makeBlock (linearFactor);
        return block;
    }

    // A second-order prototype at f0 Hz with damping zeta, numerator given in units of w0.
    Prototype shape (const char* name, double f0, double zeta, double n2, double n1, double n0, double den2 = 1.0)
    {
        // The denominator is s^2 + zeta w s + w^2, without the usual factor 2, so zeta here is
        // 1/Q. Multiplying every coefficient by den2 leaves the response unchanged; it tests that
        // the design normalises by the leading coefficient.
        const double w = 2.0 * M_PI * f0;
        return { name, n2 * den2, n1 * w * den2, n0 * w * w * den2, den2, zeta * w * den2, w * w * den2 };
    }
}

TEST (DesignCorrections, SyntheticBlockHasTheShippedSize)
{
    // DesignCorrections is constructed from a bare pointer without a length, so the synthetic
    // block and the reader have to agree on the number of values beforehand.
    EXPECT_EQ (linearBlock().size(), 402051u);
    EXPECT_EQ (DesignCorrections::valueCount, 402051u);
}

TEST (DesignCorrections, EachDesignerRewritesThePrototypeFromItsLookedUpFactors)
{
    const DesignCorrections corrections (linearBlock().data());
    const double fs = 48000.0;

    struct Case
    {
        Prototype p;
        CorrectionDesigner designer;
        int designerIndex;    // position in the block
    };
    const Case cases[] = {
        { shape ("band-pass", 2000, 0.7, 0, 0.7, 0, 2.0), CorrectionDesigner::bandPass, 0 },
        { shape ("notch", 3000, 0.5, 1.0, 0, 0.6), CorrectionDesigner::notch, 1 },
        { shape ("high-pass", 120, 1.4, 1.0, 0, 0, 0.5), CorrectionDesigner::highPass, 2 },
        { shape ("low-pass", 9000, 1.4, 0, 0, 1.0), CorrectionDesigner::lowPass, 3 },
        { shape ("low-pass below fs/1000", 20, 0.05, 0, 0, 1.0), CorrectionDesigner::lowPass, 3 },
        { shape ("zero-low-pass", 800, 0.9, 0, 0.3, 1.0), CorrectionDesigner::zeroLowPass, 4 },
        { shape ("zero-high-pass", 5000, 0.6, 1.0, 2.5, 0), CorrectionDesigner::zeroHighPass, 5 },
        { shape ("full shape", 1500, 0.4, 1.0, 1.6, 1.0, 3.0), CorrectionDesigner::fullShape, 6 },
        { shape ("full shape, negative zero damping", 7000, 0.8, 0.8, -0.5, 1.0), CorrectionDesigner::fullShape, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p.name);
        const auto& p = c.p;

        // The measurements, from their definitions.
        const double n2 = p.num2 / p.den2, n1 = p.num1 / p.den2, n0 = p.num0 / p.den2;
        // After division by den2 the denominator is s^2 + zeta w0 s + w0^2, so its constant term
        // gives the natural frequency and its middle term the damping.
        const double w0 = std::sqrt (p.den0 / p.den2);
        const double zeta = p.den1 / p.den2 / w0;
        // The reference gain comes from the constant term if there is one, else from the s squared
        // term, else from the value at w0. The band-pass case, with n1 = 0.7 w0 and the others
        // zero, gets g = 0.7. Dividing by g below relies on one term being nonzero.
        const double g = n0 != 0 ? n0 / (w0 * w0) : n2 != 0 ? n2 : n1 / w0;
        const double m = std::abs (response (p, M_PI * fs)) / std::abs (g);
        // With no middle term, or with all three, the ratio is a square root: the notch has n2 = 1
        // and g = 0.6, giving about 1.29. With one real zero it is n1 / (g w0), for example 0.3
        // for the zero-low-pass. A plain low-pass gets 0, which must not reach the logarithm
        // below.
        const double zeroRatio = (n1 == 0 || (n2 != 0 && n0 != 0)) ? std::sqrt (n2 / g) : n1 / g / w0;
        const double zeroDamping = (n2 != 0 && n1 != 0 && n0 != 0) ? n1 / g / (w0 * zeroRatio) : 0.0;

        synthetic::Point at;
        // Zero lies at fs / 1000 and one at fs, on a logarithmic scale. At 48 kHz zero is
        // therefore 48 Hz, and the 20 Hz low-pass gets about -0.13.
        at.x = std::log (w0 / (2.0 * M_PI * fs / 1000.0)) / std::log (1000.0);
        // Damping of 0.1 maps to 0, 1 to 0.5 and 10 to 1.
        at.y = std::log10 (10.0 * zeta) / 2.0;
        const bool squaredRatio = c.designer == CorrectionDesigner::notch || c.designer == CorrectionDesigner::fullShape;
        // The level is set just for designers whose tables have that axis. Where the ratio is a
        // square root, 40 instead of 20 undoes the root: the notch gets 20 log10 (1 / 0.6), about
        // 4.4 dB.
        if (c.designer == CorrectionDesigner::notch || c.designer == CorrectionDesigner::zeroLowPass
            || c.designer == CorrectionDesigner::zeroHighPass || c.designer == CorrectionDesigner::fullShape)
            at.level = (squaredRatio ? 40.0 : 20.0) * std::log10 (zeroRatio);
        // A negative zero damping has no logarithm, so the coordinate uses its magnitude. The sign
        // comes back when zeroTerm is multiplied by zeroDamping further down.
        if (c.designer == CorrectionDesigner::fullShape)
            at.z = std::log10 (10.0 * std::abs (zeroDamping)) / 2.0;

        const int d = c.designerIndex;
        const bool highPass = c.designer == CorrectionDesigner::highPass;
        const double w0New = w0 * linearFactor (d, 0) (at);
        const double zetaNew = zeta * linearFactor (d, highPass ? 1 : 2) (at);
        double zeroTerm = highPass ? 0.0 : linearFactor (d, 1) (at);
        // For the full shape the looked-up value scales the prototype's own zero damping; for the
        // other designers with a zero term it is that term itself.
        if (c.designer == CorrectionDesigner::fullShape)
            zeroTerm *= zeroDamping;

        const bool hasConstant = p.num0 != 0 || c.designer == CorrectionDesigner::lowPass || c.designer == CorrectionDesigner::notch;
        // The ratio of the constant terms stays g, so the corrected frequency does not shift the
        // gain at zero frequency. The ratio of the s squared terms becomes g * m, the analog
        // magnitude at half the sample rate with the sign of g.
        const double expectedNum[3] = { hasConstant ? w0New * w0New * g : 0.0, std::sqrt (m) * zeroTerm * w0New * g, g * m };
        const double expectedDen[3] = { w0New * w0New, zetaNew * w0New, 1.0 };

        auto f = workFilter (p);
        EXPECT_EQ (corrections.apply (f, fs), c.designer);
        for (int i = 0; i < 3; ++i)
        {
            // The tolerance is relative, so it shrinks to zero where the expected coefficient is
            // zero: terms a designer drops must be exactly zero.
            EXPECT_NEAR (f.analogNumerator[(size_t) i], expectedNum[i], 1e-10 * std::abs (expectedNum[i])) << "num" << i;
            EXPECT_NEAR (f.analogDenominator[(size_t) i], expectedDen[i], 1e-10 * std::abs (expectedDen[i])) << "den" << i;
        }
        if (p.num1 < 0)
        {
            EXPECT_LT (f.analogNumerator[1], 0.0);
        }
    }
}

TEST (DesignCorrections, DesignersAreChosenByTheZeroPatternOfTheNumerator)
{
    // Designer d's frequency factor is the constant 1 + 0.1 (d + 1): the corrected natural
    // frequency tells which block was read.
    const auto block = synthetic::makeBlock ([] (int d, int k) {
        return synthetic::Linear { k == 0 ? 1.0 + 0.1 * (d + 1) : k == 1 ? 0.5 : 1.0 };
    });
    const DesignCorrections corrections (block.data());

    struct Case { double num2, num1, num0; CorrectionDesigner designer; int index; };
    const Case cases[] = {
        { 2.0, 0.0, 0.0, CorrectionDesigner::highPass, 2 },
        { 0.0, 0.0, 3.0, CorrectionDesigner::lowPass, 3 },
        { 2.0, 0.0, 3.0, CorrectionDesigner::notch, 1 },
        { 0.0, 1.0, 3.0, CorrectionDesigner::zeroLowPass, 4 },
        { 0.0, 1.0, 0.0, CorrectionDesigner::bandPass, 0 },
        { 2.0, 1.0, 3.0, CorrectionDesigner::fullShape, 6 },
        { 2.0, 1.0, 0.0, CorrectionDesigner::zeroHighPass, 5 },
    };

    // The same denominator for every numerator, as a full-shape call would pass it.
    const double w0 = 2.0 * M_PI * 1000.0;
    for (const auto& c : cases)
    {
        EXPECT_EQ (chooseCorrectionDesigner (c.num2, c.num1, c.num0), c.designer);
        // The sizes of the numerator terms do not matter here. The tables are constant, so even
        // coordinates far off the axes yield the same factor, and the zero pattern alone decides
        // which one is read.
        auto f = workFilter ({ "", c.num2 * w0 * w0, c.num1 * w0, c.num0, 1.0, 0.5 * w0, w0 * w0 });
        EXPECT_EQ (corrections.apply (f, 44100.0), c.designer);
        const double factor = 1.0 + 0.1 * (c.index + 1);
        // The rewritten constant term is (factor * w0)^2, so the root divided by w0 returns the
        // factor: 1.3 for index 2.
        EXPECT_NEAR (std::sqrt (f.analogDenominator[0]) / w0, factor, 1e-12) << c.index;
    }

    auto silent = workFilter ({ "", 0, 0, 0, 2.0, 1.0, 5.0 });
    EXPECT_EQ (corrections.apply (silent, 44100.0), CorrectionDesigner::none);
    // A rewrite would have left a leading coefficient of 1, so the 2 shows that not even the
    // normalisation took place.
    EXPECT_EQ (silent.analogDenominator[2], 2.0);   // untouched
}

TEST (DesignCorrections, LookupsAndAppliesAllocateNothing)
{
    const DesignCorrections corrections (linearBlock().data());
    const Prototype shapes[] = {
        shape ("", 2000, 0.7, 0, 0.7, 0), shape ("", 3000, 0.5, 1, 0, 0.6), shape ("", 120, 1.4, 1, 0, 0),
        shape ("", 9000, 1.4, 0, 0, 1), shape ("", 800, 0.9, 0, 0.3, 1), shape ("", 5000, 0.6, 1, 2.5, 0),
        shape ("", 1500, 0.4, 1, 1.6, 1),
    };
    // Opened after the corrections are constructed, so that building the tables is not counted.
    // The working filters made inside the loop are counted and have to live without the heap as
    // well.
    zor::test::AllocationCounter::Scope scope;
    for (const auto& p : shapes)
    {
        auto f = workFilter (p);
        corrections.apply (f, 96000.0);
    }
    EXPECT_EQ (scope.count(), 0u);
}

namespace
{
    /** A design from the primitives the designers' own paths stand in for: the prototype made
        monic, analyseSection, the coordinates as defined, the row-by-row lookups (each
        searching its own axes) and the rewrite. */
    BiquadraticFilter referenceDesign (const DesignCorrections& c, const Prototype& p, double fs)
    {
        auto f = workFilter (p);
        const auto designer = chooseCorrectionDesigner (p.num2, p.num1, p.num0);
        // Returned before the normalisation below, because apply leaves such a filter as it was.
        if (designer == CorrectionDesigner::none)
            return f;

        const double den2 = p.den2;
        // Divides instead of multiplying by a reciprocal: the results are compared bit for bit,
        // and the extra rounding of 1 / 3 could change the last bit.
        for (size_t i = 0; i <= 2; ++i)
        {
            f.analogNumerator[i] /= den2;
            f.analogDenominator[i] /= den2;
        }
        SectionAnalysis a;
        analyseSection (a, f, fs);

        // The divisors are the natural logarithms of 1000, 100 and 10, giving the same coordinates
        // as the formulas in the test above. The order of operations matters, since an equivalent
        // arrangement may round differently and fail the bitwise comparison.
        const double x = std::log (500.0 * a.naturalFrequency / (M_PI * fs)) / 6.907755278982137;
        const double y = std::log (10.0 * a.damping) / 4.605170185988092;
        const double level40 = 40.0 * std::log (a.zeroRatio) / 2.302585092994046;
        const double level20 = 20.0 * std::log (a.zeroRatio) / 2.302585092994046;
        const double z = std::log (10.0 * std::abs (a.zeroDamping)) / 4.605170185988092;

        // The measured zero damping survives just in the full shape, which multiplies it. The
        // other designers overwrite it with a looked-up term, except the high-pass, whose zeroLess
        // flag discards it.
        double w0 = a.naturalFrequency, zeta = a.damping, zeroTerm = a.zeroDamping;
        bool constant = true, zeroLess = false;
        switch (designer)
        {
            case CorrectionDesigner::bandPass:
                w0 *= c.bandPass.tables[0].lookup (x, y);
                zeroTerm = c.bandPass.tables[1].lookup (x, y);
                zeta *= c.bandPass.tables[2].lookup (x, y);
                constant = false;
                break;
            case CorrectionDesigner::notch:
                w0 *= c.notch.volumes[0].lookup (x, level40, y);
                zeroTerm = c.notch.volumes[1].lookup (x, level40, y);
                zeta *= c.notch.volumes[2].lookup (x, level40, y);
                break;
            // High-pass has two factors instead of three, so its damping is in table 1, where the
            // others keep the zero term.
            case CorrectionDesigner::highPass:
                w0 *= c.highPass.tables[0].lookup (x, y);
                zeta *= c.highPass.tables[1].lookup (x, y);
                zeroLess = true;
                break;
            case CorrectionDesigner::lowPass:
                w0 *= c.lowPass.tables[0].lookup (x, y);
                zeroTerm = c.lowPass.tables[1].lookup (x, y);
                zeta *= c.lowPass.tables[2].lookup (x, y);
                break;
            case CorrectionDesigner::zeroLowPass:
            case CorrectionDesigner::zeroHighPass:
            {
                const auto& volumes = designer == CorrectionDesigner::zeroLowPass ? c.zeroLowPass.volumes : c.zeroHighPass.volumes;
                w0 *= volumes[0].lookup (x, level20, y);
                zeroTerm = volumes[1].lookup (x, level20, y);
                zeta *= volumes[2].lookup (x, level20, y);
                constant = designer == CorrectionDesigner::zeroLowPass;
                break;
            }
            case CorrectionDesigner::fullShape:
                w0 *= c.fullShape.sets[0].lookup (x, level40, z, y);
                zeroTerm *= c.fullShape.sets[1].lookup (x, level40, z, y);
                zeta *= c.fullShape.sets[2].lookup (x, level40, z, y);
                break;
            case CorrectionDesigner::none:
                break;
        }

        const double g = a.gain, m = a.nyquistMagnitude;
        f.analogDenominator[0] = w0 * w0;
        f.analogDenominator[1] = zeta * w0;
        f.analogDenominator[2] = 1.0;
        // The literal 0.0 counts: the callers compare bytes, so a negative zero from a product
        // with a negative gain would be a mismatch.
        f.analogNumerator[0] = zeroLess || ! constant ? 0.0 : w0 * w0 * g;
        f.analogNumerator[1] = zeroLess ? 0.0 : std::sqrt (m) * zeroTerm * w0 * g;
        f.analogNumerator[2] = g * m;
        return f;
    }
}

TEST (DesignCorrections, DesignsAreTheBitsOfTheAnalysisAndTheRowByRowLookups)
{
    // Every designer, inside and outside its axes (extrapolated factors), at two rates; each
    // prototype designed three times with one hint (a first search, then remembered
    // brackets), and one hint kept across all of them, whose designers and axes change.
    const DesignCorrections synthetic (linearBlock().data());
    for (const auto* corrections : { getDesignCorrections(), &synthetic })
    {
        if (corrections == nullptr)
            continue;

        const Prototype prototypes[] = {
            shape ("band-pass", 2000, 0.7, 0, 0.7, 0), shape ("notch", 3000, 0.5, 1.0, 0, 0.6),
            shape ("high-pass", 120, 1.4, 1.0, 0, 0), shape ("low-pass", 9000, 1.4, 0, 0, 1.0),
            shape ("low-pass, damping beyond the axis", 15000, 40.0, 0, 0, 1.0),
            shape ("zero-low-pass", 800, 0.9, 0, 0.3, 1.0), shape ("zero-high-pass", 5000, 0.6, 1.0, 2.5, 0),
            shape ("full shape", 1500, 0.4, 1.0, 1.6, 1.0, 3.0), shape ("full shape, negative zero damping", 7000, 0.8, 0.8, -0.5, 1.0),
            shape ("full shape below fs/1000", 10, 0.05, 30.0, 0.01, 1.0), shape ("all-zero numerator", 1000, 0.5, 0, 0, 0),
            // The same natural frequency and damping through designers over other axes, one
            // after the other: what one remembered is no bracket for the next.
            shape ("full shape at 1500 Hz", 1500, 0.4, 1.0, 1.6, 1.0), shape ("high-pass at 1500 Hz", 1500, 0.4, 1.0, 0, 0),
            shape ("low-pass at 1500 Hz", 1500, 0.4, 0, 0, 1.0), shape ("band-pass at 1500 Hz", 1500, 0.4, 0, 0.7, 0),
        };
        CorrectionHint shared;
        for (double fs : { 44100.0, 96000.0 })
            for (const auto& p : prototypes)
            {
                SCOPED_TRACE (p.name);
                const auto expected = referenceDesign (*corrections, p, fs);
                CorrectionHint own;
                // Null designs without memory; own is first empty and then filled by the design
                // just made; shared still holds whatever the previous prototype, or the previous
                // rate, left in it.
                for (CorrectionHint* hint : { (CorrectionHint*) nullptr, &own, &own, &own, &shared })
                {
                    auto f = workFilter (p);
                    corrections->apply (f, fs, hint);
                    for (size_t i = 0; i < 3; ++i)
                    {
                        // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
                        EXPECT_EQ (std::memcmp (&f.analogNumerator[i], &expected.analogNumerator[i], sizeof (double)), 0) << "num" << i;
                        EXPECT_EQ (std::memcmp (&f.analogDenominator[i], &expected.analogDenominator[i], sizeof (double)), 0) << "den" << i;
                    }
                }
            }
    }
}

TEST (DesignCorrections, DesignsFromAHintAreTheSameBitsAsDesignsWithout)
{
    // The shipped tables where the program has them (their factors are not linear), and the
    // synthetic ones; prototypes of every designer glide up and down in frequency and damping,
    // with jumps, each design with one hint kept across the glide.
    const DesignCorrections synthetic (linearBlock().data());
    for (const auto* corrections : { getDesignCorrections(), &synthetic })
    {
        if (corrections == nullptr)
            continue;

        const double numerators[][3] = { { 0, 0.7, 0 }, { 1, 0, 0.6 }, { 1, 0, 0 }, { 0, 0, 1 },
                                         { 0, 0.3, 1 }, { 1, 2.5, 0 }, { 1, 1.6, 1 }, { 1, -0.8, 1.3 } };
        for (const auto& num : numerators)
        {
            CorrectionHint hint;
            for (int step = 0; step < 400; ++step)
            {
                // Rises from 0 to 200 and falls back to 1, so f0 glides from 30 Hz to about 11 kHz
                // and down again. Every 97th step, starting with step 0, jumps to 17 kHz instead,
                // leaving the hint far from the next bracket. Damping climbs from 0.05 to 1.54 and
                // drops back after 150 steps.
                const double glide = step < 200 ? step : 400 - step;
                const double f0 = (step % 97 == 0 ? 17000.0 : 30.0 * std::pow (1.03, glide));
                const double zeta = 0.05 + 0.01 * (step % 150);
                const auto p = shape ("", f0, zeta, num[0], num[1], num[2], 1.0 + 0.001 * step);

                auto hinted = workFilter (p), plain = workFilter (p);
                const auto designer = corrections->apply (hinted, 44100.0, &hint);
                EXPECT_EQ (corrections->apply (plain, 44100.0), designer);
                for (size_t i = 0; i < 3; ++i)
                {
                    EXPECT_EQ (std::memcmp (&hinted.analogNumerator[i], &plain.analogNumerator[i], sizeof (double)), 0)
                        << "numerator " << i << " at step " << step;
                    EXPECT_EQ (std::memcmp (&hinted.analogDenominator[i], &plain.analogDenominator[i], sizeof (double)), 0)
                        << "denominator " << i << " at step " << step;
                }
            }
        }
    }
}

TEST (DesignCorrections, LookupsFromBracketsReadTheSameBitsAsTheRowByRowLookups)
{
    // The designers bracket each coordinate once and read the block by base and stride; the
    // containers' own lookups search every level and walk the rows. Both over the shipped
    // tables (or the synthetic ones), inside, on and outside the axes.
    const DesignCorrections synthetic (linearBlock().data());
    const auto* corrections = getDesignCorrections() != nullptr ? getDesignCorrections() : &synthetic;
    const auto& axes = corrections->fullShape.axes;
    auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    std::uint32_t noise = 99u;
    auto next = [&noise] (double lo, double hi)
    {
        // Unsigned overflow wraps, which the generator relies on. Dropping the low 8 bits leaves
        // 24, and dividing by 2^24 gives a fraction from 0 up to but not including 1. The fixed
        // seed repeats the same points on each run.
        noise = noise * 1664525u + 1013904223u;
        return lo + (hi - lo) * (double) (noise >> 8) / 16777216.0;
    };
    for (int i = 0; i < 3000; ++i)
    {
        // Every 50th point sits exactly on an axis entry, where the weight is 0 or, at the upper
        // end, 1. The 60 such points visit each of the 26 entries at least twice; the random ones
        // also fall outside the axis.
        const double x = i % 50 == 0 ? axes.frequency26[(size_t) (i / 50) % 26] : next (-0.2, 1.2);
        const double l = next (-30.0, 30.0), z = next (-0.2, 1.4), y = next (-0.2, 1.6);

        const auto bx = bracketAxis (axes.frequency26.data(), 26, x);
        const auto bl = bracketAxis (axes.level.data(), 25, l);
        const auto bz = bracketAxis (axes.axis13.data(), 13, z);
        const auto by13 = bracketAxis (axes.axis13.data(), 13, y);
        for (const auto& set : corrections->fullShape.sets)
            ASSERT_TRUE (same (set.lookupAt (bx, bl, bz, by13), set.lookup (x, l, z, y))) << x << " " << l << " " << z << " " << y;

        const auto by11 = bracketAxis (axes.damping11.data(), 11, y);
        for (const auto& volume : corrections->notch.volumes)
            ASSERT_TRUE (same (volume.lookupAt (bx, bl, by11), volume.lookup (x, l, y)));

        // A bracket is valid for the axis it was searched on alone. Low-pass tables use finer
        // axes, 51 by 31 entries, so the same x and y have to be bracketed again.
        const auto bx51 = bracketAxis (axes.frequency51.data(), 51, x);
        const auto by31 = bracketAxis (axes.damping31.data(), 31, y);
        for (const auto& table : corrections->lowPass.tables)
            ASSERT_TRUE (same (table.lookupAt (bx51, by31), table.lookup (x, y)));
    }
}
