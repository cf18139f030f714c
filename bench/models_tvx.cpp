// The program equaliser at 44.1 kHz stereo in 32-sample blocks with every section on:
// oversampling off and on; steady, with the five gliding controls always moving, and with
// every control moving on every block.
//
// Each iteration renders one second of audio. Reported per run: the time for that second
// (real_time), the model's own share of real time (rt_fraction, timed block by block), the
// worst single block measured (worst_block_us, and worst_block_fraction of a block's own
// 726 us) and the 99.9th percentile of the block times (p999_block_us).
//
// equaliserGlideWorstBlock plays the same second of gliding (or of every control moving) five
// times, each on a fresh model, and keeps each block's fastest time of the five: the worst of
// those is the model's own worst block, without what the system did to the thread meanwhile
// (worst_fastest_block_us, worst_fastest_block_fraction of a block's duration).
//
// scripts/bench-instructions.sh adds the instructions per stereo frame of every case.

#include "bench/ModelBenchSupport.h"

#include "models/ParameterTables.h"

#include <cmath>
#include <vector>

namespace
{
    using zor::bench::blocksPerSecond;
    using zor::bench::rate;
    constexpr double blockSeconds = 32.0 / rate;

    // Every section on with audible settings and the clipper working.
    const std::vector<zor::render::ParameterSetting> allSectionsOn = {
        { 0, 1 }, { 1, 3 }, { 2, -2 }, { 3, -3 }, { 4, 1 }, { 5, 2 }, { 6, 2 }, { 7, 6 }, { 8, 4 }, { 9, 5 },
        { 10, 3 }, { 11, 6 }, { 12, 1 }, { 13, 1 }, { 14, 5 }, { 15, 3 }, { 16, 1 }, { 17, 5 }, { 18, 6 },
        { 19, 4 }, { 20, 3 }, { 21, 1 }, { 22, 7 }, { 23, 2 }, { 25, -18 },
    };

    void keepGliding (TEffect& model, int block)
    {
        // The five gliding controls are sent to the far end every 100 blocks, so they never rest.
        if (block % 100 == 0)
            for (int index : { 14, 15, 17, 18, 19 })
                model.setParameter (index, 0, (block / 100) % 2 ? 10.0f : 0.0f);
    }

    void moveEveryControl (TEffect& model, int block)
    {
        // The glides as above; every other continuous control follows a slow sweep that
        // changes it on every block, as dense host automation would, and the selectors move.
        keepGliding (model, block);

        const float phase = static_cast<float> (block % 400) / 400.0f;
        const float sweep = 0.5f - 0.5f * std::cos (6.2831853f * phase);
        for (int index : { 1, 2, 5, 7, 9, 11, 13, 22, 23 })
        {
            const auto& d = TVXProgramEQParameterTable[index];
            model.setParameter (index, 0, d.minimum + (d.maximum - d.minimum) * (0.1f + 0.8f * sweep));
        }
        if (block % 50 == 0)
            for (int index : { 6, 8, 10, 16, 20, 21 })
                model.setParameter (index, 0, static_cast<float> ((block / 50) % 3));
    }

    void equaliserSecond (benchmark::State& state)
    {
        const bool oversampling = state.range (0) != 0;
        const int movement = (int) state.range (1);  // 0 steady, 1 glides moving, 2 every control moving

        zor::render::ModelRunner runner (419, 2, (float) rate);
        runner.apply (allSectionsOn);
        runner.apply ({ { 24, oversampling ? 1.0f : 0.0f } });

        std::vector<double> blockTimes;
        const double total = zor::bench::timeSeconds (state, runner, [&] (int block)
        {
            if (movement == 1)
                keepGliding (runner.getModel(), block);
            else if (movement == 2)
                moveEveryControl (runner.getModel(), block);
        }, &blockTimes);

        // The worst block includes whatever the system did to the thread meanwhile; the 99.9th
        // percentile shows the model's own worst case on a busy machine.
        const double p999 = zor::bench::percentile999 (blockTimes);
        const double worst = blockTimes.empty() ? 0.0 : blockTimes.back();
        state.counters["rt_fraction"] = total / (double) state.iterations();  // model time per second of audio
        state.counters["worst_block_us"] = worst * 1e6;
        state.counters["worst_block_fraction"] = worst / blockSeconds;
        state.counters["p999_block_us"] = p999 * 1e6;
    }

    void equaliserGlideWorstBlock (benchmark::State& state)
    {
        const bool oversampling = state.range (0) != 0;
        const int movement = (int) state.range (1);  // 1 glides moving, 2 every control moving
        constexpr int repeats = 5;

        const auto noise = zor::render::generate (zor::render::Signal::noise, 32 * blocksPerSecond, (float) rate, 0.0f, 0.5f);
        alignas (16) float left[32], right[32];
        float* blocks[2] = { left, right };
        std::vector<double> fastest ((size_t) blocksPerSecond);

        for (auto _ : state)
        {
            std::fill (fastest.begin(), fastest.end(), 1e9);
            for (int repeat = 0; repeat < repeats; ++repeat)
            {
                zor::render::ModelRunner runner (419, 2, (float) rate);
                runner.apply (allSectionsOn);
                runner.apply ({ { 24, oversampling ? 1.0f : 0.0f } });
                for (int b = 0; b < blocksPerSecond; ++b)
                {
                    std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), left);
                    std::copy (noise.begin() + 32 * b, noise.begin() + 32 * (b + 1), right);
                    const auto start = std::chrono::steady_clock::now();
                    if (movement == 1)
                        keepGliding (runner.getModel(), b);
                    else
                        moveEveryControl (runner.getModel(), b);
                    runner.processBlock (blocks);
                    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                    fastest[(size_t) b] = std::min (fastest[(size_t) b], elapsed);
                }
                benchmark::DoNotOptimize (left[0]);
            }
        }

        const double worst = *std::max_element (fastest.begin(), fastest.end());
        state.counters["worst_fastest_block_us"] = worst * 1e6;
        state.counters["worst_fastest_block_fraction"] = worst / blockSeconds;
    }
}

BENCHMARK (equaliserSecond)
    ->ArgNames ({ "oversampling", "movement" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 2 })->Args ({ 1, 2 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK (equaliserGlideWorstBlock)
    ->ArgNames ({ "oversampling", "movement" })
    ->Args ({ 1, 1 })->Args ({ 1, 2 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
