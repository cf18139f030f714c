#include "dsp/FourParameterCompressorCore.h"

#include <cmath>

namespace
{
    constexpr float exponentFloor = 1e-6f;

    void makeUnity (BiquadSection& s) noexcept
    {
        s.b0 = 1.0f;
        s.b1 = s.b2 = s.a1 = s.a2 = 0.0f;
        s.clearState();
    }

    void makeUnity (FirstOrderSection& s) noexcept
    {
        s.b0 = 1.0f;
        s.b1 = s.a1 = 0.0f;
        s.clearState();
    }

    /** One sample through a first-order section, as its block processing computes it. */
    inline float filterSample (FirstOrderSection& s, float x) noexcept
    {
        const float y = s.b0 * x + s.b1 * s.x1 + s.a1 * s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }
}

FourParameterCompressorCore::FourParameterCompressorCore() noexcept
    // Until the owner sets them: a 4.3 ms attack and a 1 s release at 44100 Hz.
    : attackCoef (std::pow (10.0f, -2.0f / (0.02f * 44100.0f))),
      releaseCoef (std::pow (2.718f, -1.0f / 44100.0f))
{
    for (auto& s : makeupFilter)
        makeUnity (s);
    for (auto& s : detectorFilter)
    {
        makeUnity (s);
        s.sampleRate = 44100.0f;
    }
}

void FourParameterCompressorCore::prepare (int numChannels, int /*numOutputs*/, float newSampleRate) noexcept
{
    channelCount = numChannels;
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        detectorFilter[0].sampleRate = newSampleRate;
        detectorFilter[1].sampleRate = newSampleRate;
    }
}

void FourParameterCompressorCore::reset() noexcept
{
    gainExponent = 0.0f;
    for (auto& s : makeupFilter)
        s.clearState();
    for (auto& s : detectorFilter)
        s.clearState();
}

void FourParameterCompressorCore::setLinearGainMode (int on) noexcept
{
    gainLawMode = on;
    gainExponent = exponentFloor;
}

void FourParameterCompressorCore::processBlock (SampleBlock* outputs, const SampleBlock* inputs, int sidechainChannels) noexcept
{
    const bool stereo = channelCount >= 2;
    const float gIn = inputGain.step();

    // Detector sources: the audio itself, or the side-chain blocks after the main inputs.
    const float* detectLeft = inputs[0].data;
    const float* detectRight = stereo ? inputs[1].data : nullptr;
    if (sidechainChannels != 0)
    {
        detectLeft = stereo ? inputs[2].data : inputs[1].data;
        if (stereo)
            detectRight = inputs[1 + sidechainChannels].data;
    }

    const float* inLeft = inputs[0].data;
    const float* inRight = stereo ? inputs[1].data : nullptr;
    float* outLeft = outputs[0].data;
    float* outRight = stereo ? outputs[1].data : nullptr;

    const float excessScale = -slope;
    const float attackStep = 1.0f - attackCoef;
    float g = gainExponent;

    for (int n = 0; n < sampleBlockSize; ++n)
    {
        // Every input of this sample is read before any output is written (outputs may alias).
        const float c = std::exp (-g) * gIn;
        const float xL = inLeft[n];
        const float dL = detectLeft[n];
        float level;

        if (stereo)
        {
            const float xR = inRight[n];
            const float dR = detectRight[n];
            outLeft[n] = xL * c;
            outRight[n] = xR * c;
            const float yL = filterSample (detectorFilter[0], dL);
            const float yR = filterSample (detectorFilter[1], dR);
            level = (std::abs (yL) + std::abs (yR)) * 0.5f * c;
        }
        else
        {
            outLeft[n] = xL * c;
            level = std::abs (filterSample (detectorFilter[0], dL)) * c;
        }

        const float v = (level - threshold) * excessScale - g;
        if (v > 0.0f)
            g = g + v * attackStep;
        else
            g = g * releaseCoef;
    }

    gainExponent = g < exponentFloor ? exponentFloor : g;

    const float gOut = outputGain.step();
    makeupFilter[0].processBlock (outLeft);
    blockScale (outLeft, gOut);
    if (stereo)
    {
        makeupFilter[1].processBlock (outRight);
        blockScale (outRight, gOut);
    }
}
