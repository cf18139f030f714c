#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/MeterBallistics.h"
#include "dsp/Oversampler.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "models/CompressorParts.h"
#include "models/ModelThreading.h"
#include "models/ParameterTables.h"

/** One channel of the variable-mu compressor: a gain that falls linearly with the voltage of
    a simulated timing network (one to three capacitors charged through a rectifier, six
    networks), its side-chain high-pass, the voicing filters and the tube stage. */
struct VariMuChannel
{
    VariMuChannel() noexcept;

    void setRate (float rate) noexcept ZOR_NONBLOCKING;
    void configure() noexcept ZOR_NONBLOCKING;
    void setSidechainFrequency (float hz) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;

    /** One block of the gain cell into out; returns the output level used. */
    float computeGain (float* out, const float* in, const float* sidechain) noexcept ZOR_NONBLOCKING;

    /** The tube stage in place, around the level x. */
    void tubeStage (float* block, float x) noexcept ZOR_NONBLOCKING;

    double a0 = 0.0, a1 = 0.0, r0 = 0.0, r1 = 0.0, r2 = 0.0;
    double gc = 0.00125, m = 0.0;
    double v = 0.0, u1 = 0.0, u2 = 0.0;
    float inputGain = 1.0f;
    SmoothedGain outputLevel { 1.0f };
    float thresholdScale = 0.0f;
    float dcThreshold = 0.2f;
    BiquadSection highShelf, peakA, peakB;
    FirstOrderSection outputHighPass, sidechainHighPass;
    float sidechainFrequency = 40.0f;
    Clipper tubeClipper, rectifier;
    float rate = 44100.0f;
    int timeConstant = 0;
    MeterBallistics inputMeter, outputMeter;
    int model = 0;
    int secondChannel = 0;
    float harmonicAmount = 0.25f;
    float tubeDrive = 1.0f;
    float calibration = -14.0f;
    modelkit::SharedReading gainReduction { 0.0f };
    modelkit::SharedReading harmonicLevel { 0.0f };
    SampleBlock scratch, detect;
};

/** The variable-mu compressor (model id 404): two channels as left/right or lateral/vertical
    (mid/side), stereo link, side-chain high-passes and an external side chain, a tube stage,
    parallel mix, output level, three voicings and optional 2x oversampling. It answers the
    meter query of kind 3.

    Threads: setters post their values; the audio thread applies them at the start of its
    next block. "Oversampling" prepares the model again there, with the stored input count and
    rate, never on the setter's thread; reset() is carried out there too. getInfo reports the
    latency of the setting last asked for. Meter readings may be taken from any thread; prepare
    and decayMeters must not overlap process. */
class VariMuCompressor : public TEffect
{
public:
    VariMuCompressor();

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    float getMeterValueOfKind (int kind, int spare, int index) override;
    void setActive (int state) override;
    void decayMeters (int milliseconds) override;

    /** As the audio thread left it (read where no block runs). */
    const VariMuChannel& getChannel (int index) const noexcept { return channels[index]; }
    bool isOversampling() const noexcept { return oversampling; }

private:
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void prepare_() noexcept ZOR_NONBLOCKING;
    void processCore_ (SampleBlock* outputs, const SampleBlock* inputs, int sidechainChannels) noexcept ZOR_NONBLOCKING;
    void publishMeters_() noexcept ZOR_NONBLOCKING;

    int numInputs = 2;
    float sampleRate = 44100.0f;
    VariMuChannel channels[2];
    SmoothedGain outputLevel { 1.0f }, parallelMix { 1.0f };
    bool lateralVertical = true;
    bool link = false;
    bool oversampling = false;
    modelkit::OversampledSlices<2> slices;
    SampleBlock dry[2], work[4];
    modelkit::SharedReading meterOutputs[4];  // input 0, input 1, output 0, output 1 (by channel)
    modelkit::SharedReading inputGainsShown[2];

    std::atomic<bool> oversamplingShown { false };
    std::atomic<bool> lateralVerticalShown { true };
    modelkit::PendingValues<VariMuCompressorParameterCount> mailbox;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
};
