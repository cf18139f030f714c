#pragma once

#include <cstdint>

/** The drum echo's tape hiss: 76,712 signed 16-bit samples at 44100 Hz (the last three zero),
    of which the first 76,709 play as a seamless loop, scaled by 2^-15. Synthesised at build
    time by tools/tape-noise and embedded read-only. */
namespace tapeNoiseLoop
{
    inline constexpr int tableLength = 76712;
    inline constexpr int loopLength = 76709;

    /** The table (tableLength samples). */
    const std::int16_t* samples() noexcept;

    /** The embedded size in samples (tableLength unless the build went wrong). */
    int embeddedLength() noexcept;
}
