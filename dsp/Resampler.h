#pragma once

#include "dsp/RealtimeAnnotations.h"

/** Variable-ratio resampler for tape-speed effects and for bringing impulse responses to the
    engine rate.

    step is the number of input samples per output sample. Below 1 the output is a
    Catmull-Rom interpolation, up to 1.25 a linear one, above that one of two 4-tap smoothing
    kernels meant for decimation. */
struct Resampler
{
    /** Streaming resampling. in[0..3] are overwritten with the history and the new input
        samples follow from in[4]; consumed must hold the number of new input samples per call
        (the integer part of outCount·step plus the phase). Afterwards the phase is stored
        and the history holds in[consumed .. consumed + 3]. */
    void processBlock (float* out, float* in, int outCount) noexcept ZOR_NONBLOCKING;

    /** One-shot resampling of a buffer the caller padded with one zero before the data and
        three after it, from the stored phase and step. Sets consumed to the integer part of
        outCount·step + phase and stores the phase; the history is not touched. */
    void processBuffer (float* out, const float* in, int outCount) noexcept ZOR_NONBLOCKING;

    float phase = 0.0f;       // 0 <= phase < 1
    float step = 1.0f;        // input samples per output sample
    float history[4] = {};    // the last four input samples
    int consumed = 0;         // input samples consumed by one call
};
