#include "dsp/HalfBandFilters.h"
#include "dsp/Oversampler.h"
#include "dsp/Resampler.h"
#include "tests/dsp/NaiveDft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Runs blocks of an engine-rate signal through a 2x or 4x up/down pair and returns the
    // output, in double.
    std::vector<double> throughOversampler (const std::vector<float>& input, int factor)
    {
        Oversampler os;
        os.factor = factor;
        std::vector<double> output;
        alignas (16) float high[128];
        alignas (16) float low[32];

        for (std::size_t start = 0; start + 32 <= input.size(); start += 32)
        {
            if (factor == 4)
            {
                os.upsample4x (high, input.data() + start);
                os.downsample4x (low, high);
            }
            else
            {
                os.upsample2x (high, input.data() + start);
                os.downsample2x (low, high);
            }
            output.insert (output.end(), low, low + 32);
        }
        return output;
    }

    std::vector<float> impulse (std::size_t length)
    {
        std::vector<float> x (length, 0.0f);
        x[0] = 1.0f;
        return x;
    }
}

TEST (HalfBandFilters, UpThenDownIsALowPassedPulsePeakingAtTheReportedLatency)
{
    for (const int factor : { 2, 4 })
    {
        const auto y = throughOversampler (impulse (4096), factor);
        const auto peak = std::max_element (y.begin(), y.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
        const Oversampler os = [&] { Oversampler o; o.factor = factor; return o; }();
        EXPECT_EQ (peak - y.begin(), os.latency()) << "factor " << factor;

        // Flat pass band, unity at DC, strong rejection near the engine's Nyquist frequency.
        const double fs = 48000.0;
        for (const double f : { 20.0, 1000.0, 5000.0, 10000.0, 15000.0 })
            EXPECT_NEAR (zor::test::magnitudeDbAt (y, f, fs), 0.0, 0.01) << "factor " << factor << " at " << f;
        EXPECT_LT (zor::test::magnitudeDbAt (y, 23900.0, fs), -3.0) << "factor " << factor;
    }
}

TEST (HalfBandFilters, UpsamplerRejectsTheImageOfAnInBandSine)
{
    // A 3 kHz sine at 48 kHz, up-sampled: the wanted line stays at 3 kHz; its image at 45 kHz
    // (48 kHz - 3 kHz) of the doubled rate is suppressed.
    float state[7] = {};
    const int n = 4096;
    std::vector<float> in (n);
    for (int i = 0; i < n; ++i)
        in[i] = static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * 3000.0 * i / 48000.0));
    std::vector<float> out (2 * n);
    halfBandUpsample2x (state, out.data(), in.data(), n);

    std::vector<double> tail (out.begin() + 1024, out.end());
    for (std::size_t i = 0; i < tail.size(); ++i)  // Hann window against leakage
        tail[i] *= 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * static_cast<double> (i) / static_cast<double> (tail.size()));
    const double wanted = zor::test::magnitudeDbAt (tail, 3000.0, 96000.0);
    const double image = zor::test::magnitudeDbAt (tail, 45000.0, 96000.0);
    EXPECT_GT (wanted - image, 60.0);
}

TEST (Oversampler, BypassDelaysByTheLatencyAcrossBlocks)
{
    Oversampler os;
    SampleBlock first, second, out;
    for (int i = 0; i < 32; ++i)
    {
        first[i] = static_cast<float> (32 + i);
        second[i] = static_cast<float> (i);
    }
    os.bypassBlock (out, first);
    os.bypassBlock (out, second);
    EXPECT_EQ (out[0], 61.0f);
    EXPECT_EQ (out[1], 62.0f);
    EXPECT_EQ (out[2], 63.0f);
    for (int i = 3; i < 32; ++i)
        EXPECT_EQ (out[i], static_cast<float> (i - 3));

    // In place, and at 4x by four samples.
    Oversampler os4;
    os4.factor = 4;
    SampleBlock block = first;
    os4.bypassBlock (block, block);
    block = second;
    os4.bypassBlock (block, block);
    EXPECT_EQ (block[0], 60.0f);
    EXPECT_EQ (block[3], 63.0f);
    EXPECT_EQ (block[4], 0.0f);
    EXPECT_EQ (block[31], 27.0f);
}

TEST (Oversampler, BypassClearsTheFilterStatesButKeepsTheTail)
{
    Oversampler os;
    alignas (16) float high[64];
    SampleBlock in, out;
    in.fill (1);
    os.upsample2x (high, in.data);
    os.storeTail (in.data);
    os.bypassBlock (out, SampleBlock());
    for (float s : os.upState1)
        EXPECT_EQ (s, 0.0f);
    EXPECT_EQ (out[0], 1.0f);  // the stored tail continues the delayed signal
    EXPECT_EQ (out[2], 1.0f);
    EXPECT_EQ (out[3], 0.0f);
}

