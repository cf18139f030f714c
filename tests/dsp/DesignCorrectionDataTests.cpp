// The shipped design-correction tables: published reference values, and bit-exact agreement
// with the generator (tools/correction-tables) on a sample of lines.

#include "dsp/AnalogPrototype.h"
#include "dsp/DesignCorrection.h"
#include "dsp/DesignCorrectionData.h"

#include "CorrectionFit.h"
#include "ReproducibleMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace zor::correctionfit;

namespace
{
    const double* shipped (Designer d) { return getDesignCorrectionValues() + designerOffset (d); }

    int nearestIndex (double v, double step) { return (int) std::lround (v / step); }

    /** Small deterministic generator of uniform numbers in [0, 1). */
    struct Uniform
    {
        std::uint64_t state;
        double operator()() noexcept
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return (double) (state >> 11) * 0x1.0p-53;
        }
    };
}

TEST (DesignCorrectionData, ShipsEveryValueFiniteAndInAPlausibleRange)
{
    // Factors run from about 0.1 to a few hundred; anything far outside would be a fit that ran
    // off (such as a section degenerating towards first order with factors of 1e8).
    const double* v = getDesignCorrectionValues();
    ASSERT_NE (v, nullptr);
    ASSERT_EQ (totalValueCount(), designCorrectionValueCount);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < designCorrectionValueCount; ++i)
        bad += std::isfinite (v[i]) ? 0 : 1;
    EXPECT_EQ (bad, 0u);

    for (int di = 0; di < kDesignerCount; ++di)
    {
        const auto d = (Designer) di;
        const Layout L = layoutOf (d);
        for (int cell = 0; cell < L.cellCount(); ++cell)
        {
            const Factors f = readCell (d, shipped (d), cell);
            ASSERT_TRUE (f.fw >= 0.05 && f.fw <= 1000.0) << "designer " << di << " cell " << cell << ": Fw " << f.fw;
            ASSERT_TRUE (f.fz >= 0.05 && f.fz <= 1000.0) << "designer " << di << " cell " << cell << ": Fz " << f.fz;
            ASSERT_TRUE (f.zero >= 0.0 && f.zero <= 1000.0) << "designer " << di << " cell " << cell << ": zero " << f.zero;
        }
    }
}

TEST (DesignCorrectionData, GeneratorsElementaryFunctionsAgreeWithTheCLibrary)
{
    // The generator's own log, exp, pow and tan (the same bits on every machine) against the C
    // library, over the arguments the fit meets and beyond: relative error of a few ulps.
    namespace rm = zor::correctionfit::rmath;
    Uniform random { 12345 };
    double worst[4] = { 0, 0, 0, 0 };
    const auto relative = [] (double a, double b) { return std::abs (a - b) / std::abs (b); };
    for (int i = 0; i < 20000; ++i)
    {
        const double x = std::ldexp (0.5 + random(), (int) std::floor (-60.0 + 120.0 * random()));
        worst[0] = std::max (worst[0], std::abs (rm::log (x) - std::log (x)) / std::max (1.0, std::abs (std::log (x))));
        const double e = -700.0 + 1400.0 * random();
        worst[1] = std::max (worst[1], relative (rm::exp (e), std::exp (e)) / std::max (1.0, std::abs (e)));
        const double a = 0.01 + 1000.0 * random(), b = -3.0 + 6.0 * random();
        worst[2] = std::max (worst[2], relative (rm::pow (a, b), std::pow (a, b)) / std::max (1.0, std::abs (b * std::log (a))));
        const double t = 1.5707963267948966 * random();
        worst[3] = std::max (worst[3], relative (rm::tan (t), std::tan (t)));
    }
    std::printf ("worst relative errors (scaled by the argument's size for exp and pow): log %.2e, exp %.2e, pow %.2e, tan %.2e\n",
                 worst[0], worst[1], worst[2], worst[3]);
    for (double w : worst)
        EXPECT_LT (w, 2e-15);

    const struct { double got, expected; } exact[] = {
        { rm::log (1.0), 0.0 }, { rm::exp (0.0), 1.0 }, { rm::tan (0.0), 0.0 },
        { rm::log (0.0), -HUGE_VAL }, { rm::exp (-1000.0), 0.0 }, { rm::exp (1000.0), HUGE_VAL },
    };
    for (const auto& c : exact)
        EXPECT_EQ (c.got, c.expected);
    EXPECT_TRUE (std::isnan (rm::log (-1.0)));
    EXPECT_NEAR (rm::tan (1.5707963267948966) / std::tan (1.5707963267948966), 1.0, 1e-12); // the Nyquist end of the grid
}

