#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "dsp/TubeStage.h"

#include <memory>

// The first sections of the vocal channel strip and its echo. The mic pre and the tape run at
// the oversampled rate on 32-sample slices; the enhancer and the echo at the sample rate. All
// of them live on the audio thread (the owner hands settings over); each processes its channels
// in place. The tape, enhancer and echo sections wrap a stage of the library given to their
// constructor; without one the stage passes the audio unchanged.

/** The stages the vocal chain embeds, created in one place (nullptr while a stage is not part
    of the build). */
std::unique_ptr<TEffect> makeVocalTapeStage();
std::unique_ptr<TEffect> makeVocalEnhancerStage();
std::unique_ptr<TEffect> makeVocalEchoStage();

/** Mic pre: gain with phase, a tube stage per channel (models 1 to 4), level and a 65 Hz
    high-pass. */
class VocalMicPre
{
public:
    void prepare (float oversampledRate) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;
    void setModel (int model) noexcept ZOR_NONBLOCKING;
    void setGain (float dB) noexcept;
    void setPhase (bool inverted) noexcept;
    void setLevel (float dB) noexcept { level.setValue (std::pow (10.0f, (dB - 3.0f) / 20.0f)); }
    void setHighPass (bool on) noexcept ZOR_NONBLOCKING;

    /** One slice (32 samples) per channel. */
    void process (float* const* slices, int channels) noexcept ZOR_NONBLOCKING;

    const TubeStage& getTube (int channel) const noexcept { return tubes[channel == 1 ? 1 : 0]; }

private:
    void designHighPass_() noexcept;

    float rate = 44100.0f;
    int model = 0;
    float gainDb = 0.0f, phase = 1.0f;
    bool highPassOn = false;
    SmoothedGain gain { 1.0f }, level { 1.0f };
    TubeStage tubes[2];
    BiquadSection highPass[2];
    SampleBlock block, scratch;
};

/** Tape: the tape stage (models 0 to 7) or an internal saturator (models 8 and 9), a blend with
    the section's input and a level. The tape stage only stores its "Blend" and returns the
    fully processed tape, so the section's own blend is the only one. */
class VocalTape
{
public:
    explicit VocalTape (std::unique_ptr<TEffect> stage);

    void prepare (int channels, float oversampledRate) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;
    void setModel (int model) noexcept ZOR_NONBLOCKING;
    void setAmount (float a) noexcept ZOR_NONBLOCKING;
    void setBlend (float n) noexcept ZOR_NONBLOCKING;
    void setLevel (float gain) noexcept { level.setValue (gain); }

    /** One slice (32 samples) per channel. */
    void process (float* const* slices, int channels) noexcept ZOR_NONBLOCKING;

    TEffect* getStage() noexcept { return stage.get(); }

private:
    void applySaturator_() noexcept;
    void setStage_ (const char* name, float plain) noexcept;

    std::unique_ptr<TEffect> stage;
    float rate = 44100.0f;
    int channelCount = 1;
    int model = 0;
    float amount = 0.0f, blend = 1.0f;
    SmoothedGain level { 1.0f };
    float drive = 1.0f;
    Clipper clipper;
    BiquadSection preEmphasis[2], deEmphasis[2];
    FirstOrderSection highPass[2];
    SampleBlock in[2], out[2];
};

/** Enhancer: the enhancer stage with the chain's amount, level and model settings. */
class VocalEnhancer
{
public:
    explicit VocalEnhancer (std::unique_ptr<TEffect> stage);

    void prepare (int channels, float rate) noexcept;
    void reset() noexcept;
    void setModel (int model) noexcept ZOR_NONBLOCKING;
    void setAmount (float n) noexcept ZOR_NONBLOCKING;
    void setLevel (float dB) noexcept ZOR_NONBLOCKING;
    void process (SampleBlock* io, int channels) noexcept ZOR_NONBLOCKING;

    TEffect* getStage() noexcept { return stage.get(); }

private:
    void setStage_ (const char* name, float plain) noexcept;

    std::unique_ptr<TEffect> stage;
    SampleBlock in[2];
};

/** Delay: the multi-head echo in seven fixed voicings, the chain's amount, time, sync and level,
    and a gain after it that rises with the amount (up to +4 dB). */
class VocalDelay
{
public:
    explicit VocalDelay (std::unique_ptr<TEffect> stage);

    void prepare (int channels, float rate) noexcept;
    void reset() noexcept;
    void setModel (int model) noexcept ZOR_NONBLOCKING;
    void setAmount (float n) noexcept ZOR_NONBLOCKING;
    void setTime (float seconds) noexcept ZOR_NONBLOCKING;
    void setSyncSpeed (float value) noexcept ZOR_NONBLOCKING;
    void setSync (float on) noexcept ZOR_NONBLOCKING;
    void setLevel (float dB) noexcept ZOR_NONBLOCKING;
    void setTempo (float bpm) noexcept ZOR_NONBLOCKING;
    void process (SampleBlock* io, int channels) noexcept ZOR_NONBLOCKING;

    TEffect* getStage() noexcept { return stage.get(); }

private:
    void setStage_ (const char* name, float plain) noexcept;

    std::unique_ptr<TEffect> stage;
    SmoothedGain level { 1.0f };
    SampleBlock in[2];
};
