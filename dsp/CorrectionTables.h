#pragma once

#include "dsp/Interpolators.h"
#include "dsp/RealtimeAnnotations.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/** bracketAxis on a strictly ascending axis, starting from the interval found before (lo, or
    -1 for none): the same bracket, in a few comparisons while v stays in or next to that
    interval, as it does while a control glides. lo becomes the interval found. */
inline AxisBracket bracketAxisFrom (const double* axis, int count, double v, int& lo) noexcept ZOR_NONBLOCKING;

/** The search of bracketAxisFrom once v has left the interval lo. */
AxisBracket bracketAxisNear (const double* axis, int count, double v, int& lo) noexcept ZOR_NONBLOCKING;

/** The intervals a caller's last correction lookup found on each axis (frequency, level, zero
    damping, damping), from which its next lookup starts searching. One per design that moves
    a little at a time; never shared between threads. */
struct CorrectionHint
{
    int lo[4] = { -1, -1, -1, -1 };

    /** Per axis, the last bracket found, with what it was found for: the axis, the kind of
        coordinate and the value whose logarithm the coordinate is. The same three give the
        same bracket, so a design whose coordinate did not move skips its logarithm too. */
    struct Memo
    {
        const double* axis = nullptr;
        int kind = -1;
        double key = 0.0;
        AxisBracket bracket;
    };
    Memo memo[4];
};

/** Linear interpolation (or extrapolation) of one row at y. */
double lookupRow (const LinearRandomStepInterpolator& row, double y) noexcept ZOR_NONBLOCKING;

/** The same from y's bracket on the row's axis. */
double lookupRowAt (const LinearRandomStepInterpolator& row, AxisBracket y) noexcept ZOR_NONBLOCKING;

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

    /** lookup from the brackets of x on xAxis and of y on the rows' axis (every row built over
        the same one), so that the lookups of one design bracket each coordinate once. */
    double lookupAt (AxisBracket x, AxisBracket y) const noexcept ZOR_NONBLOCKING;

    std::vector<std::unique_ptr<LinearRandomStepInterpolator>> rows;
    const double* xAxis = nullptr;
    int rowCount = 0;

    // Set by build: the rows' values lie one after the other from data, `points` each.
    const double* data = nullptr;
    int points = 0;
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

    /** lookup from the brackets of the three coordinates on the axes it was built over. */
    double lookupAt (AxisBracket z, AxisBracket x, AxisBracket y) const noexcept ZOR_NONBLOCKING;

    std::vector<std::unique_ptr<CorrectionTable>> tables;
    const double* zAxis = nullptr;
    int tableCount = 0;

    // Set by build: the tables lie one after the other from data.
    const double* data = nullptr;
    int rowsPerTable = 0, points = 0;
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

    /** lookup from the brackets of the four coordinates on the axes it was built over. */
    double lookupAt (AxisBracket w, AxisBracket z, AxisBracket x, AxisBracket y) const noexcept ZOR_NONBLOCKING;

    std::vector<std::unique_ptr<CorrectionVolume>> volumes;
    const double* axis = nullptr;
    int volumeCount = 0;

    // Set by build: the volumes lie one after the other from data.
    const double* data = nullptr;
    int tablesPerVolume = 0, rowsPerTable = 0, points = 0;
};

// The lookups from brackets are inline: a design makes a few dozen of them.
namespace correctionLookup
{
    inline double blend (double a, double b, double t) noexcept { return a + (b - a) * t; }
}

inline double lookupRowAt (const LinearRandomStepInterpolator& row, AxisBracket y) noexcept
{
    if (row.pointCount < 2)
        return row.pointCount == 1 ? row.values[0] : 0.0;

    return correctionLookup::blend (row.values[y.lo], row.values[y.lo + 1], y.t);
}

namespace correctionLookup
{
    // The same blends over the values where build laid them out: point within row, row within
    // table, table within volume, volume within set, each from its base and stride.
    inline double table (const double* base, int points, AxisBracket x, AxisBracket y) noexcept
    {
        const double* r0 = base + (std::ptrdiff_t) x.lo * points + y.lo;
        const double* r1 = r0 + points;
        return blend (blend (r0[0], r0[1], y.t), blend (r1[0], r1[1], y.t), x.t);
    }

    inline double volume (const double* base, int rows, int points, AxisBracket z, AxisBracket x, AxisBracket y) noexcept
    {
        const double* t0 = base + (std::ptrdiff_t) z.lo * rows * points;
        return blend (table (t0, points, x, y), table (t0 + (std::ptrdiff_t) rows * points, points, x, y), z.t);
    }

#if defined(__SSE2__)
    // Two lookups of the same shape side by side, one per lane of a double register: the low
    // lane reads from a, the high lane from b, and each lane blends exactly as the scalar code.
    inline __m128d blend2 (__m128d a, __m128d b, __m128d t) noexcept { return _mm_add_pd (a, _mm_mul_pd (_mm_sub_pd (b, a), t)); }

