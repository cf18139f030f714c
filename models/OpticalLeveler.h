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

/** One cell compressor of the optical leveler: a light-dependent cell (its control state
    charged quickly by the detector and released in two level-dependent stages) in a divider
    with 68 kilohm, the signal-dependent colour of the cell, and the input tube stage that the
    model runs before it. One or two linked channels. */
struct OpticalLevelerChannel
{
    OpticalLevelerChannel() noexcept;

    void prepare (float rate, int channels) noexcept ZOR_NONBLOCKING;
    void configure() noexcept ZOR_NONBLOCKING;
    void setSidechain (float n) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;

    /** The tube stage, in place on one block. */
    void tubeStage (float* block) noexcept ZOR_NONBLOCKING;

    /** One block; in1, out1 and detect1 only with two channels. outputs may be the inputs. */
    void process (float* out0, float* out1, const float* in0, const float* in1,
                  const float* detect0, const float* detect1) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    int channelCount = 2;
    SmoothedGain drive { 1.0f };
    SmoothedGain makeup { 1.0f };  // scale A is the solo factor
    float peakReduction = 0.0f;
    SampleBlock detectLeft, detectRight, gainBuffer, cellBuffer;
    Clipper tubeClipper, detectorClipper;
    float sidechainSetting = 0.0f;  // 1 - n
    BiquadSection sidechainFilter[2];
    float R = 1.0e6f;
    double V = 0.0;
    double attack = 0.0, fastRelease = 0.0, slowRelease = 0.0;
    modelkit::SharedReading gainReduction { 0.0f };
    float readingState = 0.0f, riseCoefficient = 0.0f, fallStep = 0.0f;
    int limit = 0, model = 0;
    FirstOrderSection colourHighPass[2];
    float colourFactor = -0.55f;
    float tubeDriveFactor = 1.1f;
    float attackBase = 0.12f;
    BiquadSection preFilter, postFilter, tubeLowPass;
    FirstOrderSection tubeHighPass;
    float k = 1.0f, h = 1.0f;
    modelkit::SharedReading harmonicLevel { 0.0f };
};

/** The optical leveling compressor (model id 413): peak reduction, make-up gain, compress or
    limit, two model voicings, a time-constant modifier, an input tube stage ("Harmonics"),
    linked stereo or mid/side with solos, input level, parallel mix, output level and 1x, 2x
    or 4x oversampling.

    As built the parallel mix and the output level are 0: the model is silent until its owner
    sets "Output" (and "Parallel" for the compressed signal); every host sets all parameters.

    Threads: setters post their values; the audio thread applies them at the start of its
    next block. "Oversampling" prepares the model again there, with the stored input count and
    rate, never on the setter's thread; reset() is carried out there too. getInfo reports the
    latency of the factor last asked for. Meter readings may be taken from any thread; prepare
    and decayMeters must not overlap process. */
class OpticalLeveler : public TEffect
{
public:
    OpticalLeveler();

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void setActive (int state) override;
    void decayMeters (int milliseconds) override;

    /** 0 stereo, 1 mid, 2 side, as the audio thread left them (read where no block runs). */
    const OpticalLevelerChannel& getUnit (int index) const noexcept { return units[index]; }
    int getOversamplingFactor() const noexcept { return factor; }

private:
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void prepare_() noexcept ZOR_NONBLOCKING;
    void processCore_ (SampleBlock* outputs, const SampleBlock* inputs, int sidechainChannels) noexcept ZOR_NONBLOCKING;

    int numInputs = 2;
    float sampleRate = 44100.0f;
    bool midSide = false;
    OpticalLevelerChannel units[3];
    modelkit::CompressorMeters meters;
    SmoothedGain inputLevel { 1.0f }, parallelMix { 0.0f }, outputLevel { 0.0f };
    bool midSolo = false, sideSolo = false;
    SampleBlock scaled[4], work[4], msBlocks[4];
    int factor = 1;
    modelkit::OversampledSlices<4> slices;

    std::atomic<int> factorShown { 1 };
    std::atomic<bool> midSideShown { false };
    std::atomic<int> inputsShown { 2 };
    modelkit::PendingValues<OpticalLevelerParameterCount> mailbox;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
};
