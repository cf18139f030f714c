// The wide-register (AVX2) builds of the stereo kernels against their SSE2 baselines: the
// same input through each must give the same bits, including the edges the models' blocks
// never reach (pair counts that are not a multiple of four) and values at and beyond the
// clipper's knees, infinities, NaN and negative zero.

#include "dsp/Clipper.h"
#include "dsp/HalfBandFilters.h"
#include "dsp/SampleBlock.h"
#include "dsp/TubeStage.h"
#include "dsp/WideRegisters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Gives the same values for the same count and scale, since the seed is fixed. The first
    // sixteen entries come from the table and ignore scale; a shorter count gets only the front of
    // it, so 5 yields 0, -0, 1.5, -1.5 and 1.7.
    std::vector<float> testSignal (int count, float scale)
    {
        const float inf = std::numeric_limits<float>::infinity();
        // Values on and around the knees and ends of the curves used below, then noise.
        const float special[] = { 0.0f, -0.0f, 1.5f, -1.5f, 1.7f, -1.7f, 1.49999f, 1.50001f, 2.2f, -2.6f,
                                  inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f, -3.0f, 0.75f };
        std::vector<float> v (static_cast<std::size_t> (count));
        std::uint32_t noise = 987654321u;
        for (int i = 0; i < count; ++i)
        {
            // Relies on unsigned arithmetic wrapping modulo 2^32, which is well defined; a signed
            // type would overflow here.
            noise = noise * 1664525u + 1013904223u;
            // The shift keeps 24 bits, which a float holds exactly. Dividing by 2^23 and
            // subtracting one maps them to -1 up to just below 1: 0 becomes -1 and 8388608 becomes
            // 0, before scaling.
            v[static_cast<std::size_t> (i)] = i < 16 ? special[i] : scale * ((float) (noise >> 8) / 8388608.0f - 1.0f);
        }
        return v;
    }

    // The same bits, except that any NaN matches any NaN: which of two NaN operands an
    // operation returns depends on the operand order the compiler picks, on either path.
    bool sameBits (float a, float b) { return (a != a && b != b) || std::memcmp (&a, &b, sizeof a) == 0; }

    // Compares element by element through the float overload, so 0.0 and -0.0 count as different.
    // The size check comes first to keep b[i] in range; two empty vectors match, which the
    // zero-pair case needs.
    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (! sameBits (a[i], b[i]))
                return false;
        return true;
    }

    // Baseline and wide stages must get identical calls, or their outputs differ for reasons
    // unrelated to the kernels. The fields are assigned after the setters, so these values stand
    // whatever the setters write.
    void setUpTube (TubeStage& t, int type, float drive, float c0)
    {
        t.setSampleRate (88200.0f);
        t.setType (type);
        t.setHarmonicCoefficients (c0, 0.05f, -0.02f, 0.01f, 0.004f, -0.001f);
        t.driveTarget = drive;
        t.driveGain = 1.3f;
        t.preFilter.b0 = 0.9f; t.preFilter.b1 = -0.85f; t.preFilter.a1 = 0.8f;
        t.harmonicFilter.b0 = 0.4f; t.harmonicFilter.b1 = 0.4f; t.harmonicFilter.a1 = 0.2f;
        t.postFilter.b0 = 1.1f; t.postFilter.b1 = -0.3f; t.postFilter.a1 = 0.15f;
    }
}

TEST (WideKernels, ClipperPairsGiveTheBaselineBitsAndSumsForEveryPairCount)
{
    // Must come before any wide call: AVX2 instructions on a CPU without them would end the whole
    // test program.
    if (! wideRegisters::available())
        GTEST_SKIP() << "no wide-register (AVX2) kernels here (CPU or build)";

    Clipper clipper;
    // The limits equal the 1.5 and 1.7 entries in testSignal's table, which also has 1.49999 and
    // 1.50001 on either side of 1.5.
    clipper.setup (1, 1.7f, -1.7f, 1.5f, -1.5f);
    // Counts 1 to 3 never fill a group of four pairs, 5 and 13 leave one over and 7 leaves three.
    for (int pairs : { 0, 1, 2, 3, 4, 5, 7, 8, 13, 32, 64 })
    {
        // The copy is taken before either call because both work in place.
        auto base = testSignal (2 * pairs, 3.0f), wide = base;
        float baseL = 0, baseR = 0, wideL = 0, wideR = 0;
        clipper.processMeasuredPairs (base.data(), pairs, baseL, baseR, false);
        clipper.processMeasuredPairs (wide.data(), pairs, wideL, wideR, true);
        EXPECT_TRUE (sameBits (base, wide)) << pairs << " pairs";
        EXPECT_TRUE (sameBits (baseL, wideL) && sameBits (baseR, wideR)) << pairs << " pairs";
    }
}

