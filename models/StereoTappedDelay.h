#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/DelayItem.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/HalfBandFilters.h"
#include "dsp/LowFrequencyOscillator.h"
#include "dsp/MeterBallistics.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "models/EchoSupport.h"
#include "models/ModelSupport.h"
#include "models/ModelThreading.h"
#include "models/FourParameterCompressor.h"
#include "models/ParameterTables.h"

#include <atomic>
#include <memory>

/** The stereo tapped delay (model id 414), in the manner of a clocked analog delay line: per
    channel one line with six taps at fixed ratios of a common clock, each tap switchable and
    sent left or right; one tap (or the whole tap mix) regenerates through a hi-cut network; a
    sweep oscillator moves the clock and a slower rate oscillator varies the sweep; the clock
    may follow the host tempo; "Age" sets the darkness and saturation of the line. The wet
    signal passes the four-parameter compressor stage. A change of the clock range fades the
    wet path out, jumps the taps and fades back in.

    Threads: setters and setTempo post their values; the audio thread applies them (designs,
    clock scale, fades) at the start of its next block, and carries out reset() and the active
    state there too. Meter readings may be taken from any thread. prepare must not overlap
    process. */
class StereoTappedDelay : public TEffect
{
public:
    static constexpr int tapCount = 6;

    StereoTappedDelay();
    ~StereoTappedDelay() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;

    /** Stores the state; the input of the lines fades in or out and regeneration drops to a
        third while inactive. Switching on does not reset. */
    void setActive (int state) override;

    /** The compressor stage (read where no block runs). */
    const FourParameterCompressor& getCompressor() const noexcept { return compressor; }

    /** Tap numbers per clock unit (times sampleRate / 300000): irregular and quantized sets. */
    static const float irregularTaps[tapCount];
    static const float quantizedTaps[tapCount];

private:
    void takeRequests_() noexcept ZOR_NONBLOCKING;
    void resetNow_() noexcept ZOR_NONBLOCKING;
    void updateAge_() noexcept ZOR_NONBLOCKING;
    void updateHiCut_() noexcept ZOR_NONBLOCKING;
    void updateTapBases_() noexcept ZOR_NONBLOCKING;
    float clockScale_() const noexcept ZOR_NONBLOCKING;
    void recomputeClockScale_() noexcept ZOR_NONBLOCKING;
    void publishTapTimes_() noexcept ZOR_NONBLOCKING;
    void colourLine_ (int ch) noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    int numInputs = 1, numOutputs = 2;
    bool activeNow = true, monoInput = false;
    FirstOrderSection rateSmoother, clockSmoother;
    Clipper sweepShaper;
    float fixedClock = 2.0f, cvMix = 0.5f, sweepPosition = 0.0f, rateDepth = 0.0f;
    LowFrequencyOscillator sweepOscillator, rateOscillator;
    float quantize = 0.0f;
    float tapBase[tapCount] = {};
    std::unique_ptr<DelayItem> lines[2];
    int readDelay[tapCount][2] = {};
    SmoothedGain tapGlide[tapCount][2];
    int assignment[tapCount][2] = {};
    int delayMode = 0, appliedDelayMode = 0;
    float pendingScale = 10.0f, appliedScale = 10.0f;
    float syncDivision = 0.25f, tempo = 120.0f;
    int fadeState = 1;
    float fadeGain = 0.0f;
    SmoothedGain dryLeft { 1.0f }, dryRight { 1.0f }, wetLeft { 0.5f }, wetRight { 0.5f };
    SmoothedGain inputLevel { 1.0f }, outputLevel { 1.0f }, inputEnable { 1.0f };
    float age = 0.0f;
    FirstOrderSection inputHighPass[2];
    BiquadSection ageLowPass1[2], ageLowPass2[2], regenHiCut[2];
    Clipper saturation;
    alignas (16) float oversampled[64] = {};
    float upState[2][3] = {};
    float downState[2][halfBandDownsamplerAreaSize] = {};
    FourParameterCompressor compressor;
    SampleBlock work[2], regen[2], compressed[2];
    bool regenOn = false;
    float regenLevel = 0.0f, hiCutPosition = 0.5f;
    int regenTap = 5;
    int stereoMode = 0;
    MeterBallistics inputMeter;

    modelkit::PendingValues<StereoTappedDelayParameterCount> mailbox;
    echomodel::PostedValue postedTempo;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
    modelkit::SharedReading inputMeterOutput { 1e-6f };
    modelkit::SharedReading tapTimes[tapCount];
};