TEST (DesignCorrectionData, ReferenceValuesAreReproduced)
{
    struct Case
    {
        Designer designer;
        int container; // 0 frequency factor, 1 zero term (damping factor for the high-pass), 2 damping factor
        double x;
        double values[3]; // at Y = 0, 0.5, 1
    };
    const Case cases[] = {
        { Designer::bandPass, 0, 0.0, { 1.0003, 0.9994, 0.7827 } },
        { Designer::bandPass, 0, 0.48, { 1.0049, 1.0168, 1.0021 } },
        { Designer::bandPass, 0, 0.88, { 3.1762, 1.2456, 0.3546 } },
        { Designer::bandPass, 1, 0.0, { 22.5741, 22.6597, 29.2267 } },
        { Designer::bandPass, 1, 0.48, { 4.3101, 4.3482, 4.5662 } },
        { Designer::bandPass, 1, 0.88, { 1.7311, 1.2690, 1.1216 } },
        { Designer::bandPass, 2, 0.0, { 1.0185, 1.0200, 1.3106 } },
        { Designer::bandPass, 2, 0.48, { 1.0240, 1.0325, 1.0094 } },
        { Designer::bandPass, 2, 0.88, { 4.3742, 1.7893, 0.3816 } },
        { Designer::highPass, 0, 0.0, { 1.0000, 1.0000, 0.9998 } },
        { Designer::highPass, 0, 0.5, { 1.0028, 1.0011, 0.9193 } },
        { Designer::highPass, 0, 0.88, { 2.0099, 1.0509, 0.3377 } },
        { Designer::highPass, 1, 0.0, { 1.0000, 1.0000, 1.0000 } },
        { Designer::highPass, 1, 0.5, { 1.0025, 1.0038, 0.9310 } },
        { Designer::highPass, 1, 0.88, { 10.6622, 1.9392, 0.3816 } },
        { Designer::lowPass, 0, 0.0, { 0.9993, 0.9979, 0.9949 } },
        { Designer::lowPass, 0, 0.5, { 1.0021, 0.9923, 0.5359 } },
        { Designer::lowPass, 0, 0.88, { 3.5642, 1.3425, 0.5514 } },
        { Designer::lowPass, 1, 0.0, { 2.4395, 2.4458, 2.4586 } },
        { Designer::lowPass, 1, 0.5, { 2.4432, 2.4786, 3.4116 } },
        { Designer::lowPass, 1, 0.88, { 3.2937, 2.9844, 2.5137 } },
        // Full shape, frequency factor at L = 0, Z = 0.5.
        { Designer::fullShape, 0, 0.0, { 1.0000, 1.0000, 0.9999 } },
        { Designer::fullShape, 0, 0.48, { 1.0025, 1.0000, 0.9444 } },
        { Designer::fullShape, 0, 0.88, { 3.4702, 3.6076, 0.4133 } },
    };

    int compared = 0, withinFineTolerance = 0;
    double worst = 0;
    for (const auto& c : cases)
    {
        const Layout L = layoutOf (c.designer);
        const int iX = nearestIndex (c.x, L.stepX);
        for (int k = 0; k < 3; ++k)
        {
            const double y = 0.5 * k;
            const int iY = nearestIndex (y, L.stepY);
            const int iL = c.designer == Designer::fullShape ? 12 : 0;
            const int iZ = c.designer == Designer::fullShape ? 5 : 0;
            const double actual = shipped (c.designer)[(std::size_t) c.container * (std::size_t) L.cellCount()
                                                       + (std::size_t) L.cellIndex (iX, iL, iZ, iY)];
            const double deviation = (actual - c.values[k]) / c.values[k];
            std::printf ("designer %d container %d X %.2f Y %.1f: expected %.4f shipped %.6f deviation %+.2e\n",
                         (int) c.designer, c.container, c.x, y, c.values[k], actual, deviation);

            // At L = 0 with Z = Y the full-shape prototype is exactly 1: every frequency factor fits
            // equally well, so no fit can derive the reference value 3.6076 at X = 0.88, Y = 0.5.
            // The shipped cell is filled smoothly from its level neighbours instead. (The same kind
            // of cell at X = 0 and 0.48 happens to agree with its reference value of 1.)
            if (c.designer == Designer::fullShape && iX == 22 && iY == 5)
            {
                std::printf ("  (cell with nothing to fit: not compared)\n");
                continue;
            }
            ++compared;
            withinFineTolerance += std::abs (deviation) <= 5e-4 ? 1 : 0;
            worst = std::max (worst, std::abs (deviation));
            EXPECT_LE (std::abs (deviation), 0.01) << "designer " << (int) c.designer << " container " << c.container
                                                   << " X " << c.x << " Y " << y;
        }
    }
    std::printf ("%d of %d reference values within 5e-4 relative, worst %.2e\n", withinFineTolerance, compared, worst);
    EXPECT_GE (withinFineTolerance * 4, compared * 3) << "most values should agree to within 5e-4";
}

