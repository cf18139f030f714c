#pragma once

#include <cstdint>

// Decoder of the program's compressed impulse responses.
//
// One encoded response is an array of 32-bit words: word 0 the channel count (1 mono, any
// other value stereo), word 1 the sample count per channel, word 2 a float the decoder does
// not use, then the blocks, each starting on a word boundary: one block per 512 samples (mono)
// or a pair A, B per 512 samples (stereo: A = left + right, B = (left - right) / 2).
//
// A block, bits least-significant first: 9 bits words-minus-one, 6 bits k3 (c3 = k3 - 64),
// 7 bits k2 (c2 = k2 - 63; c1 = 111 - k2 - k3), three 24-bit two's-complement samples, then
// 16 runs of 32 residuals: a 5-bit width k (at most 24) and 32 codes, each a prefix selecting
// h in -8 .. 7 followed by k raw bits u; residual = h·2^k + u. Samples from the fourth on:
// s[n] = r[n] - ((c3·s[n-1] + c2·s[n-2] + c1·s[n-3]) >> 4). The fixed-point 2^21 is 1.0.
//
// Codes are read by looking at the next 32 bits at once, so the reader may load the word
// after a block's last one: the data must be followed by readable words (the store carries
// two zero words after its last response).

/** Bit reader over consecutive little-endian words, least-significant bit first. */
struct ResponseBitReader
{
    const std::uint32_t* position = nullptr;   // next word to load
    std::uint32_t bits = 0;                    // unread bits of the current word, from bit 0
    int count = 0;                             // how many (0 .. 31)

    void start (const std::uint32_t* firstWord) noexcept { position = firstWord; bits = 0; count = 0; }

    /** The next 32 bits of the stream without consuming them (loads the next word). */
    std::uint32_t peek32() const noexcept
    {
        const std::uint64_t v = static_cast<std::uint64_t> (bits) | (static_cast<std::uint64_t> (*position) << count);
        return static_cast<std::uint32_t> (v);
    }

    /** Consumes n bits (0 .. 32). */
    void skip (int n) noexcept
    {
        if (n <= count)
        {
            bits = n == 32 ? 0u : bits >> n;
            count -= n;
            return;
        }
        const int fromNext = n - count;
        const std::uint32_t word = *position++;
        bits = fromNext == 32 ? 0u : word >> fromNext;
        count = 32 - fromNext;
    }

    /** Reads an n-bit field (n <= 24). */
    std::uint32_t read (int n) noexcept
    {
        std::uint32_t value;
        if (n <= count)
            value = bits & ((1u << n) - 1u);
        else
            value = peek32() & ((1u << n) - 1u);
        skip (n);
        return value;
    }
};

/** Reads one run: a 5-bit width, then 32 residuals into out. */
void readResidualRun (ResponseBitReader& reader, int* out) noexcept;

/** Decodes the block at blockStart into 512 integer samples; returns its length in words. */
int decodeResponseBlock (ResponseBitReader& reader, int* out, const int* blockStart) noexcept;

/** Decodes one encoded response into left and right (each of its sample count; the caller
    allocates them). A mono response is decoded into left and copied to right. */
void decodeImpulseResponse (float* left, float* right, const int* encoded) noexcept;

/** The channel count and sample count words of an encoded response. */
inline int impulseResponseChannels (const int* encoded) noexcept    { return encoded[0] == 1 ? 1 : 2; }
inline int impulseResponseSampleCount (const int* encoded) noexcept { return encoded[1]; }
