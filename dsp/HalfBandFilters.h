#pragma once

#include "dsp/RealtimeAnnotations.h"

// Up- and down-samplers of the oversampled stages: polyphase half-band filters made of
// first-order all-pass sections, a short FIR half-band and a cubic interpolator.
//
// Every all-pass section computes y = k·x + s, then s = x - k·y, which is the all-pass
// (k + z^-1)/(1 + k·z^-1) at the rate the stage runs.

/** Clears a 7-float up-sampler state. */
void resetHalfBandUpsampler (float* state) noexcept ZOR_NONBLOCKING;

/** 2x up-sampling of count inputs into 2·count outputs. State floats 1-3 hold the even
    branch, floats 4-5 the odd branch. No gain is applied. */
void halfBandUpsample2x (float* state, float* out, const float* in, int count) noexcept ZOR_NONBLOCKING;

/** halfBandUpsample2x of two channels at once (each with its own state) into 2·count
    interleaved (left, right) pairs; each channel's arithmetic is that of halfBandUpsample2x. */
void halfBandUpsample2xPairs (float* stateLeft, float* stateRight, float* outPairs,
                              const float* inLeft, const float* inRight, int count) noexcept ZOR_NONBLOCKING;

/** The same compiled for the wide registers (call only where wideRegisters::available()). */
void halfBandUpsample2xPairsWide (float* stateLeft, float* stateRight, float* outPairs,
                                  const float* inLeft, const float* inRight, int count) noexcept ZOR_NONBLOCKING;

/** The second 2x stage of the 4x path. State floats 1-2 even branch, 4-5 odd branch. */
void halfBandUpsample2xSecondStage (float* state, float* out, const float* in, int count) noexcept ZOR_NONBLOCKING;

/** 2x up-sampling by the FIR half-band -1/16, 9/16, 9/16, -1/16 with the three previous
    inputs in state; count >= 3. The output trails the input by three output samples. */
void firUpsample2x (float* state, float* out, const float* in, int count) noexcept ZOR_NONBLOCKING;

/** 32 -> 128 samples by 4-point Catmull-Rom interpolation, three previous inputs in state.
    The output trails the input by two input samples. */
void cubicUpsample4x (float* state, float* out, const float* in) noexcept ZOR_NONBLOCKING;

/** Clears one 6-float down-sampling stage. */
void resetHalfBandDownsampler (float* state) noexcept ZOR_NONBLOCKING;

/** Number of floats of the down-sampling area that both down-samplers take as their state:
    64 floats of 4x scratch, 6 floats of the first 4x stage, 6 floats of the final stage. */
inline constexpr int halfBandDownsamplerAreaSize = 76;

/** 64 -> 32 samples; state is the start of the 76-float down-sampling area. */
void halfBandDownsample2x (float* state, float* out, const float* in) noexcept ZOR_NONBLOCKING;

/** halfBandDownsample2x of two channels at once: 64 interleaved (left, right) pairs into two
    32-sample blocks, each channel's arithmetic that of halfBandDownsample2x. */
void halfBandDownsample2xPairs (float* stateLeft, float* stateRight, float* outLeft, float* outRight,
                                const float* inPairs) noexcept ZOR_NONBLOCKING;

/** The same compiled for the wide registers (call only where wideRegisters::available()). */
void halfBandDownsample2xPairsWide (float* stateLeft, float* stateRight, float* outLeft, float* outRight,
                                    const float* inPairs) noexcept ZOR_NONBLOCKING;

/** 128 -> 32 samples in two stages; state is the start of the 76-float down-sampling area,
    whose first 64 floats receive the intermediate 2x signal. */
void halfBandDownsample4x (float* state, float* out, const float* in) noexcept ZOR_NONBLOCKING;
