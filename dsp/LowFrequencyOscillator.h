#pragma once

#include "dsp/RealtimeAnnotations.h"

#include <cstdint>

/** The control oscillator of the modulation models, ticked once per block.

    The phase is a 32-bit accumulator (one cycle = the whole 32-bit range), read as a signed
    value p with u = p·2^-31 in [-1, 1). Waveforms: 0 triangle (1 at the cycle's start, -1 at
    its middle), 1 square, 2 sawtooth, 3 sine, 4 random step (a new draw of the shared
    generator at the start and the middle of every cycle), 5 skewed triangle (from -1 up to 1
    at a point that shape sets and back; shape 0.5 is the symmetric triangle, shapes 0 and 1
    the falling and rising sawtooth), 6 a blend from the triangle (shape 0) to an inverted
    cosine (shape 1).

    The owner writes tickRate and tickPeriod (sampleRate/32 and 32/sampleRate when ticked once
    per block), then calls setup whenever waveform, frequency or shape change; it may set phase
    directly to start several oscillators at fixed offsets. */
struct LowFrequencyOscillator
{
    /** Ticked once per block at 44100 Hz: a 1 Hz triangle starting at phase 0. */
    LowFrequencyOscillator() noexcept;

    /** Stores the three and recomputes the phase increment and the skewed triangle's lines. */
    void setup (int newWaveform, float newFrequency, float newShape) noexcept ZOR_NONBLOCKING;

    /** Returns the current value, then advances the phase by one tick. */
    float tick() noexcept ZOR_NONBLOCKING;

    float tickRate = 44100.0f / 32.0f;
    float tickPeriod = 32.0f / 44100.0f;
    std::int32_t waveform = 0;
    float frequency = 1.0f;
    float syncDivision = 1.0f;       // tempo-sync settings kept for the owner, which sets
    std::int32_t spare = 0;          // frequency = syncBpm/(240·syncDivision) when
    float syncBpm = 120.0f;          // syncEnabled, before setup
    float shape = 0.5f;
    std::int32_t syncEnabled = 0;
    std::int32_t phaseIncrement = 0; // per tick
    std::int32_t skewSplit = 0;      // phase at which the skewed triangle turns
    float ownerValue = 0.0f;
    float heldRandom = 0.0f;         // value of the random step
    float riseSlope = 2.0f, riseOffset = 1.0f, fallSlope = -2.0f, fallOffset = 1.0f;
    std::int32_t phase = 0;
};
