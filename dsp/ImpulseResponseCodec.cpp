#include "dsp/ImpulseResponseCodec.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int blockSamples = 512;
    constexpr float fixedPointScale = 1.0f / 2097152.0f;   // 2^-21

    int signExtend24 (std::uint32_t v) noexcept
    {
        return static_cast<int> (v << 8) >> 8;
    }

    /** Trailing run of equal bits from bit 0, at most 8 long. */
    int runOfEqualBits (std::uint32_t v) noexcept
    {
        const std::uint32_t first = v & 1u;
        int n = 1;
        while (n < 8 && ((v >> n) & 1u) == first)
            ++n;
        return n;
    }

    const std::uint32_t* asWords (const int* p) noexcept
    {
        return reinterpret_cast<const std::uint32_t*> (p);
    }
}

void readResidualRun (ResponseBitReader& reader, int* out) noexcept
{
    const int k = static_cast<int> (reader.read (5));
    const std::uint32_t rawMask = k >= 32 ? 0xffffffffu : (1u << k) - 1u;
    for (int i = 0; i < 32; ++i)
    {
        const std::uint32_t v = reader.peek32();
        const int run = runOfEqualBits (v);
        int h, prefixLength;
        if ((v & 1u) != 0)
        {
            // 1 0 -> 0, 1 1 0 -> 1, ..., eight ones -> 7
            h = run == 8 ? 7 : run - 1;
            prefixLength = run == 8 ? 8 : run + 1;
        }
        else
        {
            // 0 1 -> -1, 0 0 1 -> -2, ..., eight zeros -> -8
            h = -run;
            prefixLength = run == 8 ? 8 : run + 1;
        }
        const std::uint32_t u = (v >> prefixLength) & rawMask;
        reader.skip (prefixLength + k);
        out[i] = static_cast<int> (static_cast<std::uint32_t> (h) * (1u << k) + u);
    }
}

int decodeResponseBlock (ResponseBitReader& reader, int* out, const int* blockStart) noexcept
{
    reader.start (asWords (blockStart));
    const int wordsMinusOne = static_cast<int> (reader.read (9));
    const int k3 = static_cast<int> (reader.read (6));
    const int k2 = static_cast<int> (reader.read (7));
    const int c3 = k3 - 64;
    const int c2 = k2 - 63;
    const int c1 = 111 - k2 - k3;
    out[0] = signExtend24 (reader.read (24));
    out[1] = signExtend24 (reader.read (24));
    out[2] = signExtend24 (reader.read (24));

    int residuals[blockSamples];
    for (int run = 0; run < blockSamples / 32; ++run)
        readResidualRun (reader, residuals + run * 32);

    for (int n = 3; n < blockSamples; ++n)
        out[n] = residuals[n] - ((c3 * out[n - 1] + c2 * out[n - 2] + c1 * out[n - 3]) >> 4);

    return wordsMinusOne + 1;
}

void decodeImpulseResponse (float* left, float* right, const int* encoded) noexcept
{
    const bool mono = encoded[0] == 1;
    const int count = encoded[1];
    ResponseBitReader reader;
    int a[blockSamples];
    int b[blockSamples];
    int w = 3;

    for (int start = 0; start < count; start += blockSamples)
    {
        const int n = std::min (blockSamples, count - start);
        w += decodeResponseBlock (reader, a, encoded + w);
        if (mono)
        {
            for (int i = 0; i < n; ++i)
                left[start + i] = static_cast<float> (a[i]) * fixedPointScale;
            continue;
        }
        w += decodeResponseBlock (reader, b, encoded + w);
        for (int i = 0; i < n; ++i)
        {
            left[start + i] = static_cast<float> ((a[i] + 2 * b[i]) >> 1) * fixedPointScale;
            right[start + i] = static_cast<float> ((a[i] - 2 * b[i]) >> 1) * fixedPointScale;
        }
    }

    if (mono && count > 0)
        std::memcpy (right, left, sizeof (float) * static_cast<std::size_t> (count));
}
