#pragma once

// Fitting of the design-correction tables.
//
// Every correction designer rewrites a second-order analog prototype H(s) (monic denominator,
// natural frequency w0, damping zeta = den1/w0) into
//
//     H'(s) = g * (n0 + sqrt(m) * z' * w0' * s + m * s^2) / (s^2 + zeta' * w0' * s + w0'^2)
//
// with w0' = Fw * w0, zeta' = Fz * zeta and a designer-specific numerator (n0 = w0'^2 or 0,
// the middle term present or not), and m = |H(j*pi*fs)| / g, the analog magnitude at the Nyquist
// frequency. The bilinear transform at K = 2*fs maps s = infinity onto the Nyquist frequency, so
// the term m*s^2 pins the digital Nyquist level to the analog one; the tables hold the factors
// (Fw, zero term, Fz) that make the rest of the digital response follow the analog one.
//
// The objective: unweighted least squares, in float64, of the decibel magnitude difference
//
//     r_i = 20*log10|H'_digital(exp(j*w_i/fs))| - 20*log10|H(j*w_i)|
//
// at the same physical frequency w_i, on kFitPoints frequencies spaced logarithmically from
// fs/2000 to fs/2 (ends included). For the notch designer both squared magnitudes are first
// raised by a floor 30 dB under the lower of the notch's plateaus: its zeros lie on the imaginary
// axis, so without the floor the one grid point that happens to fall nearest the notch outweighs
// all others, and the fit (and with it the table) would change abruptly whenever the notch
// moves past a grid point; with it the fit follows the notch's frequency and width.
// Magnitude only: the sign of the zero term is invisible, so
// the zero term is kept >= 0. The grid is normalised to fs, so the tables do not depend on the
// sample rate; everything here works at fs = 1. The digital response of the rewritten prototype
// is that prototype evaluated at s = j*2*fs*tan(w/(2*fs)); the Nyquist end contributes exactly
// zero residual and is left out of the sums.
//
// Minimisation: Levenberg-Marquardt with analytic derivatives over (Fw, u, Fz), where u is the
// square of the zero term (the magnitude depends on the zero term only through its square). The
// bound u >= 0 is kept by projection, and u is held at 0 while the descent points below it.
// Several cells have more than one local minimum, so the generator follows one solution
// continuously: at the lowest natural frequency (X = 0) it walks the other coordinates cell by
// cell, reaching each cell in small sub-steps of the coordinates from its fitted neighbours one
// step below it in damping, zero damping and level and keeping the best of these fits; then it
// marches every line upwards in X in small sub-steps, each fit starting from the previous
// one. Full-shape cells whose prototype is exactly 1 (zero ratio 1 and zero damping equal to the
// pole damping) carry no information and are filled with the mean of their level neighbours
// (linear in the level, so the table stays smooth across them).
//
// Off the grid the designers blend neighbouring cells linearly, so a second pass looks at the
// tables between the nodes: where the blend of two neighbouring cells at the midpoint of their
// edge fits clearly worse than both cells (they lie on different solutions), the cell is refitted
// from the neighbour's factors in small steps, and it takes that fit if the fit joins the
// neighbour's solution, fits the cell itself at most 0.01 dB rms worse, and lowers the error
// around the cell (its own squared rms error plus the mean squared rms error of the blends at its
// edges). A fold, where a solution ceases to exist, keeps its jump; so does an isolated solution
// much better than its neighbours' (see smoothSolutions in CorrectionFit.cpp).
//
// A third pass then tunes the cells for the blend itself: it minimises the objective summed over
// the lattice of half steps (nodes, edge midpoints, face and box centres), one cell at a time
// from the fitted values, so that the blends between the nodes fit well and not only the nodes.
// The cells of the reference values keep their fitted values (see refineForBlending).
//
// The march splits the lines among the threads, the second pass updates the two colours of a
// checkerboard in turn and the third the 2^D colours of the cells' index parities, so the bytes
// do not depend on the thread count or on scheduling.
// Every elementary function on the way (log, exp, pow, tan) is the generator's own, in plain
// double arithmetic (ReproducibleMath.h), so the bytes do not depend on the CPU either.

#include <array>
#include <cstddef>
#include <vector>

