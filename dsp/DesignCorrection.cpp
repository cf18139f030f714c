/*
 * Corrects second-order analog prototypes so that their plain bilinear transform follows the
 * analog response, and turns them into biquad coefficients. A design measures the prototype,
 * converts the measurements to logarithmic table coordinates, reads factors at the bracketed
 * places and rewrites the coefficients from the scaled measurements. The numerator terms that are
 * nonzero decide which tables are used. Designs leave the tables unchanged but write to the
 * caller's hint, so threads can share the designers while each needs its own hint. The
 * process-wide designers are built once at start-up and published through an atomic pointer.
 */
#include "dsp/DesignCorrection.h"

#include "dsp/AnalogDesign.h"
#include "dsp/DesignCorrectionData.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace
{
    /** The coordinates as the logarithm of a key, the part a design's hint remembers. */
    enum class Coordinate { frequency, damping, level40, level20, zeroDamping };

    // The cheap half of a coordinate: scaling without the logarithm, so a remembered key can be
    // compared first. For a natural frequency in rad/s the frequency key is 1000 f / fs; 4800 Hz
    // at 48 kHz gives 100.
    double coordinateKey (Coordinate c, double v, double sampleRate) noexcept
    {
        switch (c)
        {
            case Coordinate::frequency:   return 500.0 * v / (M_PI * sampleRate);
            case Coordinate::damping:     return 10.0 * v;
            // The magnitude keeps the logarithm defined for a negative zero damping; the sign has
            // to be carried by the caller.
            case Coordinate::zeroDamping: return 10.0 * std::abs (v);
            case Coordinate::level40:
            case Coordinate::level20:     return v;
        }
        return v;
    }

    // Finishes a coordinate from its key. The divisors are ln 1000, ln 100 and ln 10, so the
    // frequency key 100 becomes 4.605 / 6.908 = 0.667 and a damping of 1 (key 10) becomes 0.5. A
    // key of 0 gives minus infinity and a negative key NaN.
    double coordinateFromKey (Coordinate c, double key) noexcept
    {
        switch (c)
        {
            case Coordinate::frequency:   return std::log (key) / 6.907755278982137;
            case Coordinate::damping:
            case Coordinate::zeroDamping: return std::log (key) / 4.605170185988092;
            case Coordinate::level40:     return 40.0 * std::log (key) / 2.302585092994046;
            case Coordinate::level20:     return 20.0 * std::log (key) / 2.302585092994046;
        }
        return key;
    }

    // Runs both halves, so the public functions return exactly the coordinates the designers look
    // up.
    double coordinate (Coordinate c, double v, double sampleRate = 0.0) noexcept
    {
        return coordinateFromKey (c, coordinateKey (c, v, sampleRate));
    }
}

namespace correctionCoordinates
{
    double frequency (double naturalFrequency, double sampleRate) noexcept
    {
        return coordinate (Coordinate::frequency, naturalFrequency, sampleRate);
    }

    double damping (double dampingValue) noexcept         { return coordinate (Coordinate::damping, dampingValue); }
    double level40 (double zeroRatio) noexcept            { return coordinate (Coordinate::level40, zeroRatio); }
    double level20 (double zeroRatio) noexcept            { return coordinate (Coordinate::level20, zeroRatio); }
    double zeroDamping (double zeroDampingValue) noexcept { return coordinate (Coordinate::zeroDamping, zeroDampingValue); }
}

namespace
{
    // first is the start of the axis and perUnit the number of steps per unit: -24 and 0.5 over 25
    // entries end at -24 + 24 / 0.5 = 24.
    template <size_t N>
    void fillAxis (std::array<double, N>& axis, double first, double perUnit) noexcept
    {
        // i / perUnit rounds each entry once, so the last entry is exactly the axis end.
        for (size_t i = 0; i < N; ++i)
            axis[i] = first + (double) i / perUnit;
    }

    // Slots in a hint's lo and memo arrays. Zero damping and damping have separate slots because
    // the full shape brackets both on one axis, and a shared slot would lose one memo to the
    // other.
    enum { axisFrequency, axisLevel, axisZero, axisDamping };

