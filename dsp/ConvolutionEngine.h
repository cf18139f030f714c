#pragma once

#include "dsp/PartitionedConvolution.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** One channel of the convolution engine: chooses the processing rate (above 48000 Hz the
    convolution runs at half rate behind a half-band decimator and a 2x up-sampler), brings the
    IR to that rate, picks the partition plan by IR length and drives the PartitionedConvolution. */
class ChannelConvolver
{
public:
    ChannelConvolver() = default;

    /** Resamples (when the rates differ by more than 1 Hz), plans and loads the IR.
        Allocates; not for the audio thread. */
    void setImpulseResponse (const float* ir, int length, float engineRate, float irSampleRate);

    /** One 32-sample block; out and in are different blocks. */
    void process (SampleBlock& out, const SampleBlock& in) noexcept ZOR_NONBLOCKING;

    /** Clears the segments' histories and the rate converters' states. */
    void clearHistory() noexcept;

    SampleBlock scratch;             // output of segments 1 .. n-1 before they are summed
    PartitionedConvolution convolution;
    int rateDivisor = 1;
    float decimatorStates[5] = {};   // three even-branch, two odd-branch all-pass states
    float previousOdd = 0.0f;        // odd-branch output of the previous pair
    float upsamplerState[3] = {};
    int convolvedLength = 0;         // the IR length after resampling

private:
    void decimate_ (float* out, const float* in) noexcept ZOR_NONBLOCKING;
};

/** A zero-latency stereo convolution reverb for the audio thread, one 32-sample block per
    channel per call. Holds the convolvers of the sounding IR (current), of a new IR fading in
    against it (pending) and of one more IR waiting for that fade (queued). Convolvers that the
    audio path takes out of use wait in `retired` until the next load or the destructor frees
    them, so processing never frees nor allocates.

    Loading, preparing, resetting and destruction must not run while process runs; the owner
    serialises them. */
class ConvolutionEngine
{
public:
    enum State { Empty = -1, Steady = 0, Crossfading = 1 };
    static constexpr int maxRetired = 8;

    ConvolutionEngine() noexcept = default;
    ~ConvolutionEngine();

    ConvolutionEngine (const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator= (const ConvolutionEngine&) = delete;

    /** Stores the channel count (1 or 2) and rate. Loaded convolvers keep the rate and plan
        they were built with until the next load. */
    void prepare (int numChannels, float newSampleRate) noexcept;

    /** Crossfade length in seconds (0.2 until set). */
    void setCrossfadeTime (float seconds) noexcept;

    /** Clears the histories of every live convolver; the loaded IRs stay. */
    void reset() noexcept;

    /** Builds a convolver pair for the IR (channelData[1] is read only with two channels) and
        installs it: with nothing loaded it sounds at once; while one IR sounds the new one fades
        in over the crossfade time, or, with instant set, replaces it outright on the next block
        (that block is wholly the new IR and the switch is complete after it); during a fade it
        waits as the queued IR, replacing any IR that was waiting. Frees retired convolvers.
        Allocates; not for the audio thread. */
    void loadImpulseResponse (const float* const* channelData, int length, bool instant, float irSampleRate);

    /** The convolver pair of an IR for an engine of numChannels channels at engineRate
        (channelData[1] is read only with two channels), as loadImpulseResponse builds it.
        Allocates; not for the audio thread. */
    static void buildPair (ChannelConvolver** pair, const float* const* channelData, int numChannels,
                           int length, float engineRate, float irSampleRate);

    /** Audio thread: installs a pair from buildPair exactly as loadImpulseResponse would (it
        sounds at once, fades in, or waits as the queued IR), allocating and freeing nothing;
        the convolvers it replaces join the retired list. Returns false, installing nothing,
        while that list lacks room for what the install and the fades after it may retire:
        take the retired convolvers out (takeRetired) and try again. */
    bool installPair (ChannelConvolver** pair, bool instant) noexcept ZOR_NONBLOCKING;

    /** Audio thread: one retired convolver taken out of the list (nullptr when there is none),
        for the caller to free on another thread. */
    ChannelConvolver* takeRetired() noexcept ZOR_NONBLOCKING;

    /** Not while process runs: frees every convolver the engine holds and makes the pair
        sound at once (a reload after the rate changed). */
    void replaceAll (ChannelConvolver** pair);

    float getSampleRate() const noexcept { return sampleRate; }
    int getChannels() const noexcept { return channels; }

    /** One block per channel: out[c] from in[c] for c < channels (out and in are different
        blocks). */
    void process (SampleBlock* out, const SampleBlock* in) noexcept ZOR_NONBLOCKING;

    int getState() const noexcept { return state; }
    float getCrossfadeStep() const noexcept { return crossfadeStep; }
    float getCrossfadePosition() const noexcept { return crossfadePosition; }
    int getRetiredCount() const noexcept { return retiredCount; }
    bool hasQueued() const noexcept { return queued[0] != nullptr; }
    const ChannelConvolver* getCurrent (int channel) const noexcept { return current[channel]; }
    const ChannelConvolver* getPending (int channel) const noexcept { return pending[channel]; }
    const ChannelConvolver* getQueued (int channel) const noexcept { return queued[channel]; }

private:
    void updateStep_() noexcept;
    void retire_ (ChannelConvolver** pair) noexcept;
    void deleteRetired_() noexcept;

    float sampleRate = 1.0f;
    int channels = 1;
    int state = Empty;
    float crossfadeTime = 0.2f;
    float crossfadePosition = 0.0f;
    float crossfadeStep = 32.0f / (1.0f * 0.2f);
    SampleBlock scratch;
    ChannelConvolver* current[2] = {};
    ChannelConvolver* pending[2] = {};
    ChannelConvolver* queued[2] = {};
    ChannelConvolver* retired[maxRetired] = {};
    int retiredCount = 0;
};
