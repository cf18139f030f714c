#pragma once

#include "dsp/TEffect.h"

#include <vector>

namespace zor::test
{
    /** A model that copies main input i to output i (input 0 to every output past the
        inputs), counts its calls and keeps the input blocks of its last call. */
    class ProbeModel : public TEffect
    {
    public:
        void reset() override { ++resetCount; }

        void prepare (int inputs, int outputs, float rate) override
        {
            numInputs = inputs;
            numOutputs = outputs;
            sampleRate = rate;
        }

        const ParameterDescriptor* getInfo (EffectInfo& info) override
        {
            info.parameterTable = table;
            info.parameterCount = 2;
            info.kindCode = 6;
            info.latencySamples = latency;
            return table;
        }

        float setNormalisedParameter (int index, int queryOnly, float normalised) override
        {
            const float plain = parameterNormalisedToPlain (&table[index], normalised);
            if (queryOnly == 0)
                setParameter (index, 0, plain);
            return plain;
        }

        float setParameter (int index, int queryOnly, float plain) override
        {
            const float normalised = parameterPlainToNormalised (&table[index], plain);
            if (queryOnly == 0)
                values[index] = plain;
            return normalised;
        }

        void process (SampleBlock* outputs, SampleBlock* inputs, int sidechain) override
        {
            ++processCount;
            lastSidechain = sidechain;
            for (int i = 0; i < 4; ++i)
                lastInputs[i].copyFrom (inputs[i]);
            for (int ch = 0; ch < numOutputs; ++ch)
                outputs[ch].copyFrom (inputs[ch < numInputs ? ch : 0]);
        }

        int getResponseCurve (int kind, float* data, int count) override
        {
            lastCurveKind = kind;
            return count > 0 ? int (data[0]) : -1;
        }

        float getMeterValue (int index) override { return float (index) * 0.5f; }
        void setTempo (float bpm) override { tempo = bpm; }
        void decayMeters (int milliseconds) override { decayed += milliseconds; }

        static constexpr ParameterDescriptor table[2] = {
            { 0, -15.0f, 15.0f, "Level", "dB" },
            { 2, 0.0f, 4.0f, "Mode", nullptr },
        };

        int numInputs = 2, numOutputs = 2;
        float sampleRate = 44100.0f;
        int latency = 0;
        int resetCount = 0;
        int processCount = 0;
        int lastSidechain = -1;
        int lastCurveKind = -1;
        float values[2] = { 0.0f, 0.0f };
        float tempo = 0.0f;
        int decayed = 0;
        SampleBlock lastInputs[4];
    };
}
