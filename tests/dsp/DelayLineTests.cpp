// The block delay line and the variable comb, against a plain history of everything written
// (x[n - d] read straight from a vector), never against the ring itself.

#include "dsp/CombVariable.h"
#include "dsp/DelayItem.h"
#include "dsp/SampleBlock.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    /** A signal written block by block, remembered whole. */
    struct History
    {
        std::vector<float> x;

        /** x[n] for the n-th sample ever written; silence before the first. */
        float at (std::int64_t n) const { return n < 0 ? 0.0f : x[(size_t) n]; }

        /** The sample d samples before sample i of the last block. */
        float back (int i, double d) const { return at ((std::int64_t) x.size() - 32 + i - (std::int64_t) d); }
    };

    float testSignal (std::int64_t n) { return (float) std::sin (0.37 * (double) n) + 0.001f * (float) (n % 97); }

    /** Writes `blocks` blocks of the test signal into the line and the history. */
    void writeBlocks (DelayItem& line, History& h, int blocks, float (*signal) (std::int64_t) = testSignal)
    {
        SampleBlock block;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
                block[i] = signal ((std::int64_t) h.x.size() + i);
            line.writeBlock (block.data);
            h.x.insert (h.x.end(), block.data, block.data + 32);
        }
    }
}

TEST (DelayItem, SizeIsThePowerOfTwoAtOrAboveTheLengthAndStartsAtHalf)
{
    const DelayItem line (1000);
    EXPECT_EQ (line.size, 1024);
    EXPECT_EQ (line.mask, 1023);
    EXPECT_EQ (line.initialDelay, 512);
    EXPECT_EQ (line.writePos, 512);
    EXPECT_EQ (line.blockCounter, 0);
    EXPECT_EQ (line.active, 0);
    EXPECT_EQ (line.ownerValueB, -1);
    EXPECT_EQ (line.feedback, 0.5f);
    EXPECT_EQ (line.buffer2, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (line.buffer) % 16, 0u);

    struct Case { int length, size, initialDelay; };
    for (const Case c : { Case { 0, 1, 0 }, { 1, 1, 0 }, { 2, 2, 1 }, { 33, 64, 32 }, { 1024, 1024, 512 }, { 1025, 2048, 1024 } })
    {
        const DelayItem l (c.length, true);
        EXPECT_EQ (l.size, c.size) << c.length;
        EXPECT_EQ (l.mask, c.size - 1) << c.length;
        EXPECT_EQ (l.initialDelay, c.initialDelay) << c.length;
        ASSERT_NE (l.buffer2, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (l.buffer2) % 16, 0u);
    }
}

TEST (DelayItem, StartsSilentBeforeTheFirstClear)
{
    // Leave a freed block full of non-zero bytes where the allocator will likely hand it out
    // again, so that an uncleared ring would show it.
    for (int round = 0; round < 4; ++round)
    {
        void* dirty = std::malloc (sizeof (float) * 4096 + 64);
        std::memset (dirty, 0x7f, sizeof (float) * 4096 + 64);
        std::free (dirty);

        const DelayItem line (4096, true);
        for (int i = 0; i < line.size; ++i)
        {
            ASSERT_EQ (line.buffer[i], 0.0f) << i;
            ASSERT_EQ (line.buffer2[i], 0.0f) << i;
        }
    }
}

TEST (DelayItem, BlockReadsReturnWhatWasWrittenThatManySamplesBefore)
{
    // Size 32: every write crosses the end of the ring (it starts at 16). Size 64 and 1024:
    // reads at delays that are not whole blocks straddle the end every lap.
    for (const int length : { 20, 64, 1000 })
    {
        DelayItem line (length);
        History h;
        const int delays[] { 0, 1, 5, 31, 32, 33, line.size / 2, line.size - 32 };

        for (int b = 0; b < 3 * line.size / 32 + 3; ++b)
        {
            writeBlocks (line, h, 1);
            for (int d : delays)
            {
                if (d > line.size - 32)
                    continue;
                SampleBlock out, sum;
                for (int i = 0; i < 32; ++i)
                    sum[i] = 1.0f;
                line.readBlock (out.data, d);
                line.addBlockScaled (sum.data, d, -0.5f);
                for (int i = 0; i < 32; ++i)
                {
                    ASSERT_EQ (out[i], h.back (i, d)) << "size " << line.size << " block " << b << " delay " << d << " i " << i;
                    ASSERT_EQ (sum[i], 1.0f - 0.5f * h.back (i, d));
                }
            }
        }
        EXPECT_EQ (line.blockCounter, (int) ((h.x.size()) % (size_t) line.size));
    }
}

