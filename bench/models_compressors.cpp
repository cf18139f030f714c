// The compressor models at 44.1 kHz stereo in 32-sample blocks on noise, compressing, at each
// oversampling setting they have; and the four-parameter stage of the echo models.
//
// Each iteration renders one second of audio. Reported per run: the time for that second
// (real_time), the model's share of real time (rt_fraction) and the 99.9th percentile of the
// block times (p999_block_us).

#include "bench/ModelBenchSupport.h"

#include "models/FourParameterCompressor.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
    using zor::bench::blocksPerSecond;
    using zor::bench::rate;

    // One benchmark case. The settings are applied once, before timing starts, and the
    // oversampling choice is applied after them through its own parameter index.
    struct Setup
    {
        int id;
        std::vector<zor::render::ParameterSetting> settings;
        int oversamplingIndex;  // -1: none
    };

    // The benchmark's first argument is a row number here, so reordering the rows means changing
    // the Args list at the end too.
    const Setup setups[] = {
        { 406, { { 11, 100 }, { 0, -6 }, { 4, 2 }, { 19, 3 } }, 21 },
        { 404, { { 1, 6 }, { 5, 6 }, { 10, 0 } }, 18 },
        { 411, { { 13, 100 }, { 14, 0 }, { 0, -10 }, { 2, 0.6f } }, -1 },
        { 413, { { 10, 100 }, { 11, 0 }, { 1, 60 }, { 0, 40 } }, 17 },
    };

    // Calls process with 32 mono samples at a time. The whole call is timed, so the callers'
    // copying into two channels counts as model time, unlike in zor::bench::timeSeconds, which
    // copies before starting its clock.
    template <typename Process>
    void timeSecond (benchmark::State& state, Process&& process)
    {
        // 32 * 1378 is 44096 samples, four short of a full second. Each iteration replays them
        // while the model keeps its state from the one before.
        const auto noise = zor::render::generate (zor::render::Signal::noise, 32 * blocksPerSecond, (float) rate, 0.0f, 0.5f);
        std::vector<double> blockTimes;
        blockTimes.reserve (1 << 20);
        double total = 0.0;
        for (auto _ : state)
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                const auto start = std::chrono::steady_clock::now();
                process (noise.data() + 32 * b);
                const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                total += elapsed;
                // Stops at the reserved capacity, about 760 iterations' worth, so the vector never
                // reallocates. The total still includes later blocks.
                if (blockTimes.size() < blockTimes.capacity())
                    blockTimes.push_back (elapsed);
            }
        state.counters["rt_fraction"] = total / (double) state.iterations();
        // Sorts the times in place. A single iteration has 1378 of them and picks index 1375, the
        // third slowest; the factor turns seconds into microseconds.
        state.counters["p999_block_us"] = zor::bench::percentile999 (blockTimes) * 1e6;
    }

    void compressorSecond (benchmark::State& state)
    {
        const auto& setup = setups[state.range (0)];
        const int oversampling = (int) state.range (1);
        // Must return before the timing loop, as a skipped run may not enter it. None of the
        // registered cases gets here; it catches a new Args row that asks a model without the
        // parameter for oversampling.
        if (oversampling > 0 && setup.oversamplingIndex < 0)
        {
            state.SkipWithError ("no oversampling");
            return;
        }
        zor::render::ModelRunner runner (setup.id, 2, (float) rate);
        runner.apply (setup.settings);
        if (setup.oversamplingIndex >= 0)
            runner.apply ({ { setup.oversamplingIndex, (float) oversampling } });
        alignas (16) float left[32], right[32];
        float* blocks[2] = { left, right };
        timeSecond (state, [&] (const float* in)
        {
            // The runner works in place on these two buffers, so the input has to be copied in
            // afresh for each block.
            std::copy (in, in + 32, left);
            std::copy (in, in + 32, right);
            runner.processBlock (blocks);
            benchmark::DoNotOptimize (left[0]);
        });
        // The argument is a setting, not a factor: 1 is labelled x2 and 2 is labelled x4, as in
        // "406 x4", while 0 adds nothing.
        state.SetLabel (std::to_string (setup.id) + (oversampling ? " x" + std::to_string (oversampling == 1 ? 2 : 4) : ""));
    }

    // Drives the stage directly, without a ModelRunner, and with separate input and output blocks.
    void fourParameterSecond (benchmark::State& state)
    {
        FourParameterCompressor stage;
        for (auto [index, value] : { std::pair { 0, 9.0f }, std::pair { 1, 1.0f }, std::pair { 2, 3.0f }, std::pair { 3, -4.0f } })
            stage.setParameter (index, 0, value);
        stage.prepare (2, 2, (float) rate);
        SampleBlock in[2], out[2];
        timeSecond (state, [&] (const float* x)
        {
            in[0].copyFrom (x);
            in[1].copyFrom (x);
            stage.process (out, in, 0);
            benchmark::DoNotOptimize (out[0][0]);
        });
    }
}

// The pairs are listed by hand because the rows differ: row 1 runs only settings 0 and 1, and row
// 2, which has no oversampling parameter, only 0.
BENCHMARK (compressorSecond)
    ->ArgNames ({ "model", "oversampling" })
    ->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 0, 2 })
    ->Args ({ 1, 0 })->Args ({ 1, 1 })
    ->Args ({ 2, 0 })
    ->Args ({ 3, 0 })->Args ({ 3, 1 })->Args ({ 3, 2 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK (fourParameterSecond)->Unit (benchmark::kMillisecond)->UseRealTime();
