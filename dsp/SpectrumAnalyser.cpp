#include "dsp/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    float* floats (int n)
    {
        auto* p = static_cast<float*> (alignedMalloc (sizeof (float) * static_cast<std::size_t> (n), 16));
        std::memset (p, 0, sizeof (float) * static_cast<std::size_t> (n));
        return p;
    }

    int* ints (int n)
    {
        auto* p = static_cast<int*> (alignedMalloc (sizeof (int) * static_cast<std::size_t> (n), 16));
        std::memset (p, 0, sizeof (int) * static_cast<std::size_t> (n));
        return p;
    }
}

SpectrumAnalyser::SpectrumAnalyser (int size, int first, int bands, float top)
    : fftSize (size), firstBin (first), numBands (bands), topFrequency (top), fft (size)
{
    for (int c = 0; c < 2; ++c)
    {
        rings[c] = floats (fftSize);
        work[c] = floats (fftSize);
    }
    window = floats (fftSize);
    const int half = fftSize / 2;
    for (int i = 0; i < half; ++i)
    {
        const float v = static_cast<float> ((std::cos (static_cast<double> (i) * 3.1415 / half) + 1.0) * 0.5);
        window[half + i] = v;
        window[half - 1 - i] = v;
    }
    bandPositions = ints (numBands);
    bandBins = ints (numBands);
    bandLevels = floats (numBands);
    prepare (2, 44100.0f);
    reset();
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    for (int c = 0; c < 2; ++c)
    {
        alignedFree (rings[c]);
        alignedFree (work[c]);
    }
    alignedFree (window);
    alignedFree (bandPositions);
    alignedFree (bandBins);
    alignedFree (bandLevels);
}

void SpectrumAnalyser::prepare (int numChannels, float rate) noexcept
{
    channels = std::clamp (numChannels, 1, 2);
    decimation = 1;
    for (float r = rate; r > 48000.0f; r *= 0.5f)
        decimation *= 2;
    sampleRate = 44100.0f;
    buildBandTable_();
}

void SpectrumAnalyser::buildBandTable_() noexcept
{
    const double d = 44100.0 / fftSize;
    const double e = firstBin * d;
    const double f = std::log (topFrequency / e);
    const int maxBin = fftSize / 2;
    bandCount = 0;

    // One entry per low bin while bins lie at least two positions apart.
    int previous = -100;
    for (int i = 0; bandCount < numBands; ++i)
    {
        const int bin = firstBin + i;
        const int l = static_cast<int> (std::log ((bin * d + 0.001) / e) * numBands / f);
        if (l < previous + 2 || l >= numBands || bin > maxBin)
            break;
        bandPositions[bandCount] = l;
        bandBins[bandCount] = bin;
        ++bandCount;
        previous = l;
    }

    // Then one entry every two positions.
    for (int j = previous + 2; j < numBands && bandCount < numBands; j += 2)
    {
        const int bin = static_cast<int> (std::pow (topFrequency / e, static_cast<double> (j) / numBands) * e / d);
        bandPositions[bandCount] = j;
        bandBins[bandCount] = std::min (bin, maxBin);
        ++bandCount;
    }
}

void SpectrumAnalyser::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        std::memset (rings[c], 0, sizeof (float) * static_cast<std::size_t> (fftSize));
    writePosition = 0;
    hopPosition = 0;
    stepCounter = 1000;
    for (int k = 0; k < bandCount; ++k)
        bandLevels[k] = -1000.0f;
}

float SpectrumAnalyser::binPower_ (const float* spectrum, int bin) const noexcept
{
    if (bin == 0)
        return spectrum[0] * spectrum[0];
    if (bin >= fftSize / 2)
        return spectrum[1] * spectrum[1];
    const float re = spectrum[2 * bin], im = spectrum[2 * bin + 1];
    return re * re + im * im;
}

void SpectrumAnalyser::processBlock (const SampleBlock* inputs) noexcept ZOR_NONBLOCKING
{
    const int stride = decimation >= 4 ? 4 : decimation;
    const int perBlock = sampleBlockSize / stride;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < perBlock; ++i)
            rings[c][(writePosition + i) % fftSize] = inputs[c][i * stride];

    writePosition = (writePosition + perBlock) % fftSize;
    hopPosition = (hopPosition + perBlock) % (fftSize / 2);
    const int n = stepCounter;
    if (stepCounter < 1000000)
        ++stepCounter;

    if (hopPosition == 0)
    {
        const int tail = fftSize - writePosition;
        for (int c = 0; c < channels; ++c)
        {
            std::memcpy (work[c], rings[c] + writePosition, sizeof (float) * static_cast<std::size_t> (tail));
            std::memcpy (work[c] + tail, rings[c], sizeof (float) * static_cast<std::size_t> (writePosition));
        }
        stepCounter = 0;
        return;
    }

    if (n == 3 || (n == 7 && channels > 1))
    {
        float* buffer = work[n == 3 ? 0 : 1];
        for (int i = 0; i < fftSize; ++i)
            buffer[i] *= window[i];
        fft.forward (buffer);
    }
    else if (n == 11)
    {
        for (int k = 0; k < bandCount; ++k)
        {
            float power = binPower_ (work[0], bandBins[k]);
            if (channels > 1)
                power += binPower_ (work[1], bandBins[k]);
            const float t = std::max (10.0f * std::log10 (power) - 16.0f, bandLevelFloor);
            const float old = bandLevels[k];
            bandLevels[k] = old < t ? t : std::max (old - 1.4f, bandLevelFloor);
        }
    }
}
