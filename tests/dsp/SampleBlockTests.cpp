#include "dsp/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace
{
    bool isAligned16 (const void* p) { return reinterpret_cast<std::uintptr_t> (p) % 16 == 0; }

    // The generator written out independently: 64-bit arithmetic reduced modulo 2^32, and the
    // 30-bit value scaled in double.
    double referenceDraw (std::uint64_t& state)
    {
        state = (state * 1103515245ull + 12345ull) % 4294967296ull;
        return double (state % 1073741824ull) / 536870912.0 - 1.0;
    }

    void fillRamp (SampleBlock& b, float start, float step)
    {
        for (int i = 0; i < 32; ++i)
            b[i] = start + step * float (i);
    }
}

TEST (SampleBlock, DataIsAlignedInsideTheObjectAtAnyAddress)
{
    // Place blocks at every 8-byte offset of a raw buffer, the way arrays and members land.
    alignas (16) unsigned char raw[sizeof (SampleBlock) * 2 + 64];
    for (std::size_t offset = 0; offset < 16; offset += 8)
    {
        auto* block = new (raw + offset) SampleBlock();
        EXPECT_TRUE (isAligned16 (block->data));
        const auto* begin = reinterpret_cast<const unsigned char*> (block);
        const auto* first = reinterpret_cast<const unsigned char*> (block->data);
        EXPECT_GE (first, begin);
        EXPECT_LE (first + 32 * sizeof (float), begin + sizeof (block->storage));
        block->~SampleBlock();
    }
}

TEST (SampleBlock, BlocksInAnArrayNeverShareSamples)
{
    std::vector<SampleBlock> blocks (5);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        blocks[b].fill (1), blockScale (blocks[b].data, float (b + 1));

    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        EXPECT_TRUE (isAligned16 (blocks[b].data));
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (blocks[b][i], float (b + 1)) << "block " << b << " sample " << i;
    }
}

TEST (SampleBlock, CopiesOwnTheirSamples)
{
    SampleBlock original;
    fillRamp (original, 1.0f, 1.0f);

    SampleBlock copy (original);
    SampleBlock assigned;
    assigned = original;
    std::vector<SampleBlock> grown (1, original);
    grown.resize (40);  // reallocation copies blocks to new addresses

    for (const SampleBlock* b : { &copy, &assigned, &grown[0] })
    {
        EXPECT_NE (b->data, original.data);
        EXPECT_GE (reinterpret_cast<const unsigned char*> (b->data), reinterpret_cast<const unsigned char*> (b));
        EXPECT_LT (reinterpret_cast<const unsigned char*> (b->data), reinterpret_cast<const unsigned char*> (b + 1));
    }

    original.fill (0);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (copy[i], float (i + 1));
        EXPECT_EQ (assigned[i], float (i + 1));
        EXPECT_EQ (grown[0][i], float (i + 1));
    }
}

TEST (SampleBlock, CopyFromUnalignedSource)
{
    float source[40];
    for (int i = 0; i < 40; ++i)
        source[i] = float (i);

    SampleBlock b;
    b.copyFrom (source + 1);  // 4-byte offset: not 16-byte aligned
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (b[i], float (i + 1));
}

