#pragma once

#include "models/ModelThreading.h"

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/DelayItem.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/LowFrequencyOscillator.h"
#include "dsp/MeterBallistics.h"
#include "dsp/Oversampler.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>
#include <memory>

/** One pass over an analogue tape recorder: record level into a pre-emphasised, saturating
    tape and its de-emphasis, playback level, a frequency response set by tape speed and bias,
    tape hiss and mains hum (shaped by the head bump, the hum in opposite phase on the two
    channels), wow and flutter through a time-varying delay, optional 4x oversampling of the
    saturation and a VU/PPM meter per channel. It lives inside the console-and-tape chain and
    the vocal chain, which drive it through its parameters and its active flag.

    "Blend" is stored for the owner and never applied here: the stage's output is always the
    fully processed tape signal, and an owner that mixes it with its own input (the vocal
    chain) reads getBlend() and blends exactly once.

    It is built prepared for two channels at 44.1 kHz, so a block processed before the owner's
    own prepare is already well defined.

    Threads. Setters, reset and setActive may be called from any thread while the audio thread
    runs process: they store values or requests that the audio thread applies at the start of
    its next block. The meters are read from published values. prepare must not overlap
    process. */
class CakeTapeSim : public TEffect
{
public:
    CakeTapeSim();
    ~CakeTapeSim() override;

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

    /** The "Blend" position (0..1) for the owner to apply; 1 until set. */
    float getBlend() const noexcept { return blendShared.load (std::memory_order_relaxed); }

    /** The latency at the present setting: 4 samples with oversampling on, else 0. */
    int getLatencySamples() const noexcept;

    // Read-only views of the audio side for tests; use them where process runs.
    int getWowDelayFixed() const noexcept { return wowDelay; }
    const BiquadSection& getHeadBump() const noexcept { return headBump[0]; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void configureSpeedAndBias_() noexcept ZOR_NONBLOCKING;
    void addHissAndHum_ (SampleBlock* outputs) noexcept ZOR_NONBLOCKING;
    void wowAndFlutter_ (SampleBlock* outputs) noexcept ZOR_NONBLOCKING;

    struct HumOscillator
    {
        double cosine = 1.0, sine = 0.0;
        double stepCosine = 1.0, stepSine = 0.0;
        int counter = 0;
    };

    float sampleRate = 44100.0f;
    int channels = 2;

    // Audio side.
    int bias = 0, speed = 0;
    bool noiseEnabled = false, oversampling = false;
    float wowDepth = 0.0f;
    int wowDelay = 0;
    SmoothedGain recordGain { 1.0f }, playbackGain { 1.0f }, noiseGain { 0.0f }, blend { 1.0f };
    BiquadSection headBump[2], dip[2];
    FirstOrderSection tapeLowPass[2], tapeHighPass[2], preEmphasis[2], deEmphasis[2];
    MeterBallistics meters[2];
    Oversampler oversamplers[2];
    std::unique_ptr<DelayItem> wowLines[2];  // 16384 samples each
    Clipper tape;
    HumOscillator hum[4];
    SampleBlock humBlock, humInverted, noiseBlock, guarded[2];
    alignas (16) float upsampled[128];
    LowFrequencyOscillator wowSine, wowRandom, flutterSine, flutterRandom;
    BiquadSection wowSmoothing, flutterSmoothing;  // at the block rate

    // Crossing.
    static constexpr int parameterCount = 11;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
    modelkit::PublishedMeter published[2];
    std::atomic<int> activeState { 1 };
    std::atomic<float> blendShared { 1.0f };
};
