/*
 * Interpolates linearly over nested tables of two, three or four coordinates. Each build cuts one
 * flat data block into consecutive slices for its children and keeps the pointers it is given, so
 * data and axes have to outlive the object. Each lookup brackets its own coordinate, passes the
 * others to the two neighbouring children and blends their results; four coordinates therefore
 * reach eight rows, each of which searches y again.
 */
#include "dsp/CorrectionTables.h"

#include <algorithm>

AxisBracket bracketAxis (const double* axis, int count, double v) noexcept
{
    if (count < 2)
        return {};

    // The answer stays within lo .. hi - 1 until the two are adjacent. With axis {0, 10, 20, 40}
    // and v = 25, lo goes 0, 1, 2 and t = (25 - 20) / 20 = 0.25.
    int lo = 0, hi = count - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        // An entry equal to v becomes lo. A NaN compares false each time, so it ends in the last
        // interval with a NaN weight.
        if (axis[mid] > v)
            hi = mid;
        else
            lo = mid;
    }
    return { lo, (v - axis[lo]) / (axis[lo + 1] - axis[lo]) };
}

AxisBracket bracketAxisNear (const double* axis, int count, double v, int& lo) noexcept
{
    if (count < 2)
        return {};

    // The interval i holds v when (i == 0 or axis[i] <= v) and (i == count - 2 or
    // v < axis[i + 1]): try lo and its neighbours, then search. A NaN satisfies neither test
    // and takes the search.
    const int last = count - 2;
    auto holds = [axis, last, v] (int i) noexcept
    {
        return (i == 0 || axis[i] <= v) && (i == last || axis[i + 1] > v);
    };

    int i = lo;
    // The range test comes first, so a start of -1 or an index beyond this axis is never used to
    // read it.
    if (i < 0 || i > last || ! holds (i))
    {
        if (i >= 0 && i < last && holds (i + 1))
            i = i + 1;
        else if (i > 0 && i <= last && holds (i - 1))
            i = i - 1;
        else
            i = bracketAxis (axis, count, v).lo;
    }
    lo = i;
    return { i, (v - axis[i]) / (axis[i + 1] - axis[i]) };
}

// Continues the line for t outside 0 .. 1: blend (2, 6, 1.5) = 8.
static double blend (double a, double b, double t) noexcept { return a + (b - a) * t; }


double lookupRow (const LinearRandomStepInterpolator& row, double y) noexcept
{
    if (row.pointCount < 2)
        return row.pointCount == 1 ? row.values[0] : 0.0;

    const auto b = bracketAxis (row.axis, row.pointCount, y);
    return blend (row.values[b.lo], row.values[b.lo + 1], b.t);
}

// Leaves rows empty and data null: the caller has to add numRows rows before a lookup, and
// lookupAt then goes through the row objects instead of the stride.
CorrectionTable::CorrectionTable (const double* rowAxis, int numRows)
    : xAxis (rowAxis), rowCount (numRows)
{
}

void CorrectionTable::build (const double* rowAxis, const double* yAxis, int numRows, int points, const double* data)
{
    xAxis = rowAxis;
    rowCount = numRows;
    this->data = data;
    this->points = points;
    rows.clear();
    // A negative count would turn into a huge size_t here; as 0 it leaves the table empty.
    rows.reserve ((size_t) std::max (numRows, 0));

    for (int j = 0; j < numRows; ++j)
        rows.push_back (std::make_unique<LinearRandomStepInterpolator> (yAxis, data + (size_t) j * (size_t) points, points, true));
}

double CorrectionTable::lookup (double x, double y) const noexcept
{
    if (rowCount < 2)
        return rowCount == 1 ? lookupRow (*rows[0], y) : 0.0;

    const auto b = bracketAxis (xAxis, rowCount, x);
    // lo is at most rowCount - 2, so lo + 1 is a valid row even when x lies beyond the axis.
    return blend (lookupRow (*rows[(size_t) b.lo], y), lookupRow (*rows[(size_t) b.lo + 1], y), b.t);
}

void CorrectionVolume::build (const double* zAxisValues, const double* xAxis, const double* yAxis,
                              int numTables, int rows, int points, const double* data)
{
    zAxis = zAxisValues;
    tableCount = numTables;
    this->data = data;
    rowsPerTable = rows;
    this->points = points;
    tables.clear();
    tables.reserve ((size_t) std::max (numTables, 0));

    for (int i = 0; i < numTables; ++i)
    {
        auto table = std::make_unique<CorrectionTable>();
        table->build (xAxis, yAxis, rows, points, data + (size_t) i * (size_t) std::max (rows, 0) * (size_t) points);
        tables.push_back (std::move (table));
    }
}

double CorrectionVolume::lookup (double z, double x, double y) const noexcept
{
    if (tableCount < 2)
        return tableCount == 1 ? tables[0]->lookup (x, y) : 0.0;

    const auto b = bracketAxis (zAxis, tableCount, z);
    return blend (tables[(size_t) b.lo]->lookup (x, y), tables[(size_t) b.lo + 1]->lookup (x, y), b.t);
}

void CorrectionVolumeSet::build (const double* setAxisValues, int numVolumes, const double* zAxisValues,
                                 const double* xAxis, const double* yAxis, int tablesPerVolume, int rows,
                                 int points, const double* data)
{
    axis = setAxisValues;
    volumeCount = numVolumes;
    this->data = data;
    this->tablesPerVolume = tablesPerVolume;
    rowsPerTable = rows;
    this->points = points;
    volumes.clear();
    volumes.reserve ((size_t) std::max (numVolumes, 0));

    // With 2 tables of 3 rows of 4 points a volume takes 24 values, so volume 1 starts at data +
    // 24.
    const size_t volumeSize = (size_t) tablesPerVolume * (size_t) rows * (size_t) points;
    for (int v = 0; v < numVolumes; ++v)
    {
        auto volume = std::make_unique<CorrectionVolume>();
        volume->build (zAxisValues, xAxis, yAxis, tablesPerVolume, rows, points, data + (size_t) v * volumeSize);
        volumes.push_back (std::move (volume));
    }
}

double CorrectionVolumeSet::lookup (double w, double z, double x, double y) const noexcept
{
    if (volumeCount < 2)
        return volumeCount == 1 ? volumes[0]->lookup (z, x, y) : 0.0;

    const auto b = bracketAxis (axis, volumeCount, w);
    return blend (volumes[(size_t) b.lo]->lookup (z, x, y), volumes[(size_t) b.lo + 1]->lookup (z, x, y), b.t);
}
