#pragma once

#include "models/ModelThreading.h"

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/DelayItem.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/MeterBallistics.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>
#include <memory>

/** One analogue mixing-console channel strip or mix bus: a clipped low-frequency cancellation
    path, input trim and mix level, the voicing of one of three console models, per-instance
    component tolerances (so two instances of one console differ slightly, and its two
    channels differ from each other), soft and hard saturation, DC blocking, crosstalk between
    the channels and a VU/PPM meter per channel. It lives inside the console-and-tape chain,
    once as the input channel and once as the output bus.

    It is built prepared for two channels at 44.1 kHz, so a block processed before the owner's
    own prepare is already well defined.

    Threads. Setters, reset and setActive may be called from any thread while the audio thread
    runs process: they store values or requests that the audio thread applies at the start of
    its next block, so every design and state change is the audio thread's own. The meters are
    read from published values. prepare must not overlap process. */
class MixBusDSP : public TEffect
{
public:
    MixBusDSP();
    ~MixBusDSP() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void decayMeters (int milliseconds) override;

    /** 17 rows of 4 component factors; instance k reads rows k (channel 0) and k + 1
        (channel 1). */
    static const float consoleToleranceTable[17][4];

    // Read-only views of the audio side for tests; use them where process runs.
    int getConsoleModel() const noexcept { return model; }
    float getCrosstalkAmount() const noexcept { return crosstalkAmount; }
    float getLowFrequencyAmount() const noexcept { return lowAmount; }
    const BiquadSection& getToleranceFilter (int channel) const noexcept { return toleranceFilter[channel == 1 ? 1 : 0]; }
    const BiquadSection& getVoicing (int channel) const noexcept { return voicing[channel == 1 ? 1 : 0]; }
    const Clipper& getOutputClipper (int channel) const noexcept { return outputClipper[channel == 1 ? 1 : 0]; }
    const Clipper& getDriveSaturator() const noexcept { return driveSaturator; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void configureModel_ (int newModel) noexcept ZOR_NONBLOCKING;
    void tolerances_ (float* t) const noexcept;

    float sampleRate = 44100.0f;
    int channels = 2;

    // Audio side.
    int model = -1;
    float inputTrimDb = 0.0f, mixLevelDb = 0.0f;
    bool toleranceOn = true;
    int instance = 0;
    int power = 1;
    int busMode = 0;
    SmoothedGain trimGain { 1.0f }, mixGain { 1.0f };
    float lowAmount = 4.0f;
    float crosstalkAmount = 0.0f;

    BiquadSection lowPass[2];
    FirstOrderSection preEmphasis[2], deEmphasis[2];
    BiquadSection voicing[2], toleranceFilter[2];
    FirstOrderSection dcBlocker1[2], dcBlocker2[2];
    FirstOrderSection crosstalkHighPass[2];
    Clipper lowClipper, driveSaturator, outputClipper[2];
    MeterBallistics meters[2];
    std::unique_ptr<DelayItem> crosstalkDelay[2];  // 1024 samples each, no second ring
    SampleBlock guarded[2], crossA, crossB;

    // Crossing.
    static constexpr int parameterCount = 10;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
    modelkit::PublishedMeter published[2];
};
