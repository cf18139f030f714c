#include "dsp/AnalogDesign.h"

#include "dsp/AnalogPrototype.h"
#include "dsp/DesignCorrection.h"

#include <cmath>

bool designCorrectedBiquad (const DesignCorrections* corrections, double sampleRate,
                            double num2, double num1, double num0,
                            double den2, double den1, double den0,
                            BiquadCoefficients& out, CorrectionHint* hint) noexcept
{
    if (corrections != nullptr)
        return corrections->designBiquad (sampleRate, num2, num1, num0, den2, den1, den0, out, hint);

    const auto plain = bilinearBiquad ({ { num0, num1, num2 }, { den0, den1, den2 } }, sampleRate);
    if (! std::isfinite (plain.b0) || ! std::isfinite (plain.b1) || ! std::isfinite (plain.b2)
        || ! std::isfinite (plain.a1) || ! std::isfinite (plain.a2))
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
