// The console-and-tape chain (407), the valve distortion (329) and the enhancer (409) at
// 44.1 kHz stereo in 32-sample blocks, each with its costly parts on: the chain with wow and
// flutter, with tape oversampling off and on; the valve at full drive; the enhancer with each
// of its two stages. Each iteration renders one second of audio; rt_fraction is the model's
// share of real time.

#include "bench/ModelBenchSupport.h"

#include <vector>

namespace
{
    using zor::bench::rate;

    void renderSecond (benchmark::State& state, int modelId, const std::vector<zor::render::ParameterSetting>& settings)
    {
        zor::render::ModelRunner runner (modelId, 2, (float) rate);
        runner.apply (settings);
        const double total = zor::bench::timeSeconds (state, runner, [] (int) {});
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
