// The echo models at 44.1 kHz stereo in 32-sample blocks on noise, echoing: the drum echo
// with both drums running every head (and the hiss), and the tapped delay with all twelve
// taps and regeneration, in the free clock and in the scaled clock.
//
// Each iteration renders one second of audio. Reported per run: the time for that second
// (real_time), the model's share of real time (rt_fraction) and the 99.9th percentile of the
// block times (p999_block_us).

#include "bench/ModelBenchSupport.h"

#include <string>
#include <vector>

namespace
{
    using zor::bench::rate;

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
        std::vector<double> blockTimes;
        const double total = zor::bench::timeSeconds (state, runner, [] (int) {}, &blockTimes);
        state.counters["rt_fraction"] = total / (double) state.iterations();
        state.counters["p999_block_us"] = zor::bench::percentile999 (blockTimes) * 1e6;
        state.SetLabel (setup.label);
    }
}

BENCHMARK (echoSecond)->DenseRange (0, 2)->ArgName ("setup")->Unit (benchmark::kMillisecond)->UseRealTime();