TEST (SampleBlock, FillKindsGiveOnesZerosOrNoise)
{
    SampleBlock b;
    b.fill (1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (b[i], 1.0f);

    for (int kind : { 0, 7, -1 })
    {
        b.fill (1);
        b.fill (kind);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (b[i], 0.0f) << "kind " << kind;
    }
}

TEST (SampleBlock, NoiseFollowsTheSharedGeneratorFromStateOne)
{
    sharedRandomState() = 1;
    SampleBlock b;
    b.fill (2);

    EXPECT_NEAR (b[0], -0.9445f, 1e-4f);

    std::uint64_t state = 1;
    for (int i = 0; i < 32; ++i)
    {
        const double expected = referenceDraw (state);
        EXPECT_NEAR (b[i], expected, 1e-7) << i;
        EXPECT_GE (b[i], -1.0f);
        EXPECT_LT (b[i], 1.0f);
    }
    EXPECT_EQ (sharedRandomState(), std::uint32_t (state));  // the 32nd state of the sequence

    // The state is shared: the next block continues the sequence.
    b.fill (2);
    EXPECT_NEAR (b[0], referenceDraw (state), 1e-7);
}

TEST (SampleBlock, BlockOperationsMatchSampleBySampleArithmetic)
{
    SampleBlock a, b, out;
    fillRamp (a, -3.0f, 0.25f);
    fillRamp (b, 2.0f, -0.125f);

    struct Case
    {
        const char* name;
        std::function<void (float* out, const float* a, const float* b)> run;
        std::function<float (float out, float a, float b)> expected;
    };

    const std::vector<Case> cases = {
        { "add", [] (float* o, const float* x, const float* y) { blockAdd (o, x, y); }, [] (float, float x, float y) { return x + y; } },
        { "subtract", [] (float* o, const float* x, const float* y) { blockSubtract (o, x, y); }, [] (float, float x, float y) { return x - y; } },
        { "copyScaled", [] (float* o, const float* x, const float*) { blockCopyScaled (o, x, -1.5f); }, [] (float, float x, float) { return x * -1.5f; } },
        { "accumulate", [] (float* o, const float* x, const float*) { blockAccumulate (o, x); }, [] (float o, float x, float) { return o + x; } },
        { "accumulateScaled", [] (float* o, const float* x, const float*) { blockAccumulateScaled (o, x, 0.5f); }, [] (float o, float x, float) { return o + x * 0.5f; } },
        { "subtractInPlace", [] (float* o, const float* x, const float*) { blockSubtractInPlace (o, x); }, [] (float o, float x, float) { return o - x; } },
        { "moveTowards", [] (float* o, const float* x, const float*) { blockMoveTowards (o, x, 0.25f); }, [] (float o, float x, float) { return o + (x - o) * 0.25f; } },
        { "multiply", [] (float* o, const float* x, const float* y) { blockMultiply (o, x, y); }, [] (float, float x, float y) { return x * y; } },
        { "multiplyInPlace", [] (float* o, const float* x, const float*) { blockMultiplyInPlace (o, x); }, [] (float o, float x, float) { return o * x; } },
        { "scale", [] (float* o, const float*, const float*) { blockScale (o, 3.0f); }, [] (float o, float, float) { return o * 3.0f; } },
        { "abs", [] (float* o, const float*, const float*) { blockAbs (o); }, [] (float o, float, float) { return std::fabs (o); } },
    };

    for (const auto& c : cases)
    {
        fillRamp (out, 5.0f, -0.5f);  // a different starting content for the in-place forms
        const SampleBlock before (out);
        c.run (out.data, a.data, b.data);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (out[i], c.expected (before[i], a[i], b[i])) << c.name << " sample " << i;
    }
}

TEST (SampleBlock, PeakAndEnergy)
{
    SampleBlock b;
    EXPECT_EQ (blockAbsPeak (b.data), 0.0f);
    EXPECT_EQ (blockSumOfSquares (b.data), 0.0f);

    b[3] = -3.0f;
    b[30] = 2.0f;
    EXPECT_EQ (blockAbsPeak (b.data), 3.0f);
    EXPECT_EQ (blockSumOfSquares (b.data), 13.0f);

    SampleBlock ramp;
    fillRamp (ramp, -1.0f, 1.0f / 16.0f);
    double sum = 0.0;
    for (int i = 0; i < 32; ++i)
        sum += double (ramp[i]) * ramp[i];
    EXPECT_NEAR (blockSumOfSquares (ramp.data), sum, 1e-5);
    EXPECT_EQ (blockAbsPeak (ramp.data), 1.0f);
}

TEST (AlignedMalloc, ReturnsAlignedMemoryWithTheRawPointerBeforeIt)
{
    for (std::size_t alignment : { std::size_t (16), std::size_t (32), std::size_t (64) })
    {
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            void* p = alignedMalloc (100 + std::size_t (attempt), alignment);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % alignment, 0u);

            void* raw = nullptr;
            std::memcpy (&raw, static_cast<unsigned char*> (p) - 8, sizeof (raw));
            EXPECT_LT (static_cast<unsigned char*> (raw), static_cast<unsigned char*> (p));
            EXPECT_LE (static_cast<unsigned char*> (p) - static_cast<unsigned char*> (raw), std::ptrdiff_t (alignment + 8));

            std::memset (p, 0xab, 100 + std::size_t (attempt));  // the whole size is usable
            alignedFree (p);
        }
    }

    alignedFree (nullptr);
}

TEST (DspTables, GuardBlockIsFixedTinyNoiseAndBuiltOnce)
{
    initialiseDspTables();
    EXPECT_TRUE (dspTablesInitialised());

    const SampleBlock& guard = denormalGuardBlock();
    EXPECT_TRUE (isAligned16 (guard.data));

    std::uint64_t state = 1;
    for (int i = 0; i < 32; ++i)
    {
        const float expected = float (referenceDraw (state)) * 1e-10f;
        EXPECT_NEAR (guard[i], expected, 1e-16) << i;
        EXPECT_LT (std::fabs (guard[i]), 1e-10f);
        EXPECT_NE (guard[i], 0.0f);
        EXPECT_TRUE (std::isnormal (guard[i]));
    }

    // A second call changes neither the guard nor a running generator.
    const SampleBlock before (guard);
    sharedRandomState() = 12345;
    initialiseDspTables();
    EXPECT_EQ (sharedRandomState(), 12345u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (guard[i], before[i]);
}