    /** The bracket of coordinate c of v on one of a design's axes. With a hint: the bracket
        remembered for the same key on the same axis, or a search from the hint's interval. */
    template <size_t N>
    [[gnu::always_inline]] inline AxisBracket bracket (const std::array<double, N>& axis, Coordinate c, double v, double sampleRate,
                         CorrectionHint* hint, int which) noexcept
    {
        // The sample rate is already folded into the frequency key, so a changed rate appears as a
        // different key and needs no check of its own.
        const double key = coordinateKey (c, v, sampleRate);
        if (hint == nullptr)
            return bracketAxis (axis.data(), (int) N, coordinateFromKey (c, key));

        auto& memo = hint->memo[which];
        // A hit needs exact equality and saves the logarithm as well as the search. The axis
        // address separates designers, since each has its own axes. A NaN key never equals itself
        // and is searched again.
        if (memo.axis == axis.data() && memo.kind == (int) c && memo.key == key)
            return memo.bracket;

        // The memo is replaced without locking, so two threads must not design with the same hint
        // at once.
        const auto b = bracketAxisFrom (axis.data(), (int) N, coordinateFromKey (c, key), hint->lo[which]);
        memo = { axis.data(), (int) c, key, b };
        return b;
    }

    /** Measures the prototype made monic (the designers then rewrite all of it). */
    [[gnu::always_inline]] inline SectionAnalysis normaliseAndAnalyse (const SecondOrderPrototype& analog, double sampleRate) noexcept
    {
        // Scaling numerator and denominator alike leaves the transfer function unchanged. den[2]
        // must not be zero, or the quotients become infinite or NaN.
        const double den2 = analog.den[2];
        const SecondOrderPrototype monic { { analog.num[0] / den2, analog.num[1] / den2, analog.num[2] / den2 },
                                           { analog.den[0] / den2, analog.den[1] / den2, analog.den[2] / den2 } };

        SectionAnalysis a;
        analyseSecondOrder (a, monic, sampleRate);
        return a;
    }

    /** Writes the corrected denominator (w0'^2, damping' w0', 1) and the numerator given. */
    void rewrite (SecondOrderPrototype& analog, double w0, double damping, double num0, double num1, double num2) noexcept
    {
        // Index is the power of s: w0 = 1000 and damping = 0.5 give 1e6, 500, 1, that is s^2 + 500
        // s + 1e6.
        analog.den[0] = w0 * w0;
        analog.den[1] = damping * w0;
        analog.den[2] = 1.0;
        analog.num[0] = num0;
        analog.num[1] = num1;
        analog.num[2] = num2;
    }

    /** The rewrite shared by the designers with a zero term: (w0'^2 g, sqrt(m) z w0' g, g m),
        the constant term only when the shape has one. */
    void rewriteWithZero (SecondOrderPrototype& analog, const SectionAnalysis& a, bool withConstant) noexcept
    {
        // Over the monic denominator this gives g at s = 0 when the constant is kept, and g m as s
        // goes to infinity, which the bilinear transform maps to Nyquist. The factors bend the
        // curve between without moving those two levels. With g = 2, m = 0.25, z = 0.5 and w0 =
        // 1000 the numerator is 2e6, 500, 0.5 from the constant up.
        const double w0 = a.naturalFrequency, g = a.gain, m = a.nyquistMagnitude;
        rewrite (analog, w0, a.damping,
                 withConstant ? w0 * w0 * g : 0.0,
                 squareRoot (m) * a.zeroDamping * w0 * g,
                 g * m);
    }

    SecondOrderPrototype prototypeOf (const BaseFilter& analog) noexcept
    {
        // Higher entries of the filter's arrays are not read here, and copyPrototype leaves them
        // as they are.
        SecondOrderPrototype p;
        for (size_t i = 0; i <= 2; ++i)
        {
            p.num[i] = analog.analogNumerator[i];
            p.den[i] = analog.analogDenominator[i];
        }
        return p;
    }

    void copyPrototype (BaseFilter& analog, const SecondOrderPrototype& p) noexcept
    {
        for (size_t i = 0; i <= 2; ++i)
        {
            analog.analogNumerator[i] = p.num[i];
            analog.analogDenominator[i] = p.den[i];
        }
    }

