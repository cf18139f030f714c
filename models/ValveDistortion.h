#pragma once

#include "models/ModelThreading.h"

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/HalfBandFilters.h"
#include "dsp/MeterBallistics.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>

/** The valve distortion unit (model id 329): ten distortion types, drive with an overdrive
    switch, a bias control that moves the shaping curve and the drive along a table per type,
    a tone peak per type, output filters (a top cut and a high-pass), level, output damping and
    a parallel dry/wet mix, with a level meter. The shaping runs at four times the sample rate;
    the model is 4 samples late at every setting, on or off.

    It is silent until "Level" is set: the level starts at gain 0, and an owner that restores
    the parameters sets it with the others.

    A change of "Dist Type" fades the distorted path out over 20 ms, switches, and fades it in
    over 0.3 s. Until the fade-out ends the curve, drive and tone stay those of the type
    that sounds, even when drive or bias change meanwhile; a reset during the fade-out applies
    the chosen type at once.

    Threads. Setters, reset and setActive may be called from any thread while the audio thread
    runs process: they store values or requests that the audio thread applies at the start of
    its next block. The meter is read from a published value. prepare must not overlap
    process. */
class ValveDistortion : public TEffect
{
public:
    ValveDistortion();
    ~ValveDistortion() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void decayMeters (int milliseconds) override;

    /** The base behaviour (switching back on resets the model), with the state kept in an
        atomic that process reads. */
    void setActive (int state) override;

    /** Drive and bias tables: one row per distortion type, one column per bias step. */
    static const float valveDriveTable[10][11];
    static const float valveBiasTable[10][11];

    /** The shaping curve's present limits and knees (for tests; use them where process runs). */
    struct Shaper
    {
        float upperLimit, upperKnee, upperEnd, upperRange, upperRangeInverse;
        float lowerLimit, lowerKnee, lowerEnd, lowerRange, lowerRangeInverse;
    };
    const Shaper& getShaper() const noexcept { return shaper; }
    float getInputGainTarget() const noexcept { return inputGain.target; }
    float getBiasTarget() const noexcept { return biasValue.target; }
    float getOffset() const noexcept { return offset.current; }
    float getCrossfadeLevel() const noexcept { return fadeLevel; }
    int getAppliedType() const noexcept { return appliedType; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void updateFilters_() noexcept ZOR_NONBLOCKING;
    void updateDrive_() noexcept ZOR_NONBLOCKING;
    void shape_ (float* x, float& z) const noexcept ZOR_NONBLOCKING;

    struct Channel
    {
        FirstOrderSection inputHighPass;
        BiquadSection tonePeak, highPass, filter;  // at four times the rate
        float upState[3] = {};
        float downArea[halfBandDownsamplerAreaSize] = {};
        float z = 1e-6f;
        SampleBlock guarded;
    };

    float sampleRate = 44100.0f;
    int channels = 2, outputChannels = 2;

    // Audio side.
    float driveDb = 0.0f, biasPosition = 0.0f;
    bool overdrive = false;
    int type = 0, appliedType = 0, filterMode = 0, highPassMode = 0;  // type: chosen; appliedType: sounding
    SmoothedGain inputGain { 1.0f }, level { 0.0f }, biasValue { 10.0f }, damping { 1.0f }, parallel { 1.0f }, offset { 0.2f };
    float outputFactor = 1.2f, shiftAmount = 0.6f, foldSlope = 0.0f;
    Shaper shaper {};
    int fadeState = 0;
    float fadeLevel = 1.0f;
    bool priming = true;
    Channel channel[2];
    MeterBallistics meter;
    SampleBlock meterScratch;
    float* dry = nullptr;  // 128 floats each, 16-byte aligned
    float* wet = nullptr;

    // Crossing.
    static constexpr int parameterCount = 11;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
    modelkit::PublishedMeter published;
    std::atomic<int> activeState { 1 };
};
