#pragma once

#include "dsp/FirstOrderSection.h"
#include "dsp/MeterBallistics.h"
#include "dsp/Oversampler.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "dsp/TubeStage.h"
#include "models/CompressorParts.h"
#include "models/ModelThreading.h"
#include "models/ParameterTables.h"

/** The FET compressor (model id 406): a feedback FET limiting amplifier with five ratio
    settings, three hardware revisions (output coloration), a linked stereo mode and a
    mid/side mode with separate side settings and solos, a parallel (dry) mix, level and
    gain-reduction meters, side-chain inputs and processing at 1x, 2x or 4x the rate.

    As built the parallel amount is 0, so only the dry path (times the master output) is
    heard until "Parallel" is raised.

    Threads: setters post their values; the audio thread applies them at the start of its
    next block. "Mode" and "Oversampling" prepare the model again there, with the stored
    channel count and rate, never on the setter's thread; reset() is carried out there too.
    getInfo reports the latency of the factor last asked for. Meter readings may be taken
    from any thread. prepare and decayMeters must not overlap process. */
class FetCompressor : public TEffect
{
public:
    /** One compressor: the stereo stage (two linked channels) or the mid or side stage. */
    struct Stage
    {
        void update() noexcept ZOR_NONBLOCKING;            // offsets, time constants, coloration
        void setLfSensitivity (float dB) noexcept ZOR_NONBLOCKING;
        void reset() noexcept ZOR_NONBLOCKING;

        /** One 32-sample block at the processing rate; in1, out1, detect1 only with two
            channels. outputs may be the inputs. */
        void process (float* out0, float* out1, const float* in0, const float* in1,
                      const float* detect0, const float* detect1) noexcept ZOR_NONBLOCKING;

        float rate = 44100.0f;
        int channels = 2;
        int ratio = 0;
        int revision = 1;
        SmoothedGain inputLevel { 1.0f };
        SmoothedGain outputLevel { 1.0f };  // scale A is the solo factor
        float attack = 0.5f, release = 0.5f;
        double ea = 0.0, er = 0.0;
        FirstOrderSection detector[2];
        float lfSensitivity = 0.0f;
        TubeStage tubes[2];
        double g = 0.0;
        float offset = -0.32f, slope = 1.0f;
        modelkit::SharedReading meter { 1.0f };        // gain-reduction meter (1 = none)
        modelkit::SharedReading harmonicLevel[2];      // the tube stages' levels, shared with the reader
        SampleBlock scratch, detectBlock[2];
    };

    FetCompressor();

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
    const Stage& getStage (int index) const noexcept { return stages[index]; }
    int getOversamplingFactor() const noexcept { return factor; }

private:
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void prepare_() noexcept ZOR_NONBLOCKING;
    void clear_() noexcept ZOR_NONBLOCKING;
    void processAtRate_ (SampleBlock* outputs, const SampleBlock* inputs, int sidechainChannels) noexcept ZOR_NONBLOCKING;

    int channelCount = 2;
    float sampleRate = 44100.0f;
    Stage stages[3];
    modelkit::CompressorMeters meters;
    float parallel = 0.0f;
    SmoothedGain masterInput { 1.0f }, masterOutput { 1.0f };
    float dryOutputGain = 1.0f, drySideGain = 1.0f;
    bool postParallel = false, midSolo = false, sideSolo = false, midSide = false;
    int factor = 1;
    modelkit::OversampledSlices<4> slices;
    SampleBlock scaled[4], work[6];

    std::atomic<int> factorShown { 1 };
    std::atomic<bool> midSideShown { false };
    std::atomic<int> channelsShown { 2 };
    modelkit::PendingValues<FetCompressorParameterCount> mailbox;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
};