    /** A designer's apply on the order-2 part of a filter's analog arrays. */
    template <typename Designer>
    void applyToFilter (const Designer& designer, BaseFilter& analog, double sampleRate, CorrectionHint* hint) noexcept
    {
        // Input and output are the same object, which works because a designer finishes measuring
        // into its own SectionAnalysis before it writes a coefficient.
        auto p = prototypeOf (analog);
        designer.apply (p, p, sampleRate, hint);
        copyPrototype (analog, p);
    }
    /** The designers with a frequency factor, a zero term and a damping factor over a
        frequency and a damping axis (band pass: the zero term without the constant). */
    template <typename FrequencyAxis, typename DampingAxis, typename Tables>
    void applyWithZeroTerm (const FrequencyAxis& frequencyAxis, const DampingAxis& dampingAxis, const Tables& tables,
                            bool tablesShared, bool withConstant, const SecondOrderPrototype& in,
                            SecondOrderPrototype& analog, double sampleRate, CorrectionHint* hint) noexcept
    {
        // The rewrite can add numerator terms the input did not have, so a corrected prototype
        // must not be corrected again: it could select another designer.
        auto a = normaliseAndAnalyse (in, sampleRate);
        const auto x = bracket (frequencyAxis, Coordinate::frequency, a.naturalFrequency, sampleRate, hint, axisFrequency);
        const auto y = bracket (dampingAxis, Coordinate::damping, a.damping, sampleRate, hint, axisDamping);

        double factors[3];
        lookupTablesAt (tables, tablesShared, x, y, factors);
        a.naturalFrequency *= factors[0];
        // Assigned, not multiplied like its neighbours: the table holds the zero damping itself,
        // as a low pass has no s term for a factor to scale.
        a.zeroDamping = factors[1];
        a.damping *= factors[2];
        rewriteWithZero (analog, a, withConstant);
    }
    /** The designers whose three factors are volumes over frequency, zero level and damping:
        the factors of a, looked up at one set of places. */
    void lookupVolumeFactors (const CorrectionAxes& axes, const std::array<CorrectionVolume, 3>& volumes, Coordinate level,
                              SectionAnalysis& a, double sampleRate, CorrectionHint* hint) noexcept
    {
        // All three places are found before a factor is applied; scaling earlier would move the
        // later lookups away from the measured section.
        const auto x = bracket (axes.frequency26, Coordinate::frequency, a.naturalFrequency, sampleRate, hint, axisFrequency);
        const auto l = bracket (axes.level, level, a.zeroRatio, sampleRate, hint, axisLevel);
        const auto y = bracket (axes.damping11, Coordinate::damping, a.damping, sampleRate, hint, axisDamping);

        a.naturalFrequency *= volumes[0].lookupAt (x, l, y);
        // Replaces the measured value, while the frequency and the damping are scaled.
        a.zeroDamping = volumes[1].lookupAt (x, l, y);
        a.damping *= volumes[2].lookupAt (x, l, y);
    }

    /** A designer's apply through its lookupFactors, keeping the numerator's constant. */
    template <typename Designer>
    void applyByLookup (const Designer& designer, const SecondOrderPrototype& in, SecondOrderPrototype& analog,
                        double sampleRate, CorrectionHint* hint) noexcept
    {
        // lookupFactors changes the frequency and the two dampings only, so gain and Nyquist
        // magnitude reach the rewrite as measured.
        auto a = normaliseAndAnalyse (in, sampleRate);
        designer.lookupFactors (a, sampleRate, hint);
        rewriteWithZero (analog, a, true);
    }
}

CorrectionAxes::CorrectionAxes() noexcept
{
    // Steps and array sizes belong together: 26 entries at 25 per unit end at 25 / 25 = 1, 31
    // entries at 20 per unit at 30 / 20 = 1.5. Changing either without new table values would
    // attach the existing factors to other coordinates.
    fillAxis (frequency26, 0.0, 25.0);
    fillAxis (frequency51, 0.0, 50.0);
    fillAxis (level, -24.0, 0.5);
    fillAxis (damping11, 0.0, 10.0);
    fillAxis (damping25, 0.0, 20.0);
    fillAxis (damping31, 0.0, 20.0);
    fillAxis (axis13, 0.0, 10.0);
}

//==============================================================================
BandPassCorrection::BandPassCorrection (const double* values)
{
    // Each table takes 26 * 11 = 286 doubles, so the three start at 0, 286 and 572.
    for (size_t k = 0; k < tables.size(); ++k)
        tables[k].build (axes.frequency26.data(), axes.damping11.data(), 26, 11, values + k * 26 * 11);
    // Has to follow the loop because it inspects the built tables; keeping the answer spares each
    // design the comparison.
    tablesShared = tablesShareLayout (tables);
}

