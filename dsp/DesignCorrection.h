#pragma once

#include "dsp/AnalogPrototype.h"
#include "dsp/CorrectionTables.h"
#include "dsp/RealtimeAnnotations.h"

#include <array>
#include <cstddef>

/** Table-driven correction of second-order analog prototypes.

    The bilinear transform squeezes an analog response towards the Nyquist frequency. Each designer
    measures a prototype (analyseSection), looks frequency, zero and damping factors up in its
    tables and rewrites the prototype so that its bilinear transform follows the original analog
    response, including the level at the Nyquist frequency. One designer per numerator shape.

    Designers borrow their table values (a block of doubles that outlives them) and never change
    after construction, so any number of threads may design at once. Every container of a
    designer lies over the same axes, so a design brackets each coordinate once (optionally
    starting from a caller's CorrectionHint) and reads every container at those brackets. */

/** Table coordinates of the correction lookups (natural logarithms). */
namespace correctionCoordinates
{
    /** 0 at a natural frequency of fs/1000, 1 at fs. */
    double frequency (double naturalFrequency, double sampleRate) noexcept ZOR_NONBLOCKING;
    /** 0 at damping 0.1, 1 at damping 10. */
    double damping (double damping) noexcept ZOR_NONBLOCKING;
    /** 40 log10 of the zero ratio (ratio of squared frequencies). */
    double level40 (double zeroRatio) noexcept ZOR_NONBLOCKING;
    /** 20 log10 of the zero ratio. */
    double level20 (double zeroRatio) noexcept ZOR_NONBLOCKING;
    /** Like damping(), from the magnitude of the zero damping. */
    double zeroDamping (double zeroDamping) noexcept ZOR_NONBLOCKING;
}

/** The axes every designer's tables are laid over. */
struct CorrectionAxes
{
    CorrectionAxes() noexcept;

    std::array<double, 26> frequency26 {};   // 0 to 1 step 0.04
    std::array<double, 51> frequency51 {};   // 0 to 1 step 0.02
    std::array<double, 25> level {};         // -24 to 24 step 2
    std::array<double, 11> damping11 {};     // 0 to 1 step 0.1
    std::array<double, 25> damping25 {};     // 0 to 1.2 step 0.05
    std::array<double, 31> damping31 {};     // 0 to 1.5 step 0.05
    std::array<double, 13> axis13 {};        // 0 to 1.2 step 0.1
};

/** Numerator num1 s. */
class BandPassCorrection
{
public:
    static constexpr std::size_t valueCount = 3 * 26 * 11;
    explicit BandPassCorrection (const double* values);
    BandPassCorrection (const BandPassCorrection&) = delete;
    BandPassCorrection& operator= (const BandPassCorrection&) = delete;

    void apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same from in into out (which may be in). */
    void apply (const SecondOrderPrototype& in, SecondOrderPrototype& out, double sampleRate,
                CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionTable, 3> tables;   // frequency factor, zero term, damping factor
    bool tablesShared = false;               // tablesShareLayout (tables), found once they are built
};

/** Numerator num2 s^2 + num0. */
class NotchCorrection
{
public:
    static constexpr std::size_t valueCount = 3 * 26 * 25 * 11;
    explicit NotchCorrection (const double* values);
    NotchCorrection (const NotchCorrection&) = delete;
    NotchCorrection& operator= (const NotchCorrection&) = delete;

