#pragma once

// Timing a model over seconds of noise at 44.1 kHz stereo in 32-sample blocks, for the model
// benchmarks.

#include "tools/render/ModelRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace zor::bench
{
    constexpr double rate = 44100.0;
    constexpr int blocksPerSecond = 1378;  // 44100 / 32, rounded down

    /** Renders one second of noise per iteration through runner; beforeBlock (block) runs inside
        each block's timing (parameter moves), block counting on across iterations. Returns the
        total model time; blockTimes, when given, collects each block's time (up to about a
        million). */
    template <typename BeforeBlock>
    double timeSeconds (benchmark::State& state, zor::render::ModelRunner& runner, BeforeBlock&& beforeBlock,
                        std::vector<double>* blockTimes = nullptr)
    {
        const auto noise = zor::render::generate (zor::render::Signal::noise, 32 * blocksPerSecond, (float) rate, 0.0f, 0.5f);
        alignas (16) float left[32], right[32];
        float* blocks[2] = { left, right };
        if (blockTimes != nullptr)
            blockTimes->reserve (1 << 20);
        double total = 0.0;
        int block = 0;
        for (auto _ : state)
        {
            for (int b = 0; b < blocksPerSecond; ++b, ++block)
            {
                std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), left);
                std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), right);
                const auto start = std::chrono::steady_clock::now();
                beforeBlock (block);
                runner.processBlock (blocks);
                const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                total += elapsed;
                if (blockTimes != nullptr && blockTimes->size() < blockTimes->capacity())
                    blockTimes->push_back (elapsed);
            }
            benchmark::DoNotOptimize (left[0]);
        }
        return total;
    }

    /** Sorts the block times; returns their 99.9th percentile (0 without any). */
    inline double percentile999 (std::vector<double>& blockTimes)
    {
        std::sort (blockTimes.begin(), blockTimes.end());
        return blockTimes.empty() ? 0.0 : blockTimes[(size_t) (0.999 * (double) (blockTimes.size() - 1))];
    }
}
