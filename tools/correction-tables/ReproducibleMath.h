#pragma once

// Elementary functions for the table generator in plain double arithmetic.
//
// The C library picks among several implementations of log, exp, tan and friends by the CPU's
// features (with or without fused multiply-add, for one), and they differ in the last bit. The
// fit follows one solution across thousands of cells, each started from the previous one, so a
// last-bit difference in one cell carries on and the tables would depend on the machine that made
// them. These use only +, -, *, / (never contracted: the build has -ffp-contract=off), exact
// scaling by powers of two (frexp, ldexp) and floor, so they give the same bits everywhere.
// They are accurate to a few units in the last place, which is all the fit needs.

#include <cmath>
#include <limits>

namespace zor::correctionfit::rmath
{
    // ln 2 split so that k * kLn2Hi is exact for |k| < 2^20.
    inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
    inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
    inline constexpr double kPiHalfHi = 1.57079632679489655800e+00; // the double nearest pi/2
    inline constexpr double kPiHalfLo = 6.12323399573676603587e-17; // pi/2 - kPiHalfHi

    /** Natural logarithm. */
    inline double log (double x) noexcept
    {
        if (! (x > 0.0))
            return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        if (x == std::numeric_limits<double>::infinity())
            return x;
        int e = 0;
        double m = std::frexp (x, &e); // x = m * 2^e, m in [0.5, 1)
        if (m < 0.70710678118654752440)
        {
            m *= 2.0;
            --e;
        }
        // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series
        // 2 (s + s^3/3 + s^5/5 + ...) to s^23 leaves less than 1e-18.
        const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
        double p = 1.0 / 23.0;
        for (int k = 21; k >= 3; k -= 2)
            p = p * s2 + 1.0 / (double) k;
        const double logM = 2.0 * s + 2.0 * s * (s2 * p);
        return (double) e * kLn2Hi + ((double) e * kLn2Lo + logM);
    }

    /** e^x. */
    inline double exp (double x) noexcept
    {
        if (x != x)
            return x;
        if (x > 709.782712893384)
            return std::numeric_limits<double>::infinity();
        if (x < -745.2)
            return 0.0;
        // x = k ln 2 + r, |r| <= ln 2 / 2; the Taylor series of e^r to r^16 leaves less than 1e-19.
        const double k = std::floor (x * 1.44269504088896340736 + 0.5);
        const double r = (x - k * kLn2Hi) - k * kLn2Lo;
        double p = 1.0;
        for (int n = 16; n >= 1; --n)
            p = 1.0 + p * r / (double) n;
        return std::ldexp (p, (int) k);
    }

    /** a^b for a > 0. */
    inline double pow (double a, double b) noexcept { return exp (b * log (a)); }

    namespace detail
    {
        /** sin and cos for |x| <= pi/4 by their Taylor series (to x^21 and x^22). */
        inline void sinCos (double x, double& s, double& c) noexcept
        {
            const double x2 = x * x;
            double ps = 1.0, pc = 1.0;
            for (int n = 21; n >= 3; n -= 2)
                ps = 1.0 - ps * x2 / ((double) n * (double) (n - 1));
            for (int n = 22; n >= 2; n -= 2)
                pc = 1.0 - pc * x2 / ((double) n * (double) (n - 1));
            s = x * ps;
            c = pc;
        }
    }

    /** tan x for 0 <= x <= pi/2 (the only range the generator needs). */
    inline double tan (double x) noexcept
    {
        double s, c;
        if (x <= 0.78539816339744830962)
        {
            detail::sinCos (x, s, c);
            return s / c;
        }
        // tan x = 1 / tan (pi/2 - x), with pi/2 - x carried to more than double precision.
        detail::sinCos ((kPiHalfHi - x) + kPiHalfLo, s, c);
        return c / s;
    }
}
