// The vocal channel strip (415) at 44.1 kHz stereo in 32-sample blocks on noise: every section
// running (space response 16 at full length, de-box, de-esser, gate and compressor working,
// the tape saturator and a tube voicing) at each oversampling setting; and the space section
// alone, its largest single cost.
//
// Each iteration renders one second of audio. Reported: the time for that second (real_time),
// the chain's share of real time (rt_fraction) and the 99.9th percentile of the block times
// (p999_block_us; a block lasts 726 us).

#include "bench/ModelBenchSupport.h"

#include <vector>

namespace
{
    using zor::bench::rate;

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

        std::vector<double> blockTimes;
        const double total = zor::bench::timeSeconds (state, runner, [] (int) {}, &blockTimes);
        state.counters["rt_fraction"] = total / (double) state.iterations();
        state.counters["p999_block_us"] = zor::bench::percentile999 (blockTimes) * 1e6;
        state.SetLabel (spaceOnly ? "space only" : "every section");
    }
}

BENCHMARK (vocalSecond)
    ->ArgNames ({ "oversampling", "spaceOnly" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 0, 1 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
