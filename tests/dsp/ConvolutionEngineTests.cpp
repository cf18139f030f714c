#include "dsp/ConvolutionEngine.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    void fillNoise (SampleBlock* blocks, int channels, std::uint32_t& seed)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 32; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                blocks[c][i] = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
            }
    }

    std::vector<float> delta (int length, int at = 0, float value = 1.0f)
    {
        std::vector<float> ir (static_cast<std::size_t> (length), 0.0f);
        ir[static_cast<std::size_t> (at)] = value;
        return ir;
    }

    void load (ConvolutionEngine& engine, const std::vector<float>& left, const std::vector<float>& right,
               bool instant = false, float rate = 44100.0f)
    {
        const float* data[2] = { left.data(), right.data() };
        engine.loadImpulseResponse (data, static_cast<int> (left.size()), instant, rate);
    }

    double worstDifference (const SampleBlock& a, const SampleBlock& b, float gain = 1.0f)
    {
        double worst = 0.0;
        for (int i = 0; i < 32; ++i)
            worst = std::max (worst, std::abs (static_cast<double> (a[i]) - gain * b[i]));
        return worst;
    }
}

TEST (ConvolutionEngine, PassesInputThroughBeforeTheFirstLoadAndConvolvesAfterIt)
{
    ConvolutionEngine engine;
    engine.prepare (2, 44100.0f);
    EXPECT_EQ (engine.getState(), ConvolutionEngine::Empty);
    SampleBlock in[2], out[2];
    std::uint32_t seed = 1;
    fillNoise (in, 2, seed);
    engine.process (out, in);
    EXPECT_EQ (worstDifference (out[0], in[0]), 0.0);
    EXPECT_EQ (worstDifference (out[1], in[1]), 0.0);

    load (engine, delta (32), delta (32, 0, -0.5f));   // left identity, right -0.5
    EXPECT_EQ (engine.getState(), ConvolutionEngine::Steady);
    for (int b = 0; b < 50; ++b)
    {
        fillNoise (in, 2, seed);
        engine.process (out, in);
        EXPECT_LT (worstDifference (out[0], in[0]), 1e-6);
        EXPECT_LT (worstDifference (out[1], in[1], -0.5f), 1e-6);
    }
}

TEST (ConvolutionEngine, ShortResponsesGiveSilenceAndMonoUsesTheLeftResponse)
{
    ConvolutionEngine engine;
    engine.prepare (1, 44100.0f);
    load (engine, std::vector<float> (31, 1.0f), std::vector<float> (31, 1.0f));
    SampleBlock in[2], out[2];
    std::uint32_t seed = 3;
    for (int b = 0; b < 20; ++b)
    {
        fillNoise (in, 1, seed);
        engine.process (out, in);
        EXPECT_EQ (blockAbsPeak (out[0].data), 0.0f);
    }
}