void BandPassCorrection::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    applyToFilter (*this, analog, sampleRate, hint);
}

void BandPassCorrection::apply (const SecondOrderPrototype& in, SecondOrderPrototype& analog, double sampleRate,
                                CorrectionHint* hint) const noexcept
{
    // Without the constant the numerator stays zero at s = 0, so the band pass still blocks DC
    // while it gains an s^2 term for the level at Nyquist.
    applyWithZeroTerm (axes.frequency26, axes.damping11, tables, tablesShared, false, in, analog, sampleRate, hint);
}

//==============================================================================
NotchCorrection::NotchCorrection (const double* values)
{
    // A volume takes 26 * 25 * 11 = 7150 doubles. The axes go in as frequency, level, damping, and
    // lookupAt takes its brackets in the same order.
    for (size_t k = 0; k < volumes.size(); ++k)
        volumes[k].build (axes.frequency26.data(), axes.level.data(), axes.damping11.data(), 26, 25, 11,
                          values + k * 26 * 25 * 11);
}

void NotchCorrection::lookupFactors (SectionAnalysis& a, double sampleRate, CorrectionHint* hint) const noexcept
{
    lookupVolumeFactors (axes, volumes, Coordinate::level40, a, sampleRate, hint);
}

void NotchCorrection::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    applyToFilter (*this, analog, sampleRate, hint);
}

void NotchCorrection::apply (const SecondOrderPrototype& in, SecondOrderPrototype& analog, double sampleRate,
                             CorrectionHint* hint) const noexcept
{
    applyByLookup (*this, in, analog, sampleRate, hint);
}

//==============================================================================
HighPassCorrection::HighPassCorrection (const double* values)
{
    // Two tables of 51 * 25 = 1275 doubles are enough, because the rewritten high pass has no zero
    // term.
    for (size_t k = 0; k < tables.size(); ++k)
        tables[k].build (axes.frequency51.data(), axes.damping25.data(), 51, 25, values + k * 51 * 25);
    tablesShared = tablesShareLayout (tables);
}

void HighPassCorrection::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    applyToFilter (*this, analog, sampleRate, hint);
}

void HighPassCorrection::apply (const SecondOrderPrototype& in, SecondOrderPrototype& analog, double sampleRate,
                                CorrectionHint* hint) const noexcept
{
    const auto a = normaliseAndAnalyse (in, sampleRate);
    const auto x = bracket (axes.frequency51, Coordinate::frequency, a.naturalFrequency, sampleRate, hint, axisFrequency);
    const auto y = bracket (axes.damping25, Coordinate::damping, a.damping, sampleRate, hint, axisDamping);

    double factors[2];
    lookupTablesAt (tables, tablesShared, x, y, factors);
    // With two tables, index 1 is the damping factor; in the designers with three it is the zero
    // term.
    const double w0 = a.naturalFrequency * factors[0];
    const double damping = a.damping * factors[1];
    // With both lower terms zero the response stays 0 at DC, and over the monic denominator this
    // one coefficient is the level at Nyquist.
    rewrite (analog, w0, damping, 0.0, 0.0, a.gain * a.nyquistMagnitude);
}

//==============================================================================
LowPassCorrection::LowPassCorrection (const double* values)
{
    // A table takes 51 * 31 = 1581 doubles. apply has to bracket on the same two axes the tables
    // are built over.
    for (size_t k = 0; k < tables.size(); ++k)
        tables[k].build (axes.frequency51.data(), axes.damping31.data(), 51, 31, values + k * 51 * 31);
    tablesShared = tablesShareLayout (tables);
}

void LowPassCorrection::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    applyToFilter (*this, analog, sampleRate, hint);
}

void LowPassCorrection::apply (const SecondOrderPrototype& in, SecondOrderPrototype& analog, double sampleRate,
                               CorrectionHint* hint) const noexcept
{
    // Keeping the constant preserves the gain at s = 0, since w0'^2 g over w0'^2 is g whatever the
    // frequency factor is.
    applyWithZeroTerm (axes.frequency51, axes.damping31, tables, tablesShared, true, in, analog, sampleRate, hint);
}

