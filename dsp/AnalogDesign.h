#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FilterPolynomial.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"

class DesignCorrections;
struct CorrectionHint;

/** The float coefficients of one second-order section, feedback stored with the added sign. */
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

/** Designs a second-order section from (num2 s^2 + num1 s + num0)/(den2 s^2 + den1 s + den0):
    the prototype is rewritten by the correction designer its numerator selects (when corrections
    is not null) and then taken through the bilinear transform at K = 2 sampleRate.

    A corrected design whose result is not finite (a degenerate or unstable prototype) or whose
    poles leave the unit circle falls back to the plain bilinear transform of the prototype; when
    that is not finite either, nothing is written and false is returned, so the caller keeps its
    last coefficients. Allocates nothing. */
bool designCorrectedBiquad (const DesignCorrections* corrections, double sampleRate,
                            double num2, double num1, double num0,
                            double den2, double den1, double den0,
                            BiquadCoefficients& out, CorrectionHint* hint = nullptr) noexcept ZOR_NONBLOCKING;

/** The two analog prototypes a third-order design is split into: the biquad's
    (num2 s^2 + num1 s + num0)/(den2 s^2 + den1 s + den0) and the first-order section's
    (firstNum1 s + firstNum0)/(s - pole). */
struct CascadePrototypes
{
    float num2 = 0.0f, num1 = 0.0f, num0 = 0.0f;
    float den2 = 1.0f, den1 = 0.0f, den0 = 0.0f;
    float firstNum1 = 0.0f, firstNum0 = 0.0f;
    float pole = 0.0f;
};

/** Splits N = p1 p2 over D = p3 p4 into the two prototypes; false (and nothing written) when D
    is not of degree 3 or N is of degree above 3. */
bool splitCascadePrototypes (const FilterPolynomial& p1, const FilterPolynomial& p2,
                             const FilterPolynomial& p3, const FilterPolynomial& p4,
                             CascadePrototypes& out) noexcept ZOR_NONBLOCKING;

/** Designs biquad and firstOrder from N = p1 p2 over D = p3 p4 (D of degree 3, N of degree 0
    to 3) at the biquad's sample rate: the complex pole pair (or two real poles) goes to the
    biquad, the remaining real pole to the first-order section; the zeros are split alike. With
    corrected set the biquad uses setAnalogCorrected, otherwise the plain bilinear transform.
    Polynomials of other degrees leave both sections unchanged. */
void designBiquadCascadeFromFactors (BiquadSection& biquad, FirstOrderSection& firstOrder,
                                     const FilterPolynomial& p1, const FilterPolynomial& p2,
                                     const FilterPolynomial& p3, const FilterPolynomial& p4,
                                     bool corrected) noexcept ZOR_NONBLOCKING;

/** designBiquadCascadeFromFactors with unfactored numerator and denominator. */
void designBiquadCascade (BiquadSection& biquad, FirstOrderSection& firstOrder,
                          const FilterPolynomial& numerator, const FilterPolynomial& denominator,
                          bool corrected) noexcept ZOR_NONBLOCKING;
