#pragma once

#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** Level meter behind the needle and light displays of the metering models: a rectified,
    ballistic envelope (fast rise, slow fall) smoothed by a first-order low-pass at the block
    rate. Time constants use the base 2.7185 in 1 - 2.7185^(-1/(time·rate)), not e. */
struct MeterBallistics
{
    MeterBallistics() noexcept;

    /** Ignored unless rate differs by more than 1 Hz from the stored one; otherwise stores it
        and recomputes the block rate, both time constants and the smoothing filter. */
    void setSampleRate (float rate) noexcept;

    /** 0 slow (attack 0.023 s), anything else fast (attack 0.0014 s); release 0.67 s. */
    void setMode (int newMode) noexcept;

    /** Envelope and smoothing states 0, output 1e-6. */
    void reset() noexcept ZOR_NONBLOCKING;

    /** scale0 = 10^((-14 - dB)/20)·4.05. */
    void setCalibration (float dB) noexcept;

    /** ceiling = 10^(dB/20). */
    void setCeilingDb (float dB) noexcept;

    /** One 32-sample mono block. */
    void processBlock (const float* in) noexcept ZOR_NONBLOCKING;

    /** One block of two channels, detecting (|L| + |R|)·0.5. */
    void processStereoBlock (const SampleBlock* pair) noexcept ZOR_NONBLOCKING;

    /** One silent block: the envelope falls by 32 samples of release, then the smoothing step. */
    void decayBlock() noexcept ZOR_NONBLOCKING;

    /** Lets the meter fall by the elapsed time while no audio runs (true exponential). */
    void decayMilliseconds (int ms) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    float envelope = 0.0f;
    float attackTime = 0.023f;
    float attackCoef;
    float blockRate = 1378.125f;
    float smoothX1 = 0.0f;
    float smoothY1 = 0.0f;
    float smoothB0 = 0.03813363f;
    float smoothB1 = 0.03813363f;
    float smoothA1 = 0.92373276f;  // stored with the sign that is added
    float releaseTime = 0.67f;
    float releaseCoef;
    float output = 1e-6f;
    int mode = 0;
    float scale0 = 4.05f;
    float scale1 = 5.2f;
    float ceiling = 2.0f;
    float inputGain = 1.0f;

private:
    void recompute_() noexcept;
    void rise_ (float d) noexcept ZOR_NONBLOCKING;
    void smoothingStep_() noexcept ZOR_NONBLOCKING;
};
