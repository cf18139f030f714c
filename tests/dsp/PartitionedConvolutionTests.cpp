#include "dsp/ConvolutionEngine.h"
#include "dsp/PartitionedConvolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    std::vector<float> noise (std::size_t n, std::uint32_t seed)
    {
        std::vector<float> x (n);
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        }
        return x;
    }

    /** Runs x through the segments of a planned and loaded convolution, summing them as the
        channel convolver does, in blocks of its block size. */
    std::vector<float> convolveInBlocks (PartitionedConvolution& conv, const std::vector<float>& x)
    {
        const int b = conv.getBlockSize();
        std::vector<float> y (x.size(), 0.0f);
        alignas (16) float in[32];
        alignas (16) float out[32];
        alignas (16) float part[32];
        for (std::size_t start = 0; start + static_cast<std::size_t> (b) <= x.size(); start += static_cast<std::size_t> (b))
        {
            std::copy (x.begin() + static_cast<long> (start), x.begin() + static_cast<long> (start) + b, in);
            conv.segment (0).process (out, in);
            for (int i = 1; i < conv.getNumSegments(); ++i)
            {
                conv.segment (i).process (part, in);
                for (int j = 0; j < b; ++j)
                    out[j] += part[j];
            }
            std::copy (out, out + b, y.begin() + static_cast<long> (start));
        }
        return y;
    }

    std::vector<float> convolveWithPlan (const std::vector<float>& ir, const std::vector<float>& x, int block,
                                         int segments, std::vector<int> growth)
    {
        PartitionedConvolution conv;
        conv.setupPlan (block, segments, growth.data(), static_cast<int> (ir.size()), block);
        conv.loadImpulseResponse (ir.data());
        return convolveInBlocks (conv, x);
    }

    double directAt (const std::vector<float>& h, const std::vector<float>& x, std::size_t n)
    {
        double sum = 0.0;
        const std::size_t last = std::min (n, h.size() - 1);
        for (std::size_t k = 0; k <= last; ++k)
            sum += static_cast<double> (h[k]) * x[n - k];
        return sum;
    }

    double rms (const std::vector<float>& v)
    {
        double s = 0.0;
        for (float f : v)
            s += static_cast<double> (f) * f;
        return std::sqrt (s / static_cast<double> (v.size()));
    }
}

TEST (PartitionedConvolution, PlanOfALongResponse)
{
    PartitionedConvolution conv;
    const int growth[] = { 8, 16 };
    conv.setupPlan (32, 3, growth, 176401, 32);
    ASSERT_EQ (conv.getNumSegments(), 3);
    EXPECT_EQ (conv.getZeroFill(), 3823);
    const int sizes[] = { 32, 256, 4096 };
    const int offsets[] = { 0, 512, 8192 };
    const int partitions[] = { 16, 30, 42 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (conv.getPartitionSize (i), sizes[i]) << i;
        EXPECT_EQ (conv.getSegmentOffset (i), offsets[i]) << i;
        EXPECT_EQ (conv.segment (i).getNumPartitions(), partitions[i]) << i;
    }

    // 30 partitions over 8 steps.
    const ConvolutionSegment& middle = conv.segment (1);
    ASSERT_EQ (middle.getSteps(), 8);
    const int perStep[] = { 3, 4, 4, 4, 4, 4, 4, 3 };
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (middle.getStepCount (s), perStep[s]) << s;

    // The 4096 segment: forward pieces, 64 steps of 1024 slots, 52 of 2048, inverse pieces.
    const ConvolutionSegment& large = conv.segment (2);
    ASSERT_EQ (large.getSteps(), 128);
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ (large.getStepKind (s), ConvolutionSegment::ForwardFft) << s;
        EXPECT_EQ (large.getStepCount (s), s);
        EXPECT_EQ (large.getStepKind (122 + s), ConvolutionSegment::InverseFft) << s;
        EXPECT_EQ (large.getStepCount (122 + s), s);
    }
    long slot = 0;
    for (int s = 6; s < 122; ++s)
    {
        const int expectedCount = s < 70 ? 1024 : 2048;
        EXPECT_EQ (large.getStepCount (s), expectedCount) << s;
        EXPECT_EQ (large.getStepOffset (s), slot % 4096) << s;
        EXPECT_EQ (large.getStepKind (s), slot % 4096 == 0 ? ConvolutionSegment::MacStart : ConvolutionSegment::MacContinue) << s;
        slot += large.getStepCount (s);
    }
    EXPECT_EQ (slot, 42L * 4096);
}

TEST (PartitionedConvolution, ResponsesEndingOnASegmentBoundaryGetNoEmptySegment)
{
    PartitionedConvolution conv;
    const int growth[] = { 4 };
    conv.setupPlan (32, 2, growth, 256, 32);   // exactly the first segment's length
    EXPECT_EQ (conv.getNumSegments(), 1);
    EXPECT_EQ (conv.getZeroFill(), 0);
    conv.setupPlan (32, 2, growth, 257, 32);
    EXPECT_EQ (conv.getNumSegments(), 2);
    EXPECT_EQ (conv.segment (1).getNumPartitions(), 1);
}