TEST (DesignCorrectionData, DegenerateFullShapeCellsAreTheMeanOfTheirLevelNeighbours)
{
    const Layout L = layoutOf (Designer::fullShape);
    const double* v = shipped (Designer::fullShape);
    const auto n = (std::size_t) L.cellCount();
    for (int iX = 0; iX < L.countX; iX += 5)
        for (int iZ = 0; iZ < L.countZ; ++iZ)
            for (std::size_t c = 0; c < 3; ++c)
            {
                const double below = v[c * n + (std::size_t) L.cellIndex (iX, 11, iZ, iZ)];
                const double above = v[c * n + (std::size_t) L.cellIndex (iX, 13, iZ, iZ)];
                EXPECT_EQ (v[c * n + (std::size_t) L.cellIndex (iX, 12, iZ, iZ)], 0.5 * (below + above));
            }
}

TEST (DesignCorrectionData, GeneratorReproducesTheSmallDesignersBitForBit)
{
    // The band-pass, high-pass and low-pass tables (8,151 of the 402,051 values) regenerated
    // completely, both passes, on several threads: the same bytes as shipped. The other designers
    // take minutes; `zor_correction_tables --compare dsp/data/design-correction.bin` checks all.
    for (const Designer d : { Designer::bandPass, Designer::highPass, Designer::lowPass })
    {
        const auto values = generateDesigner (d, 4);
        ASSERT_EQ (values.size(), layoutOf (d).valueCount());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            mismatches += std::memcmp (&values[i], shipped (d) + i, sizeof (double)) != 0 ? 1 : 0;
        EXPECT_EQ (mismatches, 0u) << "designer " << (int) d;
    }
}

//==============================================================================
namespace
{
    /** dB of |n(s)/d(s)| at s = j W, coefficients in ascending powers. */
    double db (const double* num, const double* den, double W)
    {
        const double nr = num[0] - num[2] * W * W, ni = num[1] * W;
        const double dr = den[0] - den[2] * W * W, di = den[1] * W;
        // Floored at -80 dB: the depth of a notch on the imaginary axis is infinite in theory
        // and a matter of where the nearest grid point falls in practice.
        return std::max (-80.0, 10.0 * std::log10 ((nr * nr + ni * ni) / (dr * dr + di * di)));
    }

    /** dB response, on the fitting grid, of the bilinear transform of a prototype given at fs = 1:
        the digital response at w is the prototype's at W = 2 tan(w / 2). */
    std::vector<double> digitalResponse (const std::array<double, 6>& c)
    {
        const auto& grid = fitGrid();
        std::vector<double> out (grid.omega.size() - 1); // the Nyquist end is left out
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = db (c.data(), c.data() + 3, grid.warped[i]);
        return out;
    }

    double rmsDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt (sum / (double) a.size());
    }

    /** The prototype rewritten by the shipped designers at fs, brought back to fs = 1. */
    std::array<double, 6> shippedDesign (const DesignCorrections& corrections, const Prototype& p, double fs)
    {
        BiquadraticFilter work;
        work.analogNumerator = { p.n0 * fs * fs, p.n1 * fs, p.n2, 0, 0, 0 };
        work.analogDenominator = { p.w0 * p.w0 * fs * fs, p.zeta * p.w0 * fs, 1, 0, 0, 0 };
        corrections.apply (work, fs);
        const auto& n = work.analogNumerator;
        const auto& d = work.analogDenominator;
        return { n[0] / (fs * fs), n[1] / fs, n[2], d[0] / (fs * fs), d[1] / fs, d[2] };
    }
}

