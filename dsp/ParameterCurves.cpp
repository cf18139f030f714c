#include "dsp/ParameterCurves.h"

#include <cmath>

namespace
{
    constexpr float splitPoint = 0.7777778f;   // kind 10: the bottom part takes seven ninths
    constexpr float upperPart = 0.22222222f;

    float clampTo (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }
}

float parameterNormalisedToPlain (const ParameterDescriptor* d, float x) noexcept
{
    const float lo = d->minimum;
    const float hi = d->maximum;

    switch (d->kind)
    {
        case 1:
            return lo * std::pow (hi / lo, x);

        case 2:
        {
            const float v = lo + (hi - lo) * x;
            return static_cast<float> (static_cast<int> (v < 0.0f ? v - 0.5f : v + 0.5f));
        }

        case 3:
            return x <= 0.0f ? minusInfinityDb : lo + (hi - lo) * x;

        case 4:
            if (x == 0.0f) return 0.0f;
            if (x == 1.0f) return 1000.0f;
            return lo * std::pow (hi / lo, x);

        case 5:
            if (x == 0.5f) return 0.0f;
            return x < 0.5f ? (0.5f - x) * 2.0f * lo : (x - 0.5f) * 2.0f * hi;

        case 6:
            if (x == 0.5f) return 0.0f;
            return x > 0.5f ? lo * std::pow (hi / lo, 2.0f * x - 1.0f)
                            : -lo * std::pow (hi / lo, 1.0f - 2.0f * x);

        case 7:
            return (hi + lo) - lo * std::pow (hi / lo, 1.0f - x);

        case 8:
            if (x == 0.5f) return 1.0f;
            return x < 0.5f ? lo * std::pow (1.0f / lo, 2.0f * x) : std::pow (hi, 2.0f * x - 1.0f);

        case 9:
            if (x == 0.0f) return minusInfinityDb;
            return x <= 0.5f ? lo + 4.0f * x * (hi - lo) / 3.0f
                             : lo + (2.0f * x + 1.0f) * (hi - lo) / 3.0f;

        case 10:
            if (x <= 0.0f) return minusInfinityDb;
            return x < splitPoint ? lo * (1.0f - x / splitPoint) : (x - splitPoint) / upperPart * hi;

        default:
            return lo + (hi - lo) * x;
    }
}

float parameterPlainToNormalisedCurved (const ParameterDescriptor* d, float& plain) noexcept
{
    const float lo = d->minimum;
    const float hi = d->maximum;

    switch (d->kind)
    {
        case 3:
        case 9:
        case 10:
            if (plain > hi) plain = hi;
            break;

        case 0:
        case 5:
            plain = lo > hi ? clampTo (plain, hi, lo) : clampTo (plain, lo, hi);
            break;

        case 6:
            plain = clampTo (plain, -hi, hi);
            break;

        default:
            plain = clampTo (plain, lo, hi);
            break;
    }

    const float v = plain;

    switch (d->kind)
    {
        case 1:
        case 4:
            return std::log (v / lo) / std::log (hi / lo);

        case 3:
            return v < lo ? 0.0f : (v - lo) / (hi - lo);

        case 5:
            return v < 0.0f ? 0.5f - 0.5f * v / lo : 0.5f + 0.5f * v / hi;

        case 6:
            if (std::fabs (v) < lo) return 0.5f;
            return v > 0.0f ? 0.5f + 0.5f * std::log (v / lo) / std::log (hi / lo)
                            : 0.5f - 0.5f * std::log (-v / lo) / std::log (hi / lo);

        case 7:
            return 1.0f - std::log ((hi + lo - v) / lo) / std::log (hi / lo);

        case 8:
            if (v == 1.0f) return 0.5f;
            return v < 1.0f ? 0.5f * std::log (v / lo) / std::log (1.0f / lo)
                            : 0.5f + 0.5f * std::log (v) / std::log (hi);

        case 9:
            if (v < lo) return 0.0f;
            if (v <= lo + 2.0f * (hi - lo) / 3.0f) return 3.0f * (v - lo) / (4.0f * (hi - lo));
            return 3.0f * (v - lo) / (2.0f * (hi - lo)) - 0.5f;

        case 10:
            if (v < lo) return 0.0f;
            if (v <= 0.0f) return (1.0f - v / lo) * splitPoint;
            return splitPoint + upperPart * v / hi;

        default:
            return (v - lo) / (hi - lo);
    }
}
