#include "dsp/AnalogDesign.h"

#include <cmath>

namespace
{
    constexpr float complexThreshold = 1e-6f;

    bool isComplex (const double* im, int i) noexcept { return std::abs (im[i]) > (double) complexThreshold; }

    /** Monic quadratic s^2 + c1 s + c0 from two roots, narrowed to float. */
    struct Quadratic
    {
        float c1 = 0.0f, c0 = 0.0f;
    };

    Quadratic fromPair (double x, double y) noexcept        { return { (float) (-2.0 * x), (float) (x * x + y * y) }; }
    Quadratic fromRealRoots (double u, double w) noexcept   { return { (float) (-(u + w)), (float) (u * w) }; }

    /** Splits three roots into a quadratic and one real root, preferring a complex pair. */
    void splitThree (const double* re, const double* im, Quadratic& q, double& single) noexcept
    {
        if (isComplex (im, 0))      { q = fromPair (re[0], im[0]); single = re[2]; }
        else if (isComplex (im, 1)) { q = fromPair (re[1], im[1]); single = re[0]; }
        else if (isComplex (im, 2)) { q = fromPair (re[2], im[2]); single = re[0]; }
        else                        { q = fromRealRoots (re[1], re[2]); single = re[0]; }
    }

    float leading (const FilterPolynomial& p) noexcept { return p.coefficients[p.count - 1]; }

    /** Roots of a then roots of b; returns their number. */
    int rootsOf (const FilterPolynomial& a, const FilterPolynomial& b, double* re, double* im) noexcept
    {
        const int na = a.count - 1;
        a.findRoots (re, im);
        b.findRoots (re + na, im + na);
        return na + b.count - 1;
    }

    bool validCount (const FilterPolynomial& p) noexcept { return p.count >= 1 && p.count <= FilterPolynomial::maxCount; }
}

bool splitCascadePrototypes (const FilterPolynomial& p1, const FilterPolynomial& p2,
                             const FilterPolynomial& p3, const FilterPolynomial& p4,
                             CascadePrototypes& out) noexcept
{
    if (! (validCount (p1) && validCount (p2) && validCount (p3) && validCount (p4)))
        return false;

    const int nz = (p1.count - 1) + (p2.count - 1);
    const int np = (p3.count - 1) + (p4.count - 1);
    if (np != 3 || nz > 3)
        return false;

    double zRe[3] {}, zIm[3] {}, pRe[3] {}, pIm[3] {};
    rootsOf (p1, p2, zRe, zIm);
    rootsOf (p3, p4, pRe, pIm);

    const float gN = leading (p1) * leading (p2);
    const float gD = leading (p3) * leading (p4);

    Quadratic dq;
    double r = 0.0;
    splitThree (pRe, pIm, dq, r);

    CascadePrototypes c;
    c.den2 = gD;
    c.den1 = gD * dq.c1;
    c.den0 = gD * dq.c0;
    c.pole = (float) r;
    const float minusR = (float) -r;

    switch (nz)
    {
        case 0:
            c.num0 = gN / minusR;
            c.firstNum1 = 0.0f;
            c.firstNum0 = minusR;
            break;

        case 1:
            c.num0 = gN;
            c.firstNum1 = 1.0f;
            c.firstNum0 = (float) -zRe[0];
            break;

        case 2:
        {
            const float g = gN / minusR;
            const auto q = isComplex (zIm, 0) ? fromPair (zRe[0], zIm[0]) : fromRealRoots (zRe[0], zRe[1]);
            c.num2 = g;
            c.num1 = g * q.c1;
            c.num0 = g * q.c0;
            c.firstNum1 = 0.0f;
            c.firstNum0 = minusR;
            break;
        }

        default:
        {
            Quadratic q;
            double z = 0.0;
            splitThree (zRe, zIm, q, z);
            c.num2 = gN;
            c.num1 = gN * q.c1;
            c.num0 = gN * q.c0;
            c.firstNum1 = 1.0f;
            c.firstNum0 = (float) -z;
            break;
        }
    }

    out = c;
    return true;
}

void designBiquadCascadeFromFactors (BiquadSection& biquad, FirstOrderSection& firstOrder,
                                     const FilterPolynomial& p1, const FilterPolynomial& p2,
                                     const FilterPolynomial& p3, const FilterPolynomial& p4,
                                     bool corrected) noexcept
{
    CascadePrototypes c;
    if (! splitCascadePrototypes (p1, p2, p3, p4, c))
        return;

    if (corrected)
        biquad.setAnalogCorrected (biquad.sampleRate, c.num2, c.num1, c.num0, c.den2, c.den1, c.den0);
    else
        biquad.setAnalogBilinear (c.num2, c.num1, c.num0, c.den2, c.den1, c.den0);

    firstOrder.setAnalogPrototype (c.firstNum1, c.firstNum0, 1.0f, -c.pole);
}

void designBiquadCascade (BiquadSection& biquad, FirstOrderSection& firstOrder,
                          const FilterPolynomial& numerator, const FilterPolynomial& denominator,
                          bool corrected) noexcept
{
    FilterPolynomial one;
    one.coefficients[0] = 1.0f;
    one.count = 1;
    designBiquadCascadeFromFactors (biquad, firstOrder, numerator, one, denominator, one, corrected);
}
