#pragma once

#include "dsp/Interpolators.h"
#include "dsp/RealtimeAnnotations.h"

#include <memory>
#include <vector>

/** Where a value falls on an ascending axis: the interval (lo, lo + 1) and the weight t within it.
    Values outside the axis give t below 0 or above 1, so every lookup extrapolates linearly from
    its first or last interval. */
struct AxisBracket
{
    int lo = 0;
    double t = 0.0;
};

/** Binary search for the last index whose value is <= v, limited to 0 .. count - 2. */
AxisBracket bracketAxis (const double* axis, int count, double v) noexcept ZOR_NONBLOCKING;

/** Linear interpolation (or extrapolation) of one row at y. */
double lookupRow (const LinearRandomStepInterpolator& row, double y) noexcept ZOR_NONBLOCKING;

/** Two coordinates: one row per entry of xAxis, each row over its own axis. Rows borrow their data. */
class CorrectionTable
{
public:
    CorrectionTable() noexcept = default;
    CorrectionTable (const double* rowAxis, int numRows);

    /** Row j reads its points from data + j * points over yAxis. Nothing is copied. */
    void build (const double* rowAxis, const double* yAxis, int numRows, int points, const double* data);

    /** Blends the two rows bracketing x, each evaluated at y. */
    double lookup (double x, double y) const noexcept ZOR_NONBLOCKING;

    std::vector<std::unique_ptr<LinearRandomStepInterpolator>> rows;
    const double* xAxis = nullptr;
    int rowCount = 0;
};

/** Three coordinates: one table per entry of zAxis over borrowed data. */
class CorrectionVolume
{
public:
    /** Table i, row j reads its points from data + (i * rows + j) * points; every row uses
        yAxis as its abscissa. Nothing is copied. */
    void build (const double* zAxisValues, const double* xAxis, const double* yAxis,
                int numTables, int rows, int points, const double* data);

    /** Blends the two tables bracketing z, each looked up at (x, y). */
    double lookup (double z, double x, double y) const noexcept ZOR_NONBLOCKING;

    std::vector<std::unique_ptr<CorrectionTable>> tables;
    const double* zAxis = nullptr;
    int tableCount = 0;
};

/** Four coordinates: one volume per entry of a borrowed axis. */
class CorrectionVolumeSet
{
public:
    /** Volume v reads its tables from data + v * tables * rows * points. */
    void build (const double* setAxisValues, int numVolumes, const double* zAxisValues, const double* xAxis,
                const double* yAxis, int tablesPerVolume, int rows, int points, const double* data);

    /** Blends the two volumes bracketing w, each looked up at (z, x, y). */
    double lookup (double w, double z, double x, double y) const noexcept ZOR_NONBLOCKING;

    std::vector<std::unique_ptr<CorrectionVolume>> volumes;
    const double* axis = nullptr;
    int volumeCount = 0;
};
