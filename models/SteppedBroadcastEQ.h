#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/Oversampler.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "models/ModelSupport.h"
#include "models/ModelThreading.h"

#include <atomic>

/** The stepped broadcast equaliser (model id 405): every control is a switch that selects the
    resistors and capacitors of an analog network.

    Per channel: an input stage, a low shelf, a mid bell with three widths, a high shelf, the
    input level, a second-harmonic generator (optionally at twice the rate), the output level
    and third-order low-pass and high-pass filters.

    Threads: the setters only store positions in atomics and ask for designs; the audio thread
    makes every design (and every reset and switch) at the start of its next block. prepare
    must not overlap process. */
class SteppedBroadcastEQ : public TEffect
{
public:
    SteppedBroadcastEQ();
    ~SteppedBroadcastEQ() override;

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
        BiquadSection low, mid, high, highPass2, lowPass2, harmonicsLowPass;
        FirstOrderSection inputStage, highPass1, lowPass1, harmonicsHighPass;
    };

    /** Switch positions, in parameter-index order of the first nine parameters. */
    enum Position { highFreq, highGain, midFreq, midGain, midQ, lowFreq, lowGain, hpf, lpf, positionCount };

    // Read-only views of the audio side for tests and tools: read them on the thread that runs
    // process, or while none runs.
    const ChannelSections& getChannelSections (int channel) const noexcept { return channels[channel == 1 ? 1 : 0]; }
    int getPosition (Position p) const noexcept { return positions[p].load (std::memory_order_acquire); }

private:
    enum Design : unsigned
    {
        designLow = 1, designMid = 2, designHigh = 4, designHighPass = 8, designLowPass = 16, designHarmonics = 32
    };

    void designLow_() noexcept ZOR_NONBLOCKING;
    void designMid_() noexcept ZOR_NONBLOCKING;
    void designHigh_() noexcept ZOR_NONBLOCKING;
    void designHighPass_() noexcept ZOR_NONBLOCKING;
    void designLowPass_() noexcept ZOR_NONBLOCKING;
    void designHarmonics_() noexcept ZOR_NONBLOCKING;
    void makeDesigns_ (unsigned designs) noexcept ZOR_NONBLOCKING;
    void copyDesignsRight_() noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void processChannel_ (int ch, SampleBlock& out, const SampleBlock& in, float gi, float go) noexcept ZOR_NONBLOCKING;

    std::atomic<int> channelCount { 2 };
    float sampleRate = 44100.0f;

    // Audio side.
    ChannelSections channels[2];
    SampleBlock scratch;
    Oversampler oversamplers[2];
    alignas (16) float work[64] = {};
    SmoothedGain inputGain, outputGain;
    bool oversamplingRunning = false;

    // Settings, written by the setters.
    std::atomic<int> positions[positionCount] { { 1 }, { 5 }, { 5 }, { 5 }, { 1 }, { 1 }, { 5 }, { 0 }, { 0 } };
    std::atomic<float> inputTarget { 1.0f }, outputTarget { 1.0f };
    std::atomic<bool> oversamplingOn { false };
    std::atomic<int> activeState { 1 };

    modelkit::DesignRequests requests;
    modelkit::Request resetRequest;
};
