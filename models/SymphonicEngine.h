#pragma once

#include "models/ChorusVoiceEngine.h"

#include "dsp/BiquadSection.h"
#include "dsp/SampleBlock.h"

/** The symphonic voice engine of the ensemble model: two sawtooth oscillators, a slow one and
    a fast one, drive three delays through a wave shaper; each side sums two voices (one of
    them shared by both sides) and ends in a 12 kHz low-pass. */
class SymphonicEngine : public ChorusVoiceEngine
{
public:
    SymphonicEngine();

    void prepare (int numInputs, int numOutputs, float sampleRate) noexcept;
    void reset() noexcept ZOR_NONBLOCKING;

    /** Depth control, normalised 0..1 (0 still leaves a depth of 0.3). */
    void setDepth (float n) noexcept { depth.setValue (0.7f * n + 0.3f); }
    /** Shape, -1..1: above 0 comb feedback 0.6c, else the wave blends towards a triangle by
        -c. */
    void setShape (float c) noexcept;
    /** Amount control, normalised 0..1. */
    void setAmount (float n) noexcept { amount.setValue (n); }

    void process (SampleBlock* outputs, const SampleBlock* inputs, float envelope, float random) noexcept ZOR_NONBLOCKING;

    /** The voices' wave at cycle position q (0..1) with the present shape blend. */
    float wave (float q) const noexcept ZOR_NONBLOCKING;

    // Exposed for tests and tools; touch them only where no block is being processed.
    // Combs 0-1 serve the left side, 2-3 the right.
    LowFrequencyOscillator oscillators[2];
    CombVariable combs[4] { CombVariable (delayLineLength), CombVariable (delayLineLength),
                            CombVariable (delayLineLength), CombVariable (delayLineLength) };
    BiquadSection lowPasses[2];

    float getShapeBlend() const noexcept { return blend; }

private:
    SmoothedGain depth { 0.5f };
    float blend = 0.0f;  // J: 0 the cosine wave, 1 the triangle
    SampleBlock voice;
};
