// The convolution engine's cost per 32-sample block for long stereo responses. The stepped
// schedule keeps the cost flat: the counters give the mean and the worst block over whole
// periods of the largest segment (worst_us / mean_us near 1-3 rather than the hundreds a whole
// transform per period would give).

#include "dsp/ConvolutionEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
    void engineBlocks (benchmark::State& state)
    {
        const int length = static_cast<int> (state.range (0));
        const float rate = static_cast<float> (state.range (1));
        std::vector<float> ir (static_cast<std::size_t> (length));
        std::uint32_t seed = 1;
        for (std::size_t i = 0; i < ir.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            ir[i] = (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f) * 0.01f;
        }
        ConvolutionEngine engine;
        engine.prepare (2, rate);
        const float* data[2] = { ir.data(), ir.data() };
        engine.loadImpulseResponse (data, length, false, 44100.0f);

        SampleBlock in[2], out[2];
        in[0].fill (2);
        in[1].fill (2);
        double worst = 0.0, total = 0.0;
        long blocks = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            engine.process (out, in);
            const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (out[0].data[0]);
            if (blocks >= 1024)   // past the first periods
            {
                worst = std::max (worst, us);
                total += us;
            }
            ++blocks;
        }
        const long measured = std::max (1L, blocks - 1024);
        state.counters["mean_us"] = total / static_cast<double> (measured);
        state.counters["worst_us"] = worst;
        state.SetItemsProcessed (state.iterations() * sampleBlockSize);
    }
}

    /** What one block would cost without the stepped schedule: a whole forward and inverse
        transform of the 4096-sample partitions' size, for each of two channels. */
    void wholeTransformsInOneBlock (benchmark::State& state)
    {
        RealFft fft (8192);
        std::vector<float> data (8192, 0.25f);
        for (auto _ : state)
            for (int channel = 0; channel < 2; ++channel)
            {
                fft.forward (data.data());
                fft.inverse (data.data());
                benchmark::DoNotOptimize (data[0]);
            }
    }

BENCHMARK (wholeTransformsInOneBlock)->Unit (benchmark::kMicrosecond);

// Stereo, 32-sample blocks: 4 s and 7.3 s responses at 44.1 kHz, 4 s at 96 kHz (half rate).
BENCHMARK (engineBlocks)->Args ({ 176401, 44100 })->Args ({ 321087, 44100 })->Args ({ 176401, 96000 })
    ->Iterations (20000)->Unit (benchmark::kMicrosecond);
