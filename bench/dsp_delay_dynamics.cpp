// The block delay line's reads (plain, gliding linear, gliding cubic), the variable comb and the
// feedback compressor core, per 32-sample block.

#include "dsp/CombVariable.h"
#include "dsp/DelayItem.h"
#include "dsp/FourParameterCompressorCore.h"
#include "dsp/SampleBlock.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    /** Writes a block and reads it back through `read`, which returns the next delay. */
    template <typename Read>
    void runDelay (benchmark::State& state, Read read)
    {
        // One line serves the whole run, so what a read finds is what earlier iterations wrote,
        // not only the current block.
        DelayItem line (1 << 15);
        line.clear();
        SampleBlock in, out;
        in.fill (2);
        // Starts at the first target, 1000, scaled by 8192, so the gliding reads have no initial
        // jump to make. It then carries what each read returns into the next.
        int delay = 1000 * 8192;
        int block = 0;
        for (auto _ : state)
        {
            line.writeBlock (in.data);
            // A target that moves every block, so that the reads glide.
            delay = read (line, out.data, delay, 1000.0f + (float) (block++ & 63) * 3.7f);
            benchmark::DoNotOptimize (out.data[0]);
        }
        state.SetItemsProcessed (state.iterations() * sampleBlockSize);
    }

    void delayReadBlock (benchmark::State& state)
    {
        // The target is truncated, so 1003.7 reads at 1003. The lambda hands `d` back unchanged
        // because a plain read has no glide position to carry on.
        runDelay (state, [] (DelayItem& l, float* out, int d, float target) { l.readBlock (out, (int) target); return d; });
    }

    void delayReadLinear (benchmark::State& state)
    {
        // The returned delay is where the next block's glide begins; dropping it would restart
        // each glide from the same place.
        runDelay (state, [] (DelayItem& l, float* out, int d, float target) { return l.readBlockLinear (out, d, target, 1.0f); });
    }

    void delayReadCubic (benchmark::State& state)
    {
        runDelay (state, [] (DelayItem& l, float* out, int d, float target) { return l.readBlockCubic (out, d, target, 1.0f); });
    }

    void combBlock (benchmark::State& state)
    {
        CombVariable comb (4096);
        comb.clear();
        comb.feedback = 0.6f;
        // The same 1600 as the first target, but scaled by 4096 here, not by the 8192 of runDelay.
        comb.currentDelay = 1600 * 4096;
        SampleBlock in, out;
        in.fill (2);
        int block = 0;
        for (auto _ : state)
        {
            // The target climbs by 1 a block from 1600 to 1631, then falls back by 31 at block 32,
            // so the comb also meets a larger move.
            comb.processBlock (out.data, in.data, 1600.0f + (float) (block++ & 31));
            benchmark::DoNotOptimize (out.data[0]);
        }
        state.SetItemsProcessed (state.iterations() * sampleBlockSize);
    }

    void compressorCoreStereoBlock (benchmark::State& state)
    {
        FourParameterCompressorCore core;
        core.prepare (2, 2, 48000.0f);
        // Raised to the 960th power this gives 0.01: 20 ms at 48 kHz to fall to 1%. The release
        // below is defined differently, falling to about 1/e over 48000 samples, one second.
        core.attackCoef = std::pow (10.0f, -2.0f / (0.02f * 48000.0f));
        core.releaseCoef = std::pow (2.718f, -1.0f / 48000.0f);
        core.slope = -2.2f;
        core.detectorFilter[0].setHighPass (200.0f);
        core.detectorFilter[1] = core.detectorFilter[0];
        core.makeupFilter[0].sampleRate = 48000.0f;
        core.makeupFilter[0].setDualShelf (100.0f, 0.85f, 18000.0f, 0.85f);
        // Copied only after the rate and the shelves are set, so both channels run the same
        // design.
        core.makeupFilter[1] = core.makeupFilter[0];
        core.setLinearGainMode (0);
        core.inputGain.setValue (2.8f);

        SampleBlock in[2], out[2];
        in[0].fill (2);
        in[1].fill (2);
        for (auto _ : state)
        {
            core.processBlock (out, in, 0);
            benchmark::DoNotOptimize (out[0].data[0]);
        }
        // Counts 32 per iteration although two channels are processed, so the reported rate is in
        // stereo frames.
        state.SetItemsProcessed (state.iterations() * sampleBlockSize);
    }
}

BENCHMARK (delayReadBlock);
BENCHMARK (delayReadLinear);
BENCHMARK (delayReadCubic);
BENCHMARK (combBlock);
BENCHMARK (compressorCoreStereoBlock);
