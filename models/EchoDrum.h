#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/DelayItem.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/HalfBandFilters.h"
#include "dsp/LowFrequencyOscillator.h"
#include "dsp/MeterBallistics.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/Resampler.h"
#include "dsp/SampleBlock.h"

#include <memory>

/** One magnetic-drum echo channel of the multi-head drum echo: a record path with feedback,
    tape-style saturation at twice the rate and tape hiss, one delay line standing for the
    drum, and four playback heads at fixed fractions of the drum time, each read with its own
    slowly wobbling delay.

    A plain object of its owner's audio side: the owner constructs, prepares and resets it and
    writes its settings (head times, oscillator frequencies, gains, masks, selector mode, wow
    depth, noise level) directly, from the audio thread or while no block runs. Only the
    constructor allocates (the drum's delay line). */
class EchoDrum
{
public:
    static constexpr int headCount = 4;

    EchoDrum();

    /** Stores the rate everywhere and makes every rate-dependent design. */
    void prepare (float sampleRate) noexcept ZOR_NONBLOCKING;

    /** Clears the filters, oversampling states, meter, drum and noise resampler; restarts the
        oscillators; the time smoothers rest at the heads' slew-limited times. */
    void reset() noexcept ZOR_NONBLOCKING;

    /** One block. On return work holds the heads of the output set, and feedback the signal to
        recirculate in the next block. Overrides above -1000 replace the drum's own wow values. */
    void process (SampleBlock& work, const SampleBlock& input, SampleBlock& feedback, bool active,
                  float wowOverride1, float wowOverride2) noexcept ZOR_NONBLOCKING;

    /** A new base time of head i (seconds). Before the first block the slew-limited time and
        the smoother's history follow at once; afterwards the head glides there. */
    void setBaseTime (int head, float seconds) noexcept ZOR_NONBLOCKING;

    /** The two wow oscillators' frequencies (phase increments recomputed). */
    void setWowFrequencies (float hz1, float hz2) noexcept ZOR_NONBLOCKING;

    bool hasProcessed() const noexcept { return processed; }
    float getWowValue1() const noexcept { return wowValue1; }
    float getWowValue2() const noexcept { return wowValue2; }
    float getMeterOutput() const noexcept { return meter.output; }
    float getSlewLimitedTime (int head) const noexcept { return heads[head].slewTime; }
    float getBaseTime (int head) const noexcept { return heads[head].baseTime; }

    // Settings the owner writes directly.
    float inputGainTarget = 1.0f;
    float feedbackTarget = 0.0f;
    int selectorMode = 0;
    int playMask = 8;
    int recordMask = 8;
    float wowDepth = 0.1f;
    float noiseLevel = 0.0f;

    /** Per-head read gains, and the feedback gain by the record mask. */
    static const float headGains[headCount];
    static const float headMixGains[16];

private:
    struct Head
    {
        int readDelay = 0;           // 19.13 fixed point
        FirstOrderSection smoother;  // 2 Hz at the block rate
        float slewTime = 0.0f;
        float baseTime = 0.0f;
    };

    void addNoise_ (SampleBlock& work, SampleBlock& scratch) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    LowFrequencyOscillator wow1, wow2;
    float wowValue1 = 0.0f, wowValue2 = 0.0f;
    float inputGain = 1.0f;
    float feedbackAmount = 0.0f;
    BiquadSection feedbackFilter;
    FirstOrderSection recordHighPass, preEmphasis, deEmphasis, playbackHighPass;
    Clipper saturation;
    alignas (16) float oversampled[64] = {};
    float upState[3] = {};
    float downState[halfBandDownsamplerAreaSize] = {};
    MeterBallistics meter;
    std::unique_ptr<DelayItem> drum;
    Head heads[headCount];
    float blockPeriod = 32.0f / 44100.0f;
    int startupCountdown = 128;
    SampleBlock tap;
    bool processed = false;

    // The hiss: read position in the loop and its resampler to the running rate.
    static constexpr int maxNoiseSource = 8 * 32 + 2;  // the noise ratio is kept at most 8
    int noisePosition = 0;
    Resampler noiseResampler;
    float noiseSource[4 + maxNoiseSource] = {};
};