namespace
{
    struct OffGridStats
    {
        std::vector<double> excess, toFit;
        int jumps = 0;

        static double percentile (std::vector<double> v, double q)
        {
            if (v.empty())
                return 0;
            std::sort (v.begin(), v.end());
            return v[(std::size_t) std::min ((double) v.size() - 1, std::floor (q * (double) v.size()))];
        }

        static double shareAbove (const std::vector<double>& v, double limit)
        {
            return (double) std::count_if (v.begin(), v.end(), [limit] (double x) { return x > limit; })
                 / (double) std::max<std::size_t> (1, v.size());
        }
    };

    /** The correction factors a rewritten prototype (at fs = 1, monic denominator) carries. */
    Factors factorsOf (Designer d, const Prototype& p, const std::array<double, 6>& c)
    {
        const double w = std::sqrt (c[3]);
        Factors f { w / p.w0, 0.0, c[4] / w / p.zeta };
        if (d != Designer::highPass)
            f.zero = c[1] / (std::sqrt (p.nyquistMagnitude) * w * p.gain) / (d == Designer::fullShape ? p.zeroDamping : 1.0);
        return f;
    }

    /** Highest characteristic frequency of a grid prototype, in cycles per sample: its natural
        frequency or that of its zeros. */
    double highestFrequency (Designer d, const Prototype& p)
    {
        constexpr double twoPi = 6.283185307179586;
        double w = p.w0;
        switch (d)
        {
            case Designer::notch:
            case Designer::zeroLowPass:
            case Designer::fullShape:    w = std::max (w, p.w0 / p.zeroRatio); break;
            case Designer::zeroHighPass: w = std::max (w, p.w0 * p.zeroRatio); break;
            case Designer::bandPass:
            case Designer::highPass:
            case Designer::lowPass:      break;
        }
        return w / twoPi;
    }
}