TEST (PartitionedConvolution, UnitImpulseGivesTheInputBackWithoutDelay)
{
    struct Case { int length; int segments; std::vector<int> growth; };
    const Case cases[] = { { 100, 2, { 4 } }, { 1536, 2, { 4 } }, { 12288, 2, { 8 } }, { 30000, 3, { 8, 8 } },
                           { 176401, 3, { 8, 16 } }, { 300000, 3, { 16, 16 } } };
    const auto x = noise (40000, 5u);
    for (const auto& c : cases)
    {
        std::vector<float> ir (static_cast<std::size_t> (c.length), 0.0f);
        ir[0] = 1.0f;
        const auto y = convolveWithPlan (ir, x, 32, c.segments, c.growth);
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (y[i]) - x[i]));
        EXPECT_LT (worst, 1e-5) << "length " << c.length;
    }
}

TEST (PartitionedConvolution, ImpulseAtASegmentStartDelaysByItsLatency)
{
    const auto x = noise (30016, 11u);   // whole blocks
    for (int delay : { 512, 8192 })   // 2 x 256 and 2 x 4096
    {
        std::vector<float> ir (176401, 0.0f);
        ir[static_cast<std::size_t> (delay)] = 1.0f;
        const auto y = convolveWithPlan (ir, x, 32, 3, { 8, 16 });
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double expected = i >= static_cast<std::size_t> (delay) ? x[i - static_cast<std::size_t> (delay)] : 0.0;
            worst = std::max (worst, std::abs (y[i] - expected));
        }
        EXPECT_LT (worst, 1e-5) << "delay " << delay;
    }
}

TEST (PartitionedConvolution, MatchesDirectConvolutionOfARandomResponse)
{
    const auto h = noise (30000, 21u);
    const auto x = noise (40000, 22u);
    const auto y = convolveWithPlan (h, x, 32, 3, { 8, 8 });
    const double scale = rms (h) * std::sqrt (static_cast<double> (h.size())) * rms (x);   // the output's size
    double worst = 0.0;
    for (std::size_t n = 0; n < x.size(); n += 37)
        worst = std::max (worst, std::abs (y[n] - directAt (h, x, n)));
    EXPECT_LT (worst / scale, 2e-6) << "worst " << worst << " of " << scale;
}

TEST (ChannelConvolver, HalfRateMatchesDirectConvolutionBetweenTheRateConverters)
{
    // 100000 samples at 48 kHz into a 96 kHz engine: convolved at half rate, not resampled.
    const auto h = noise (100000, 31u);
    const auto x = noise (64 * 1024, 32u);
    ChannelConvolver convolver;
    convolver.setImpulseResponse (h.data(), static_cast<int> (h.size()), 96000.0f, 48000.0f);
    ASSERT_EQ (convolver.rateDivisor, 2);
    ASSERT_EQ (convolver.convolvedLength, 100000);
    ASSERT_EQ (convolver.convolution.getBlockSize(), 16);

    std::vector<float> y (x.size());
    SampleBlock in, out;
    for (std::size_t start = 0; start < x.size(); start += 32)
    {
        in.copyFrom (x.data() + start);
        convolver.process (out, in);
        std::copy (out.data, out.data + 32, y.begin() + static_cast<long> (start));
    }

    // The reference: the same decimator and up-sampler around a direct convolution, in double.
    const double a[5] = { 0.07472298, 0.48801798, 0.89916646, 0.26194635, 0.702383 };
    double s[5] = {}, previousOdd = 0.0;
    std::vector<float> low (x.size() / 2);
    auto section = [] (double k, double v, double& st) { const double o = k * v + st; st = v - k * o; return o; };
    for (std::size_t i = 0; i < low.size(); ++i)
    {
        double even = x[2 * i], odd = x[2 * i + 1];
        for (int j = 0; j < 3; ++j) even = section (a[j], even, s[j]);
        for (int j = 3; j < 5; ++j) odd = section (a[j], odd, s[j]);
        low[i] = static_cast<float> (0.5 * (even + previousOdd));   // float as the engine's input to the convolution
        previousOdd = odd;
    }
    const double scale = rms (h) * std::sqrt (static_cast<double> (h.size())) * rms (low);
    double worst = 0.0;
    for (std::size_t k = 8; k + 4 < low.size(); k += 41)
    {
        // Output 2k+1 is the convolved sample k-1 delayed; output 2k interpolates around it.
        const double c0 = directAt (h, low, k - 1);
        worst = std::max (worst, std::abs (y[2 * k + 1] - c0));
        const double even = 0.5625 * (directAt (h, low, k - 2) + c0) - 0.0625 * (directAt (h, low, k - 3) + directAt (h, low, k));
        worst = std::max (worst, std::abs (y[2 * k] - even));
    }
    EXPECT_LT (worst / scale, 2e-6) << "worst " << worst << " of " << scale;
}
