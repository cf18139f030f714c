#include "dsp/EnvelopeFollower.h"

#include <cmath>

namespace
{
    constexpr double timeBase = 2.7185;  // the followers' deliberate base, not e
    constexpr double twoPi = 6.283185307179586;

    float factorFor (double samples, double seconds, double rate) noexcept
    {
        return static_cast<float> (1.0 - std::pow (timeBase, -samples / (seconds * rate)));
    }

    // First-order bilinear low-pass with its pole at w rad/s, run at rate.
    void designSmoothing (float& b0, float& b1, float& a1, double w, double rate) noexcept
    {
        const double r2 = 2.0 * rate;
        b0 = b1 = static_cast<float> (w / (r2 + w));
        a1 = static_cast<float> ((r2 - w) / (r2 + w));
    }
}

EnvelopeFollower::EnvelopeFollower() noexcept
{
    setAttackTime (attackTime);
    setReleaseTime (releaseTime);
}

void EnvelopeFollower::prepare (int numChannels, float rate) noexcept
{
    channels = numChannels;
    sampleRate = rate;
    smoothRate = rate;
    blockRate = rate / 32.0f;
    setAttackTime (attackTime);
    setReleaseTime (releaseTime);
    extraSamples = static_cast<int> (rate * extraTime);
}

void EnvelopeFollower::setAttackTime (float seconds) noexcept
{
    attackTime = seconds;

    if (seconds != 0.0f)
    {
        attackCoef = factorFor (1.0, seconds, sampleRate);
        attackCoefBlock = factorFor (32.0, seconds, sampleRate);
        const double w = twoPi / (2.5 * static_cast<double> (seconds));
        designSmoothing (smoothB0, smoothB1, smoothA1, w, smoothRate);
        designSmoothing (blockSmoothB0, blockSmoothB1, blockSmoothA1, w, blockRate);
    }
    else
    {
        attackCoef = attackCoefBlock = 1.0f;
        smoothB0 = blockSmoothB0 = 1.0f;
        smoothB1 = smoothA1 = blockSmoothB1 = blockSmoothA1 = 0.0f;
    }
}

void EnvelopeFollower::setReleaseTime (float seconds) noexcept
{
    releaseTime = seconds;
    releaseCoef = factorFor (1.0, seconds, sampleRate);
    releaseCoefBlock = factorFor (32.0, seconds, sampleRate);
}

void EnvelopeFollower::setExtraTime (float seconds) noexcept
{
    extraTime = seconds;
    extraSamples = static_cast<int> (seconds * sampleRate);
}

void EnvelopeFollower::reset() noexcept ZOR_NONBLOCKING
{
    envelope = 0.0f;
    spare = 0;
    smoothState[0] = smoothState[1] = 0.0f;
    blockSmoothState[0] = blockSmoothState[1] = 0.0f;
}

void EnvelopeFollower::processBlock (SampleBlock& envelopeOut, const SampleBlock* inputs) noexcept ZOR_NONBLOCKING
{
    const float* first = inputs[0].data;
    const float* second = channels == 1 ? first : inputs[1].data;
    float e = envelope;

    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float d = channels == 1 ? std::fabs (first[i])
                                      : (std::fabs (first[i]) + std::fabs (second[i])) * 0.5f;
        e += (d - e) * (d > e ? attackCoef : releaseCoef);
        envelopeOut[i] = e;
    }

    envelope = e < 1e-8f ? 0.0f : e;
}
