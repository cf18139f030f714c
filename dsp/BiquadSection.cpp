#include "dsp/BiquadSection.h"

#include "dsp/FirstOrderSection.h"
#include "dsp/PairLanes.h"

#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;

    bool isUnityGainDb (float gainDb) noexcept { return std::fabs (gainDb) < 0.01f; }
}

void BiquadSection::processBlock (float* inout) noexcept
{
    processBlockTo (inout, inout);
}

void BiquadSection::processBlockTo (float* out, const float* in) noexcept
{
    float xm1 = x1, xm2 = x2, ym1 = y1, ym2 = y2;
    for (int i = 0; i < 32; i += 2)
    {
        const float xa = in[i];
        const float ya = b0 * xa + b1 * xm1 + b2 * xm2 + a1 * ym1 + a2 * ym2;
        const float xb = in[i + 1];
        const float yb = b0 * xb + b1 * xa + b2 * xm1 + a1 * ya + a2 * ym1;
        out[i] = ya;
        out[i + 1] = yb;
        xm2 = xa;
        xm1 = xb;
        ym2 = ya;
        ym1 = yb;
    }
    x1 = xm1;
    x2 = xm2;
    y1 = ym1;
    y2 = ym2;
}

void BiquadSection::processPairs (BiquadSection& l, BiquadSection& r, float* out, const float* in) noexcept
{
#if defined(__SSE2__)
    using namespace pairlanes;
    const __m128 b0 = make (l.b0, r.b0), b1 = make (l.b1, r.b1), b2 = make (l.b2, r.b2);
    const __m128 a1 = make (l.a1, r.a1), a2 = make (l.a2, r.a2);
    __m128 x1 = make (l.x1, r.x1), x2 = make (l.x2, r.x2), y1 = make (l.y1, r.y1), y2 = make (l.y2, r.y2);
    for (int i = 0; i < 64; i += 2)
    {
        const __m128 x = load (in + i);
        __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1));
        y = _mm_add_ps (y, _mm_mul_ps (b2, x2));
        y = _mm_add_ps (y, _mm_mul_ps (a1, y1));
        y = _mm_add_ps (y, _mm_mul_ps (a2, y2));
        store (out + i, y);
        x2 = x1; x1 = x; y2 = y1; y1 = y;
    }
    l.x1 = left (x1); l.x2 = left (x2); l.y1 = left (y1); l.y2 = left (y2);
    r.x1 = right (x1); r.x2 = right (x2); r.y1 = right (y1); r.y2 = right (y2);
#else
    float lx1 = l.x1, lx2 = l.x2, ly1 = l.y1, ly2 = l.y2;
    float rx1 = r.x1, rx2 = r.x2, ry1 = r.y1, ry2 = r.y2;
    for (int i = 0; i < 64; i += 2)
    {
        const float xl = in[i];
        const float yl = l.b0 * xl + l.b1 * lx1 + l.b2 * lx2 + l.a1 * ly1 + l.a2 * ly2;
        const float xr = in[i + 1];
        const float yr = r.b0 * xr + r.b1 * rx1 + r.b2 * rx2 + r.a1 * ry1 + r.a2 * ry2;
        out[i] = yl;
        out[i + 1] = yr;
        lx2 = lx1; lx1 = xl; ly2 = ly1; ly1 = yl;
        rx2 = rx1; rx1 = xr; ry2 = ry1; ry1 = yr;
    }
    l.x1 = lx1; l.x2 = lx2; l.y1 = ly1; l.y2 = ly2;
    r.x1 = rx1; r.x2 = rx2; r.y1 = ry1; r.y2 = ry2;
#endif
}

void BiquadSection::setAnalogBilinear (double num2, double num1, double num0,
                                       double den2, double den1, double den0) noexcept
{
    const double c = 2.0 * sampleRate;
    const double m = c * c;
    const double norm = 1.0 / (den2 * m + den1 * c + den0);
    b0 = static_cast<float> ((num2 * m + num1 * c + num0) * norm);
    b1 = static_cast<float> (2.0 * (num0 - num2 * m) * norm);
    b2 = static_cast<float> ((num2 * m - num1 * c + num0) * norm);
    a1 = static_cast<float> (-2.0 * (den0 - den2 * m) * norm);
    a2 = static_cast<float> ((den1 * c - den2 * m - den0) * norm);
}

namespace
{
    void setProduct (BiquadSection& s, const FirstOrderSection& a, const FirstOrderSection& b) noexcept
    {
        s.b0 = a.b0 * b.b0;
        s.b1 = a.b0 * b.b1 + a.b1 * b.b0;
        s.b2 = a.b1 * b.b1;
        s.a1 = a.a1 + b.a1;
        s.a2 = -a.a1 * b.a1;
    }
}

