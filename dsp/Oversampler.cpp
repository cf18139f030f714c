#include "dsp/Oversampler.h"

void Oversampler::reset() noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < 64; ++i)
        work[i] = 0.0f;
    resetHalfBandUpsampler (upState1);
    resetHalfBandUpsampler (upState2);
    for (int i = 0; i < halfBandDownsamplerAreaSize; ++i)
        downArea[i] = 0.0f;
    for (int i = 0; i < 4; ++i)
        latencyRing[i] = tail[i] = 0.0f;
}

void Oversampler::bypassBlock (SampleBlock& out, const SampleBlock& in) noexcept ZOR_NONBLOCKING
{
    const int delay = latency();
    float newTail[4];
    for (int i = 0; i < delay; ++i)
        newTail[i] = in[sampleBlockSize - delay + i];

    for (int i = sampleBlockSize - 1; i >= delay; --i)  // backwards, so out may be in
        out[i] = in[i - delay];
    for (int i = 0; i < delay; ++i)
    {
        out[i] = tail[i];
        tail[i] = newTail[i];
    }

    resetHalfBandUpsampler (upState1);
    resetHalfBandUpsampler (upState2);
    resetHalfBandDownsampler (downArea + 64);
    resetHalfBandDownsampler (downArea + 70);
    work[0] = work[1] = work[2] = 0.0f;
    for (int i = 0; i < 4; ++i)
        latencyRing[i] = 0.0f;
}

void Oversampler::delayBlock (SampleBlock& block) noexcept ZOR_NONBLOCKING
{
    const int d = factor == 4 ? 0 : 3;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float x = block[i];
        block[i] = latencyRing[i & 3];
        latencyRing[(i + d) & 3] = x;
    }
}

void Oversampler::storeTail (const float* block) noexcept ZOR_NONBLOCKING
{
    const int delay = latency();
    for (int i = 0; i < delay; ++i)
        tail[i] = block[sampleBlockSize - delay + i];
}

void Oversampler::upsample2x (float* out64, const float* in32) noexcept ZOR_NONBLOCKING
{
    halfBandUpsample2x (upState1, out64, in32, sampleBlockSize);
}

void Oversampler::downsample2x (float* out32, const float* in64) noexcept ZOR_NONBLOCKING
{
    halfBandDownsample2x (downArea, out32, in64);
}

void Oversampler::upsample2xPairs (Oversampler& left, Oversampler& right, float* outPairs,
                                   const float* inLeft, const float* inRight, bool wide) noexcept ZOR_NONBLOCKING
{
    (wide ? halfBandUpsample2xPairsWide : halfBandUpsample2xPairs) (left.upState1, right.upState1, outPairs,
                                                                      inLeft, inRight, sampleBlockSize);
}

void Oversampler::downsample2xPairs (Oversampler& left, Oversampler& right, float* outLeft, float* outRight,
                                     const float* inPairs, bool wide) noexcept ZOR_NONBLOCKING
{
    (wide ? halfBandDownsample2xPairsWide : halfBandDownsample2xPairs) (left.downArea, right.downArea,
                                                                          outLeft, outRight, inPairs);
}

void Oversampler::upsample4x (float* out128, const float* in32) noexcept ZOR_NONBLOCKING
{
    halfBandUpsample2x (upState1, work, in32, sampleBlockSize);
    halfBandUpsample2xSecondStage (upState2, out128, work, 2 * sampleBlockSize);
}

void Oversampler::downsample4x (float* out32, const float* in128) noexcept ZOR_NONBLOCKING
{
    halfBandDownsample4x (downArea, out32, in128);
}
