// The console-and-tape chain (407), the valve distortion (329) and the enhancer (409) at
// 44.1 kHz stereo in 32-sample blocks, each with its costly parts on: the chain with wow and
// flutter, with tape oversampling off and on; the valve at full drive; the enhancer with each
// of its two stages. Each iteration renders one second of audio; rt_fraction is the model's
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

    void renderSecond (benchmark::State& state, int modelId, const std::vector<zor::render::ParameterSetting>& settings)
    {
        zor::render::ModelRunner runner (modelId, 2, (float) rate);
        runner.apply (settings);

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

    void consoleTapeSecond (benchmark::State& state)
    {
        renderSecond (state, 407, { { 1, 1 }, { 14, 40 }, { 19, (float) state.range (0) } });
    }

    void valveSecond (benchmark::State& state)
    {
        renderSecond (state, 329, { { 0, 18 }, { 2, (float) state.range (0) }, { 5, 0 }, { 4, 1 }, { 10, 1 } });
    }

    void enhancerSecond (benchmark::State& state)
    {
        renderSecond (state, 409, { { 0, (float) state.range (0) }, { 2, 80 } });
    }
}

BENCHMARK (consoleTapeSecond)->ArgNames ({ "oversampling" })->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (valveSecond)->ArgNames ({ "type" })->Arg (0)->Arg (8)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (enhancerSecond)->ArgNames ({ "model" })->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
