#include "dsp/FilterCrossfader.h"

#include <algorithm>

FilterCrossfader::~FilterCrossfader()
{
    for (int i = 0; i < retiredCount; ++i)
        delete retired[i];

    if (state < 0)
        return;

    for (int ch = 0; ch < 2; ++ch)
    {
        delete current[ch];
        if (state > 0)
        {
            delete pending[ch];
            delete queued[ch];
        }
    }
}

void FilterCrossfader::prepare (int numChannels, float newSampleRate) noexcept
{
    channels = std::min (numChannels, 2);
    sampleRate = newSampleRate;
    fadeStep = 32.0f / (sampleRate * crossfadeTime);
}

void FilterCrossfader::reset() noexcept
{
    if (channels <= 0 || state == -1)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        if (current[ch] != nullptr)
            current[ch]->clearState();

        if (state > 0)
        {
            if (pending[ch] != nullptr) pending[ch]->clearState();
            if (queued[ch] != nullptr) queued[ch]->clearState();
        }
    }
}