//==============================================================================
ZeroLowPassCorrection::ZeroLowPassCorrection (const double* values)
{
    for (size_t k = 0; k < volumes.size(); ++k)
        volumes[k].build (axes.frequency26.data(), axes.level.data(), axes.damping11.data(), 26, 25, 11,
                          values + k * 26 * 25 * 11);
}

void ZeroLowPassCorrection::lookupFactors (SectionAnalysis& a, double sampleRate, CorrectionHint* hint) const noexcept
{
    // The level is 20 log10 here but 40 log10 for the notch: a zero ratio of 2 lies at 6.02 on
    // this axis and at 12.04 there, so the two scales must not be exchanged.
    lookupVolumeFactors (axes, volumes, Coordinate::level20, a, sampleRate, hint);
}

void ZeroLowPassCorrection::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    applyToFilter (*this, analog, sampleRate, hint);
}

void ZeroLowPassCorrection::apply (const SecondOrderPrototype& in, SecondOrderPrototype& analog, double sampleRate,
                                   CorrectionHint* hint) const noexcept
{
    applyByLookup (*this, in, analog, sampleRate, hint);
}

//==============================================================================
ZeroHighPassCorrection::ZeroHighPassCorrection (const double* values)
{
    for (size_t k = 0; k < volumes.size(); ++k)
        volumes[k].build (axes.frequency26.data(), axes.level.data(), axes.damping11.data(), 26, 25, 11,
                          values + k * 26 * 25 * 11);
}

void ZeroHighPassCorrection::lookupFactors (SectionAnalysis& a, double sampleRate, CorrectionHint* hint) const noexcept
{
    // Corrects the measurements only. The caller writes them back without a constant term, as
    // applyDesigner does, to keep the response zero at DC.
    lookupVolumeFactors (axes, volumes, Coordinate::level20, a, sampleRate, hint);
}

//==============================================================================
FullShapeCorrection::FullShapeCorrection (const double* values)
{
    constexpr size_t setSize = 26 * 25 * 13 * 13;
    // axis13 goes in twice, first for zero damping, then for damping. Exchanging the two in a
    // lookup would still compile, so keep the order frequency, level, zero damping, damping. A set
    // takes 109850 doubles.
    for (size_t k = 0; k < sets.size(); ++k)
        sets[k].build (axes.frequency26.data(), 26, axes.level.data(), axes.axis13.data(), axes.axis13.data(),
                       25, 13, 13, values + k * setSize);
    setsShared = setsShareLayout (sets);
}

// Expects finished table coordinates, as correctionCoordinates returns them, not raw measurements.
// set must be 0 (frequency), 1 (zero damping) or 2 (damping); nothing checks it.
double FullShapeCorrection::lookupFactor (int set, double x, double level, double z, double y) const noexcept
{
    return sets[(size_t) set].lookup (x, level, z, y);
}

void FullShapeCorrection::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    applyToFilter (*this, analog, sampleRate, hint);
}

void FullShapeCorrection::apply (const SecondOrderPrototype& in, SecondOrderPrototype& analog, double sampleRate,
                                 CorrectionHint* hint) const noexcept
{
    auto a = normaliseAndAnalyse (in, sampleRate);
    const auto x = bracket (axes.frequency26, Coordinate::frequency, a.naturalFrequency, sampleRate, hint, axisFrequency);
    const auto l = bracket (axes.level, Coordinate::level40, a.zeroRatio, sampleRate, hint, axisLevel);
    const auto z = bracket (axes.axis13, Coordinate::zeroDamping, a.zeroDamping, sampleRate, hint, axisZero);
    const auto y = bracket (axes.axis13, Coordinate::damping, a.damping, sampleRate, hint, axisDamping);

    double factors[3];
    lookupSetsAt (sets, setsShared, x, l, z, y, factors);
    a.naturalFrequency *= factors[0];
    a.zeroDamping *= factors[1];   // looked up by magnitude, keeps the sign
    a.damping *= factors[2];
    rewriteWithZero (analog, a, true);
}

