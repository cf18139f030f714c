#pragma once

#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/MeterBallistics.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "models/CompressorParts.h"
#include "models/ModelThreading.h"
#include "models/ParameterTables.h"

/** One compressor core of the VCA bus compressor: a feedback detector on the gained side
    chain, a knee and ratio law, a two-capacitor attack and release network (or the automatic
    two-time-constant release), and the exponential gain cell. One or two linked channels. */
struct VcaBusChannel
{
    VcaBusChannel() noexcept;

    void prepare (float rate, int channels) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;

    void setThreshold (float n) noexcept;
    void setAttack (float n) noexcept ZOR_NONBLOCKING;
    void setRatio (float n) noexcept ZOR_NONBLOCKING;
    void setRelease (float n) noexcept ZOR_NONBLOCKING;
    void setSidechainFrequency (float hz) noexcept ZOR_NONBLOCKING;

    /** One block; in1, out1 and detect1 are used with two channels only. outputs may be the
        inputs. */
    void process (float* out0, float* out1, const float* in0, const float* in1,
                  const float* detect0, const float* detect1) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    int channelCount = 2;
    SmoothedGain inputGain { 1.0f };
    SmoothedGain makeup { 1.0f };   // scale A is the solo factor
    float ratioFactor = 13.98f;
    Clipper kneeRectifier, releaseRectifier;
    FirstOrderSection controlSmoother;
    FirstOrderSection sidechainFilter[2];
    float sidechainFrequency = 10.0f;
    float thresholdTerm = 0.1031f;
    bool autoRelease = false;
    float attackResistor = 17553.0f;
    float releaseResistor = 482425.0f;
    double a1 = 0.0, a2 = 0.0, r1 = 0.0, r2 = 0.0;
    double e1 = 0.0, e2 = 0.0;
    float control = 0.0f;
    float fondoScalaGainReduction = 0.0f;  // kept; nothing reads it
    modelkit::SharedReading gainReduction { 0.0f };  // dB

private:
    void updateIntegration_() noexcept ZOR_NONBLOCKING;
    SampleBlock controlBlock;
};

/** The VCA bus compressor (model id 411): threshold, attack, ratio, release with an automatic
    position, make-up, a side-chain high-pass, input gain, parallel mix and output level, on a
    linked stereo pair or on mid and side with their own settings and solos. No latency.

    As built, the parallel mix and the output level start at 0: the model is silent until its
    owner sets "Parallel" and "Output" (every host sets all parameters after creating it).

    Threads: setters post their values; the audio thread applies them (every law, mode
    switch and redesign) at the start of its next block, and carries out reset() there too.
    Meter readings may be taken from any thread. prepare and decayMeters must not overlap
    process. */
class VcaBusCompressor : public TEffect
{
public:
    VcaBusCompressor();

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void setActive (int state) override;
    void decayMeters (int milliseconds) override;

    /** The cores as the audio thread left them: 0 stereo, 1 mid, 2 side (read where no block runs). */
    const VcaBusChannel& getCore (int index) const noexcept { return cores[index]; }

private:
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;

    int numInputs = 2;
    float sampleRate = 44100.0f;
    bool midSide = false;
    VcaBusChannel cores[3];
    modelkit::CompressorMeters meters;
    SmoothedGain parallelMix { 0.0f }, outputLevel { 0.0f };
    bool midSolo = false, sideSolo = false;
    std::atomic<bool> midSideShown { false };
    std::atomic<int> inputsShown { 2 };
    SampleBlock mid, side, midOut, sideOut, detectMid, detectSide;
    modelkit::PendingValues<VcaBusCompressorParameterCount> mailbox;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
};
