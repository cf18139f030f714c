// The vocal channel strip (415) at 44.1 kHz stereo in 32-sample blocks on noise: every section
// running (space response 16 at full length, de-box, de-esser, gate and compressor working,
// the tape saturator and a tube voicing) at each oversampling setting; and the space section
// alone, its largest single cost.
//
// Each iteration renders one second of audio. Reported: the time for that second (real_time),
// the chain's share of real time (rt_fraction) and the 99.9th percentile of the block times
// (p999_block_us; a block lasts 726 us).

#include "tools/render/ModelRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blocksPerSecond = 1378;

    const std::vector<zor::render::ParameterSetting> everySection = {
        { 2, 2 }, { 3, 6 }, { 8, 8 }, { 9, 9 }, { 10, 6 }, { 14, 1 }, { 15, 5 },
        { 20, 6 }, { 22, 8 }, { 28, 14 }, { 71, -45 }, { 36, 4 }, { 38, 3 }, { 40, 5 }, { 68, 1 },
        { 45, 16 }, { 72, 200 }, { 46, 4 }, { 53, 4 }, { 60, -6 },
    };

    void vocalSecond (benchmark::State& state)
    {
        const bool spaceOnly = state.range (1) != 0;
        zor::render::ModelRunner runner (415, 2, (float) rate);
        runner.apply (everySection);
        runner.apply ({ { 64, (float) state.range (0) } });
        if (spaceOnly)
            for (int power : { 0, 6, 12, 17, 25, 32, 50, 58 })
                runner.apply ({ { power, 0.0f } });
        runner.settle (1000);

        const auto noise = zor::render::generate (zor::render::Signal::noise, 32 * blocksPerSecond, (float) rate, 0.0f, 0.5f);
        alignas (16) float left[32], right[32];
        float* blocks[2] = { left, right };
        std::vector<double> blockTimes;
        blockTimes.reserve (1 << 20);
        double total = 0.0;
        for (auto _ : state)
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                std::copy (noise.data() + 32 * b, noise.data() + 32 * b + 32, left);
                std::copy (noise.data() + 32 * b, noise.data() + 32 * b + 32, right);
                const auto start = std::chrono::steady_clock::now();
                runner.processBlock (blocks);
                const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                total += elapsed;
                if (blockTimes.size() < blockTimes.capacity())
                    blockTimes.push_back (elapsed);
                benchmark::DoNotOptimize (left[0]);
            }
        std::sort (blockTimes.begin(), blockTimes.end());
        state.counters["rt_fraction"] = total / (double) state.iterations();
        state.counters["p999_block_us"] = blockTimes.empty() ? 0.0 : blockTimes[(size_t) (0.999 * (double) (blockTimes.size() - 1))] * 1e6;
        state.SetLabel (spaceOnly ? "space only" : "every section");
    }
}

BENCHMARK (vocalSecond)
    ->ArgNames ({ "oversampling", "spaceOnly" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 0, 1 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
