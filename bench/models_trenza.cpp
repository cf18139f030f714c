// The ensemble model at 44.1 kHz stereo in 32-sample blocks: each engine (dimension,
// ensemble, symphonic), with the second engine of dual mode off and on, the equaliser and the
// random control on. Each iteration renders one second of audio; rt_fraction is the model's
// share of real time.

#include "bench/ModelBenchSupport.h"

namespace
{
    using zor::bench::rate;

    void ensembleSecond (benchmark::State& state)
    {
        const int mode = (int) state.range (0);
        const bool dual = state.range (1) != 0;

        zor::render::ModelRunner runner (418, 2, (float) rate);
        runner.apply ({ { 0, (float) mode }, { 2, 1 }, { 3, 3 }, { 6, -2 }, { 9, 40 }, { 11, dual ? 1.0f : 0.0f },
                        { 13, 60 }, { 21, 40 }, { 43, 30 }, { 65, -30 } });

        const double total = zor::bench::timeSeconds (state, runner, [] (int) {});
        state.counters["rt_fraction"] = total / (double) state.iterations();
    }
}

BENCHMARK (ensembleSecond)
    ->ArgNames ({ "mode", "dual" })
    ->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 2, 0 })->Args ({ 2, 1 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