TEST (DelayItem, ClearSilencesAndRewinds)
{
    DelayItem line (256, true);
    History h;
    writeBlocks (line, h, 5);
    line.buffer2[7] = 3.0f;
    line.ownerValueA = 9;

    EXPECT_EQ (line.clear(), 128);
    EXPECT_EQ (line.active, 1);
    EXPECT_EQ (line.ownerValueA, 0);
    EXPECT_EQ (line.writePos, 128);
    EXPECT_EQ (line.blockCounter, 0);
    for (int i = 0; i < line.size; ++i)
    {
        ASSERT_EQ (line.buffer[i], 0.0f);
        ASSERT_EQ (line.buffer2[i], 0.0f);
    }
}

TEST (DelayItem, LinearReadAtAConstantDelay)
{
    DelayItem line (1024);
    History h;
    writeBlocks (line, h, 20);

    SampleBlock out;
    EXPECT_EQ (line.readBlockLinear (out.data, 10 * 8192, 10.0f, 1.0f), 81920);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[i], h.back (i, 10)) << i;

    // A quarter sample further: 3/4 of the sample 10 back and 1/4 of the one 11 back.
    SampleBlock sum;
    for (int i = 0; i < 32; ++i)
        sum[i] = 2.0f;
    EXPECT_EQ (line.addBlockLinear (sum.data, 10 * 8192 + 2048, 10.25f, 0.5f), 10 * 8192 + 2048);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR (sum[i], 2.0f + 0.5f * (0.75f * h.back (i, 10) + 0.25f * h.back (i, 11)), 1e-6f) << i;
}

TEST (DelayItem, GlidesMoveTheDelayLinearlyOverTheBlock)
{
    DelayItem line (1024);
    History h;
    writeBlocks (line, h, 20);

    struct Case { int from; float to; int expectedEnd; };
    const Case cases[] {
        { 0, 100.5f, 823296 },                       // 823296 divides by 32: ends on the target
        { 0, 100.5f + 5.0f / 8192.0f, 823296 },      // 823301: short by 823301 mod 32 = 5
        { 823301, 0.0f, 5 },                          // downwards: short by the same remainder
        { 8192 * 40, 40.0f, 8192 * 40 },              // no glide
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.from << " to " << c.to);
        SampleBlock linear, cubic;
        EXPECT_EQ (line.readBlockLinear (linear.data, c.from, c.to, 1.0f), c.expectedEnd);
        EXPECT_EQ (line.readBlockCubic (cubic.data, c.from, c.to, 1.0f), c.expectedEnd);

        const std::int64_t step = (c.expectedEnd - c.from) / 32;
        for (int i = 0; i < 32; ++i)
        {
            const std::int64_t d = c.from + i * step;
            const std::int64_t whole = d / 8192;
            const float f = (float) (d % 8192) / 8192.0f;
            const float expected = (1.0f - f) * h.back (i, (double) whole) + f * h.back (i, (double) whole + 1);
            EXPECT_NEAR (linear[i], expected, 1e-6f) << i;
        }
    }
}

