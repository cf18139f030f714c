#include "dsp/FilterPolynomial.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

namespace
{
    FilterPolynomial poly (std::initializer_list<float> ascending)
    {
        FilterPolynomial p;
        p.count = (int) ascending.size();
        std::copy (ascending.begin(), ascending.end(), p.coefficients);
        return p;
    }

    /** Coefficients (ascending) of the monic polynomial with the given roots, in double. */
    std::vector<double> fromRoots (const std::vector<std::complex<double>>& roots)
    {
        std::vector<std::complex<double>> c { 1.0 };
        for (auto r : roots)
        {
            std::vector<std::complex<double>> next (c.size() + 1, 0.0);
            for (size_t i = 0; i < c.size(); ++i)
            {
                next[i + 1] += c[i];
                next[i] -= r * c[i];
            }
            c = next;
        }
        std::vector<double> real;
        for (auto v : c)
            real.push_back (v.real());
        return real;
    }
}

TEST (FilterPolynomial, RootsOfLowDegreesComeInTheDocumentedOrder)
{
    struct Case
    {
        const char* name;
        FilterPolynomial p;
        std::vector<double> re, im;
    };
    const Case cases[] = {
        { "2s + 4", poly ({ 4, 2 }), { -2 }, { 0 } },
        { "s^2 + 1", poly ({ 1, 0, 1 }), { 0, 0 }, { 1, -1 } },
        { "s^2 - 3s + 2", poly ({ 2, -3, 1 }), { 2, 1 }, { 0, 0 } },
        { "2s^2 + 4s + 10 (not monic)", poly ({ 10, 4, 2 }), { -1, -1 }, { 2, -2 } },
        // Newton from -30 has not settled after ten steps: the closed form answers.
        { "s^3 + 6s^2 + 11s + 6", poly ({ 6, 11, 6, 1 }), { -3, -1, -2 }, { 0, 0, 0 } },
        // -30 is a root: Newton stops at once and the deflated quadratic gives the rest.
        { "s^3 + 60s^2 + 1100s + 6000", poly ({ 6000, 1100, 60, 1 }), { -30, -10, -20 }, { 0, 0, 0 } },
        { "s^3 - 1", poly ({ -1, 0, 0, 1 }), { 1, -0.5, -0.5 }, { 0, 0.8660254, -0.8660254 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double re[7] {}, im[7] {};
        c.p.findRoots (re, im);
        for (size_t i = 0; i < c.re.size(); ++i)
        {
            EXPECT_NEAR (re[i], c.re[i], 1e-7) << "root " << i;
            EXPECT_NEAR (im[i], c.im[i], 1e-7) << "root " << i;
        }
    }
}

TEST (FilterPolynomial, ConstantWritesNoRoots)
{
    double re[2] { 42, 42 }, im[2] { 42, 42 };
    poly ({ 3 }).findRoots (re, im);
    EXPECT_EQ (re[0], 42);
    EXPECT_EQ (im[0], 42);
}

TEST (FilterPolynomial, CubicWithComplexPairDeliversTheRealRootFirst)
{
    // (s + 2)(s^2 + 2s + 5)
    double re[3], im[3];
    poly ({ 10, 9, 4, 1 }).findRoots (re, im);
    EXPECT_NEAR (re[0], -2, 1e-7);
    EXPECT_NEAR (im[0], 0, 1e-7);
    // Newton does not settle from -30, so the closed form gives the pair; its sign of the first
    // imaginary part follows (A - B), which the split into sections does not depend on.
    EXPECT_NEAR (re[1], -1, 1e-7);
    EXPECT_NEAR (re[2], -1, 1e-7);
    EXPECT_NEAR (std::abs (im[1]), 2, 1e-7);
    EXPECT_EQ (im[2], -im[1]);
}

TEST (ClosedFormCubic, AgreesWithKnownRootsForBothDiscriminantSigns)
{
    double re[3], im[3];
    // (x - 1)(x - 2)(x + 4): three real roots.
    solveCubic (1, -10, 8, re, im);
    std::vector<double> got (re, re + 3);
    std::sort (got.begin(), got.end());
    EXPECT_NEAR (got[0], -4, 1e-6);
    EXPECT_NEAR (got[1], 1, 1e-6);
    EXPECT_NEAR (got[2], 2, 1e-6);

    // (x + 3)(x^2 - 2x + 10): the real root first, then the pair 1 +- 3j.
    solveCubic (1, 4, 30, re, im);
    EXPECT_NEAR (re[0], -3, 1e-9);
    EXPECT_EQ (im[0], 0);
    EXPECT_NEAR (re[1], 1, 1e-9);
    EXPECT_NEAR (re[2], 1, 1e-9);
    EXPECT_NEAR (std::abs (im[1]), 3, 1e-6);
    EXPECT_EQ (im[2], -im[1]);
}

TEST (FilterPolynomial, HigherDegreesFindEveryRootThroughTheCompanionMatrix)
{
    using C = std::complex<double>;
    const std::vector<std::vector<C>> rootSets = {
        { -1.0, -2.0, -3.0, -4.0 },
        { C (-1, 2), C (-1, -2), C (-0.5, 0.8), C (-0.5, -0.8), -3.0 },
        { C (-0.2, 1), C (-0.2, -1), -1.5, -2.5, C (-2, 0.5), C (-2, -0.5) },
        { -0.5, -1.0, -1.5, -2.0, C (-1, 3), C (-1, -3), -4.0 },
    };

    for (const auto& roots : rootSets)
    {
        SCOPED_TRACE (testing::Message() << "degree " << roots.size());
        const auto c = fromRoots (roots);
        FilterPolynomial p;
        p.count = (int) c.size();
        for (size_t i = 0; i < c.size(); ++i)
            p.coefficients[i] = (float) (2.0 * c[i]);   // not monic on purpose

        double re[7] {}, im[7] {};
        p.findRoots (re, im);

        for (const auto& expected : roots)
        {
            double best = 1e9;
            for (size_t i = 0; i < roots.size(); ++i)
                best = std::min (best, std::abs (C (re[i], im[i]) - expected));
            EXPECT_LT (best, 1e-4) << "root " << expected;
        }

        for (size_t i = 0; i + 1 < roots.size(); ++i)
            if (im[i] != 0.0 && im[i + 1] == -im[i])
            {
                EXPECT_GT (im[i], 0.0) << "conjugate pair at " << i;
                ++i;
            }
    }
}

TEST (MatrixEigenvalues, BadlyScaledMatrixAndTooSmallLeadingDimension)
{
    // diag(1, 1e4, 1e-4) A diag(1, 1e-4, 1e4) of an upper triangular A: eigenvalues 2, -3, 5.
    const double a[3][3] = { { 2, 1, 4 }, { 0, -3, 7 }, { 0, 0, 5 } };
    const double d[3] = { 1, 1e4, 1e-4 };
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i + 3 * j] = d[i] * a[i][j] / d[j];
    // Fill the zero below the diagonal so that balancing has something to do.
    m[1 + 3 * 0] = 1e-9;

    double re[3], im[3];
    int error = -1;
    realMatrixEigenvalues (3, 3, m, re, im, error);
    EXPECT_EQ (error, 0);
    std::vector<double> got (re, re + 3);
    std::sort (got.begin(), got.end());
    EXPECT_NEAR (got[0], -3, 1e-6);
    EXPECT_NEAR (got[1], 2, 1e-6);
    EXPECT_NEAR (got[2], 5, 1e-6);

    double small[4] {};
    realMatrixEigenvalues (1, 2, small, re, im, error);
    EXPECT_EQ (error, 20);
}

TEST (FilterPolynomial, SubtractExtendsOrTrimsTheCount)
{
    auto a = poly ({ 1, 2 });
    a.subtract (poly ({ 0.5f, 1, 3 }));
    EXPECT_EQ (a.count, 3);
    EXPECT_EQ (a.coefficients[0], 0.5f);
    EXPECT_EQ (a.coefficients[1], 1.0f);
    EXPECT_EQ (a.coefficients[2], -3.0f);

    auto b = poly ({ 1, 2, 3 });
    b.subtract (b);
    EXPECT_EQ (b.count, 1);
    EXPECT_EQ (b.coefficients[0], 0.0f);

    auto c = poly ({ 4, 5, 6 });
    c.subtract (poly ({ 1, 5 }));   // the top coefficient stays
    EXPECT_EQ (c.count, 3);
    EXPECT_EQ (c.coefficients[1], 0.0f);

    auto d = poly ({ 4, 5, 6 });
    d.subtract (poly ({ 1, 1, 6 }));
    EXPECT_EQ (d.count, 2);
}

TEST (FilterPolynomial, FindingRootsAllocatesNothing)
{
    const auto p5 = poly ({ 1, 3, 5, 4, 2, 1 });
    const auto p3 = poly ({ 6, 11, 6, 1 });
    double re[7], im[7];
    zor::test::AllocationCounter::Scope scope;
    p5.findRoots (re, im);
    p3.findRoots (re, im);
    EXPECT_EQ (scope.count(), 0u);
}