TEST (DesignCorrectionData, InterpolatedTablesFollowADirectFitBetweenTheNodes)
{
    // Off the grid the designers blend neighbouring cells. That only works when the cells lie on
    // one continuous solution and vary gently: where neighbours sit in different minima, the
    // blend is a design that fits neither. At random prototypes between the nodes, the shipped
    // design against the best direct fit at the same prototype:
    //  - excess: the shipped design's rms error from the analog response (the generator's
    //    objective over the fitting grid) less the direct fit's, i.e. what the blend costs;
    //  - the rms difference between the two digital responses (informative: for the notch it
    //    mostly measures how far apart two infinitely deep notches lie);
    //  - jumps: fits started from each of the surrounding nodes reach different designs.
    // Prototypes are split at fs/4 by the highest of their pole and zero frequencies.
    ASSERT_NE (getDesignCorrectionValues(), nullptr);
    const DesignCorrections corrections (getDesignCorrectionValues());
    const double fs = 48000.0;

    for (int di = 0; di < kDesignerCount; ++di)
    {
        const auto d = (Designer) di;
        const Layout L = layoutOf (d);
        const double* values = getDesignCorrectionValues() + designerOffset (d);
        Uniform random { 0x9e3779b97f4a7c15ull + (std::uint64_t) di };
        const int count = d == Designer::fullShape ? 1000 : 500;
        OffGridStats low, high;
        for (int i = 0; i < count; ++i)
        {
            const double X = random() * L.x (L.countX - 1);
            const double level = L.hasLevel ? -24.0 + 48.0 * random() : 0.0;
            const double zd = L.hasZeroDamping ? 1.2 * random() : 0.0;
            const double Y = random() * L.y (L.countY - 1);
            const Prototype p = prototypeAt (d, X, level, zd, Y);
            auto& stats = highestFrequency (d, p) < 0.25 ? low : high;

            const auto design = shippedDesign (corrections, p, fs);
            const double shippedError = rmsErrorDb (d, p, factorsOf (d, p, design));

            // The surrounding nodes, nearest first.
            const double cX = X / L.stepX, cL = L.hasLevel ? (level + 24.0) / 2.0 : 0.0,
                         cZ = L.hasZeroDamping ? zd / 0.1 : 0.0, cY = Y / L.stepY;
            const auto corner = [] (double c, int bit, int last) { return std::min (last, (int) std::floor (c) + bit); };
            std::vector<std::pair<double, int>> nodes;
            for (int bits = 0; bits < 16; ++bits)
            {
                if (((bits & 2) && ! L.hasLevel) || ((bits & 4) && ! L.hasZeroDamping))
                    continue;
                const int iX = corner (cX, bits & 1, L.countX - 1), iL = corner (cL, (bits >> 1) & 1, L.countL - 1);
                const int iZ = corner (cZ, (bits >> 2) & 1, L.countZ - 1), iY = corner (cY, (bits >> 3) & 1, L.countY - 1);
                const double distance = std::abs (iX - cX) + std::abs (iL - cL) + std::abs (iZ - cZ) + std::abs (iY - cY);
                nodes.push_back ({ distance, L.cellIndex (iX, iL, iZ, iY) });
            }
            std::sort (nodes.begin(), nodes.end());

            std::vector<std::vector<double>> fits;
            Factors best;
            double bestError = 0;
            for (const auto& node : nodes)
            {
                const Factors f = fitFrom (d, p, readCell (d, values, node.second));
                fits.push_back (digitalResponse (rewrittenPrototype (d, p, f)));
                const double e = rmsErrorDb (d, p, f);
                if (fits.size() == 1 || e < bestError)
                {
                    best = f;
                    bestError = e;
                }
            }
            for (const Factors& f : { fitFrom (d, p, factorsOf (d, p, design)), fitMultiStart (d, p, best) })
                if (const double e = rmsErrorDb (d, p, f); e < bestError)
                {
                    best = f;
                    bestError = e;
                }
            double spread = 0;
            for (std::size_t k = 1; k < fits.size(); ++k)
                spread = std::max (spread, rmsDifference (fits[0], fits[k]));
            stats.jumps += spread > 0.01 ? 1 : 0;
            stats.excess.push_back (shippedError - bestError);
            stats.toFit.push_back (rmsDifference (digitalResponse (design), digitalResponse (rewrittenPrototype (d, p, best))));
            if (shippedError - bestError > 0.1 && &stats == &low)
                std::printf ("  designer %d at X %.4f L %.3f Z %.4f Y %.4f: shipped %.3f dB rms, direct fit %.3f dB\n",
                             di, X, level, zd, Y, shippedError, bestError);
        }
        for (const auto* s : { &low, &high })
            std::printf ("designer %d, frequencies %s fs/4: %zu prototypes; excess over the direct fit: median %.4f, 90%% %.4f, "
                         "99%% %.4f, worst %.4f dB, %.1f %% above 0.1 dB; response difference: median %.4f, 90%% %.4f, worst %.4f dB; "
                         "%d jumps\n",
                         di, s == &low ? "below" : "above", s->excess.size(), OffGridStats::percentile (s->excess, 0.5),
                         OffGridStats::percentile (s->excess, 0.9), OffGridStats::percentile (s->excess, 0.99),
                         OffGridStats::percentile (s->excess, 1.0), 100.0 * OffGridStats::shareAbove (s->excess, 0.1),
                         OffGridStats::percentile (s->toFit, 0.5), OffGridStats::percentile (s->toFit, 0.9),
                         OffGridStats::percentile (s->toFit, 1.0), s->jumps);

        // Below fs/4 the blend costs less than 0.1 dB rms everywhere for five designers, and at
        // 98 prototypes in 100 or more for the other two: the low-pass, heavily damped, and the
        // zero-low-pass around L = 6 dB, Y = 0.6 at low X have folds, where the solution the
        // tables follow ceases to exist between two nodes. Above fs/4 the factors change
        // several-fold within one grid step as a pole pair or a notch nears the Nyquist
        // frequency, which no linear blend on this grid can follow. The bounds are the measured
        // figures with some room: share above 0.1 dB and worst excess below fs/4, then 90 % and
        // worst above.
        const double bounds[kDesignerCount][4] = {
            { 0.005, 0.05, 0.4, 2.5 },   // band-pass
            { 0.005, 0.1, 0.4, 3.6 },    // notch
            { 0.005, 0.02, 0.07, 0.3 },  // high-pass
            { 0.015, 0.45, 0.02, 0.2 },  // low-pass
            { 0.025, 0.35, 0.15, 1.1 },  // zero-low-pass
            { 0.005, 0.06, 0.2, 1.8 },   // zero-high-pass
            { 0.005, 0.08, 0.15, 1.0 },  // full shape
        };
        const double* bound = bounds[di];
        EXPECT_LE (OffGridStats::shareAbove (low.excess, 0.1), bound[0]) << "designer " << di;
        EXPECT_LE (OffGridStats::percentile (low.excess, 1.0), bound[1]) << "designer " << di;
        EXPECT_LE (OffGridStats::percentile (high.excess, 0.9), bound[2]) << "designer " << di;
        EXPECT_LE (OffGridStats::percentile (high.excess, 1.0), bound[3]) << "designer " << di;
        EXPECT_LE (low.jumps + high.jumps, count * 3 / 100) << "designer " << di;
    }
}