TEST (DelayItem, CubicReadSitsThreeSamplesFurtherBack)
{
    // On a slow sine the Catmull-Rom read at D + f lands on the signal 3 + D + f samples back.
    const auto slowSine = [] (std::int64_t n) { return (float) std::sin (0.05 * (double) n); };
    DelayItem line (512);
    History h;
    writeBlocks (line, h, 40, slowSine);

    for (const double delay : { 0.0, 1.0, 7.0, 7.375, 100.8125 })
    {
        SampleBlock out;
        const int fixed = (int) (delay * 8192.0);
        line.readBlockCubic (out.data, fixed, (float) delay, 2.0f);
        for (int i = 0; i < 32; ++i)
        {
            const double n = (double) h.x.size() - 32 + i - 3 - delay;
            EXPECT_NEAR (out[i], 2.0 * std::sin (0.05 * n), 2e-5) << "delay " << delay << " i " << i;
        }
        // At whole delays it is exactly the stored sample.
        if (delay == std::floor (delay))
        {
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ (out[i], 2.0f * h.back (i, delay + 3.0));
        }
    }
}

TEST (CombVariable, ConstantDelayIsTheRecursiveCombOfTheDifferenceEquation)
{
    for (const double delay : { 1.0, 17.0, 40.25, 99.5 })
    {
        CombVariable comb (256);
        comb.feedback = 0.7f;
        comb.currentDelay = (int) (delay * 4096.0);

        // y[n] = w[n - d] with w[n] = x[n] + feedback y[n], d = D + f read between w[n - D] and
        // w[n - D - 1].
        const int D = (int) delay;
        const double f = delay - D;
        std::vector<double> w, y;
        for (int b = 0; b < 20; ++b)
        {
            SampleBlock in, out;
            for (int i = 0; i < 32; ++i)
                in[i] = b * 32 + i == 3 ? 1.0f : (b == 10 ? 0.25f : 0.0f);
            comb.processBlock (out.data, in.data, (float) delay);
            for (int i = 0; i < 32; ++i)
            {
                const auto n = (std::int64_t) w.size();
                const auto wAt = [&] (std::int64_t k) { return k < 0 ? 0.0 : w[(size_t) k]; };
                const double yn = (1.0 - f) * wAt (n - D) + f * wAt (n - D - 1);
                y.push_back (yn);
                w.push_back (in[i] + 0.7 * yn);
                ASSERT_NEAR (out[i], yn, 1e-5) << "delay " << delay << " n " << n;
            }
        }
        EXPECT_EQ (comb.currentDelay, (int) (delay * 4096.0));
    }
}

TEST (CombVariable, DelayGlidesOverTheBlockAndOutMayBeIn)
{
    CombVariable comb (128);
    comb.feedback = 0.0f;
    comb.clear();
    comb.currentDelay = 4 * 4096;

    // Feed a ramp so that the sample read tells the delay it was read at.
    SampleBlock block;
    std::int64_t n = 0;
    for (int b = 0; b < 3; ++b)
    {
        for (int i = 0; i < 32; ++i)
            block[i] = (float) (n + i);
        comb.processBlock (block.data, block.data, 4.0f);
        n += 32;
    }

    // From 4 to 12.5 samples: step (51200 - 16384)/32 = 1088, ends at 16384 + 32·1088 = 51200.
    for (int i = 0; i < 32; ++i)
        block[i] = (float) (n + i);
    comb.processBlock (block.data, block.data, 12.5f);
    EXPECT_EQ (comb.currentDelay, 51200);
    for (int i = 0; i < 32; ++i)
    {
        const double d = (16384.0 + 1088.0 * i) / 4096.0;
        EXPECT_NEAR (block[i], (double) (n + i) - d, 1e-3) << i;
    }
}

TEST (DelayItem, ProcessingAllocatesNothing)
{
    DelayItem line (2048, true);
    CombVariable comb (512);
    History h;
    SampleBlock in, out;
    in.fill (2);

    zor::test::RealtimeScope realtime;
    line.clear();
    comb.clear();
    int delay = 0;
    for (int b = 0; b < 200; ++b)
    {
        line.writeBlock (in.data);
        line.readBlock (out.data, 100);
        line.addBlockScaled (out.data, 33, 0.5f);
        delay = line.readBlockLinear (out.data, delay, (float) (b % 50) * 7.3f, 1.0f);
        line.addBlockLinear (out.data, delay, 12.0f, 0.5f);
        line.readBlockCubic (out.data, delay, 99.9f, 1.0f);
        comb.processBlock (out.data, in.data, 20.0f + (float) (b % 7));
    }
}
