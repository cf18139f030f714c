// The echo models at 44.1 kHz stereo in 32-sample blocks on noise, echoing: the drum echo
// with both drums running every head (and the hiss), and the tapped delay with all twelve
// taps and regeneration, in the free clock and in the scaled clock.
//
// Each iteration renders one second of audio. Reported per run: the time for that second
// (real_time), the model's share of real time (rt_fraction) and the 99.9th percentile of the
// block times (p999_block_us).

#include "tools/render/ModelRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blocksPerSecond = 1378;

    struct Setup
    {
        const char* label;
        int id;
        std::vector<zor::render::ParameterSetting> settings;
    };

    std::vector<zor::render::ParameterSetting> allTapsOn (float delayMode)
    {
        std::vector<zor::render::ParameterSetting> s { { 32, 1 }, { 34, 70 }, { 38, delayMode }, { 41, 50 }, { 43, 40 } };
        for (int index = 9; index <= 31; index += 2)
            s.push_back ({ index, 1 });
        return s;
    }

    const Setup setups[] = {
        { "412 all heads", 412, { { 1, 5 }, { 6, 6 }, { 7, 2 }, { 12, 1 }, { 13, 1 }, { 14, 1 }, { 17, 6 }, { 18, 2 },
                                  { 23, 1 }, { 24, 1 }, { 37, 1 }, { 38, 5 }, { 30, 1 }, { 31, 6 } } },
        { "414 free clock", 414, allTapsOn (0) },
        { "414 scaled clock", 414, allTapsOn (1) },
    };

    void echoSecond (benchmark::State& state)
    {
        const auto& setup = setups[state.range (0)];
        zor::render::ModelRunner runner (setup.id, 2, (float) rate);
        runner.apply (setup.settings);
        const auto noise = zor::render::generate (zor::render::Signal::noise, 32 * blocksPerSecond, (float) rate, 0.0f, 0.5f);
        alignas (16) float left[32], right[32];
        float* blocks[2] = { left, right };
        std::vector<double> blockTimes;
        blockTimes.reserve (1 << 20);
        double total = 0.0;
        for (auto _ : state)
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), left);
                std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), right);
                const auto start = std::chrono::steady_clock::now();
                runner.processBlock (blocks);
                const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                benchmark::DoNotOptimize (left[0]);
                total += elapsed;
                if (blockTimes.size() < blockTimes.capacity())
                    blockTimes.push_back (elapsed);
            }
        std::sort (blockTimes.begin(), blockTimes.end());
        state.counters["rt_fraction"] = total / (double) state.iterations();
        state.counters["p999_block_us"] = blockTimes.empty() ? 0.0 : blockTimes[(size_t) (0.999 * (double) (blockTimes.size() - 1))] * 1e6;
        state.SetLabel (setup.label);
    }
}

BENCHMARK (echoSecond)->DenseRange (0, 2)->ArgName ("setup")->Unit (benchmark::kMillisecond)->UseRealTime();
