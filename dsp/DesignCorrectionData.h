#pragma once

#include <cstddef>

/** The correction values that ship with the program: every designer's containers, designer
    after designer (band-pass, notch, high-pass, low-pass, zero-low-pass, zero-high-pass,
    full shape), container after container, table after table, row after row, point after point.

    Returns nullptr when the build carries no table data; designers then fall back to the plain
    bilinear transform. */
const double* getDesignCorrectionValues() noexcept;

/** Number of values behind getDesignCorrectionValues() when it is not null. */
inline constexpr std::size_t designCorrectionValueCount = 402051;