//==============================================================================
namespace
{
    // Where each designer's values start in the shared block.
    constexpr size_t notchOffset        = BandPassCorrection::valueCount;
    // The offsets come to 858 for the notch, then 22308, 24858, 29601, 51051 and 72501, with
    // 402051 values in all. The block is read by position alone, so changing one valueCount moves
    // the start of every designer after it.
    constexpr size_t highPassOffset     = notchOffset + NotchCorrection::valueCount;
    constexpr size_t lowPassOffset      = highPassOffset + HighPassCorrection::valueCount;
    constexpr size_t zeroLowPassOffset  = lowPassOffset + LowPassCorrection::valueCount;
    constexpr size_t zeroHighPassOffset = zeroLowPassOffset + ZeroLowPassCorrection::valueCount;
    constexpr size_t fullShapeOffset    = zeroHighPassOffset + ZeroHighPassCorrection::valueCount;
}

DesignCorrections::DesignCorrections (const double* values)
    : bandPass (values),
      notch (values + notchOffset),
      highPass (values + highPassOffset),
      lowPass (values + lowPassOffset),
      zeroLowPass (values + zeroLowPassOffset),
      zeroHighPass (values + zeroHighPassOffset),
      fullShape (values + fullShapeOffset)
{
}

CorrectionDesigner DesignCorrections::apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    // The bare-prototype overload does the work on a local copy; for an all-zero numerator the
    // same values are written back.
    auto p = prototypeOf (analog);
    const auto designer = apply (p, sampleRate, hint);
    copyPrototype (analog, p);
    return designer;
}

namespace
{
    /** The designer the numerator selects, run on the prototype. */
    [[gnu::always_inline]] inline CorrectionDesigner applyDesigner (const DesignCorrections& d, const SecondOrderPrototype& in,
                                                                    SecondOrderPrototype& out, double sampleRate,
                                                                    CorrectionHint* hint) noexcept
    {
        const auto* num = in.num;
        // The array starts with the constant, while the chooser takes the highest power first. num
        // = { 0, 3, 0 } has just the s term and selects the band pass. A tiny leftover coefficient
        // still counts as a term and changes the choice.
        const auto designer = chooseCorrectionDesigner (num[2], num[1], num[0]);

        switch (designer)
        {
            case CorrectionDesigner::highPass:    d.highPass.apply (in, out, sampleRate, hint); break;
            case CorrectionDesigner::lowPass:     d.lowPass.apply (in, out, sampleRate, hint); break;
            case CorrectionDesigner::notch:       d.notch.apply (in, out, sampleRate, hint); break;
            case CorrectionDesigner::zeroLowPass: d.zeroLowPass.apply (in, out, sampleRate, hint); break;
            case CorrectionDesigner::bandPass:    d.bandPass.apply (in, out, sampleRate, hint); break;
            case CorrectionDesigner::fullShape:   d.fullShape.apply (in, out, sampleRate, hint); break;
            case CorrectionDesigner::zeroHighPass:
            {
                auto a = normaliseAndAnalyse (in, sampleRate);
                d.zeroHighPass.lookupFactors (a, sampleRate, hint);
                rewriteWithZero (out, a, false);
                break;
            }
            case CorrectionDesigner::none:
            default:
                // out may be a fresh prototype, as in designBiquad, so it has to be filled even
                // when nothing is corrected.
                out = in;
                break;
        }
        return designer;
    }

    // Relies on IEEE arithmetic: under fast-math options the compiler may treat the products as
    // zero, and the test would then accept NaN.
    bool allFinite (const BiquadCoefficients& c) noexcept
    {
        // v·0 is ±0 for every finite v and NaN for NaN and both infinities; a NaN survives the sum.
        return c.b0 * 0.0f + c.b1 * 0.0f + c.b2 * 0.0f + c.a1 * 0.0f + c.a2 * 0.0f == 0.0f;
    }

    /** Poles inside the unit circle (the feedback is stored with the added sign). */
    bool isStable (const BiquadCoefficients& c) noexcept
    {
        // Undoes the stored sign to get the denominator 1 + a1 z^-1 + a2 z^-2. Stored values 0.75
        // and -0.125 give a1 = -0.75 and a2 = 0.125; 0.75 < 1.125 holds, with poles at 0.5 and
        // 0.25. The comparisons are strict, so a pole on the circle counts as unstable.
        const double a1 = -(double) c.a1, a2 = -(double) c.a2;
        return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
    }

