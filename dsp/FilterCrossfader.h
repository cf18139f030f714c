#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/SampleBlock.h"

/** One interchangeable filter of a FilterCrossfader: a cascade of four biquad sections. */
struct FilterCrossfaderItem
{
    int stageCount = 4;
    BiquadSection sections[4];

    void clearState() noexcept
    {
        for (auto& s : sections)
            s.clearState();
    }
};

/** Per-channel holder of interchangeable filters with a timed crossfade between an old and a
    new one (current, pending and queued item per channel, retired items waiting to be
    deleted, a 0.2 s crossfade). The holder owns every item it points to. A holder that never
    receives an item stays in state -1 and does nothing. */
class FilterCrossfader
{
public:
    FilterCrossfader() noexcept = default;
    ~FilterCrossfader();

    FilterCrossfader (const FilterCrossfader&) = delete;
    FilterCrossfader& operator= (const FilterCrossfader&) = delete;

    /** Stores the channel count (at most 2) and rate; the crossfade step follows the rate. */
    void prepare (int numChannels, float newSampleRate) noexcept;

    /** Clears the filter state of every held item; nothing when nothing is loaded. */
    void reset() noexcept;

    int getState() const noexcept { return state; }
    int getChannels() const noexcept { return channels; }
    float getFadeStep() const noexcept { return fadeStep; }

private:
    float sampleRate = 1.0f;
    int channels = 1;
    int state = -1;  // -1 nothing loaded, 0 steady, 1 crossfading
    float crossfadeTime = 0.2f;
    float fadePosition = 0.0f;
    float fadeStep = 0.0f;
    SampleBlock scratch;
    long long spare = 0;
    FilterCrossfaderItem* current[2] = { nullptr, nullptr };
    FilterCrossfaderItem* pending[2] = { nullptr, nullptr };
    FilterCrossfaderItem* queued[2] = { nullptr, nullptr };
    FilterCrossfaderItem* retired[8] = {};
    int retiredCount = 0;
};
