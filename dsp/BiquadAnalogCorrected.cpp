#include "dsp/AnalogDesign.h"

#include "dsp/AnalogPrototype.h"
#include "dsp/DesignCorrection.h"

#include <cmath>

namespace
{
    bool allFinite (const BiquadCoefficients& c) noexcept
    {
        // v·0 is ±0 for every finite v and NaN for NaN and both infinities; a NaN survives the sum.
        return c.b0 * 0.0f + c.b1 * 0.0f + c.b2 * 0.0f + c.a1 * 0.0f + c.a2 * 0.0f == 0.0f;
    }

    /** Poles inside the unit circle (the feedback is stored with the added sign). */
    bool isStable (const BiquadCoefficients& c) noexcept
    {
        const double a1 = -(double) c.a1, a2 = -(double) c.a2;
        return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
    }

    /** Bilinear transform without prewarping of an order-2 prototype. */
    BiquadCoefficients transform (const SecondOrderPrototype& p, double sampleRate) noexcept
    {
        const double k = 2.0 * sampleRate, kk = k * k;
        const double* n = p.num;
        const double* d = p.den;

        const double a0 = d[2] * kk + d[1] * k + d[0];
        const double a1 = 2.0 * d[0] - 2.0 * d[2] * kk;
        const double a2 = d[2] * kk - d[1] * k + d[0];
        const double b0 = n[2] * kk + n[1] * k + n[0];
        const double b1 = 2.0 * n[0] - 2.0 * n[2] * kk;
        const double b2 = n[2] * kk - n[1] * k + n[0];

        return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) -(a1 / a0), (float) -(a2 / a0) };
    }
}

bool designCorrectedBiquad (const DesignCorrections* corrections, double sampleRate,
                            double num2, double num1, double num0,
                            double den2, double den1, double den0,
                            BiquadCoefficients& out, CorrectionHint* hint) noexcept
{
    const SecondOrderPrototype prototype { { num0, num1, num2 }, { den0, den1, den2 } };

    if (corrections != nullptr)
    {
        auto work = prototype;
        corrections->apply (work, sampleRate, hint);

        // Factors extrapolated far beyond the tables can turn negative and move a stable pole
        // pair out of the unit circle; such a design is discarded like a non-finite one.
        const auto corrected = transform (work, sampleRate);
        if (allFinite (corrected) && isStable (corrected))
        {
            out = corrected;
            return true;
        }
    }

    const auto plain = transform (prototype, sampleRate);
    if (! allFinite (plain))
        return false;

    out = plain;
    return true;
}

void BiquadSection::setAnalogCorrected (float sampleRateHz, float num2, float num1, float num0,
                                        float den2, float den1, float den0, CorrectionHint* hint)
{
    BiquadCoefficients c;
    if (designCorrectedBiquad (getDesignCorrections(), sampleRateHz, num2, num1, num0, den2, den1, den0, c, hint))
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }
}

namespace
{
    void makeUnity (BiquadSection& s) noexcept
    {
        s.b0 = 1.0f;
        s.b1 = s.b2 = s.a1 = s.a2 = 0.0f;
    }
}

void BiquadSection::setPeakCorrected (float sampleRateHz, float gainDb, float freqHz, float q)
{
    if (std::abs (gainDb) < 0.01f)
    {
        makeUnity (*this);
        return;
    }

    const float w = 6.28318548f * freqHz;
    const float h = std::pow (10.0f, std::abs (gainDb) / 20.0f);
    const float narrow = w / q, wide = h * w / q;

    if (gainDb > 0.0f)
        setAnalogCorrected (sampleRateHz, 1.0f, wide, w * w, 1.0f, narrow, w * w);
    else
        setAnalogCorrected (sampleRateHz, 1.0f, narrow, w * w, 1.0f, wide, w * w);
}

void BiquadSection::setHighShelfCorrected (float sampleRateHz, float gainDb, float freqHz, float qZero, float qPole)
{
    if (std::abs (gainDb) < 0.01f)
    {
        makeUnity (*this);
        return;
    }

    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float a2 = a * a;
    const float w = 2.0f * 3.14159274f * freqHz;

    // The cut is the exact inverse of the boost of the same size: high-frequency gain a^2,
    // unity at low frequencies.
    if (a > 1.0f)
        setAnalogCorrected (sampleRateHz, a2, a * w / qZero, w * w, 1.0f, w / qPole, w * w);
    else
        setAnalogCorrected (sampleRateHz, a2, a2 * w / qPole, a2 * w * w, 1.0f, a * w / qZero, a2 * w * w);
}
