#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"
#include "models/FetCompressor.h"
#include "models/OpticalLeveler.h"

#include <atomic>

// The dynamics sections of the vocal channel strip. Every class here lives on the audio thread
// (the owner hands settings over and reads the shared meter values); each processes one
// 32-sample block per channel in place.

/** Multiband section: a dynamic cut in a boxy mid band (de-box), a dynamic dip at the sibilance
    frequency (de-esser), each with a listen switch, and a level. */
class VocalMultiband
{
public:
    VocalMultiband() noexcept;

    void prepare (int channels, float rate) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;
    void setModel (int model) noexcept ZOR_NONBLOCKING;
    void setDeBoxAmount (float dB) noexcept;
    void setDeBoxFrequency (float hz) noexcept ZOR_NONBLOCKING;
    void setDeEsserAmount (float dB) noexcept;
    void setDeEsserFrequency (float hz) noexcept ZOR_NONBLOCKING;
    void setDeBoxListen (bool on) noexcept { deBoxListenTarget = on ? 1.0f : 0.0f; }
    void setDeEsserListen (bool on) noexcept { deEsserListenTarget = on ? 1.0f : 0.0f; }
    void setLevel (float gain) noexcept { level.setValue (gain); }

    void process (SampleBlock* io) noexcept ZOR_NONBLOCKING;

    /** De-box gain of the last block (1 = no cut) and de-esser reduction factor (1 + k·r);
        readers let them fall towards 1. */
    std::atomic<float> deBoxMeter { 1.0f }, deEsserMeter { 1.0f };

    float getDeBoxGain() const noexcept { return g; }
    float getThreshold() const noexcept { return threshold; }

private:
    void designDeBox_() noexcept;
    void deBox_ (SampleBlock* io) noexcept ZOR_NONBLOCKING;
    void deEss_ (SampleBlock* io) noexcept ZOR_NONBLOCKING;

    int channels = 1;
    float rate = 44100.0f;

    // De-box.
    float deBoxFreq = 500.0f, damping = 2.5f;
    BiquadSection detectorBand, boxBand[2];
    float attackTime = 0.02f, releaseTime = 0.5f, attack = 0.0f, release = 0.0f;
    float envelope = 0.0f, g = 1.0f;
    float threshold = 1.0f, inverseThreshold = 1.0f, exponent = 1.0f / 3.4f - 1.0f;
    float deBoxListen = 0.0f, deBoxListenTarget = 0.0f, deBoxListenStep = 0.0f;
    SampleBlock detector, factor, band;

    // De-esser.
    float deEsserFreq = 5000.0f, k = 0.0f;
    BiquadSection sideChain[2], dip;
    float dipState[2][4] = {};
    EnvelopeFollower fullBand, sibilance;
    FirstOrderSection controlLowPass;
    float deEsserListen = 0.0f, deEsserListenTarget = 0.0f, deEsserListenStep = 0.0f;
    SampleBlock side[2], envelopeA, envelopeB, control;

    SmoothedGain level { 1.0f };
};

/** Compressor section: an optional expander gate, then the FET or the optical compressor
    between a gain of 1.5 and 0.6666667. Both compressors are always set; one sounds. */
class VocalCompressor
{
public:
    VocalCompressor();

    void prepare (int channels, float rate) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;
    void setModel (int model) noexcept ZOR_NONBLOCKING;
    void setAmount (float dB, float n) noexcept ZOR_NONBLOCKING;
    void setTime (float n) noexcept ZOR_NONBLOCKING;
    void setLfSensitivity (float n) noexcept ZOR_NONBLOCKING;
    void setLevel (float dB) noexcept ZOR_NONBLOCKING;
    void setGate (float dB) noexcept;

    void process (SampleBlock* io) noexcept ZOR_NONBLOCKING;

    /** The active compressor's first meter reading. */
    float meterValue() noexcept;

    bool gateEnabled() const noexcept { return gateOn; }
    float getGateGain() const noexcept { return gateGain; }
    TEffect& active() noexcept { return *current; }
    FetCompressor fet;
    OpticalLeveler optical;

private:
    void applyTimes_() noexcept ZOR_NONBLOCKING;

    int channels = 1;
    float rate = 44100.0f;
    std::atomic<TEffect*> current { nullptr };
    float time = 0.5f, timeBase = 0.5f;
    bool gateOn = false;
    float gateThreshold = 1e-3f;
    BiquadSection gateBand;
    float gateAttack = 0.0f, gateRelease = 0.0f, gateEnvelope = 0.0f, gateGain = 1.0f;
    SampleBlock detector, scratch[2];
};

/** Limiter section: a modelled RC gain-control network (a 1 uF control capacitor charged through
    1 kohm by the overshoot, leaking through 220 kohm, coupled through 100 kohm each to 8 uF and
    20 uF) followed by a soft clipper at 0.995. */
class VocalLimiter
{
public:
    VocalLimiter() noexcept;

    void prepare (int channels, float rate) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;
    void setThreshold (float dB, float n) noexcept;

    void process (SampleBlock* io) noexcept ZOR_NONBLOCKING;

    float getControl() const noexcept { return L; }
    float getInputGain() const noexcept { return T; }
    float getOutputGain() const noexcept { return h; }

    std::atomic<float> controlShown { 0.0f };

private:
    int channels = 1;
    float rate = 44100.0f;
    float L = 0.0f, S1 = 0.0f, S2 = 0.0f;
    float T = 1.0f, h = 0.95f;
    Clipper clipper;
};
