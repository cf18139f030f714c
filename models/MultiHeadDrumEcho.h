#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/TEffect.h"
#include "models/EchoDrum.h"
#include "models/EchoSupport.h"
#include "models/ModelSupport.h"
#include "models/ModelThreading.h"
#include "models/FourParameterCompressor.h"
#include "models/ParameterTables.h"

#include <atomic>

/** The multi-head drum echo (model id 412): two magnetic drums ("Top" and "Bot") of four
    playback heads each, with a head selector, per-head play and record switches, feedback,
    wow, tape hiss, a tone control, a two-band equaliser and a dry/wet mix, after the
    four-parameter input compressor. The drum time follows the host tempo when sync is on.
    One or two channels; the right channel runs a twin of the top drum or the bottom drum.

    Threads: setters and setTempo post their values; the audio thread applies them (head
    times, tone and equaliser designs, the drum hand-over) at the start of its next block, and
    carries out reset() and a switch back to active there too. Meter readings may be taken
    from any thread. prepare must not overlap process. */
class MultiHeadDrumEcho : public TEffect
{
public:
    MultiHeadDrumEcho();
    ~MultiHeadDrumEcho() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;

    /** The base behaviour (switching back on resets the model), with the state in an atomic
        that process reads. */
    void setActive (int state) override;

    /** The drums as the audio thread left them: 0 top, 1 top twin, 2 bottom (read where no
        block runs). */
    const EchoDrum& getDrum (int index) const noexcept { return drums[index]; }

    /** The input compressor stage (read where no block runs). */
    const FourParameterCompressor& getCompressor() const noexcept { return compressor; }

private:
    void takeRequests_() noexcept ZOR_NONBLOCKING;
    void resetNow_() noexcept ZOR_NONBLOCKING;
    void updateHeadTimes_() noexcept ZOR_NONBLOCKING;
    void updateEqualiser_() noexcept ZOR_NONBLOCKING;
    void updateTone_() noexcept ZOR_NONBLOCKING;
    void setMaskBit_ (int drumSet, bool record, int bit, bool on) noexcept ZOR_NONBLOCKING;

    int numInputs = 2, numOutputs = 2;
    float sampleRate = 44100.0f;
    float tonePosition = 0.5f;
    FourParameterCompressor compressor;
    EchoDrum drums[3];  // top, top twin, bottom
    int stereoMode = 0;
    int rightDrum = 0;  // 0 top twin, 1 bottom
    FirstOrderSection toneShelf[2];
    SampleBlock feedbackBlock[2], silentBlock;
    float mix = 0.2f, mixTarget = 0.2f;
    float level = 1.0f, levelTarget = 1.0f;
    float drumTime = 0.301f, timeMultiplier = 1.0f;
    bool sync = false;
    float tempo = 120.0f, syncDivision = 0.5f;
    bool equaliserOn = false;
    float band1Gain = 0.0f, band1Frequency = 400.0f, band1Q = 1.0f;
    float band2Gain = 0.0f, band2Frequency = 2000.0f, band2Q = 1.0f;
    BiquadSection band1[2], band2[2];
    SampleBlock compressed[2];

    modelkit::PendingValues<MultiHeadDrumEchoParameterCount> mailbox;
    echomodel::PostedValue postedTempo;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
    modelkit::SharedReading meterOutputs[3];
    std::atomic<int> rightDrumShown { 0 };
};