    void apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same from in into out (which may be in). */
    void apply (const SecondOrderPrototype& in, SecondOrderPrototype& out, double sampleRate,
                CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** naturalFrequency, damping and zeroDamping of a become the corrected values. */
    void lookupFactors (SectionAnalysis& a, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionVolume, 3> volumes;
};

/** Numerator num2 s^2. */
class HighPassCorrection
{
public:
    static constexpr std::size_t valueCount = 2 * 51 * 25;
    explicit HighPassCorrection (const double* values);
    HighPassCorrection (const HighPassCorrection&) = delete;
    HighPassCorrection& operator= (const HighPassCorrection&) = delete;

    void apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same from in into out (which may be in). */
    void apply (const SecondOrderPrototype& in, SecondOrderPrototype& out, double sampleRate,
                CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionTable, 2> tables;   // frequency factor, damping factor
    bool tablesShared = false;
};

/** Numerator num0. */
class LowPassCorrection
{
public:
    static constexpr std::size_t valueCount = 3 * 51 * 31;
    explicit LowPassCorrection (const double* values);
    LowPassCorrection (const LowPassCorrection&) = delete;
    LowPassCorrection& operator= (const LowPassCorrection&) = delete;

    void apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same from in into out (which may be in). */
    void apply (const SecondOrderPrototype& in, SecondOrderPrototype& out, double sampleRate,
                CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionTable, 3> tables;
    bool tablesShared = false;
};

/** Numerator num1 s + num0. */
class ZeroLowPassCorrection
{
public:
    static constexpr std::size_t valueCount = 3 * 26 * 25 * 11;
    explicit ZeroLowPassCorrection (const double* values);
    ZeroLowPassCorrection (const ZeroLowPassCorrection&) = delete;
    ZeroLowPassCorrection& operator= (const ZeroLowPassCorrection&) = delete;

    void apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same from in into out (which may be in). */
    void apply (const SecondOrderPrototype& in, SecondOrderPrototype& out, double sampleRate,
                CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    void lookupFactors (SectionAnalysis& a, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionVolume, 3> volumes;
};

/** Numerator num2 s^2 + num1 s; its rewrite is done by DesignCorrections::apply. */
class ZeroHighPassCorrection
{
public:
    static constexpr std::size_t valueCount = 3 * 26 * 25 * 11;
    explicit ZeroHighPassCorrection (const double* values);
    ZeroHighPassCorrection (const ZeroHighPassCorrection&) = delete;
    ZeroHighPassCorrection& operator= (const ZeroHighPassCorrection&) = delete;

    void lookupFactors (SectionAnalysis& a, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionVolume, 3> volumes;
};

/** Numerator num2 s^2 + num1 s + num0. */
class FullShapeCorrection
{
public:
    static constexpr std::size_t valueCount = 3 * 26 * 25 * 13 * 13;
    explicit FullShapeCorrection (const double* values);
    FullShapeCorrection (const FullShapeCorrection&) = delete;
    FullShapeCorrection& operator= (const FullShapeCorrection&) = delete;

    void apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same from in into out (which may be in). */
    void apply (const SecondOrderPrototype& in, SecondOrderPrototype& out, double sampleRate,
                CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** Four-coordinate lookup in one of the three sets. */
    double lookupFactor (int set, double x, double level, double z, double y) const noexcept ZOR_NONBLOCKING;

    CorrectionAxes axes;
    std::array<CorrectionVolumeSet, 3> sets;
    bool setsShared = false;   // setsShareLayout (sets), found once they are built
};

struct BiquadCoefficients;

/** The bilinear transform without prewarping (K = 2 sampleRate) of an order-2 prototype, in
    double precision, stored as float with the feedback's added sign. */
BiquadCoefficients bilinearBiquad (const SecondOrderPrototype& p, double sampleRate) noexcept ZOR_NONBLOCKING;

/** Which designer a numerator reaches. */
enum class CorrectionDesigner
{
    none, bandPass, notch, highPass, lowPass, zeroLowPass, zeroHighPass, fullShape
};

/** Chooses the designer by which numerator coefficients are exactly zero (a NaN is not zero). */
namespace correctionDesigners
{
    using D = CorrectionDesigner;
    /** The designer by which terms are present (presentTerms). */
    inline constexpr D byTerms[8] = { D::none, D::lowPass, D::bandPass, D::zeroLowPass,
                                      D::highPass, D::notch, D::zeroHighPass, D::fullShape };
}

inline CorrectionDesigner chooseCorrectionDesigner (double num2, double num1, double num0) noexcept ZOR_NONBLOCKING
{
    return correctionDesigners::byTerms[presentTerms (num2, num1, num0)];
}

/** The seven designers over one block of table values, built in this order. */
class DesignCorrections
{
public:
    /** Total number of values the designers read, designer after designer. */
    static constexpr std::size_t valueCount = BandPassCorrection::valueCount + NotchCorrection::valueCount
                                            + HighPassCorrection::valueCount + LowPassCorrection::valueCount
                                            + ZeroLowPassCorrection::valueCount + ZeroHighPassCorrection::valueCount
                                            + FullShapeCorrection::valueCount;

    /** values must hold valueCount doubles and outlive this object. */
    explicit DesignCorrections (const double* values);

    /** Rewrites an order-2 prototype with the designer its numerator selects; returns that
        designer. An all-zero numerator is left alone. With a hint, the table searches start
        from the intervals the hint's last design found (the results are the same). */
    CorrectionDesigner apply (BaseFilter& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;
    /** The same on an order-2 prototype held on its own (what a section design uses). */
    CorrectionDesigner apply (SecondOrderPrototype& analog, double sampleRate, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    /** designCorrectedBiquad with these designers (see dsp/AnalogDesign.h): the prototype
        rewritten by apply and taken through bilinearBiquad, or the plain transform when that
        result is not finite or not stable; false (out untouched) when neither is finite. */
    bool designBiquad (double sampleRate, double num2, double num1, double num0, double den2, double den1, double den0,
                       BiquadCoefficients& out, CorrectionHint* hint = nullptr) const noexcept ZOR_NONBLOCKING;

    BandPassCorrection bandPass;
    NotchCorrection notch;
    HighPassCorrection highPass;
    LowPassCorrection lowPass;
    ZeroLowPassCorrection zeroLowPass;
    ZeroHighPassCorrection zeroHighPass;
    FullShapeCorrection fullShape;
};

/** Builds the process-wide designers over the shipped table values. This runs by itself while
    the program starts (static initialisation of the DSP library), before any model exists;
    later calls do nothing. Without shipped values no designers are built and corrected designs
    use the plain bilinear transform. */
void initialiseDesignCorrections();

/** The process-wide designers, or nullptr before initialiseDesignCorrections() or when the
    program carries no table values. */
const DesignCorrections* getDesignCorrections() noexcept ZOR_NONBLOCKING;

