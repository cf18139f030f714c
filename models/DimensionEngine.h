#pragma once

#include "models/ChorusVoiceEngine.h"

#include "dsp/BiquadSection.h"
#include "dsp/SampleBlock.h"

/** The dimension voice engine of the ensemble model: two voices, one per side, whose delays
    sweep in opposite directions under one triangle oscillator; each voice is band-limited,
    slightly saturated and high-passed, and each output mixes its own voice (in antiphase)
    with the other side's. Four mode switches choose the speed factor and the delay range. */
class DimensionEngine : public ChorusVoiceEngine
{
public:
    DimensionEngine();

    void prepare (int numInputs, int numOutputs, float sampleRate) noexcept;
    void reset() noexcept ZOR_NONBLOCKING;

    /** Speed in Hz; the mode choice is applied again. */
    void setSpeed (float hz) noexcept;
    /** Depth control, normalised 0..1 (the sweep is scaled by 2n). */
    void setDepth (float n) noexcept { depth = 2.0f * n; }
    /** Shape, -1..1: above 0 comb feedback 0.6c on a triangle, else the triangle blends
        towards an inverted cosine by -c. */
    void setShape (float c) noexcept;
    /** Amount control, normalised 0..1. */
    void setAmount (float n) noexcept { amount.setValue (2.0f * n); }
    /** Mode switch 0..3 (Mode1..Mode4). */
    void setMode (int mode, bool on) noexcept;

    /** outputs[0] (and outputs[1] with two outputs) from inputs with the model's envelope and
        random value. */
    void process (SampleBlock* outputs, const SampleBlock* inputs, float envelope, float random) noexcept ZOR_NONBLOCKING;

    /** The filters of one voice, in the order of its signal path. */
    struct Voice
    {
        BiquadSection lowPass4000, lowPass4150, peak330, highPass110;
    };

    // Exposed for tests and tools: the voices' filters, lines and the oscillator. Touch them
    // only where no block is being processed.
    Voice voices[2];
    CombVariable combs[2] { CombVariable (delayLineLength), CombVariable (delayLineLength) };
    LowFrequencyOscillator oscillator;

    float getSpeedFactor() const noexcept { return speedFactor; }
    float getBaseDelay() const noexcept { return baseDelay; }
    float getDelayRange() const noexcept { return delayRange; }

private:
    void applyModes_() noexcept;
    void runVoice_ (Voice& v, float* t) noexcept ZOR_NONBLOCKING;

    bool modes[4] = { false, false, false, false };
    float depth = 1.0f;
    float speedFactor = 1.0f;
    float baseDelay = 0.0041f;
    float delayRange = 0.00298f;
};
