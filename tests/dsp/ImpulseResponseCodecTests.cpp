/*
 * Checks the bit format of stored impulse responses from both sides. Blocks written by hand with a
 * small bit writer pin down how the decoder must read each field, independently of the encoder.
 * Sample arrays then go through the encoder and back through the decoder and must return
 * unchanged, and input that the format cannot hold must be refused. A block is a header with its
 * word count, two predictor fields and three starting samples, followed by 16 runs of 32
 * residuals, each run led by its own 5-bit width.
 */
#include "dsp/ImpulseResponseCodec.h"
#include "dsp/ImpulseResponseStore.h"

#include "ImpulseResponseEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    /** A minimal bit writer of the test's own, least-significant bit first. */
    struct Bits
    {
        std::vector<std::uint32_t> words;
        // Starts as if a full word had just been finished, so the first bit opens a word and an
        // unused writer holds none.
        int used = 32;

        void bit (int b)
        {
            if (used == 32) { words.push_back (0); used = 0; }
            words.back() |= static_cast<std::uint32_t> (b & 1) << used++;
        }
        void field (std::uint32_t v, int n) { for (int i = 0; i < n; ++i) bit (static_cast<int> (v >> i) & 1); }
        void pattern (const char* s) { for (; *s; ++s) bit (*s == '1'); }
    };

    const std::uint32_t* asWords (const std::vector<int>& v) { return reinterpret_cast<const std::uint32_t*> (v.data()); }

    std::vector<int> toInts (const std::vector<std::uint32_t>& w)
    {
        return std::vector<int> (w.begin(), w.end());
    }

    std::vector<std::int32_t> randomSamples (int n, std::int32_t lo, std::int32_t hi, std::uint32_t seed)
    {
        std::vector<std::int32_t> x (static_cast<std::size_t> (n));
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            // The 64-bit product scales the state to 0 .. hi - lo without a modulo. From seed 2
            // with limits -3 and 3, the first state 1017233273 times 7, shifted down by 32, is 1,
            // so the sample is -2.
            v = lo + static_cast<std::int32_t> ((static_cast<std::uint64_t> (seed) * static_cast<std::uint64_t> (hi - lo + 1)) >> 32);
        }
        return x;
    }

    /** Encodes, pads with the two zero words, decodes into arrays of exactly the sample count. */
    void expectRoundTrip (const std::vector<std::int32_t>& left, const std::vector<std::int32_t>* right, const char* what)
    {
        const int count = static_cast<int> (left.size());
        std::vector<std::uint32_t> words;
        std::string error;
        ASSERT_TRUE (irenc::encodeResponse (words, left.data(), right ? right->data() : nullptr, count, 5.0f, error)) << what << ": " << error;
        words.push_back (0);
        words.push_back (0);
        const auto encoded = toInts (words);
        std::vector<float> l (static_cast<std::size_t> (count)), r (static_cast<std::size_t> (count));
        decodeImpulseResponse (l.data(), r.data(), encoded.data());
        for (int i = 0; i < count; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            // Equality can be exact: a 24-bit sample fits a float's significand and 2097152 is
            // 2^21, so the division only changes the exponent. -(1 << 23) becomes exactly -4.
            ASSERT_EQ (l[k], static_cast<float> (left[k]) / 2097152.0f) << what << " left " << i;
            const std::int32_t expectedRight = right ? (*right)[k] : left[k];
            ASSERT_EQ (r[k], static_cast<float> (expectedRight) / 2097152.0f) << what << " right " << i;
        }
    }
}

TEST (ImpulseResponseCodec, ZeroResidualsWithTheLinePredictorContinueTheLine)
{
    Bits b;
    // The bits written below fill 38 words, so the 18 expected from the decoder can only come from
    // this field plus one, not from counting what it read.
    b.field (17, 9);     // words - 1: the decoder reports it back
    b.field (32, 6);     // c3 = -32
    b.field (79, 7);     // c2 = 16, c1 = 0
    b.field (static_cast<std::uint32_t> (-100) & 0xffffffu, 24);
    b.field (static_cast<std::uint32_t> (-70) & 0xffffffu, 24);
    b.field (static_cast<std::uint32_t> (-40) & 0xffffffu, 24);
    // With zero residuals a sample is its prediction alone, twice the last sample minus the one
    // before: the fourth is 2 * -40 + 70 = -10.
    for (int run = 0; run < 16; ++run)
    {
        b.field (0, 5);
        for (int i = 0; i < 32; ++i)
            b.pattern ("10");
    }
    b.words.push_back (0);
    const std::vector<int> block (b.words.begin(), b.words.end());
    ResponseBitReader reader;
    int out[512];
    EXPECT_EQ (decodeResponseBlock (reader, out, block.data()), 18);
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (out[n], -100 + 30 * n) << n;
}

TEST (ImpulseResponseCodec, PrefixCodesAndRawBits)
{
    // In the prefix, n ones closed by a zero give h = n - 1 and n zeros closed by a one give h =
    // -n; eight equal bits need no closing bit. The residual is h * 2^k + u, with u in k raw bits,
    // lowest first, so "110" "101" is 1 * 8 + 5 = 13.
    Bits b;
    b.field (3, 5);                      // k = 3
    b.pattern ("110" "101");             // h 1, u 5: 13
    b.pattern ("00000000" "011");        // h -8, u 6: -58
    b.pattern ("11111111" "111");        // h 7, u 7: 63
    b.pattern ("0001" "000");            // h -3: -24
    for (int i = 4; i < 32; ++i)
        b.pattern ("10" "000");
    b.field (0, 5);                      // k = 0
    b.pattern ("00000000");              // -8
    b.pattern ("01");                    // -1
    b.pattern ("1111110");               // 5
    for (int i = 3; i < 32; ++i)
        b.pattern ("10");
    b.words.push_back (0);
    const std::vector<int> data (b.words.begin(), b.words.end());
    ResponseBitReader reader;
    reader.start (asWords (data));
    int run[32];
    readResidualRun (reader, run);
    EXPECT_EQ (run[0], 13);
    EXPECT_EQ (run[1], -58);
    EXPECT_EQ (run[2], 63);
    EXPECT_EQ (run[3], -24);
    EXPECT_EQ (run[31], 0);
    // The first run ends after 180 bits, in the middle of a word, so this also shows that the
    // reader keeps its bit position between runs.
    readResidualRun (reader, run);
    EXPECT_EQ (run[0], -8);
    EXPECT_EQ (run[1], -1);
    EXPECT_EQ (run[2], 5);
}

