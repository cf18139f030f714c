#include "dsp/LowFrequencyOscillator.h"

#include "dsp/SampleBlock.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A cycle is 4294901760 phase units for the increment (not 2^32), and the sine's phase
    // constant is slightly below pi/2^31.
    constexpr double cycleUnits = 4294901760.0;
    constexpr float sinePhaseScale = 1.4628749e-9f;
    constexpr float unitScale = 1.0f / 2147483648.0f;

    /** Integer part of v as a 32-bit value, wrapping like the phase (never undefined). */
    std::int32_t wrappedInteger (double v) noexcept
    {
        if (! std::isfinite (v) || std::abs (v) >= 9.2e18)
            return 0;
        return (std::int32_t) (std::uint32_t) (std::uint64_t) (std::int64_t) v;
    }
}

LowFrequencyOscillator::LowFrequencyOscillator() noexcept
{
    setup (0, 1.0f, 0.5f);
}

void LowFrequencyOscillator::setup (int newWaveform, float newFrequency, float newShape) noexcept
{
    waveform = newWaveform;
    frequency = newFrequency;
    shape = newShape;

    phaseIncrement = wrappedInteger ((double) tickPeriod * cycleUnits * (double) frequency);

    const float s = 2.0f * shape - 1.0f;
    const float split = std::clamp (s, -1.0f, 1.0f) * (float) cycleUnits / 2.0f;
    skewSplit = (std::int32_t) split;

    if (s <= -1.0f)
    {
        // No rising part: the falling sawtooth from 1 to -1 over the whole cycle.
        fallSlope = riseSlope = -1.0f;
        fallOffset = riseOffset = 0.0f;
    }
    else if (s >= 1.0f)
    {
        // No falling part: the rising sawtooth from -1 to 1.
        riseSlope = fallSlope = 1.0f;
        riseOffset = fallOffset = 0.0f;
    }
    else
    {
        riseSlope = 2.0f / (s + 1.0f);
        riseOffset = riseSlope - 1.0f;
        fallSlope = -2.0f / (1.0f - s);
        fallOffset = 2.0f * s / (1.0f - s) + 1.0f;
    }
}

float LowFrequencyOscillator::tick() noexcept
{
    const std::int32_t p = phase;
    const float u = (float) p * unitScale;
    float value = 0.0f;

    switch (waveform)
    {
        case 0: value = 2.0f * std::abs (u) - 1.0f; break;
        case 1: value = p >= 0 ? 1.0f : -1.0f; break;
        case 2: value = u; break;
        case 3: value = std::sin ((float) p * sinePhaseScale); break;
        case 4:
        {
            const auto next = (std::int32_t) ((std::uint32_t) p + (std::uint32_t) phaseIncrement);
            if ((p ^ next) < 0)
                heldRandom = nextSharedRandom();
            value = heldRandom;
            break;
        }
        case 5:
            value = p < skewSplit ? u * riseSlope + riseOffset : u * fallSlope + fallOffset;
            // Near the ends of the shape range the turn lies a little beside the lines' apex,
            // and the steep line would overshoot there: the triangle stays within -1..1.
            value = std::clamp (value, -1.0f, 1.0f);
            break;
        case 6:
            value = (2.0f * std::abs (u) - 1.0f) * (1.0f - shape) - std::cos ((float) p * sinePhaseScale) * shape;
            break;
        default: break;
    }

    phase = (std::int32_t) ((std::uint32_t) phase + (std::uint32_t) phaseIncrement);
    return value;
}