namespace zor::correctionfit
{
    inline constexpr int kFitPoints = 201;

    /** Designers in construction order, which is also the order of their data. */
    enum class Designer
    {
        bandPass,
        notch,
        highPass,
        lowPass,
        zeroLowPass,
        zeroHighPass,
        fullShape
    };

    inline constexpr int kDesignerCount = 7;

    /** Grid of one designer: X (first), level L, zero damping Z and damping Y (last). Absent
        axes have one entry. */
    struct Layout
    {
        int containers = 3;
        int countX = 1, countL = 1, countZ = 1, countY = 1;
        double stepX = 0, stepY = 0;
        bool hasLevel = false;      // L axis: -24 .. 24 dB, step 2
        bool hasZeroDamping = false; // Z axis: 0 .. 1.2, step 0.1
        bool hasZeroTerm = true;     // false for the high-pass designer (two containers)
        double levelScale = 40;      // L = levelScale * log10(zeroRatio)

        int cellCount() const noexcept { return countX * countL * countZ * countY; }
        std::size_t valueCount() const noexcept { return (std::size_t) containers * (std::size_t) cellCount(); }
        int cellIndex (int iX, int iL, int iZ, int iY) const noexcept { return ((iX * countL + iL) * countZ + iZ) * countY + iY; }
        double x (int i) const noexcept { return i * stepX; }
        double y (int i) const noexcept { return i * stepY; }
        static double level (int i) noexcept { return -24.0 + 2.0 * i; }
        static double zeroDamping (int i) noexcept { return 0.1 * i; }
    };

    Layout layoutOf (Designer d) noexcept;

    /** Offset of a designer's first value in the shipped block. */
    std::size_t designerOffset (Designer d) noexcept;

    /** Total values of all designers (402,051). */
    std::size_t totalValueCount() noexcept;

    /** A monic second-order analog prototype at fs = 1 (radians per second), numerator
        n0 + n1*s + n2*s^2 over w0^2 + zeta*w0*s + s^2, with the analysis the designers make. */
    struct Prototype
    {
        double n0 = 0, n1 = 0, n2 = 0;
        double w0 = 1, zeta = 1;
        double gain = 1, zeroRatio = 0, zeroDamping = 0;
        double nyquistMagnitude = 1;
    };

    /** The prototype the designer's grid describes at the coordinates (X, L, Z, Y), gain 1.
        Coordinates may lie off the grid. */
    Prototype prototypeAt (Designer d, double X, double L, double Z, double Y);

    /** Correction factors: frequency factor, zero term (or zero factor), damping factor. */
    struct Factors
    {
        double fw = 1, zero = 1, fz = 1;
    };

    /** The frequency grid of the objective (fs = 1). */
    struct FitGrid
    {
        std::vector<double> omega;  // physical frequencies, radians per sample
        std::vector<double> warped; // 2 * tan(omega / 2)
        FitGrid();
    };

    const FitGrid& fitGrid();

    /** Coefficients (num0..2, den0..2) of the rewritten prototype, at fs = 1. */
    std::array<double, 6> rewrittenPrototype (Designer d, const Prototype& p, const Factors& f);

    /** rms over the fitting grid of the dB difference between the digital response of the
        rewritten prototype and the analog response of the incoming one. */
    double rmsErrorDb (Designer d, const Prototype& p, const Factors& f);

    /** Levenberg-Marquardt fit from a starting point. */
    Factors fitFrom (Designer d, const Prototype& p, const Factors& start);

    /** Best of a fit from the given start and fits from a few fixed starting points. */
    Factors fitMultiStart (Designer d, const Prototype& p, const Factors& start);

    /** True for the cells whose prototype is exactly 1 (nothing to fit). */
    bool isDegenerateCell (Designer d, int iL, int iZ, int iY) noexcept;

    /** All values of one designer in the shipped layout. */
    std::vector<double> generateDesigner (Designer d, int threads);

    /** True for the cells the reference values describe; they keep their fitted values. */
    bool isReferenceCell (Designer d, int cell) noexcept;

    /** All 402,051 values. */
    std::vector<double> generateAll (int threads);

    /** Reads one cell's factors from a designer's values. */
    Factors readCell (Designer d, const double* values, int cell) noexcept;
}
