#pragma once

#include <cmath>

/** The per-block gain glide of the models.

    Setting a value sets target = value * scaleA * scaleB (both scales are 1 unless a model
    uses them, for example as a solo factor). Once per 32-sample block the model calls step(),
    which moves current 8 % of the way to the target and snaps a current below 1e-6 in
    magnitude to exactly 0; the model multiplies its signal by current. A few models let a
    value slew by at most 0.0002 per block instead (slew()). */
struct SmoothedGain
{
    /** All of current, target and value start at initialValue; both scales at 1. */
    explicit constexpr SmoothedGain (float initialValue = 1.0f) noexcept
        : current (initialValue), target (initialValue), value (initialValue)
    {
    }

    void setValue (float newValue) noexcept
    {
        value = newValue;
        target = value * scaleA * scaleB;
    }

    void setScaleA (float newScale) noexcept
    {
        scaleA = newScale;
        target = value * scaleA * scaleB;
    }

    void setScaleB (float newScale) noexcept
    {
        scaleB = newScale;
        target = value * scaleA * scaleB;
    }

    /** One block of the glide; returns the new current value. */
    float step() noexcept
    {
        current += (target - current) * 0.08f;
        if (std::fabs (current) < 1e-6f)
            current = 0.0f;
        return current;
    }

    /** One block of a bounded slew towards the target; returns the new current value. */
    float slew (float maxStep = 0.0002f) noexcept
    {
        const float difference = target - current;
        if (difference > maxStep)
            current += maxStep;
        else if (difference < -maxStep)
            current -= maxStep;
        else
            current = target;
        return current;
    }

    /** Jumps to the target (a model's reset). */
    void snap() noexcept { current = target; }

    float current;
    float target;
    float value;
    float scaleA = 1.0f;
    float scaleB = 1.0f;
};
