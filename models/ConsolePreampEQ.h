#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/Oversampler.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "models/ModelSupport.h"
#include "models/ModelThreading.h"

#include <atomic>

/** The console channel preamp and equaliser (model id 408).

    Per channel: a preamp gain with two ranges (the upper one drives a first saturation
    stage), a third-order low shelf, two mid bells, a high shelf, a second saturation stage,
    third-order high-pass and low-pass filters and the output level. Both saturation stages
    can run at twice the rate. Each band is an analog network whose components follow the
    knobs continuously; a cue lets one band be heard alone, and the equaliser can be switched
    off as a whole.

    Threads: the setters only store values in atomics and ask for designs; the audio thread
    makes every design (and every reset and switch) at the start of its next block. prepare
    must not overlap process. */
class ConsolePreampEQ : public TEffect
{
public:
    ConsolePreampEQ();
    ~ConsolePreampEQ() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;

    /** The base behaviour (switching back on resets), through an atomic that process reads. */
    void setActive (int state) override;

    /** The sections one channel runs. */
    struct ChannelSections
    {
        BiquadSection low2, mid1, mid2, high2, highPass2, lowPass2, stage1LowPass, stage2LowPass;
        FirstOrderSection low1, high1, highPass1, lowPass1, highPass11a, highPass11b;
    };

    /** Preamp gain of the Gain control's value: linear gain (0 between the two ranges) and
        whether the upper range's saturation stage runs. */
    struct Preamp
    {
        float gain;
        bool drive;
    };
    static Preamp preampOfValue (float v) noexcept;

    // Read-only views of the audio side for tests and tools: read them on the thread that runs
    // process, or while none runs.
    const ChannelSections& getChannelSections (int channel) const noexcept { return channels[channel == 1 ? 1 : 0]; }
    float getLowGainGlide() const noexcept { return lowGain.current(); }
    float getLowFreqGlide() const noexcept { return lowFreq.current(); }
    float getInputLevel() const noexcept { return inputGain.current; }

private:
    enum Design : unsigned
    {
        designHigh = 1, designMid1 = 2, designMid2 = 4, designLow = 8, designHighPass = 16, designLowPass = 32,
        designSaturation = 64
    };

    void designLow_() noexcept ZOR_NONBLOCKING;
    void designMid_ (int which) noexcept ZOR_NONBLOCKING;
    void designHigh_() noexcept ZOR_NONBLOCKING;
    void designLowPass_() noexcept ZOR_NONBLOCKING;
    void designHighPass_() noexcept ZOR_NONBLOCKING;
    void designSaturation_() noexcept ZOR_NONBLOCKING;
    void makeDesigns_ (unsigned designs) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void processChannel_ (int ch, SampleBlock& out, const SampleBlock& in, bool eqOn, bool drive) noexcept ZOR_NONBLOCKING;

    std::atomic<int> channelCount { 2 };
    float sampleRate = 44100.0f;

    // Audio side.
    ChannelSections channels[2];
    SampleBlock scratch;
    SmoothedGain inputGain, outputGain;
    Clipper stage1Clipper, stage2Clipper;
    Oversampler stage1Oversamplers[2], stage2Oversamplers[2];
    alignas (16) float work[64] = {};
    alignas (16) float harmonic[64] = {};
    bool oversamplingRunning = false;
    int cueRunning = 0;

    // Settings, written by the setters.
    std::atomic<float> preampGain { 1.0f }, phaseSign { 1.0f }, outputTarget { 1.0f };
    std::atomic<bool> driveOn { false };
    std::atomic<float> highFreq { 0.5f }, highGain { 0.5f }, mid1Freq { 0.5f }, mid2Freq { 0.5f }, mid1Gain { 0.5f },
                       mid2Gain { 0.5f }, mid1Q { 0.5f }, mid2Q { 0.5f }, highPassFreq { 0.5f }, lowPassFreq { 0.5f };
    modelkit::SharedGlide lowGain { 0.5f }, lowFreq { 0.5f };
    std::atomic<bool> highBypass { false }, mid1Bypass { false }, mid2Bypass { false }, lowBypass { false };
    std::atomic<bool> highPassMute { false }, lowPassMute { false }, eqBypass { false };
    std::atomic<int> cue { 0 };
    std::atomic<bool> oversamplingOn { false };
    std::atomic<int> activeState { 1 };

    modelkit::DesignRequests requests;
    modelkit::Request resetRequest;
};
