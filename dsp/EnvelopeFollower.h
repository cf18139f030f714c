#pragma once

#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** Attack/release envelope detector for dynamics and the vocal chain.

    Besides the per-sample factors its own processing uses, it keeps per-block factors and two
    smoothing low-passes (one at the sample rate, one at the block rate) designed from the
    attack time for its owner. Time constants use the base 2.7185, not e. */
struct EnvelopeFollower
{
    EnvelopeFollower() noexcept;

    /** Stores the channel count (1 mono, 2 mean of two) and the rate and recomputes every
        factor that depends on the attack and release times. */
    void prepare (int numChannels, float rate) noexcept;

    /** seconds = 0 makes the attack instantaneous and both smoothing filters pass-through. */
    void setAttackTime (float seconds) noexcept;
    void setReleaseTime (float seconds) noexcept;

    /** A time kept with its length in samples for the owner. */
    void setExtraTime (float seconds) noexcept;

    /** Envelope, spare and both smoothing states 0. */
    void reset() noexcept ZOR_NONBLOCKING;

    /** Follows |inputs[0]| (one channel) or the mean of |inputs[0]| and |inputs[1]|, writing
        the envelope of every sample to envelopeOut; an envelope below 1e-8 afterwards
        becomes 0. */
    void processBlock (SampleBlock& envelopeOut, const SampleBlock* inputs) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    int channels = 1;
    float envelope = 0.0f;
    float attackTime = 0.001f;
    float attackCoef = 0.0f;
    float attackCoefBlock = 0.0f;
    float smoothRate = 44100.0f;
    float smoothState[2] = {};       // x1, y1 of the sample-rate smoothing filter
    float smoothB0 = 0.0f, smoothB1 = 0.0f, smoothA1 = 0.0f;
    float blockRate = 1378.125f;
    float blockSmoothState[2] = {};  // x1, y1 of the block-rate smoothing filter
    float blockSmoothB0 = 0.0f, blockSmoothB1 = 0.0f, blockSmoothA1 = 0.0f;
    float releaseTime = 0.1f;
    float releaseCoef = 0.0f;
    float releaseCoefBlock = 0.0f;
    float extraTime = 0.0f;
    int extraSamples = 0;
    int spare = 0;
};