    /** (table at a, table at b), with the offset of the first point in both. */
    inline __m128d table2 (const double* a, const double* b, std::ptrdiff_t offset, int points, __m128d tx, __m128d ty) noexcept
    {
        // (a[i], b[i]) for the two points of each row.
        auto pair = [a, b] (std::ptrdiff_t i) noexcept { return _mm_loadh_pd (_mm_load_sd (a + i), b + i); };
        const __m128d row0 = blend2 (pair (offset), pair (offset + 1), ty);
        const __m128d row1 = blend2 (pair (offset + points), pair (offset + points + 1), ty);
        return blend2 (row0, row1, tx);
    }

    inline double lowLane (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
    inline double highLane (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
#endif

#if defined(__SSE2__)
    /** The pair of volumes from their first points a and a + stride, blended by w. */
    inline double volumePairFrom (const double* a, std::ptrdiff_t stride, std::ptrdiff_t tableSize, int points,
                                  __m128d tx, __m128d ty, __m128d tz, double wt) noexcept
    {
        const double* b = a + stride;
        const __m128d v = blend2 (table2 (a, b, 0, points, tx, ty), table2 (a + tableSize, b + tableSize, 0, points, tx, ty), tz);
        return blend (lowLane (v), highLane (v), wt);
    }
#endif

    /** volume at base and volume at base + stride, blended by w. */
    inline double volumePair (const double* base, std::ptrdiff_t stride, int rows, int points,
                              AxisBracket w, AxisBracket z, AxisBracket x, AxisBracket y) noexcept
    {
#if defined(__SSE2__)
        const std::ptrdiff_t tableSize = (std::ptrdiff_t) rows * points;
        const double* a = base + (std::ptrdiff_t) z.lo * tableSize + (std::ptrdiff_t) x.lo * points + y.lo;
        return volumePairFrom (a, stride, tableSize, points, _mm_set1_pd (x.t), _mm_set1_pd (y.t), _mm_set1_pd (z.t), w.t);
#else
        return blend (volume (base, rows, points, z, x, y), volume (base + stride, rows, points, z, x, y), w.t);
#endif
    }

    /** table at base + z.lo tables and at the next table, blended by z. */
    inline double tablePair (const double* base, int rows, int points, AxisBracket z, AxisBracket x, AxisBracket y) noexcept
    {
#if defined(__SSE2__)
        const std::ptrdiff_t tableSize = (std::ptrdiff_t) rows * points;
        const double* a = base + (std::ptrdiff_t) z.lo * tableSize;
        const __m128d v = table2 (a, a + tableSize, (std::ptrdiff_t) x.lo * points + y.lo, points,
                                  _mm_set1_pd (x.t), _mm_set1_pd (y.t));
        return blend (lowLane (v), highLane (v), z.t);
#else
        return volume (base, rows, points, z, x, y);
#endif
    }
}

inline double CorrectionTable::lookupAt (AxisBracket x, AxisBracket y) const noexcept
{
    if (rowCount < 2)
        return rowCount == 1 ? lookupRowAt (*rows[0], y) : 0.0;
    if (data != nullptr && points >= 2)
        return correctionLookup::table (data, points, x, y);

    return correctionLookup::blend (lookupRowAt (*rows[(size_t) x.lo], y), lookupRowAt (*rows[(size_t) x.lo + 1], y), x.t);
}

inline double CorrectionVolume::lookupAt (AxisBracket z, AxisBracket x, AxisBracket y) const noexcept
{
    if (tableCount < 2)
        return tableCount == 1 ? tables[0]->lookupAt (x, y) : 0.0;
    if (data != nullptr && rowsPerTable >= 2 && points >= 2)
        return correctionLookup::tablePair (data, rowsPerTable, points, z, x, y);

    return correctionLookup::blend (tables[(size_t) z.lo]->lookupAt (x, y), tables[(size_t) z.lo + 1]->lookupAt (x, y), z.t);
}

inline double CorrectionVolumeSet::lookupAt (AxisBracket w, AxisBracket z, AxisBracket x, AxisBracket y) const noexcept
{
    if (volumeCount < 2)
        return volumeCount == 1 ? volumes[0]->lookupAt (z, x, y) : 0.0;
    if (data != nullptr && tablesPerVolume >= 2 && rowsPerTable >= 2 && points >= 2)
    {
        const std::ptrdiff_t stride = (std::ptrdiff_t) tablesPerVolume * rowsPerTable * points;
        return correctionLookup::volumePair (data + w.lo * stride, stride, rowsPerTable, points, w, z, x, y);
    }

    return correctionLookup::blend (volumes[(size_t) w.lo]->lookupAt (z, x, y), volumes[(size_t) w.lo + 1]->lookupAt (z, x, y), w.t);
}

/** Whether every table reads its rows by stride with the layout of the first (what
    lookupTablesAt needs to read two of them side by side). */
template <std::size_t n>
bool tablesShareLayout (const std::array<CorrectionTable, n>& tables) noexcept
{
    const auto& first = tables[0];
    bool shared = first.rowCount >= 2 && first.points >= 2;
    for (const auto& table : tables)
        shared = shared && table.data != nullptr && table.rowCount == first.rowCount && table.points == first.points;
    return shared;
}

/** tables[k].lookupAt (x, y) into out[k] for each of n tables; with shared (the tables'
    tablesShareLayout) two tables are read side by side. */
template <std::size_t n>
inline void lookupTablesAt (const std::array<CorrectionTable, n>& tables, bool shared, AxisBracket x, AxisBracket y,
                            double (&out)[n]) noexcept
{
#if defined(__SSE2__)
    if (shared)
    {
        const int points = tables[0].points;
        const std::ptrdiff_t offset = (std::ptrdiff_t) x.lo * points + y.lo;
        const __m128d tx = _mm_set1_pd (x.t), ty = _mm_set1_pd (y.t);
        std::size_t k = 0;
        for (; k + 1 < n; k += 2)
        {
            const __m128d v = correctionLookup::table2 (tables[k].data, tables[k + 1].data, offset, points, tx, ty);
            out[k] = correctionLookup::lowLane (v);
            out[k + 1] = correctionLookup::highLane (v);
        }
        if (k < n)
            out[k] = correctionLookup::table (tables[k].data, points, x, y);
        return;
    }
#else
    (void) shared;
#endif
    for (std::size_t k = 0; k < n; ++k)
        out[k] = tables[k].lookupAt (x, y);
}

/** Whether every set reads its values by stride with the layout of the first (what
    lookupSetsAt needs to work out the places once for all of them). */
template <std::size_t n>
bool setsShareLayout (const std::array<CorrectionVolumeSet, n>& sets) noexcept
{
    const auto& first = sets[0];
    bool shared = first.volumeCount >= 2 && first.tablesPerVolume >= 2 && first.rowsPerTable >= 2 && first.points >= 2;
    for (const auto& set : sets)
        shared = shared && set.data != nullptr && set.volumeCount == first.volumeCount
              && set.tablesPerVolume == first.tablesPerVolume && set.rowsPerTable == first.rowsPerTable
              && set.points == first.points;
    return shared;
}

/** sets[k].lookupAt (w, z, x, y) into out[k] for each of n sets; with shared (the sets'
    setsShareLayout) the places in the tables are worked out once for all of them. */
template <std::size_t n>
inline void lookupSetsAt (const std::array<CorrectionVolumeSet, n>& sets, bool shared, AxisBracket w, AxisBracket z,
                          AxisBracket x, AxisBracket y, double (&out)[n]) noexcept
{
#if defined(__SSE2__)
    if (shared)
    {
        const auto& first = sets[0];
        const int points = first.points;
        const std::ptrdiff_t tableSize = (std::ptrdiff_t) first.rowsPerTable * points;
        const std::ptrdiff_t stride = (std::ptrdiff_t) first.tablesPerVolume * tableSize;
        const std::ptrdiff_t offset = w.lo * stride + z.lo * tableSize + (std::ptrdiff_t) x.lo * points + y.lo;
        const __m128d tx = _mm_set1_pd (x.t), ty = _mm_set1_pd (y.t), tz = _mm_set1_pd (z.t);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < n; ++k)
            out[k] = correctionLookup::volumePairFrom (sets[k].data + offset, stride, tableSize, points, tx, ty, tz, w.t);
        return;
    }
#else
    (void) shared;
#endif
    for (std::size_t k = 0; k < n; ++k)
        out[k] = sets[k].lookupAt (w, z, x, y);
}

inline AxisBracket bracketAxisFrom (const double* axis, int count, double v, int& lo) noexcept
{
    // On a strictly ascending axis the bracket is the one interval i with (i == 0 or
    // axis[i] <= v) and (i == count - 2 or v < axis[i + 1]); a NaN fails both tests.
    const int i = lo, last = count - 2;
    if (i >= 0 && i <= last && (i == 0 || axis[i] <= v) && (i == last || axis[i + 1] > v))
        return { i, (v - axis[i]) / (axis[i + 1] - axis[i]) };
    return bracketAxisNear (axis, count, v, lo);
}
