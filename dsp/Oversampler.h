#pragma once

#include "dsp/HalfBandFilters.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** Per-channel state of an oversampled stage: the up- and down-sampler states, the latency
    compensation used while oversampling is off, and a delay for parallel paths.

    The owning model keeps the buffer of 64 (2x) or 128 (4x) samples in between: the
    up-samplers write into it, the model processes it, the down-samplers read it. The path
    delays the signal by 3 samples at 2x and 4 samples at 4x (at the engine rate); models
    report that as their latency and delay their dry and bypass paths by the same amount. */
struct Oversampler
{
    Oversampler() noexcept { reset(); }

    /** Clears the first three floats of work, both up-sampler states, both down-sampling
        stages, latencyRing and tail. */
    void reset() noexcept ZOR_NONBLOCKING;

    /** Oversampling switched off: out = in delayed by the oversampling latency (the held tail
        first), then the filter states are cleared so that switching back on starts clean.
        out may be the same block as in. */
    void bypassBlock (SampleBlock& out, const SampleBlock& in) noexcept ZOR_NONBLOCKING;

    /** Delays a block in place by the oversampling latency (for a parallel dry path). */
    void delayBlock (SampleBlock& block) noexcept ZOR_NONBLOCKING;

    /** Keeps the last input samples of a processed block so that a later bypassBlock
        continues the delayed signal without a gap or a repeated sample. */
    void storeTail (const float* block) noexcept ZOR_NONBLOCKING;

    /** The path's delay in engine-rate samples: 4 at 4x, 3 otherwise. */
    int latency() const noexcept { return factor == 4 ? 4 : 3; }

    /** 2x path: 32 samples into 64 (halfBandUpsample2x) and back (halfBandDownsample2x). */
    void upsample2x (float* out64, const float* in32) noexcept ZOR_NONBLOCKING;
    void downsample2x (float* out32, const float* in64) noexcept ZOR_NONBLOCKING;

    /** The 2x path of two channels at once, through 64 interleaved (left, right) pairs; each
        channel's arithmetic is that of upsample2x and downsample2x. wide takes the
        wide-register kernels (only where wideRegisters::available()), with the same bits. */
    static void upsample2xPairs (Oversampler& left, Oversampler& right, float* outPairs,
                                 const float* inLeft, const float* inRight, bool wide = false) noexcept ZOR_NONBLOCKING;
    static void downsample2xPairs (Oversampler& left, Oversampler& right, float* outLeft, float* outRight,
                                   const float* inPairs, bool wide = false) noexcept ZOR_NONBLOCKING;

    /** 4x path: 32 samples into 128 through work, and back in two stages. */
    void upsample4x (float* out128, const float* in32) noexcept ZOR_NONBLOCKING;
    void downsample4x (float* out32, const float* in128) noexcept ZOR_NONBLOCKING;

    float work[64];       // intermediate 2x signal of the 4x path (FIR users keep their state at its start)
    float upState1[7];    // first 2x up-sampling stage
    float upState2[7];    // second up-sampling stage of the 4x path
    float downArea[halfBandDownsamplerAreaSize];  // 4x scratch (64), then the 4x first stage (6) and the final stage (6)
    int factor = 2;       // 2 or 4
    float latencyRing[4];
    float tail[4];        // the last input samples, delivered first by bypassBlock
};