TEST (WideKernels, TubeStagePairsGiveTheBaselineBits)
{
    if (! wideRegisters::available())
        GTEST_SKIP() << "no wide-register (AVX2) kernels here (CPU or build)";

    for (int type : { 2, 3 })
        for (int runs : { 1, 2 })
        {
            TubeStage baseL, baseR, wideL, wideR;
            // Left and right get different drives and c0, so a kernel that mixed up the channels
            // would show.
            setUpTube (baseL, type, 1.8f, 0.2f);
            setUpTube (baseR, type, 0.6f, -0.1f);
            setUpTube (wideL, type, 1.8f, 0.2f);
            setUpTube (wideR, type, 0.6f, -0.1f);
            const int n = runs * 2 * sampleBlockSize;
            // Several blocks, so that the states and the drive carry over.
            for (int block = 0; block < 4; ++block)
            {
                auto base = testSignal (n, block == 0 ? 4.0f : 1.0f), wide = base;
                std::vector<float> baseScratch (static_cast<std::size_t> (n)), wideScratch (static_cast<std::size_t> (n));
                // Overwrites the table entries with a ramp from -0.8 to 0.7 in both copies. It
                // needs n to be at least 16, so sampleBlockSize must be at least 8 when runs is 1.
                if (block > 0)  // past the special values: the states stay finite
                    for (int i = 0; i < 16; ++i)
                        base[static_cast<std::size_t> (i)] = wide[static_cast<std::size_t> (i)] = 0.1f * (float) i - 0.8f;
                TubeStage::processPairs (baseL, baseR, base.data(), baseScratch.data(), runs, false);
                TubeStage::processPairs (wideL, wideR, wide.data(), wideScratch.data(), runs, true);
                EXPECT_TRUE (sameBits (base, wide)) << "type " << type << ", " << runs << " runs, block " << block;
                // The scratch buffers must match too, so a wide kernel may not leave different
                // intermediate values there.
                EXPECT_TRUE (sameBits (baseScratch, wideScratch)) << "type " << type << ", " << runs << " runs, block " << block;
            }
            // State left after the last block no longer reaches an output, so it is compared
            // directly.
            EXPECT_TRUE (sameBits (baseL.preFilter.y1, wideL.preFilter.y1) && sameBits (baseR.lowPass.y2, wideR.lowPass.y2));
            EXPECT_TRUE (sameBits (baseL.drive, wideL.drive) && sameBits (baseR.drive, wideR.drive));
        }
}

TEST (WideKernels, HalfBandPairFiltersGiveTheBaselineBits)
{
    if (! wideRegisters::available())
        GTEST_SKIP() << "no wide-register (AVX2) kernels here (CPU or build)";

    for (int count : { 1, 3, 4, 5, 32 })
    {
        // Declared outside the block loop so that each path carries its own filter history from
        // one block to the next.
        float upBaseL[7] = {}, upBaseR[7] = {}, upWideL[7] = {}, upWideR[7] = {};
        float downBaseL[halfBandDownsamplerAreaSize] = {}, downBaseR[halfBandDownsamplerAreaSize] = {};
        float downWideL[halfBandDownsamplerAreaSize] = {}, downWideR[halfBandDownsamplerAreaSize] = {};
        for (int block = 0; block < 3; ++block)
        {
            const auto left = testSignal (count, 1.0f), right = testSignal (count, -0.5f);
            // Each input sample becomes two per channel, so 3 samples a side give 12 floats.
            std::vector<float> base (static_cast<std::size_t> (4 * count)), wide (base.size());
            halfBandUpsample2xPairs (upBaseL, upBaseR, base.data(), left.data(), right.data(), count);
            halfBandUpsample2xPairsWide (upWideL, upWideR, wide.data(), left.data(), right.data(), count);
            EXPECT_TRUE (sameBits (base, wide)) << "up, " << count << " samples, block " << block;
        }

        // The downsampler takes no count: 2 * sampleBlockSize pairs go in, and sampleBlockSize
        // samples per channel come out, left in the first half of the vector and right in the
        // second.
        const auto pairs = testSignal (4 * sampleBlockSize, 2.0f);
        std::vector<float> baseOut (2 * sampleBlockSize), wideOut (baseOut.size());
        halfBandDownsample2xPairs (downBaseL, downBaseR, baseOut.data(), baseOut.data() + sampleBlockSize, pairs.data());
        halfBandDownsample2xPairsWide (downWideL, downWideR, wideOut.data(), wideOut.data() + sampleBlockSize, pairs.data());
        EXPECT_TRUE (sameBits (baseOut, wideOut)) << "down";
    }
}
