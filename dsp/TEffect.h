#pragma once

#include "dsp/ParameterCurves.h"
#include "dsp/SampleBlock.h"

/** What a model reports from TEffect::getInfo. The caller clears tempoSynced and
    latencySamples and presets tailSamples to 16384 before the call (the default values
    below), so a model that writes only some fields leaves the others at those values. */
struct EffectInfo
{
    const ParameterDescriptor* parameterTable = nullptr;
    int parameterCount = 0;
    int kindCode = 0;          // 6 for most models, 1 for a few; nothing reads it
    unsigned char tempoSynced = 0;
    int latencySamples = 0;    // the model's own latency at its current settings
    int tailSamples = 16384;   // models with a long tail add their own length
};

/** The interface every effect model implements.

    A model processes exactly one SampleBlock (32 samples) per channel per call and never sees
    a host buffer; the host adapter TPublicEffect owns it and is the only caller of process.

    Contract of the setters: parameters are addressed by their index in the model's table;
    setParameter clamps the plain value to the descriptor's range, applies it unless queryOnly
    is non-zero and returns the normalised position; setNormalisedParameter maps through the
    descriptor's curve, applies the plain value with setParameter (index, 0, plain) unless
    queryOnly is non-zero, and returns it. With queryOnly set both are pure conversions.

    process reads inputs[0 .. numInputs + sidechainChannels - 1] (main inputs first) and
    writes outputs[0 .. numOutputs - 1]. Nothing here locks, and process allocates nothing. */
class TEffect
{
public:
    TEffect() noexcept = default;
    virtual ~TEffect();

    TEffect (const TEffect&) = delete;
    TEffect& operator= (const TEffect&) = delete;

    /** Clears every filter state, delay line, envelope and smoother; glides snap to targets. */
    virtual void reset() = 0;

    /** Stores channel counts and rate and redesigns rate-dependent parts. Base: nothing. */
    virtual void prepare (int numInputs, int numOutputs, float sampleRate);

    /** Fills info and returns the parameter table. Base: returns nullptr, info untouched. */
    virtual const ParameterDescriptor* getInfo (EffectInfo& info);

    virtual float setNormalisedParameter (int index, int queryOnly, float normalised) = 0;

    /** Base: returns -1 and changes nothing. */
    virtual float setParameter (int index, int queryOnly, float plain);

    virtual void reservedHook7();
    virtual void reservedHook8();

    /** Model-specific query channel for the user interface. Base: returns 0. */
    virtual int getResponseCurve (int kind, float* data, int count);

    virtual void reservedHook10();

    /** Tempo-synced models recompute their times. Base: nothing. */
    virtual void setTempo (float bpm);

    virtual void reservedHook12();

    /** One 32-sample block per channel. */
    virtual void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) = 0;

    /** Base: 0. */
    virtual float getMeterValue (int index);
    virtual float getMeterValueOfKind (int kind, int spare, int index);

    virtual void reservedHook16();

    /** A call with the state already held does nothing; otherwise the state is stored and
        switching to 1 resets the model, so it starts again from silence. */
    virtual void setActive (int state);

    virtual void setSettingA (int value);
    virtual float reservedQuery19();
    virtual void reservedHook20();
    virtual void reservedHook21();

    /** Metering models let their meter followers fall by the elapsed time. Base: nothing. */
    virtual void decayMeters (int milliseconds);

    virtual void setSettingB (int value);

    int isActive() const noexcept { return active; }

protected:
    int active = 1;
    int settingA = 0;
    int settingB = 2;
    float* ownedArray = nullptr;  // released with delete[] by the base destructor
};
