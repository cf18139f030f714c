#include "dsp/Clipper.h"

#include <cmath>

namespace
{
    constexpr float halfPi = 1.5707963267948966f;
}

void Clipper::setup (int newType, float a, float b, float c, float d) noexcept
{
    type = newType;

    switch (newType)
    {
        case 0:
            upperKnee = a;
            lowerKnee = b;
            break;

        case 1:
        case 4:
        {
            upperKnee = c;
            upperEnd = 2.0f * a - c;
            upperLimit = a;
            const float uk2 = -0.25f / (a - c);
            upperCurve[0] = uk2;
            upperCurve[1] = -2.0f * upperEnd * uk2;
            upperCurve[2] = c * c * uk2;

            lowerKnee = d;
            lowerEnd = 2.0f * b - d;
            lowerLimit = b;
            const float lk2 = -0.25f / (b - d);
            lowerCurve[0] = lk2;
            lowerCurve[1] = -2.0f * lowerEnd * lk2;
            lowerCurve[2] = d * d * lk2;
            break;
        }

        case 2:
            upperKnee = c;
            upperEnd = c + (a - c) * halfPi;
            upperLimit = a;
            upperCurve[0] = a - c;
            upperCurve[1] = c;
            upperCurve[2] = 1.0f / (a - c);

            lowerKnee = d;
            lowerEnd = d + (b - d) * halfPi;
            lowerLimit = b;
            lowerCurve[0] = b - d;
            lowerCurve[1] = d;
            lowerCurve[2] = 1.0f / (b - d);
            break;

        case 3:
        {
            upperKnee = c;
            upperEnd = 2.0f * a - c;
            upperLimit = a;
            const float k2 = 1.0f / (4.0f * (a - c));
            upperCurve[0] = k2;
            upperCurve[1] = -2.0f * c * k2;
            upperCurve[2] = c * c * k2;
            break;
        }

        default:
            break;
    }
}

float Clipper::quadraticKnee_ (float x) const noexcept ZOR_NONBLOCKING
{
    if (x > upperKnee)
    {
        if (x < upperEnd)
            return (upperCurve[0] * x + upperCurve[1]) * x + upperCurve[2];
        return upperLimit;
    }
    if (x < lowerKnee)
    {
        if (x > lowerEnd)
            return (lowerCurve[0] * x + lowerCurve[1]) * x + lowerCurve[2];
        return lowerLimit;
    }
    return x;
}

float Clipper::sineKnee_ (float x) const noexcept ZOR_NONBLOCKING
{
    if (x > upperKnee)
    {
        if (x < upperEnd)
            return upperCurve[1] + upperCurve[0] * std::sin ((x - upperCurve[1]) * upperCurve[2]);
        return upperLimit;
    }
    if (x < lowerKnee)
    {
        if (x > lowerEnd)
            return lowerCurve[1] + lowerCurve[0] * std::sin ((x - lowerCurve[1]) * lowerCurve[2]);
        return lowerLimit;
    }
    return x;
}

float Clipper::softThresholdSample (float x) const noexcept ZOR_NONBLOCKING
{
    if (x > upperEnd)
        return x - upperLimit;
    if (x > upperKnee)
        return (upperCurve[0] * x + upperCurve[1]) * x + upperCurve[2];
    return 0.0f;
}

float Clipper::shape (float x) const noexcept ZOR_NONBLOCKING
{
    switch (type)
    {
        case 0:
            if (x > upperKnee) return upperKnee;
            if (x < lowerKnee) return lowerKnee;
            return x;
        case 1:
            return quadraticKnee_ (x);
        case 2:
            return sineKnee_ (x);
        case 3:
            return softThresholdSample (x);
        case 4:
            if (x <= upperKnee && x >= lowerKnee)
                return 1.0f;
            return quadraticKnee_ (x) / x;
        default:
            return x;
    }
}

void Clipper::process (float* samples, int count) const noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < count; ++i)
        samples[i] = shape (samples[i]);
}

float Clipper::processMeasured (float* samples, int count) const noexcept ZOR_NONBLOCKING
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float y = shape (x);
        sum += std::fabs (x - y);
        samples[i] = y;
    }
    return sum;
}

void Clipper::processType1 (float* samples, int count) const noexcept ZOR_NONBLOCKING
{
    if (type != 1)
        return;
    for (int i = 0; i < count; ++i)
        samples[i] = quadraticKnee_ (samples[i]) - samples[i];
}
