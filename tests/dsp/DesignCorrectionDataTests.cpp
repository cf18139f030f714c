// The shipped design-correction tables: published reference values, and bit-exact agreement
// with the generator (tools/correction-tables) on a sample of lines.

#include "dsp/DesignCorrectionData.h"

#include "CorrectionFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace zor::correctionfit;

namespace
{
    const double* shipped (Designer d) { return getDesignCorrectionValues() + designerOffset (d); }

    int nearestIndex (double v, double step) { return (int) std::lround (v / step); }
}

TEST (DesignCorrectionData, ShipsEveryValueFinite)
{
    const double* v = getDesignCorrectionValues();
    ASSERT_NE (v, nullptr);
    ASSERT_EQ (totalValueCount(), designCorrectionValueCount);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < designCorrectionValueCount; ++i)
        bad += std::isfinite (v[i]) ? 0 : 1;
    EXPECT_EQ (bad, 0u);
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

TEST (DesignCorrectionData, GeneratorReproducesSampleLinesBitForBit)
{
    struct Line
    {
        Designer designer;
        int iL, iZ, iY;
    };
    const Line lines[] = {
        { Designer::bandPass, 0, 0, 0 },      // the first cell, fitted from fixed starting points
        { Designer::bandPass, 0, 0, 7 },
        { Designer::notch, 3, 0, 10 },
        { Designer::notch, 12, 0, 4 },
        { Designer::highPass, 0, 0, 24 },
        { Designer::lowPass, 0, 0, 13 },
        { Designer::zeroLowPass, 20, 0, 0 },  // starts from the previous level's last cell
        { Designer::zeroLowPass, 24, 0, 10 },
        { Designer::zeroHighPass, 9, 0, 5 },
        { Designer::fullShape, 0, 0, 0 },
        { Designer::fullShape, 12, 5, 6 },    // its neighbour at X = 0 has nothing to fit
        { Designer::fullShape, 13, 0, 0 },
        { Designer::fullShape, 24, 12, 12 },
    };

    for (const auto& line : lines)
    {
        const Layout L = layoutOf (line.designer);
        const double* v = shipped (line.designer);
        const auto regenerated = regenerateLine (line.designer, v, line.iL, line.iZ, line.iY);
        ASSERT_EQ (regenerated.size(), (std::size_t) L.countX);
        int mismatches = 0;
        for (int iX = 0; iX < L.countX; ++iX)
        {
            const Factors expected = readCell (line.designer, v, L.cellIndex (iX, line.iL, line.iZ, line.iY));
            const Factors& got = regenerated[(std::size_t) iX];
            mismatches += std::memcmp (&expected.fw, &got.fw, sizeof (double)) != 0 ? 1 : 0;
            mismatches += std::memcmp (&expected.fz, &got.fz, sizeof (double)) != 0 ? 1 : 0;
            if (L.hasZeroTerm)
                mismatches += std::memcmp (&expected.zero, &got.zero, sizeof (double)) != 0 ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0) << "designer " << (int) line.designer << " line " << line.iL << "/" << line.iZ << "/" << line.iY;
    }
}
