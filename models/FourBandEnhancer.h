#pragma once

#include "models/ModelThreading.h"

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

/** One channel of the four-band enhancer: the signal split at 80 Hz, 3 kHz and 9 kHz into
    four bands, each driven through a gain that falls as its own envelope rises (up to +20 dB
    for a quiet band, never below -40 dB) and a soft clipper, then summed (only the two upper
    bands with the vocal flag) and clipped again. */
struct FourBandEnhancerChannel
{
    struct Band
    {
        float envelope = 0.0f;
        float attack = 0.0f, release = 0.0f;
        bool fast = false;
        Clipper clipper;
    };

    FourBandEnhancerChannel() noexcept;

    void prepare (float sampleRate) noexcept;
    void clear() noexcept;
    void process (float* out, const float* in) noexcept ZOR_NONBLOCKING;

    BiquadSection lowPass, highPass3000, highPass9000;
    Band bands[4];  // low, middle, 3 kHz and up, 9 kHz and up
    Clipper outputClipper;
    bool vocal = false;
    SampleBlock low, high1, high2;
};

/** The four-band enhancer stage: each channel through FourBandEnhancerChannel, mixed with the
    dry input by "Dry", "Wet" and "Level"; "Compression" trades input gain into the bands
    against output gain. One of the two stages of the enhancer model.

    Threads. Setters and reset may be called from any thread while the audio thread runs
    process: they store values or requests that the audio thread applies at the start of its
    next block. prepare must not overlap process. */
class FourBandEnhancer : public TEffect
{
public:
    FourBandEnhancer();
    ~FourBandEnhancer() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;

    // Read-only views of the audio side for tests; use them where process runs.
    const FourBandEnhancerChannel& getChannel (int i) const noexcept { return channel[i == 1 ? 1 : 0]; }
    float getDryTarget() const noexcept { return dry.target; }
    float getWetTarget() const noexcept { return wet.target; }
    float getCompressionInputGain() const noexcept { return inputGain; }
    float getCompressionOutputGain() const noexcept { return outputGain; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;

    int inputChannels = 1, outputChannels = 1;

    // Audio side.
    FourBandEnhancerChannel channel[2];
    SmoothedGain dry { 0.5f }, wet { 0.5f }, level { 1.0f };
    float inputGain = 1.0f, outputGain = 1.0f;
    SampleBlock guarded[2], temp;

    // Crossing.
    static constexpr int parameterCount = 5;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
};
