#pragma once

#include "models/ChorusVoiceEngine.h"

#include "dsp/BiquadSection.h"
#include "dsp/SampleBlock.h"

/** The ensemble voice engine of the ensemble model: per side a band-limited, voiced copy of
    the input feeds three delay lines, each swept by its own oscillator at a rate of its own;
    the side's output is the sum of the three voices. */
class EnsembleEngine : public ChorusVoiceEngine
{
public:
    EnsembleEngine();

    void prepare (int numInputs, int numOutputs, float sampleRate) noexcept;
    void reset() noexcept ZOR_NONBLOCKING;

    /** Depth control, normalised 0..1. */
    void setDepth (float n) noexcept { depth.setValue (n); }
    /** Shape, -1..1: above 0 comb feedback 0.6c on sine oscillators, else the oscillators run
        the triangle-to-inverted-cosine blend at 1 + c. */
    void setShape (float c) noexcept;
    /** Amount control, normalised 0..1. */
    void setAmount (float n) noexcept { amount.setValue (n); }

    void process (SampleBlock* outputs, const SampleBlock* inputs, float envelope, float random) noexcept ZOR_NONBLOCKING;

    /** The voicing filters of one side, in the order of its signal path. */
    struct Side
    {
        BiquadSection bandPass, peak300, peak8000;
    };

    // Exposed for tests and tools; touch them only where no block is being processed.
    // Oscillators and combs 0-2 serve the left side, 3-5 the right.
    Side sides[2];
    LowFrequencyOscillator oscillators[6];
    CombVariable combs[6] { CombVariable (delayLineLength), CombVariable (delayLineLength), CombVariable (delayLineLength),
                            CombVariable (delayLineLength), CombVariable (delayLineLength), CombVariable (delayLineLength) };

private:
    SmoothedGain depth { 0.5f };
    SampleBlock voiced, voice;
};