TEST (ImpulseResponseCodec, EncoderRoundTripsMonoAndStereoAtTheRangeLimits)
{
    const std::int32_t lo = -(1 << 23), hi = (1 << 23) - 1;
    auto mono = randomSamples (1300, lo, hi, 1u);     // not a multiple of 512
    // Samples 0 to 2 are stored as raw 24-bit starting values, while 600 and 601 lie inside the
    // second block and must pass through prediction as a full-scale jump.
    mono[0] = lo; mono[1] = hi; mono[2] = lo; mono[600] = hi; mono[601] = lo;
    expectRoundTrip (mono, nullptr, "mono full scale");
    expectRoundTrip (randomSamples (512, -3, 3, 2u), nullptr, "mono quiet, one block");

    // Stereo: the sum must fit 24 bits, left and right share their parity.
    auto left = randomSamples (700, -(1 << 22), (1 << 22) - 1, 3u);
    auto right = randomSamples (700, -(1 << 22), (1 << 22) - 1, 4u);
    // Mends a parity mismatch by moving right one step towards zero, or from 0 to 1, so it cannot
    // leave its range: left 5 with right 8 becomes 5 with 7.
    for (std::size_t i = 0; i < right.size(); ++i)
        if (((left[i] ^ right[i]) & 1) != 0)
            right[i] += right[i] > 0 ? -1 : 1;
    // These pairs sit on the limits: the sums are 2^23 - 2 and -2^23, and the third pair has the
    // difference 2^23 - 2 with both samples even.
    left[0] = right[0] = (1 << 22) - 1;
    left[1] = right[1] = -(1 << 22);
    left[2] = (1 << 22) - 2; right[2] = -(1 << 22);
    expectRoundTrip (left, &right, "stereo full scale");
}

TEST (ImpulseResponseCodec, EveryPredictorAndTheWidestResidualsDecode)
{
    const auto quiet = randomSamples (512, -1000, 1000, 5u);
    const int predictors[][2] = { { 0, 0 }, { 63, 127 }, { 0, 127 }, { 63, 0 }, { 32, 79 }, { 48, 63 } };
    for (const auto& p : predictors)
    {
        std::vector<std::uint32_t> words;
        ASSERT_TRUE (irenc::encodeBlockWith (words, quiet.data(), p[0], p[1])) << p[0] << " " << p[1];
        // The header keeps the word count less one in 9 bits, so a block can take 512 words at
        // most.
        EXPECT_LE (words.size(), 512u);
        words.push_back (0);
        const auto block = toInts (words);
        ResponseBitReader reader;
        int out[512];
        EXPECT_EQ (decodeResponseBlock (reader, out, block.data()), static_cast<int> (words.size()) - 1);
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ (out[n], quiet[static_cast<std::size_t> (n)]) << p[0] << " " << p[1] << " at " << n;
    }

    // Alternating full-scale samples through c3 = -64, c2 = 64, c1 = -16 need 24 raw bits.
    std::vector<std::int32_t> swing (512);
    for (std::size_t i = 0; i < swing.size(); ++i)
        swing[i] = (i % 2 == 0) ? (1 << 23) - 1 : -(1 << 23);
    std::vector<std::uint32_t> words;
    ASSERT_TRUE (irenc::encodeBlockWith (words, swing.data(), 0, 127));
    // The field straddles two words: its low two bits end word 2 and its high three begin word 3.
    // For 24 these are 0 and 6, and 6 << 2 is 24.
    EXPECT_EQ ((words[2] >> 30) | ((words[3] & 7u) << 2), 24u);   // the first run's width, bits 94-98
    words.push_back (0);
    const auto block = toInts (words);
    ResponseBitReader reader;
    int out[512];
    decodeResponseBlock (reader, out, block.data());
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (out[n], swing[static_cast<std::size_t> (n)]) << n;
}

TEST (ImpulseResponseCodec, EncoderRefusesWhatTheFormatCannotHold)
{
    std::vector<std::uint32_t> words;
    std::string error;
    const std::vector<std::int32_t> left { 1, 2, 3 }, oddRight { 2, 2, 3 }, big { 1 << 23, 0, 0 };
    EXPECT_FALSE (irenc::encodeResponse (words, left.data(), oddRight.data(), 3, 5.0f, error));
    EXPECT_NE (error.find ("parity"), std::string::npos);
    EXPECT_FALSE (irenc::encodeResponse (words, big.data(), nullptr, 3, 5.0f, error));
    EXPECT_NE (error.find ("range"), std::string::npos);
    // Each channel is in range and the parities agree, but the sum is 2^23, one more than 24 bits
    // can hold.
    const std::vector<std::int32_t> sumTooBig { 1 << 22, 0, 0 };
    EXPECT_FALSE (irenc::encodeResponse (words, sumTooBig.data(), sumTooBig.data(), 3, 5.0f, error));
    EXPECT_TRUE (words.empty());
}
