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

/** The four-band console equaliser (model id 410): proportional-Q bells and shelves.

    Per channel: input level, a low band (shelf or bell), two overlapping mid bells, a
    harmonics generator that adds low-order distortion of the equalised signal (optionally at
    twice the rate), an 11 Hz high-pass, a high band (shelf or bell), a band-limiting
    high-pass and low-pass pair and the output level. A cue lets one band be heard alone. The
    meter is the harmonics light.

    Threads: the setters only store values in atomics and ask for designs; the audio thread
    makes every design (and every reset and switch) at the start of its next block, into
    sections only it touches. prepare must not overlap process. */
class FourBandConsoleEQ : public TEffect
{
public:
    FourBandConsoleEQ();
    ~FourBandConsoleEQ() override;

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
        BiquadSection low, mid1, mid2, high, bandLimitHighPass, bandLimitLowPass, harmonicsLowPass;
        FirstOrderSection highPass11;
    };

    // Read-only views of the audio side for tests and tools: read them on the thread that runs
    // process, or while none runs.
    const ChannelSections& getChannelSections (int channel) const noexcept { return channels[channel == 1 ? 1 : 0]; }
    float getLowGainGlide() const noexcept { return lowGain.current(); }
    bool isLowGainGliding() const noexcept { return lowGain.isGliding(); }
    float getRawMeter() const noexcept { return meter.load (std::memory_order_relaxed); }

    /** The boost or cut in dB of a gain position n (0..1, 0.5 flat). */
    static float gainDbOfPosition (float n) noexcept;

    /** Centre or corner frequency (Hz) of a band (0 low, 1 mid, 2 high) at position p (0..1). */
    static float frequencyOfPosition (int band, float p) noexcept;

private:
    enum Design : unsigned
    {
        designHigh = 1, designMid1 = 2, designMid2 = 4, designLow = 8, designBandLimit = 16, designHarmonics = 32
    };

    void designHigh_() noexcept ZOR_NONBLOCKING;
    void designMid_ (int which) noexcept ZOR_NONBLOCKING;
    void designLow_() noexcept ZOR_NONBLOCKING;
    void designBandLimit_() noexcept ZOR_NONBLOCKING;
    void designHarmonics_() noexcept ZOR_NONBLOCKING;
    void makeDesigns_ (unsigned designs) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void processChannel_ (int ch, SampleBlock& out, const SampleBlock& in, float& blockMeter) noexcept ZOR_NONBLOCKING;

    // Set by prepare.
    std::atomic<int> channelCount { 2 };
    float sampleRate = 44100.0f;

    // Audio side.
    ChannelSections channels[2];
    SampleBlock scratch;
    SmoothedGain inputGain, outputGain;
    Clipper clipper;
    Oversampler oversamplers[2];
    alignas (16) float work[64] = {};
    bool oversamplingRunning = false;
    int cueRunning = 0;

    // Settings, written by the setters.
    std::atomic<float> inputTarget { 1.0f }, outputTarget { 1.0f };
    std::atomic<float> highFreq { 0.5f }, highGain { 0.5f }, mid1Freq { 0.5f }, mid2Freq { 0.5f },
                       mid1Gain { 0.5f }, mid2Gain { 0.5f }, lowFreq { 0.5f };
    modelkit::SharedGlide lowGain { 0.5f };
    std::atomic<bool> highBypass { false }, mid1Bypass { false }, mid2Bypass { false }, lowBypass { false };
    std::atomic<bool> bandLimitOn { false }, highBell { false }, lowBell { false };
    std::atomic<int> cue { 0 };
    std::atomic<bool> oversamplingOn { false };
    std::atomic<int> activeState { 1 };

    std::atomic<float> meter { 0.0f };
    modelkit::DesignRequests requests;
    modelkit::Request resetRequest;
};
