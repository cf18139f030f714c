#pragma once

#include "models/EmphasisEnhancer.h"
#include "models/FourBandEnhancer.h"
#include "models/ModelThreading.h"

#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>

/** The enhancer model (model id 409): one of two enhancer stages, the four-band enhancer
    ("Model" 0) or the emphasis enhancer (1), behind one six-parameter table with its own
    output level. "Dry" and "Wet" reach the stages squared, and the four-band stage's wet
    amount also follows "Compression" (0.3 to 0.9 of the squared wet). Switching the model
    clears the stage switched to, so it starts from silence. The meter always shows the
    emphasis stage. It is also a member of the vocal chain.

    Threads. Setters, reset and setActive may be called from any thread while the audio thread
    runs process: they store values or requests that the audio thread applies at the start of
    its next block, where it forwards them to the stages. prepare must not overlap process. */
class ZorHalvoric : public TEffect
{
public:
    ZorHalvoric();
    ~ZorHalvoric() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void decayMeters (int milliseconds) override;

    /** Stores the state and passes it to the emphasis stage (which is reset when it comes
        back on); never resets this model itself. */
    void setActive (int state) override;

    // The stages, for tests; use them where process runs.
    FourBandEnhancer& getFourBand() noexcept { return fourBand; }
    EmphasisEnhancer& getEmphasis() noexcept { return emphasis; }
    int getModel() const noexcept { return model; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void setFourBandWet_() noexcept ZOR_NONBLOCKING;

    int inputChannels = 1, outputChannels = 1;

    // Audio side.
    FourBandEnhancer fourBand;
    EmphasisEnhancer emphasis;
    int model = 0;
    float wetPosition = 0.5f, compressionPosition = 0.5f;
    SmoothedGain level { 1.0f };

    // Crossing.
    static constexpr int parameterCount = 6;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
};
