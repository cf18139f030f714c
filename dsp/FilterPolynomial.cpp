#include "dsp/FilterPolynomial.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    /** The two roots of x^2 + p x + q, the larger (or the one with positive imaginary part) first. */
    void solveQuadratic (double p, double q, double* re, double* im) noexcept
    {
        const double d = p * p - 4.0 * q;
        if (d < 0.0)
        {
            re[0] = re[1] = -p / 2.0;
            im[0] = std::sqrt (-d) / 2.0;
            im[1] = -std::sqrt (-d) / 2.0;
        }
        else
        {
            re[0] = (-p + std::sqrt (d)) / 2.0;
            re[1] = (-p - std::sqrt (d)) / 2.0;
            im[0] = im[1] = 0.0;
        }
    }

    double sign (double magnitude, double s) noexcept { return s >= 0.0 ? std::abs (magnitude) : -std::abs (magnitude); }
}

void FilterPolynomial::findRoots (double* re, double* im) const noexcept
{
    const int n = count - 1;
    if (n < 1 || n >= maxCount)
        return;

    const double lead = coefficients[n];
    auto c = [&] (int i) { return (double) coefficients[i] / lead; };

    if (n == 1)
    {
        re[0] = -c (0);
        im[0] = 0.0;
        return;
    }

    if (n == 2)
    {
        solveQuadratic (c (1), c (0), re, im);
        return;
    }

    if (n == 3)
    {
        const double a2 = c (2), a1 = c (1), a0 = c (0);
        double x = -30.0, residual = 0.0;

        for (int step = 0; step < 10; ++step)
        {
            const double f = ((x + a2) * x + a1) * x + a0;
            const double slope = (3.0 * x + 2.0 * a2) * x + a1;
            residual = std::abs (f);
            x -= f / slope;
            if (residual <= 0.01)
                break;
        }

        if (! (residual <= 0.01))
        {
            solveCubic (a2, a1, a0, re, im);
            return;
        }

        re[0] = x;
        im[0] = 0.0;
        const double v = a2 + x;
        solveQuadratic (v, a1 + x * v, re + 1, im + 1);
        return;
    }

    // Degrees 4 to 7: eigenvalues of the companion matrix, column-major, leading dimension 8.
    constexpr int nm = 8;
    double matrix[nm * nm];
    std::fill (matrix, matrix + nm * n, 0.0);

    for (int k = 0; k + 1 < n; ++k)
        matrix[(k + 1) + k * nm] = 1.0;

    for (int j = 0; j < n; ++j)
        matrix[j + (n - 1) * nm] = (double) (-coefficients[j] / coefficients[n]);

    int error = 0;
    realMatrixEigenvalues (nm, n, matrix, re, im, error);
}

void FilterPolynomial::subtract (const FilterPolynomial& other) noexcept
{
    if (count < other.count)
    {
        for (int i = 0; i < count; ++i)
            coefficients[i] -= other.coefficients[i];
        for (int i = count; i < other.count; ++i)
            coefficients[i] = -other.coefficients[i];
        count = other.count;
    }
    else
    {
        for (int i = 0; i < other.count; ++i)
            coefficients[i] -= other.coefficients[i];
    }

    while (count > 1 && coefficients[count - 1] == 0.0f)
        --count;
}

void solveCubic (double a2, double a1, double a0, double* re, double* im) noexcept
{
    const double r = (2.0 * a2 * a2 * a2 - 9.0 * a2 * a1 + 27.0 * a0) / 54.0;
    const double q = (a2 * a2 - 3.0 * a1) / 9.0;
    const double d = r * r - q * q * q;
    const double shift = a2 / 3.0;

    if (d < 0.0)
    {
        const double theta = std::acos (r / std::sqrt (q * q * q));
        const double s = -2.0 * std::sqrt (q);
        re[0] = s * std::cos (theta / 3.0) - shift;
        re[1] = s * std::cos ((theta + 6.2831853) / 3.0) - shift;
        re[2] = s * std::cos ((theta - 6.2831853) / 3.0) - shift;
        im[0] = im[1] = im[2] = 0.0;
        return;
    }

    const double g = std::pow (std::sqrt (d) + std::abs (r), 1.0 / 3.0);
    const double a = r > 0.0 ? -g : g;
    const double b = g > 1e-9 ? q / a : 0.0;

    re[0] = a + b - shift;
    im[0] = 0.0;
    re[1] = re[2] = -(a + b) / 2.0 - shift;
    im[1] = (a - b) * 0.8660254;
    im[2] = -im[1];
}

//==============================================================================
// The eigenvalue routines follow the published EISPACK balanc, elmhes and hqr with 1-based
// indices, so that their results (and the order of the eigenvalues) match the originals.

#define A(i, j) matrix[((i) - 1) + ((j) - 1) * nm]