TEST (ChannelConvolver, PlanAndRateFollowTheResponse)
{
    struct Case { int length; float engineRate; float irRate; int expectedLength; int secondPartition; int divisor; };
    const Case cases[] = {
        { 1536, 44100.0f, 44100.0f, 1536, 128, 1 },                       // growth 4
        { 1537, 44100.0f, 44100.0f, 1537, 256, 1 },                       // growth 8
        { 20000, 48000.0f, 44100.0f, static_cast<int> (20000.0f * 48000.0f / 44100.0f), 512, 1 },
        { 20000, 44100.0f, 44100.5f, 20000, 512, 1 },                     // within 1 Hz: kept
        { 20000, 96000.0f, 44100.0f, static_cast<int> (20000.0f * 48000.0f / 44100.0f), 256, 2 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> ir (static_cast<std::size_t> (c.length), 0.001f);
        ChannelConvolver convolver;
        convolver.setImpulseResponse (ir.data(), c.length, c.engineRate, c.irRate);
        EXPECT_EQ (convolver.rateDivisor, c.divisor) << c.length;
        EXPECT_EQ (convolver.convolvedLength, c.expectedLength) << c.length;
        EXPECT_EQ (convolver.convolution.getIrLength(), c.expectedLength) << c.length;
        ASSERT_GE (convolver.convolution.getNumSegments(), 2) << c.length;
        EXPECT_EQ (convolver.convolution.getPartitionSize (1), c.secondPartition) << c.length;
    }
}

TEST (ChannelConvolver, UnitResponseAtHalfRateIsOnlyTheRateConverters)
{
    // A 48 kHz unit response in a 96 kHz engine: decimator then up-sampler, nothing else.
    ChannelConvolver convolver;
    const auto ir = delta (32);
    convolver.setImpulseResponse (ir.data(), 32, 96000.0f, 48000.0f);
    const double a[5] = { 0.07472298, 0.48801798, 0.89916646, 0.26194635, 0.702383 };
    double s[5] = {}, previousOdd = 0.0, up[3] = {};
    std::uint32_t seed = 9;
    SampleBlock in, out;
    auto section = [] (double k, double v, double& st) { const double o = k * v + st; st = v - k * o; return o; };
    for (int b = 0; b < 40; ++b)
    {
        fillNoise (&in, 1, seed);
        convolver.process (out, in);
        for (int i = 0; i < 16; ++i)
        {
            double even = in[2 * i], odd = in[2 * i + 1];
            for (int j = 0; j < 3; ++j) even = section (a[j], even, s[j]);
            for (int j = 3; j < 5; ++j) odd = section (a[j], odd, s[j]);
            const double low = 0.5 * (even + previousOdd);
            previousOdd = odd;
            EXPECT_NEAR (out[2 * i], 0.5625 * (up[1] + up[2]) - 0.0625 * (up[0] + low), 1e-5);
            EXPECT_NEAR (out[2 * i + 1], up[2], 1e-5);
            up[0] = up[1]; up[1] = up[2]; up[2] = low;
        }
    }
}

TEST (ConvolutionEngine, LoadsQueueDuringAFadeAndRetiredConvolversWaitForTheNextLoad)
{
    ConvolutionEngine engine;
    engine.prepare (2, 44100.0f);
    const auto a = delta (64), b = delta (64, 0, 0.5f), c = delta (64, 0, 0.25f), d = delta (64, 0, 0.125f);
    load (engine, a, a);
    load (engine, b, b);
    EXPECT_EQ (engine.getState(), ConvolutionEngine::Crossfading);
    EXPECT_EQ (engine.getCrossfadePosition(), 0.0f);
    load (engine, c, c);
    ASSERT_TRUE (engine.hasQueued());
    const ChannelConvolver* firstQueued = engine.getQueued (0);
    load (engine, d, d);                          // replaces the queued IR, freed at this load
    EXPECT_NE (engine.getQueued (0), firstQueued);
    EXPECT_EQ (engine.getRetiredCount(), 0);

    // 0.2 s at 44100 Hz: ceil (1 / (32 / 8820)) = 276 blocks per fade; the queued IR follows.
    const int fadeBlocks = static_cast<int> (std::ceil (1.0 / engine.getCrossfadeStep()));
    EXPECT_EQ (fadeBlocks, 276);
    SampleBlock in[2], out[2];
    std::uint32_t seed = 4;
    int blocks = 0;
    {
        zor::test::RealtimeScope realtime;
        while (engine.getState() == ConvolutionEngine::Crossfading && blocks < 10000)
        {
            fillNoise (in, 2, seed);
            engine.process (out, in);
            ++blocks;
            if (blocks == fadeBlocks)
            {
                EXPECT_FALSE (engine.hasQueued());
                EXPECT_EQ (engine.getRetiredCount(), 2);   // the first IR, not freed here
            }
        }
    }
    EXPECT_EQ (blocks, 2 * fadeBlocks);
    EXPECT_EQ (engine.getRetiredCount(), 4);
    fillNoise (in, 2, seed);
    engine.process (out, in);
    EXPECT_LT (worstDifference (out[0], in[0], 0.125f), 1e-6);   // the last IR alone

    load (engine, a, a);
    EXPECT_EQ (engine.getRetiredCount(), 0);
}

TEST (ConvolutionEngine, FadeLengthFollowsTheCrossfadeTimeAndInstantSwitchesInOneBlock)
{
    struct Case { float seconds; float rate; bool instant; int blocks; };
    const Case cases[] = { { 0.2f, 44100.0f, false, 276 }, { 0.3f, 48000.0f, false, 450 },
                           { 0.2f, 44100.0f, true, 1 }, { 0.3f, 96000.0f, true, 1 } };
    for (const auto& c : cases)
    {
        ConvolutionEngine engine;
        engine.prepare (2, c.rate);
        engine.setCrossfadeTime (c.seconds);
        load (engine, delta (64), delta (64), false, c.rate);
        load (engine, delta (64, 0, 0.5f), delta (64, 0, 0.5f), c.instant, c.rate);
        SampleBlock in[2], out[2];
        std::uint32_t seed = 6;
        int blocks = 0;
        zor::test::RealtimeScope realtime;
        while (engine.getState() == ConvolutionEngine::Crossfading && blocks < 10000)
        {
            fillNoise (in, 2, seed);
            engine.process (out, in);
            if (c.instant && c.rate == 44100.0f)
            {
                EXPECT_LT (worstDifference (out[0], in[0], 0.5f), 1e-6);   // wholly the new IR
            }
            ++blocks;
        }
        EXPECT_EQ (blocks, c.blocks) << c.seconds << " s at " << c.rate << (c.instant ? ", instant" : "");
    }
}

TEST (ConvolutionEngine, ResetClearsTheHistoryButKeepsTheResponse)
{
    ConvolutionEngine engine;
    engine.prepare (1, 44100.0f);
    const auto ir = delta (20000, 9000);
    load (engine, ir, ir);
    SampleBlock in[2], out[2];
    std::uint32_t seed = 8;
    for (int b = 0; b < 200; ++b)
    {
        fillNoise (in, 1, seed);
        engine.process (out, in);
    }
    engine.reset();
    in[0].fill (0);
    for (int b = 0; b < 400; ++b)
    {
        engine.process (out, in);
        EXPECT_EQ (blockAbsPeak (out[0].data), 0.0f) << b;
    }
    // The response is still there: an impulse comes back 9000 samples later.
    in[0][0] = 1.0f;
    float peak = 0.0f;
    int at = -1;
    for (int b = 0; b < 300; ++b)
    {
        engine.process (out, in);
        in[0].fill (0);
        for (int i = 0; i < 32; ++i)
            if (std::abs (out[0][i]) > peak) { peak = std::abs (out[0][i]); at = b * 32 + i; }
    }
    EXPECT_EQ (at, 9000);
    EXPECT_NEAR (peak, 1.0f, 1e-5f);
}
