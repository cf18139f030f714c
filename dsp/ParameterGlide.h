#pragma once

#include "dsp/RealtimeAnnotations.h"

/** Moves a model's internal value towards a new setting, one step per block.

    Mode 1 is multiplicative (x 1.005 upwards, x 0.99502486 downwards); other modes add
    0.001 per step, or 0.01 when coarse is non-zero. Once the value reaches or passes the
    target it becomes the target and the glide stops. The owner sets target (and active) on a
    parameter change and calls step once per block. */
struct ParameterGlide
{
    /** One glide step; returns whether the glide was active before the step. */
    bool step() noexcept ZOR_NONBLOCKING
    {
        if (! active)
            return false;

        if (target > current)
        {
            current = mode == 1 ? current * 1.005f : current + (coarse != 0 ? 0.01f : 0.001f);
            if (current >= target)
                finish_();
        }
        else
        {
            current = mode == 1 ? current * 0.99502486f : current - (coarse != 0 ? 0.01f : 0.001f);
            if (current <= target)
                finish_();
        }

        return true;
    }

    float current = 0.0f;
    float target = 0.0f;
    unsigned char active = 0;
    int mode = 0;    // 1 = multiplicative
    int coarse = 0;  // non-zero = big additive steps

private:
    void finish_() noexcept ZOR_NONBLOCKING
    {
        current = target;
        active = 0;
    }
};
