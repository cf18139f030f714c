// The four-band console (410), stepped broadcast (405) and console preamp (408) equalisers at
// 44.1 kHz stereo in 32-sample blocks with every band working: oversampling off and on; steady,
// and with every continuous control moving on every block (each move asks for a redesign,
// which the audio thread makes at the start of the next block).
//
// Each iteration renders one second of audio. Reported: the time for that second (real_time),
// the model's own share of real time (rt_fraction) and the 99.9th percentile of the block
// times (p999_block_us; a block lasts 726 us).

#include "bench/ModelBenchSupport.h"

#include <cmath>
#include <vector>

namespace
{
    using zor::bench::rate;

    struct Setup
    {
        int modelId;
        int oversamplingIndex;
        std::vector<zor::render::ParameterSetting> settings;  // every band audible
        std::vector<int> moving;                              // continuous controls swept
    };

    const Setup setups[] = {
        { 410, 18, { { 3, 0.8f }, { 7, 0.3f }, { 10, 0.9f }, { 13, 0.7f }, { 14, 0 }, { 16, 1 } }, { 0, 1, 2, 3, 6, 7, 9, 10, 12, 13 } },
        { 405, 11, { { 1, 7 }, { 3, 2 }, { 6, 8 }, { 7, 2 }, { 8, 1 } }, { 9, 10 } },
        { 408, 23, { { 0, 0.8f }, { 2, 0.7f }, { 5, 0.2f }, { 9, 0.8f }, { 13, 0.7f } }, { 1, 2, 4, 5, 8, 9, 12, 13, 15, 17, 22 } },
    };

    void equaliserSecond (benchmark::State& state)
    {
        const auto& setup = setups[state.range (0)];
        const bool oversampling = state.range (1) != 0;
        const bool moving = state.range (2) != 0;

        zor::render::ModelRunner runner (setup.modelId, 2, (float) rate);
        runner.apply (setup.settings);
        runner.apply ({ { setup.oversamplingIndex, oversampling ? 1.0f : 0.0f } });
        EffectInfo info;
        const auto* table = runner.getModel().getInfo (info);

        std::vector<double> blockTimes;
        const double total = zor::bench::timeSeconds (state, runner, [&] (int block)
        {
            if (! moving)
                return;
            const float sweep = 0.5f - 0.5f * std::cos (6.2831853f * (float) (block % 400) / 400.0f);
            for (int index : setup.moving)
            {
                const auto& d = table[index];
                runner.getModel().setParameter (index, 0, d.minimum + (d.maximum - d.minimum) * (0.1f + 0.8f * sweep));
            }
        }, &blockTimes);

        state.counters["rt_fraction"] = total / (double) state.iterations();
        state.counters["p999_block_us"] = zor::bench::percentile999 (blockTimes) * 1e6;
        state.SetLabel (setup.modelId == 410 ? "FourBandConsoleEQ" : setup.modelId == 405 ? "SteppedBroadcastEQ" : "ConsolePreampEQ");
    }
}

BENCHMARK (equaliserSecond)
    ->ArgNames ({ "model", "oversampling", "moving" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