TEST (Oversampler, DelayBlockIsAPureDelayOfTheLatency)
{
    for (const int factor : { 2, 4 })
    {
        Oversampler os;
        os.factor = factor;
        std::vector<float> out;
        for (int b = 0; b < 3; ++b)
        {
            SampleBlock block;
            for (int i = 0; i < 32; ++i)
                block[i] = static_cast<float> (1 + b * 32 + i);
            os.delayBlock (block);
            out.insert (out.end(), block.data, block.data + 32);
        }
        const int d = os.latency();
        for (int i = 0; i < static_cast<int> (out.size()); ++i)
            EXPECT_EQ (out[i], i < d ? 0.0f : static_cast<float> (1 + i - d)) << "factor " << factor << " sample " << i;
    }
}

TEST (InterpolatingUpsamplers, FirAndCubicReproduceConstantsAndRampsWithTheirDelay)
{
    float firState[3] = {};
    float ramp[32], constant[32], out[128];
    for (int i = 0; i < 32; ++i)
    {
        ramp[i] = static_cast<float> (i);
        constant[i] = 1.0f;
    }

    firUpsample2x (firState, out, constant, 32);
    firUpsample2x (firState, out, constant, 32);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (out[i], 1.0f);

    // Output sample m stands for input time m/2 - 1.5: three output samples late.
    float rampState[3] = {};
    firUpsample2x (rampState, out, ramp, 32);
    for (int m = 6; m < 64; ++m)
        EXPECT_FLOAT_EQ (out[m], 0.5f * static_cast<float> (m) - 1.5f) << m;

    // Cubic: output sample m stands for input time m/4 - 2.
    float cubicState[3] = {};
    cubicUpsample4x (cubicState, out, ramp);
    for (int m = 12; m < 128; ++m)
        EXPECT_FLOAT_EQ (out[m], 0.25f * static_cast<float> (m) - 2.0f) << m;
    EXPECT_EQ (cubicState[2], 31.0f);
}

TEST (Resampler, StreamingAtUnitStepTrailsTheInputByThreeSamples)
{
    Resampler r;
    r.step = 1.0f;
    r.consumed = 32;
    std::vector<float> out;
    for (int b = 0; b < 2; ++b)
    {
        float in[36];
        for (int i = 0; i < 32; ++i)
            in[4 + i] = static_cast<float> (1 + b * 32 + i);
        float o[32];
        r.processBlock (o, in, 32);
        out.insert (out.end(), o, o + 32);
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (out[i], i < 3 ? 0.0f : static_cast<float> (i - 2)) << i;
}

TEST (Resampler, StreamedRampStaysContinuousAtEveryLaw)
{
    // A ramp is reproduced by every law (all are exact for straight lines), so the streamed
    // output must advance by exactly step per sample across call boundaries.
    for (const float step : { 0.5f, 1.0f, 1.2f, 1.6f, 2.0f, 2.5f })
    {
        Resampler r;
        r.step = step;
        std::vector<float> source (2000);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<float> (i);

        std::size_t read = 0;
        std::vector<float> out;
        for (int call = 0; call < 12; ++call)
        {
            const int outCount = 32;
            r.consumed = static_cast<int> (static_cast<float> (outCount) * step + r.phase);
            std::vector<float> in (4 + static_cast<std::size_t> (r.consumed) + 4);
            std::copy (source.begin() + static_cast<long> (read), source.begin() + static_cast<long> (read) + r.consumed, in.begin() + 4);
            read += static_cast<std::size_t> (r.consumed);
            float o[32];
            r.processBlock (o, in.data(), outCount);
            out.insert (out.end(), o, o + outCount);
        }
        for (std::size_t i = 8; i + 1 < out.size(); ++i)
            EXPECT_NEAR (out[i + 1] - out[i], step, 1e-3f) << "step " << step << " at " << i;
    }
}

TEST (Resampler, BufferAndStreamChooseTheirLawsByTheirOwnBounds)
{
    // Alternating +1/-1: linear interpolation at phase 0 returns the sample itself, the
    // 0.2037347 smoothing kernel returns 0.5926 - 2·0.2037347 of it.
    float in[40];
    for (int i = 0; i < 40; ++i)
        in[i] = (i % 2 == 0) ? 1.0f : -1.0f;

    Resampler buffer;
    buffer.step = 1.3f;
    float out[8];
    buffer.processBuffer (out, in, 8);
    EXPECT_FLOAT_EQ (out[0], in[1]);
    EXPECT_EQ (buffer.consumed, 10);

    Resampler stream;
    stream.step = 1.3f;
    stream.history[0] = 1.0f; stream.history[1] = -1.0f; stream.history[2] = 1.0f; stream.history[3] = -1.0f;
    stream.consumed = 10;
    float streamIn[40];
    std::copy (in, in + 40, streamIn);
    stream.processBlock (out, streamIn, 8);
    EXPECT_NEAR (out[0], -(0.5926f - 2.0f * 0.2037347f), 1e-6f);
}
