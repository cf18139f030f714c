#include "dsp/TubeStage.h"

#include "dsp/SectionCoefficients.h"

#include <cmath>

TubeStage::TubeStage() noexcept
{
    setType (type);
}

void TubeStage::setType (int newType) noexcept
{
    type = newType;

    // w²/(s² + damping·w·s + w²) by the bilinear transform at lowPass's rate.
    float w, wSquared, damping;

    if (newType <= 0)
    {
        clipper.setup (1, 1.3f, -1.3f, 0.7f, -0.7f);
        w = 34557.51953125f;          // 2π·5500
        wSquared = 1194222208.0f;
        damping = 1.42f;
    }
    else if (newType == 1)
    {
        clipper.setup (1, 16.0f, -12.0f, 0.0f, 0.0f);
        w = 34557.51953125f;
        wSquared = 1194222208.0f;
        damping = 1.42f;
    }
    else
    {
        clipper.setup (1, 1.7f, -1.7f, 1.5f, -1.5f);
        w = 50265.484375f;            // 2π·8000
        wSquared = 2526618880.0f;
        damping = 1.7f;
    }

    lowPass.setAnalogBilinear (0.0, 0.0, wSquared, 1.0, static_cast<double> (damping) * w, wSquared);
}

void TubeStage::setHarmonicCoefficients (float c0, float c1, float c2, float c3, float c4, float c5) noexcept
{
    harmonics[0] = c0;
    harmonics[1] = c1;
    harmonics[2] = c2;
    harmonics[3] = c3;
    harmonics[4] = c4;
    harmonics[5] = c5;
}

void TubeStage::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    harmonicFilter.sampleRate = rate;
    preFilter.sampleRate = rate;
    postFilter.sampleRate = rate;
    lowPass.sampleRate = rate;
    setType (type);
}

void TubeStage::copySettingsFrom (const TubeStage& other) noexcept
{
    sampleRate = other.sampleRate;
    clipper = other.clipper;

    copyCoefficients (harmonicFilter, other.harmonicFilter);
    copyCoefficients (preFilter, other.preFilter);
    copyCoefficients (postFilter, other.postFilter);
    copyCoefficients (lowPass, other.lowPass);
    harmonicFilter.sampleRate = other.harmonicFilter.sampleRate;
    preFilter.sampleRate = other.preFilter.sampleRate;
    postFilter.sampleRate = other.postFilter.sampleRate;
    lowPass.sampleRate = other.lowPass.sampleRate;

    type = other.type;
    for (int i = 0; i < 6; ++i)
        harmonics[i] = other.harmonics[i];
    driveGain = other.driveGain;

    driveBase = other.driveTarget;
    driveTarget = other.driveTarget * driveScaleA * driveScaleB;
}

void TubeStage::reset() noexcept ZOR_NONBLOCKING
{
    harmonicFilter.clearState();
    preFilter.clearState();
    postFilter.clearState();
    lowPass.clearState();
    level = 0.0f;
}

void TubeStage::processSamples (float* io, float* scratch) noexcept ZOR_NONBLOCKING
{
    preFilter.processBlock (io);

    drive += (driveTarget - drive) * 0.08f;
    if (std::fabs (drive) < 1e-6f)
        drive = 0.0f;
    const float g = drive * driveGain;

    if (type == 1)
    {
        blockCopyScaled (scratch, io, g);
        lowPass.processBlock (scratch);
        clipper.processType1 (scratch, sampleBlockSize);
    }
    else if (type <= 0)
    {
        blockCopyScaled (scratch, io, g);
        clipper.process (scratch, sampleBlockSize);
        lowPass.processBlock (scratch);

        const float c0 = harmonics[0], c1 = harmonics[1], c2 = harmonics[2];
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float x = scratch[i];
            scratch[i] = x * x * (c0 + c1 * x + c2 * x * x);
        }
    }
    else
    {
        blockScale (io, g);
        clipper.process (io, sampleBlockSize);
        lowPass.processBlockTo (scratch, io);

        const float* c = harmonics;
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float x = scratch[i];
            scratch[i] = x * x * (c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5])))));
        }
    }

    harmonicFilter.processBlock (scratch);
    blockAccumulate (io, scratch);
    postFilter.processBlock (io);
}

void TubeStage::processBlock (SampleBlock& io, SampleBlock& scratch) noexcept ZOR_NONBLOCKING
{
    processSamples (io.data, scratch.data);
}

void TubeStage::processBlockMetered (SampleBlock& io, SampleBlock& scratch) noexcept ZOR_NONBLOCKING
{
    processSamples (io.data, scratch.data);
    const float k = sampleRate <= 48000.0f ? 0.995f : 0.9978f;
    level = (0.5f * blockAbsPeak (scratch.data) + level) * k;
    if (level < 1e-7f)
        level = 0.0f;
}

void TubeStage::decayLevel() noexcept ZOR_NONBLOCKING
{
    level = level - 0.02f * level;
    if (level < 1e-7f)
        level = 0.0f;
}