void BiquadSection::setAnalogMatched (float num2, float num1, float num0,
                                      float den2, float den1, float den0) noexcept
{
    const float numDisc = num1 * num1 - 4.0f * num2 * num0;
    const float denDisc = den1 * den1 - 4.0f * den2 * den0;

    // Real zeros and real poles: two Nyquist-matched first-order sections. A prototype without
    // a second-order denominator has no such split and takes the plain transform.
    if (numDisc >= 0.0f && denDisc >= 0.0f && den2 != 0.0f)
    {
        const float r = std::sqrt (denDisc);
        const float p1 = (den1 - r) / (2.0f * den2);
        const float p2 = (den1 + r) / (2.0f * den2);

        FirstOrderSection a, b;
        a.sampleRate = b.sampleRate = sampleRate;

        if (num2 != 0.0f)
        {
            const float q = std::sqrt (numDisc);
            const float z1 = (num1 - q) / (2.0f * num2);
            const float z2 = (num1 + q) / (2.0f * num2);
            a.setAnalogPrototype (num2, z2 * num2, den2, p2 * den2);
            b.setAnalogPrototype (1.0f, z1, 1.0f, p1);
        }
        else
        {
            a.setAnalogPrototype (num1, num0, den2, p2 * den2);
            b.setAnalogPrototype (0.0f, 1.0f, 1.0f, p1);
        }

        setProduct (*this, a, b);
        return;
    }

    setAnalogBilinear (num2, num1, num0, den2, den1, den0);
}

void BiquadSection::setFirstOrderPair (float num1a, float num0a, float den1a, float den0a,
                                       float num1b, float num0b, float den1b, float den0b) noexcept
{
    FirstOrderSection a, b;
    a.sampleRate = b.sampleRate = sampleRate;
    a.setAnalogPrototype (num1a, num0a, den1a, den0a);
    b.setAnalogPrototype (num1b, num0b, den1b, den0b);
    setProduct (*this, a, b);
}

void BiquadSection::setLowPass (float freqHz, float damping) noexcept
{
    const double w = freqHz * twoPi;
    setAnalogBilinear (0.0, 0.0, w * w, 1.0, damping * w, w * w);
}

void BiquadSection::setHighPass (float freqHz, float damping) noexcept
{
    const double w = freqHz * twoPi;
    setAnalogBilinear (1.0, 0.0, 0.0, 1.0, damping * w, w * w);
}

void BiquadSection::setBandPass (float freqHz, float damping) noexcept
{
    const double w = freqHz * twoPi;
    setAnalogBilinear (0.0, damping * w, 0.0, 1.0, damping * w, w * w);
}

void BiquadSection::setPeak (float gainDb, float freqHz, float q) noexcept
{
    if (isUnityGainDb (gainDb))
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        return;
    }

    const double w = freqHz * twoPi;
    const double A = std::pow (10.0, std::fabs (gainDb) / 20.0);
    if (gainDb > 0.0f)
        setAnalogBilinear (1.0, A * w / q, w * w, 1.0, w / q, w * w);
    else
        setAnalogBilinear (1.0, w / q, w * w, 1.0, A * w / q, w * w);
}

void BiquadSection::setLowShelf (float gainDb, float freqHz, float qZero, float qPole) noexcept
{
    if (isUnityGainDb (gainDb))
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        return;
    }

    const double w = freqHz * twoPi;
    const double A = std::pow (10.0, gainDb / 40.0);
    if (gainDb > 0.0f)
        setAnalogBilinear (1.0, A * w / qZero, A * A * w * w, 1.0, w / qPole, w * w);
    else
        setAnalogBilinear (1.0, w / qPole, w * w, 1.0, w / (A * qZero), w * w / (A * A));
}

void BiquadSection::setHighShelf (float gainDb, float freqHz, float qZero, float qPole) noexcept
{
    if (isUnityGainDb (gainDb))
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        return;
    }

    const double w = freqHz * twoPi;
    const double A = std::pow (10.0, gainDb / 40.0);
    if (gainDb > 0.0f)
        setAnalogBilinear (A * A, A * w / qZero, w * w, 1.0, w / qPole, w * w);
    else
        setAnalogBilinear (A * A, A * A * w / qPole, A * A * w * w, 1.0, A * w / qZero, A * A * w * w);
}

void BiquadSection::setDualShelf (float lowFreqHz, float lowGain, float highFreqHz, float highGain) noexcept
{
    if (std::fabs (lowGain - 1.0f) < 0.01f && std::fabs (highGain - 1.0f) < 0.01f)
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        return;
    }

    const double wl = lowFreqHz * twoPi;
    const double wh = highFreqHz * twoPi;
    const double gl = lowGain;
    const double gh = highGain;

    const double p1 = gl >= 1.0 ? wl : wl / gl;
    const double z1 = gl >= 1.0 ? gl * wl : wl;
    const double p2 = gh >= 1.0 ? wh : gh * wh;
    const double z2 = gh >= 1.0 ? wh / gh : wh;
    const double K = gl * p1 * p2 / (z1 * z2);

    // K·(s + z1)·(s + z2) / ((s + p1)·(s + p2)): DC gain gl, high-frequency gain gh.
    setAnalogBilinear (K, K * (z1 + z2), K * z1 * z2, 1.0, p1 + p2, p1 * p2);
}

void BiquadSection::applyGainDb (float gainDb) noexcept
{
    const float gain = std::pow (10.0f, gainDb / 20.0f);
    b0 *= gain;
    b1 *= gain;
    b2 *= gain;
}

float BiquadSection::getMagnitudeAt (float freqHz) const noexcept
{
    const double theta = 2.0 * 3.141592653589793 * freqHz / sampleRate;
    const double c = std::cos (theta), s = std::sin (theta);
    const double c2 = c * c - s * s, s2 = 2.0 * s * c;   // z² on the unit circle

    const double numRe = b0 * c2 + b1 * c + b2;
    const double numIm = b0 * s2 + b1 * s;
    const double denRe = c2 - a1 * c - a2;
    const double denIm = s2 - a1 * s;
    return static_cast<float> (std::sqrt ((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm)));
}