    [[gnu::always_inline]] inline BiquadCoefficients transform (const SecondOrderPrototype& p, double sampleRate) noexcept
    {
        // Substitutes s = k (1 - z^-1) / (1 + z^-1) and multiplies through by (1 + z^-1)^2.
        const double k = 2.0 * sampleRate, kk = k * k;
        const double* n = p.num;
        const double* d = p.den;

        // With sampleRate = 1 (k = 2), numerator 1 and denominator s^2 + s + 1, a0 to a2 are 7,
        // -6, 3 and b0 to b2 are 1, 2, 1. At z = 1 that is 4 / 4, the analog gain at s = 0.
        const double a0 = d[2] * kk + d[1] * k + d[0];
        const double a1 = 2.0 * d[0] - 2.0 * d[2] * kk;
        const double a2 = d[2] * kk - d[1] * k + d[0];
        const double b0 = n[2] * kk + n[1] * k + n[0];
        const double b1 = 2.0 * n[0] - 2.0 * n[2] * kk;
        const double b2 = n[2] * kk - n[1] * k + n[0];

        // Rounding to float waits until here, after the subtractions have been done in double. An
        // a0 of zero gives non-finite results, which designBiquad rejects.
        return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) -(a1 / a0), (float) -(a2 / a0) };
    }
}

CorrectionDesigner DesignCorrections::apply (SecondOrderPrototype& analog, double sampleRate, CorrectionHint* hint) const noexcept
{
    return applyDesigner (*this, analog, analog, sampleRate, hint);
}

BiquadCoefficients bilinearBiquad (const SecondOrderPrototype& p, double sampleRate) noexcept
{
    return transform (p, sampleRate);
}

bool DesignCorrections::designBiquad (double sampleRate, double num2, double num1, double num0,
                                      double den2, double den1, double den0,
                                      BiquadCoefficients& out, CorrectionHint* hint) const noexcept
{
    // Arguments arrive highest power first and are stored constant first. The prototype is kept
    // unchanged because the fallback below needs it.
    const SecondOrderPrototype prototype { { num0, num1, num2 }, { den0, den1, den2 } };

    SecondOrderPrototype work;
    applyDesigner (*this, prototype, work, sampleRate, hint);

    // Factors extrapolated far beyond the tables can turn negative and move a stable pole
    // pair out of the unit circle; such a design is discarded like a non-finite one.
    const auto corrected = transform (work, sampleRate);
    if (allFinite (corrected) && isStable (corrected))
    {
        out = corrected;
        return true;
    }

    // Finiteness is the only test here: the bilinear transform maps the left half plane into the
    // unit circle, so stability, or the lack of it, comes from the prototype itself.
    const auto plain = transform (prototype, sampleRate);
    if (! allFinite (plain))
        return false;

    out = plain;
    return true;
}

//==============================================================================
namespace
{
    // Constant-initialised, so start-up code that asks before the designers are built reads
    // nullptr.
    std::atomic<const DesignCorrections*> processDesignCorrections { nullptr };
}

void initialiseDesignCorrections()
{
    // Concurrent callers wait for the one doing the build. Without table values the flag is spent
    // all the same, so later calls do not look again.
    static std::once_flag once;
    std::call_once (once, []
    {
        // The designers read by offset, so a shorter block would make the last of them read past
        // its end.
        static_assert (DesignCorrections::valueCount == designCorrectionValueCount,
                       "the shipped table block and the designers disagree on its size");

        if (const double* values = getDesignCorrectionValues())
        {
            // Lives until process exit, like the shipped values it borrows.
            static const DesignCorrections corrections (values);
            // Stored after the constructor has finished; paired with the acquire load in
            // getDesignCorrections, it makes the built tables visible to a thread that sees the
            // pointer.
            processDesignCorrections.store (&corrections, std::memory_order_release);
        }
    });
}

namespace
{
    // The designers are built while the program starts, before any model exists, so the first
    // corrected design (possibly on the audio thread) never has to build or allocate anything.
    [[maybe_unused]] const bool designCorrectionsBuiltAtStartUp = (initialiseDesignCorrections(), true);
}

const DesignCorrections* getDesignCorrections() noexcept
{
    // Takes no lock. Callers must test for nullptr; once set, the pointer does not change again.
    return processDesignCorrections.load (std::memory_order_acquire);
}
