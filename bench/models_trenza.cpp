// The ensemble model at 44.1 kHz stereo in 32-sample blocks: each engine (dimension,
// ensemble, symphonic), with the second engine of dual mode off and on, the equaliser and the
// random control on. Each iteration renders one second of audio; rt_fraction is the model's
// share of real time.

#include "tools/render/ModelRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blocksPerSecond = 1378;  // 44100 / 32, rounded down

    void ensembleSecond (benchmark::State& state)
    {
        const int mode = (int) state.range (0);
        const bool dual = state.range (1) != 0;

        zor::render::ModelRunner runner (418, 2, (float) rate);
        runner.apply ({ { 0, (float) mode }, { 2, 1 }, { 3, 3 }, { 6, -2 }, { 9, 40 }, { 11, dual ? 1.0f : 0.0f },
                        { 13, 60 }, { 21, 40 }, { 43, 30 }, { 65, -30 } });

        const auto noise = zor::render::generate (zor::render::Signal::noise, 32 * blocksPerSecond, (float) rate, 0.0f, 0.5f);
        alignas (16) float left[32], right[32];
        float* blocks[2] = { left, right };
        double total = 0.0;
        for (auto _ : state)
        {
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), left);
                std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), right);
                const auto start = std::chrono::steady_clock::now();
                runner.processBlock (blocks);
                total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            }
            benchmark::DoNotOptimize (left[0]);
        }
        state.counters["rt_fraction"] = total / (double) state.iterations();
    }
}

BENCHMARK (ensembleSecond)
    ->ArgNames ({ "mode", "dual" })
    ->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 2, 0 })->Args ({ 2, 1 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
