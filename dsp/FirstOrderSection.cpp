#include "dsp/FirstOrderSection.h"

#include "dsp/PairLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr float pi = 3.14159274f;
}

void FirstOrderSection::processBlock (float* inout) noexcept
{
    processBlockTo (inout, inout);
}

void FirstOrderSection::processBlockTo (float* out, const float* in) noexcept
{
    float xPrev = x1, yPrev = y1;
    for (int i = 0; i < 32; i += 2)
    {
        const float xa = in[i];
        const float ya = b0 * xa + b1 * xPrev + a1 * yPrev;
        const float xb = in[i + 1];
        const float yb = b0 * xb + b1 * xa + a1 * ya;
        out[i] = ya;
        out[i + 1] = yb;
        xPrev = xb;
        yPrev = yb;
    }
    x1 = xPrev;
    y1 = yPrev;
}

void FirstOrderSection::processPairs (FirstOrderSection& l, FirstOrderSection& r, float* out, const float* in) noexcept
{
#if defined(__SSE2__)
    using namespace pairlanes;
    const __m128 b0 = make (l.b0, r.b0), b1 = make (l.b1, r.b1), a1 = make (l.a1, r.a1);
    __m128 x1 = make (l.x1, r.x1), y1 = make (l.y1, r.y1);
    for (int i = 0; i < 64; i += 2)
    {
        const __m128 x = load (in + i);
        __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1));
        y = _mm_add_ps (y, _mm_mul_ps (a1, y1));
        store (out + i, y);
        x1 = x; y1 = y;
    }
    l.x1 = left (x1); l.y1 = left (y1);
    r.x1 = right (x1); r.y1 = right (y1);
#else
    float lx = l.x1, ly = l.y1, rx = r.x1, ry = r.y1;
    for (int i = 0; i < 64; i += 2)
    {
        const float xl = in[i];
        const float yl = l.b0 * xl + l.b1 * lx + l.a1 * ly;
        const float xr = in[i + 1];
        const float yr = r.b0 * xr + r.b1 * rx + r.a1 * ry;
        out[i] = yl;
        out[i + 1] = yr;
        lx = xl; ly = yl;
        rx = xr; ry = yr;
    }
    l.x1 = lx; l.y1 = ly;
    r.x1 = rx; r.y1 = ry;
#endif
}

void FirstOrderSection::setLowPass (float freqHz) noexcept
{
    const float w = freqHz * twoPi;
    const double c = 2.0 * sampleRate;
    const double n = 1.0 / (c + w);
    b0 = static_cast<float> (w * n);
    b1 = b0;
    a1 = static_cast<float> ((c - w) * n);
}

void FirstOrderSection::setHighPass (float freqHz) noexcept
{
    const float w = freqHz * twoPi;
    const double c = 2.0 * sampleRate;
    const double n = 1.0 / (c + w);
    b0 = static_cast<float> (c * n);
    b1 = -b0;
    a1 = static_cast<float> ((c - w) * n);
}

void FirstOrderSection::setAnalogPrototype (float num1, float num0, float den1, float den0) noexcept
{
    // Scale the prototype to a peak gain of 1, measure it at the Nyquist frequency, and move
    // its pole (and zero) so that the bilinear transform keeps the analog Nyquist gain.
    const float g = pi * sampleRate;
    float p = den0 / den1;
    const float M = std::max (num0 / den0, num1 / den1);
    const float a = num1 / M;
    const float b = num0 / M;
    const float z = b / (std::fabs (a) < 1e-8f ? 1e-8f : a);
    float h = std::sqrt ((b * b + (a * g) * (a * g)) / (den0 * den0 + (g * den1) * (g * den1)));

    float m;
    if (z < 1e-6f)
    {
        h = h * std::max (0.75f, 1.0f - 0.075f * p / g);
        m = 0.0f;
        p = p * h;
    }
    else if (z < p)
    {
        m = M * z * h;
        p = z * h / (b / den0);
    }
    else
    {
        const float k = std::max (0.35f, 1.0f - 0.13f * p / g);
        m = (b / den0) * p * k * M;
        p = p * k;
    }

    const float K = M * h;
    const double c = 2.0 * sampleRate;
    const double norm = 1.0 / (c + p);
    b0 = static_cast<float> ((K * c + m) * norm);
    b1 = static_cast<float> ((m - K * c) * norm);
    a1 = static_cast<float> ((c - p) * norm);
}

void FirstOrderSection::setLowPassMatched (float freqHz) noexcept
{
    const float w = freqHz * 6.283f;
    setAnalogPrototype (0.0f, w, 1.0f, w);
}

void FirstOrderSection::setHighShelf (float freqHz, float gain) noexcept
{
    if (std::fabs (gain - 1.0f) < 0.01f)
    {
        b0 = 1.0f;
        b1 = a1 = 0.0f;
        return;
    }

    float w = freqHz * twoPi;
    if (gain > 1.0f)
        setAnalogPrototype (gain, w, 1.0f, w);
    else
    {
        w *= gain;  // (g·s + g·w)/(s + g·w)
        setAnalogPrototype (gain, w, 1.0f, w);
    }
}

void FirstOrderSection::setLowShelf (float freqHz, float gain) noexcept
{
    if (std::fabs (gain - 1.0f) < 0.01f)
    {
        b0 = 1.0f;
        b1 = a1 = 0.0f;
        return;
    }

    const float w = freqHz * twoPi;
    if (gain > 1.0f)
        setAnalogPrototype (1.0f, gain * w, 1.0f, w);
    else
        setAnalogPrototype (gain, gain * w, gain, w);
}

float FirstOrderSection::getMagnitudeAt (float freqHz) const noexcept
{
    const double theta = 2.0 * 3.141592653589793 * freqHz / sampleRate;
    const double cosTheta = std::cos (theta);
    const double num = double (b0) * b0 + double (b1) * b1 + 2.0 * b0 * b1 * cosTheta;
    const double den = 1.0 + double (a1) * a1 - 2.0 * a1 * cosTheta;
    return static_cast<float> (std::sqrt (num / den));
}