void balanceMatrix (int nm, int n, double* matrix, int& low, int& high, double* scale) noexcept
{
    constexpr double radix = 16.0;
    constexpr double b2 = radix * radix;

    int k = 1, l = n;

    auto exchange = [&] (int j, int m)
    {
        scale[m - 1] = (double) j;
        if (j == m)
            return;

        for (int i = 1; i <= l; ++i)
            std::swap (A (i, j), A (i, m));
        for (int i = k; i <= n; ++i)
            std::swap (A (j, i), A (m, i));
    };

    // Rows isolating an eigenvalue go to the bottom.
    for (;;)
    {
        int found = 0;
        for (int j = l; j >= 1 && found == 0; --j)
        {
            bool isolated = true;
            for (int i = 1; i <= l && isolated; ++i)
                isolated = (i == j || A (j, i) == 0.0);
            if (isolated)
                found = j;
        }

        if (found == 0)
            break;

        exchange (found, l);
        if (l == 1)
        {
            low = k;
            high = l;
            return;
        }
        --l;
    }

    // Columns isolating an eigenvalue go to the left.
    for (;;)
    {
        int found = 0;
        for (int j = k; j <= l && found == 0; ++j)
        {
            bool isolated = true;
            for (int i = k; i <= l && isolated; ++i)
                isolated = (i == j || A (i, j) == 0.0);
            if (isolated)
                found = j;
        }

        if (found == 0)
            break;

        exchange (found, k);
        ++k;
    }

    for (int i = k; i <= l; ++i)
        scale[i - 1] = 1.0;

    // Norm reduction of rows and columns k..l.
    bool noConvergence = true;
    while (noConvergence)
    {
        noConvergence = false;
        for (int i = k; i <= l; ++i)
        {
            double c = 0.0, r = 0.0;
            for (int j = k; j <= l; ++j)
            {
                if (j == i)
                    continue;
                c += std::abs (A (j, i));
                r += std::abs (A (i, j));
            }

            if (c == 0.0 || r == 0.0)
                continue;

            double g = r / radix;
            double f = 1.0;
            const double s = c + r;
            while (c < g)
            {
                f *= radix;
                c *= b2;
            }
            g = r * radix;
            while (c >= g)
            {
                f /= radix;
                c /= b2;
            }

            if ((c + r) / f >= 0.95 * s)
                continue;

            g = 1.0 / f;
            scale[i - 1] *= f;
            noConvergence = true;
            for (int j = k; j <= n; ++j)
                A (i, j) *= g;
            for (int j = 1; j <= l; ++j)
                A (j, i) *= f;
        }
    }

    low = k;
    high = l;
}

void reduceToUpperHessenberg (int nm, int n, int low, int high, double* matrix, int* swaps) noexcept
{
    const int la = high - 1;
    const int kp1 = low + 1;

    for (int m = kp1; m <= la; ++m)
    {
        const int mm1 = m - 1;
        double x = 0.0;
        int i = m;

        for (int j = m; j <= high; ++j)
        {
            if (std::abs (A (j, mm1)) > std::abs (x))
            {
                x = A (j, mm1);
                i = j;
            }
        }

        swaps[m - 1] = i;
        if (i != m)
        {
            for (int j = mm1; j <= n; ++j)
                std::swap (A (i, j), A (m, j));
            for (int j = 1; j <= high; ++j)
                std::swap (A (j, i), A (j, m));
        }

        if (x == 0.0)
            continue;

        for (int ii = m + 1; ii <= high; ++ii)
        {
            double y = A (ii, mm1);
            if (y == 0.0)
                continue;

            y /= x;
            A (ii, mm1) = y;
            for (int j = m; j <= n; ++j)
                A (ii, j) -= y * A (m, j);
            for (int j = 1; j <= high; ++j)
                A (j, m) += y * A (j, ii);
        }
    }
}

