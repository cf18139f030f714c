#pragma once

#include "dsp/RealtimeAnnotations.h"

#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** A filter described by an analog prototype and its digital realisation, in double precision.

    The coefficient and history arrays live inside the object (orders up to maxOrder, histories up
    to maxHistoryLength), so a design can create one of these on the audio thread without touching
    the heap. Index i of an analog array is the coefficient of s^i; the digital arrays hold
    a0..a_order and b0..b_order. */
class BaseFilter
{
public:
    static constexpr int maxOrder = 5;
    static constexpr int maxHistoryLength = 8;

    using CoefficientArray = std::array<double, maxOrder + 1>;
    using HistoryArray = std::array<double, maxHistoryLength + 1>;

    /** historyLength -1 keeps as many past samples as the order. Orders and lengths beyond the
        fixed capacity are limited to it. */
    BaseFilter (int filterOrder, int historyLengthToUse = -1) noexcept;
    virtual ~BaseFilter() = default;

    BaseFilter (const BaseFilter&) = default;
    BaseFilter& operator= (const BaseFilter&) = default;

    /** Sets up (and clears) the four coefficient arrays. */
    virtual void allocateCoefficients() noexcept;
    /** Sets up (and clears) the two history arrays. */
    virtual void allocateHistory() noexcept;
    virtual void clearCoefficients() noexcept;
    virtual void clearHistory() noexcept;
    /** Copies historyLength + 1 entries of the other filter's input and output histories. */
    virtual void copyHistoryFrom (const BaseFilter& other) noexcept;

    virtual double processSample (double x) noexcept = 0;
    virtual void processBlock (const double* in, double* out, int count) noexcept;

    int order = 0;
    int historyLength = 0;
    CoefficientArray analogDenominator {};
    CoefficientArray analogNumerator {};
    CoefficientArray digitalA {};
    CoefficientArray digitalB {};
    HistoryArray inputHistory {};    // index 1 is the most recent input
    HistoryArray outputHistory {};   // index 1 is the most recent output
};

/** The second-order prototype filter: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
class BiquadraticFilter : public BaseFilter
{
public:
    BiquadraticFilter() noexcept : BaseFilter (2) {}

    double processSample (double x) noexcept override;
    void processBlock (const double* in, double* out, int count) noexcept override;
};

/** What analyseSection measures of a second-order prototype with a monic denominator. */
struct SectionAnalysis
{
    double gain = 0.0;
    double zeroRatio = 0.0;
    double zeroDamping = 0.0;
    double damping = 0.0;
    double naturalFrequency = 0.0;   // rad/s
    double nyquistMagnitude = 0.0;   // of the gain-normalised prototype at pi * sampleRate
};

/** Describes the analog prototype of a second-order filter (denominator expected monic) by its
    gain, zero parameters, damping, natural frequency and magnitude at the Nyquist frequency.
    The prototype is handed back as it came, up to rounding. Zero parameters of an all-zero
    numerator are left as they were in out. */
void analyseSection (SectionAnalysis& out, BaseFilter& analog, double sampleRate) noexcept ZOR_NONBLOCKING;

/** std::sqrt's correctly rounded result without its error-reporting branch. */
inline double squareRoot (double x) noexcept ZOR_NONBLOCKING
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (x)));
#else
    return std::sqrt (x);
#endif
}

/** Which numerator terms are not zero (a NaN is not zero): s^2 gives 4, s gives 2, the
    constant 1. */
inline int presentTerms (double num2, double num1, double num0) noexcept ZOR_NONBLOCKING
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const int low = _mm_movemask_pd (_mm_cmpneq_pd (_mm_set_pd (num1, num0), zero));
    const int high = _mm_movemask_pd (_mm_cmpneq_sd (_mm_set_sd (num2), zero)) & 1;
    return high << 2 | low;
#else
    return (num2 != 0.0 ? 4 : 0) | (num1 != 0.0 ? 2 : 0) | (num0 != 0.0 ? 1 : 0);
#endif
}

/** An order-2 analog prototype on its own: index i of each array is the coefficient of s^i.
    A plain aggregate (a default-made one holds no values yet). */
struct SecondOrderPrototype
{
    double num[3];
    double den[3];
};

/** analyseSection of an order-2 prototype, without handing the prototype back: the same
    measurements, bit for bit, for designers that rewrite the whole prototype afterwards. */
[[gnu::always_inline]] inline void analyseSecondOrder (SectionAnalysis& out, const SecondOrderPrototype& p,
                                                       double sampleRate) noexcept ZOR_NONBLOCKING
{
    // analyseSection's steps for order 2, in its order of operations, with its chain of
    // zero-pattern tests as one switch over the terms present (s^2: 4, s: 2, constant: 1).
    const double* num = p.num;
    const double* den = p.den;
    const int terms = presentTerms (num[2], num[1], num[0]);

    double gain = 1.0;
    if ((terms & 1) != 0)
        gain = num[0] / den[0];
    else if ((terms & 4) != 0)
        gain = num[2];
    else if ((terms & 2) != 0)
        gain = num[1] / squareRoot (den[0]);
    out.gain = gain;

    const double n0 = num[0] / gain, n1 = num[1] / gain, n2 = num[2] / gain;

    const double w = M_PI * sampleRate;
    const double re = n0 - n2 * w * w;
    const double im = w * n1;
    const double dre = den[0] - den[2] * w * w;
    const double dim = w * den[1];
    out.nyquistMagnitude = squareRoot ((re * re + im * im) / (dre * dre + dim * dim));

    out.naturalFrequency = squareRoot (den[0]);
    out.damping = den[1] / out.naturalFrequency;

    switch (terms)
    {
        case 4:
            out.zeroRatio = 1.0;
            out.zeroDamping = 0.0;
            break;
        case 1:
        case 2:
            out.zeroRatio = 0.0;
            out.zeroDamping = 0.0;
            break;
        case 5:
            out.zeroRatio = squareRoot (n2);
            out.zeroDamping = 0.0;
            break;
        case 3:
        case 6:
            out.zeroRatio = n1 / out.naturalFrequency;
            out.zeroDamping = 0.0;
            break;
        case 7:
            out.zeroRatio = squareRoot (n2);
            out.zeroDamping = n1 / (out.naturalFrequency * out.zeroRatio);
            break;
        default:
            break;  // an all-zero numerator leaves the zero fields as they were
    }
}
