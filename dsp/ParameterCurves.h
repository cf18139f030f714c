#pragma once

#include <cstdint>

/** The plain value that stands for minus infinity dB. */
inline constexpr float minusInfinityDb = -1000.0f;

/** One constant record per model parameter; a model's parameter table is an array of them in
    parameter-index order. A table has no end marker: its length is the parameter count the
    model reports, and no reader may go past it.

    Curve kinds (how a normalised 0..1 value maps to the plain value):
    0 linear, 1 exponential, 2 linear rounded to whole steps, 3 linear with -1000 at the bottom,
    4 exponential with exact 0 and 1000 ends, 5 bipolar linear, 6 bipolar exponential,
    7 mirrored exponential, 8 exponential with 1 at the centre, 9 two slopes,
    10 two parts split at seven ninths; any other kind is linear. */
struct ParameterDescriptor
{
    std::uint32_t kind;
    float minimum;
    float maximum;
    const char* name;
    const char* unit;  // "dB", "%", "" or nullptr
};

/** The plain value at normalised position x of descriptor d. */
float parameterNormalisedToPlain (const ParameterDescriptor* d, float x) noexcept;

/** Clamps plain in place to the descriptor's range (kinds 3, 9 and 10 only from above, so
    -1000 passes), then returns its normalised position. */
inline float parameterPlainToNormalised (const ParameterDescriptor* d, float& plain) noexcept;

/** parameterPlainToNormalised for every kind but the linear kind 0. */
float parameterPlainToNormalisedCurved (const ParameterDescriptor* d, float& plain) noexcept;

inline float parameterPlainToNormalised (const ParameterDescriptor* d, float& plain) noexcept
{
    if (d->kind != 0)
        return parameterPlainToNormalisedCurved (d, plain);

    // The common linear kind in place: clamped to the range (either way round), then its position.
    const float lo = d->minimum, hi = d->maximum;
    const float low = lo > hi ? hi : lo, high = lo > hi ? lo : hi;
    plain = plain < low ? low : (plain > high ? high : plain);
    return (plain - lo) / (hi - lo);
}