void hessenbergEigenvalues (int nm, int n, int low, int high, double* matrix, double* re, double* im, int& error) noexcept
{
    error = 0;
    double norm = 0.0;
    int k = 1;

    // Roots isolated by the balancing, and the matrix norm.
    for (int i = 1; i <= n; ++i)
    {
        for (int j = k; j <= n; ++j)
            norm += std::abs (A (i, j));
        k = i;
        if (i >= low && i <= high)
            continue;
        re[i - 1] = A (i, i);
        im[i - 1] = 0.0;
    }

    int en = high;
    double t = 0.0;
    int itn = 30 * n;

    while (en >= low)
    {
        int its = 0;
        const int na = en - 1;
        const int enm2 = na - 1;

        for (;;)
        {
            // Look for a single small sub-diagonal element.
            int l = low;
            for (int ll = low; ll <= en; ++ll)
            {
                l = en + low - ll;
                if (l == low)
                    break;
                double s = std::abs (A (l - 1, l - 1)) + std::abs (A (l, l));
                if (s == 0.0)
                    s = norm;
                const double tst1 = s;
                const double tst2 = tst1 + std::abs (A (l, l - 1));
                if (tst2 == tst1)
                    break;
            }

            double x = A (en, en);
            if (l == en)
            {
                // One root found.
                re[en - 1] = x + t;
                im[en - 1] = 0.0;
                en = na;
                break;
            }

            double y = A (na, na);
            double w = A (en, na) * A (na, en);
            if (l == na)
            {
                // Two roots found.
                const double p = (y - x) / 2.0;
                const double q = p * p + w;
                double zz = std::sqrt (std::abs (q));
                x += t;
                if (q >= 0.0)
                {
                    zz = p + sign (zz, p);
                    re[na - 1] = x + zz;
                    re[en - 1] = re[na - 1];
                    if (zz != 0.0)
                        re[en - 1] = x - w / zz;
                    im[na - 1] = 0.0;
                    im[en - 1] = 0.0;
                }
                else
                {
                    re[na - 1] = x + p;
                    re[en - 1] = x + p;
                    im[na - 1] = zz;
                    im[en - 1] = -zz;
                }
                en = enm2;
                break;
            }

            if (itn == 0)
            {
                error = en;
                return;
            }

            if (its == 10 || its == 20)
            {
                // Exceptional shift.
                t += x;
                for (int i = low; i <= en; ++i)
                    A (i, i) -= x;
                const double s = std::abs (A (en, na)) + std::abs (A (na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }

            ++its;
            --itn;

            // Look for two consecutive small sub-diagonal elements.
            int m = enm2;
            double p = 0.0, q = 0.0, r = 0.0;
            for (int mm = l; mm <= enm2; ++mm)
            {
                m = enm2 + l - mm;
                const double zz = A (m, m);
                r = x - zz;
                double s = y - zz;
                p = (r * s - w) / A (m + 1, m) + A (m, m + 1);
                q = A (m + 1, m + 1) - zz - r - s;
                r = A (m + 2, m + 1);
                s = std::abs (p) + std::abs (q) + std::abs (r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l)
                    break;
                const double tst1 = std::abs (p) * (std::abs (A (m - 1, m - 1)) + std::abs (zz) + std::abs (A (m + 1, m + 1)));
                const double tst2 = tst1 + std::abs (A (m, m - 1)) * (std::abs (q) + std::abs (r));
                if (tst2 == tst1)
                    break;
            }

            const int mp2 = m + 2;
            for (int i = mp2; i <= en; ++i)
            {
                A (i, i - 2) = 0.0;
                if (i != mp2)
                    A (i, i - 3) = 0.0;
            }

            // Double QR step on rows l..en and columns m..en.
            for (int kk = m; kk <= na; ++kk)
            {
                const bool notLast = kk != na;
                if (kk != m)
                {
                    p = A (kk, kk - 1);
                    q = A (kk + 1, kk - 1);
                    r = notLast ? A (kk + 2, kk - 1) : 0.0;
                    x = std::abs (p) + std::abs (q) + std::abs (r);
                    if (x == 0.0)
                        continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }

                const double s = sign (std::sqrt (p * p + q * q + r * r), p);
                if (kk != m)
                    A (kk, kk - 1) = -s * x;
                else if (l != m)
                    A (kk, kk - 1) = -A (kk, kk - 1);

                p += s;
                x = p / s;
                y = q / s;
                const double zz = r / s;
                q /= p;
                r /= p;

                const int jLast = std::min (en, kk + 3);
                if (! notLast)
                {
                    for (int j = kk; j <= en; ++j)
                    {
                        const double pp = A (kk, j) + q * A (kk + 1, j);
                        A (kk, j) -= pp * x;
                        A (kk + 1, j) -= pp * y;
                    }
                    for (int i = l; i <= jLast; ++i)
                    {
                        const double pp = x * A (i, kk) + y * A (i, kk + 1);
                        A (i, kk) -= pp;
                        A (i, kk + 1) -= pp * q;
                    }
                }
                else
                {
                    for (int j = kk; j <= en; ++j)
                    {
                        const double pp = A (kk, j) + q * A (kk + 1, j) + r * A (kk + 2, j);
                        A (kk, j) -= pp * x;
                        A (kk + 1, j) -= pp * y;
                        A (kk + 2, j) -= pp * zz;
                    }
                    for (int i = l; i <= jLast; ++i)
                    {
                        const double pp = x * A (i, kk) + y * A (i, kk + 1) + zz * A (i, kk + 2);
                        A (i, kk) -= pp;
                        A (i, kk + 1) -= pp * q;
                        A (i, kk + 2) -= pp * r;
                    }
                }
            }
        }
    }
}

#undef A

void realMatrixEigenvalues (int nm, int n, double* matrix, double* re, double* im, int& error) noexcept
{
    if (n > nm)
    {
        error = 10 * n;
        return;
    }

    constexpr int maxN = 8;
    if (n > maxN || n < 1)
    {
        error = n < 1 ? 0 : 10 * n;
        return;
    }

    double scale[maxN];
    int swaps[maxN];
    int low = 1, high = n;
    balanceMatrix (nm, n, matrix, low, high, scale);
    reduceToUpperHessenberg (nm, n, low, high, matrix, swaps);
    hessenbergEigenvalues (nm, n, low, high, matrix, re, im, error);
}
