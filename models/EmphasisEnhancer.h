#pragma once

#include "models/ModelThreading.h"

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/MeterBallistics.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>

/** One channel of the emphasis enhancer: the signal high-passed at 16 Hz and pre-emphasised
    (a shelf 12 dB down below about 380 Hz, rising to 1.5 kHz, and a 20 kHz low-pass), then
    held by a gain in feedback from the weighted, log-domain level of its own output (a
    detector rising between about 1.6 and 13.7 kHz above a 50 Hz high-pass). */
struct EmphasisEnhancerChannel
{
    void prepare (float sampleRate) noexcept;
    void clear() noexcept;
    void process (float* out, const float* in, float inputGain, float outputGain) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    BiquadSection signalHighPass, emphasis, detectorHighPass, weighting;
    FirstOrderSection signalHighPass1;
    float gain = 12.182494f;      // e^2.5
    float logLevel = -5.0f;
    float attack = 0.0f, release = 0.0f;
};

/** The emphasis enhancer stage: each channel through EmphasisEnhancerChannel, mixed with the
    dry input by "Dry", "Wet" and "Level", with a meter on the wet left channel. While the
    active flag is 0 it only lets its meter fall (its owner passes the input). One of the two
    stages of the enhancer model.

    Threads. Setters, reset and setActive may be called from any thread while the audio thread
    runs process: they store values or requests that the audio thread applies at the start of
    its next block. The meter is read from a published value. prepare must not overlap
    process. */
class EmphasisEnhancer : public TEffect
{
public:
    EmphasisEnhancer();
    ~EmphasisEnhancer() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void decayMeters (int milliseconds) override;

    /** The base behaviour (switching back on resets the stage), with the state kept in an
        atomic that process reads. */
    void setActive (int state) override;

    // Read-only views of the audio side for tests; use them where process runs.
    const EmphasisEnhancerChannel& getChannel (int i) const noexcept { return channel[i == 1 ? 1 : 0]; }
    float getDryTarget() const noexcept { return dry.target; }
    float getWetTarget() const noexcept { return wet.target; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;

    int inputChannels = 1, outputChannels = 1;

    // Audio side.
    EmphasisEnhancerChannel channel[2];
    SmoothedGain dry { 0.5f }, wet { 0.5f }, level { 1.0f };
    float inputGain = 1.0f, outputGain = 1.0f;
    MeterBallistics meter;
    SampleBlock guarded[2];

    // Crossing.
    static constexpr int parameterCount = 4;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
    modelkit::PublishedMeter published;
    std::atomic<int> activeState { 1 };
};
