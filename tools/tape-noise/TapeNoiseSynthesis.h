#pragma once

#include <cstdint>
#include <vector>

// The tape-hiss loop of the drum echo, synthesised rather than recorded.
//
// Recipe (all in double precision, additions, multiplications, divisions and square roots
// only, so every build on every machine gives the same bytes):
//  1. White noise from a private 32-bit linear congruential generator (seed below), each
//     sample the sum of four uniform draws (nearly Gaussian).
//  2. Band limit: two one-pole low-passes (about 11 kHz and 16 kHz at 44.1 kHz) and a one-pole
//     high-pass (about 210 Hz): the hiss of a worn tape head without rumble.
//  3. The stream runs `fadeLength` samples past the loop; those samples are cross-faded with
//     constant power into the loop's first samples, so that the sample after the loop's last
//     one continues the stream without a seam.
//  4. A slow flutter-like level movement: 1 + 0.12 w(2 t) + 0.05 w(11 t) (t = position / loop
//     length, w a parabolic sine of period 1), periodic over the loop.
//  5. Scaled to an RMS of -14 dBFS (peaks near full scale; the echo's noise control then
//     puts the hiss between -78 and -42 dBFS RMS), rounded, limited to +-32767.
//  6. Three zero samples after the loop.
namespace tapenoise
{
    /** Every sample of the table, the three final zeros included. */
    inline constexpr int tableLength = 76712;

    /** The samples that play: indices 0 .. loopLength - 1. */
    inline constexpr int loopLength = 76709;

    /** The cross-faded samples at the start of the loop. */
    inline constexpr int fadeLength = 2048;

    /** The generator's seed. */
    inline constexpr std::uint32_t seed = 0x7a9e0c31u;

    /** The whole table. */
    std::vector<std::int16_t> synthesise();
}
