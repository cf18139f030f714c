#include "dsp/MeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double timeBase = 2.7185;  // the meters' deliberate base, not e
    constexpr double twoPi = 6.283185307179586;

    float perSampleFactor (double seconds, double rate) noexcept
    {
        return static_cast<float> (1.0 - std::pow (timeBase, -1.0 / (seconds * rate)));
    }
}

MeterBallistics::MeterBallistics() noexcept
    : attackCoef (perSampleFactor (0.023, 44100.0)),
      releaseCoef (perSampleFactor (0.67, 44100.0))
{
}

void MeterBallistics::recompute_() noexcept
{
    blockRate = sampleRate / 32.0f;
    attackCoef = perSampleFactor (attackTime, sampleRate);
    releaseCoef = perSampleFactor (releaseTime, sampleRate);

    // First-order bilinear low-pass at the block rate with its pole at 2π/(2.5·attackTime).
    const double w = twoPi / (2.5 * static_cast<double> (attackTime));
    const double r2 = 2.0 * static_cast<double> (blockRate);
    smoothB0 = smoothB1 = static_cast<float> (w / (r2 + w));
    smoothA1 = static_cast<float> ((r2 - w) / (r2 + w));
}

void MeterBallistics::setSampleRate (float rate) noexcept
{
    if (std::fabs (rate - sampleRate) <= 1.0f)
        return;
    sampleRate = rate;
    recompute_();
}

void MeterBallistics::setMode (int newMode) noexcept
{
    mode = newMode;
    attackTime = newMode == 0 ? 0.023f : 0.0014f;
    releaseTime = 0.67f;
    recompute_();
}

void MeterBallistics::reset() noexcept ZOR_NONBLOCKING
{
    envelope = 0.0f;
    smoothX1 = smoothY1 = 0.0f;
    output = 1e-6f;
}

void MeterBallistics::setCalibration (float dB) noexcept
{
    scale0 = static_cast<float> (std::pow (10.0, (-14.0 - dB) / 20.0) * 4.05);
}

void MeterBallistics::setCeilingDb (float dB) noexcept
{
    ceiling = static_cast<float> (std::pow (10.0, dB / 20.0));
}

void MeterBallistics::rise_ (float d) noexcept ZOR_NONBLOCKING
{
    if (envelope < d)
    {
        envelope += (d - envelope) * attackCoef;
        envelope = std::min (envelope, ceiling);
    }
    else
    {
        envelope *= 1.0f - releaseCoef;
    }
}

void MeterBallistics::smoothingStep_() noexcept ZOR_NONBLOCKING
{
    output = smoothB0 * envelope + smoothB1 * smoothX1 + smoothA1 * smoothY1;
    smoothX1 = envelope;
    smoothY1 = output;
}

void MeterBallistics::processBlock (const float* in) noexcept ZOR_NONBLOCKING
{
    const float s = (mode == 0 ? scale0 : scale1) * inputGain;
    for (int i = 0; i < sampleBlockSize; ++i)
        rise_ (s * std::fabs (in[i]));
    envelope = std::max (envelope, 1e-6f);
    smoothingStep_();
}

void MeterBallistics::processStereoBlock (const SampleBlock* pair) noexcept ZOR_NONBLOCKING
{
    const float s = (mode == 0 ? scale0 : scale1) * inputGain;
    const float* left = pair[0].data;
    const float* right = pair[1].data;
    for (int i = 0; i < sampleBlockSize; ++i)
        rise_ (s * 0.5f * (std::fabs (left[i]) + std::fabs (right[i])));
    envelope = std::max (envelope, 1e-6f);
    smoothingStep_();
}

void MeterBallistics::decayBlock() noexcept ZOR_NONBLOCKING
{
    float fall = 1.0f;
    for (int i = 0; i < sampleBlockSize; ++i)
        fall *= 1.0f - releaseCoef;
    envelope = std::max (envelope * fall, 1e-6f);
    smoothingStep_();
}

void MeterBallistics::decayMilliseconds (int ms) noexcept ZOR_NONBLOCKING
{
    const float v = std::max (1e-6f, static_cast<float> (envelope * std::exp (-ms * 0.001 / releaseTime)));
    envelope = smoothX1 = smoothY1 = output = v;
}