TEST (DesignCorrectionData, EqualiserSectionsThroughTheTablesMatchADirectFit)
{
    // The program equaliser's corrected sections (its high boost, a full-shape section at zero
    // level, and the cuts' second-order parts, low-pass and high-pass at damping 1), designed
    // through the shipped tables, against a direct fit at the same prototype: the worst deviation
    // from the analog response up to 0.45 fs is the fit's own (the objective is least squares
    // over the whole band, and the worst point lies near the top), the tables add at most about
    // a tenth of a dB to it at any one frequency (0.115 dB for the 16 kHz boost at 44.1 kHz,
    // where the factors change fastest).
    ASSERT_NE (getDesignCorrectionValues(), nullptr);
    const DesignCorrections corrections (getDesignCorrectionValues());
    constexpr double pi = 3.14159265358979323846;
    const auto worstUpTo045 = [] (const std::array<double, 6>& c, const Prototype& p)
    {
        double worst = 0;
        const double num[3] = { p.n0, p.n1, p.n2 }, den[3] = { p.w0 * p.w0, p.zeta * p.w0, 1.0 };
        for (std::size_t i = 0; i + 1 < fitGrid().omega.size() && fitGrid().omega[i] <= 2.0 * pi * 0.45; ++i)
            worst = std::max (worst, std::abs (db (c.data(), c.data() + 3, fitGrid().warped[i]) - db (num, den, fitGrid().omega[i])));
        return worst;
    };
    // Coordinates of a prototype at fs = 1 on the designers' axes.
    const auto X = [] (double w0) { return std::log (500.0 * w0 / pi) / std::log (1000.0); };
    const auto Y = [] (double zeta) { return std::log (10.0 * zeta) / std::log (100.0); };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        double worstTables = 0, worstFit = 0, worstExcess = 0;
        const auto check = [&] (Designer d, const Prototype& p)
        {
            const double viaTables = worstUpTo045 (shippedDesign (corrections, p, fs), p);
            const double direct = worstUpTo045 (rewrittenPrototype (d, p, fitMultiStart (d, p, Factors {})), p);
            worstTables = std::max (worstTables, viaTables);
            worstFit = std::max (worstFit, direct);
            worstExcess = std::max (worstExcess, viaTables - direct);
        };
        for (double F : { 19100.32, 25508.98, 31729.15, 49635.7, 63458.3, 75396.0, 100528.0 }) // rad/s
            for (double boost : { 0.0, 0.5, 1.0 })
                for (double bandwidth : { 0.0, 0.5, 1.0 })
                {
                    const double q = (boost + 0.5) * (1.35 - 0.8 * bandwidth);
                    const double G = std::pow (10.0, (16.6 - 6.0 * bandwidth) * boost / 20.0);
                    check (Designer::fullShape, prototypeAt (Designer::fullShape, X (F / fs), 0.0, Y (G / q), Y (1.0 / q)));
                }
        for (double fc : { 1500.0, 5000.0, 10000.0, 15000.0 })
            check (Designer::lowPass, prototypeAt (Designer::lowPass, X (6.283 * fc / fs), 0.0, 0.0, Y (1.0)));
        for (double fc : { 50.0, 150.0, 1000.0, 2000.0 })
            check (Designer::highPass, prototypeAt (Designer::highPass, X (6.283 * fc / fs), 0.0, 0.0, Y (1.0)));
        std::printf ("fs %.0f: equaliser sections, worst deviation up to 0.45 fs: through the tables %.3f dB, direct fit %.3f dB, "
                     "tables worse by at most %.4f dB\n", fs, worstTables, worstFit, worstExcess);
        EXPECT_LT (worstExcess, 0.15) << "fs " << fs;
        EXPECT_LT (worstTables, worstFit + 0.01) << "fs " << fs;
    }
}
