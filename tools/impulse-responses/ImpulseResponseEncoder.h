#pragma once

// Encoder of the program's impulse-response format (the decoder is dsp/ImpulseResponseCodec).
// Samples are fixed-point integers (2^21 = 1.0) that must fit 24-bit two's complement; a
// stereo pair must have left and right of equal parity, so that the sum and half difference
// the format stores are exact.

#include <cstdint>
#include <string>
#include <vector>

namespace irenc
{
    inline constexpr int blockSamples = 512;
    inline constexpr int maxBlockWords = 512;
    inline constexpr int maxResidualWidth = 24;

    /** Appends one block of 512 samples with the predictor (k3 0 .. 63, k2 0 .. 127). Returns
        false and appends nothing when a residual or the block does not fit the format. */
    bool encodeBlockWith (std::vector<std::uint32_t>& out, const std::int32_t* samples, int k3, int k2);

    /** Appends one block with the predictor that gives the fewest words. */
    bool encodeBlock (std::vector<std::uint32_t>& out, const std::int32_t* samples);

    /** Appends one whole response: the three header words and its blocks. right is null for
        a mono response. tag goes into word 2 (the decoder ignores it). On failure returns
        false with the reason and appends nothing. */
    bool encodeResponse (std::vector<std::uint32_t>& out, const std::int32_t* left, const std::int32_t* right,
                         int sampleCount, float tag, std::string& error);
}
