/*
 * Builds a prepared TVXProgramEQ and gives tests a second route to its response: magnitudes
 * evaluated directly at s = jw, with no digital filter design or sample rate involved. The section
 * functions turn component values or switch positions, plus normalised pot settings, into analog
 * transfer functions, and AnalogBiquad evaluates the second-order ones. Frequencies enter as
 * angular w, magnitudes are linear gain, and toDb converts at the end. Switch positions index the
 * tables unchecked, so callers must pass valid ones.
 */
#pragma once

// Helpers for the program equaliser's tests: building and running the model, and the circuit
// responses worked out independently in double precision from the component values.

#include "models/ModelFactory.h"
#include "models/TVXProgramEQ.h"
#include "ModelRunSupport.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace zor::test
{
    // The order matters: each enumerator's value is passed to setParameter as the index, so pTvxOn
    // must stay 12, and an insertion shifts every later control.
    enum EqualiserParameter
    {
        pCutOn, pInLevel, pOutLevel, pClipLevel, pMidOn, pMidLevel, pPeak1Freq, pPeak1Boost, pDipFreq,
        pDipAtten, pPeak2Freq, pPeak2Boost, pTvxOn, pTvxLevel, pLowBoost, pLowAtten, pLowFreq,
        pBandwidth, pHighBoost, pHighAtten, pHighFreq, pAttenSel, pHighCut, pLowCut, pOversampling,
        pCalibration
    };

    inline std::unique_ptr<TVXProgramEQ> makeEqualiser (float sampleRate = 44100.0f, int channels = 2)
    {
        std::unique_ptr<TVXProgramEQ> model (static_cast<TVXProgramEQ*> (createEffectModel (419)));
        model->prepare (channels, channels, sampleRate);
        return model;
    }

    using Complex = std::complex<double>;

    inline Complex quadratic (double a2, double a1, double a0, Complex s) { return (a2 * s + a1) * s + a0; }

    /** An analog second-order function at angular frequency w. */
    struct AnalogBiquad
    {
        double n2, n1, n0, d2, d1, d0;
        double magnitude (double w) const
        {
            const Complex s (0.0, w);
            return std::abs (quadratic (n2, n1, n0, s) / quadratic (d2, d1, d0, s));
        }
    };

    // Component values of the circuits, as the product's documentation gives them.
    inline const double peak1C[] = { 1e-6, 6.8e-7, 3.3e-7, 2.7e-7, 2e-7 };
    // Entry i belongs with peak1C[i]; the pair resonates at 1/(2π√(LC)), about 213 Hz for entry 0
    // and 1027 Hz for entry 4.
    inline const double peak1L[] = { 0.56, 0.42, 0.28, 0.2, 0.12 };
    inline const double dipC[] = { 1.515e-6, 1e-6, 6.8e-7, 3.3e-7, 2.2e-7, 1.7e-7, 1.7e-7, 8.2e-8, 4.7e-8, 2.7e-8, 1.85e-8 };
    inline const double dipL[] = { 0.42, 0.277, 0.145, 0.145, 0.1, 0.061, 0.034, 0.034, 0.034, 0.032, 0.03 };
    inline const double peak2C[] = { 2.25e-8, 1.3666666e-8, 8.1666665e-9, 4.2666666e-9, 2.6666667e-9 };
    inline const double peak2L[] = { 0.5, 0.375, 0.36, 0.36, 0.36 };
    inline const double lowCb[] = { 3.05e-6, 1.8933333e-6, 1.2672728e-6, 7.2931033e-7 };
    inline const double lowCa[] = { 1.8300001e-7, 1.0735199e-7, 6.919e-8, 4.5935998e-8 };
    inline const double highBoostHz[] = { 3040, 4060, 5050, 7900, 10100, 12000, 16000 };
    inline const double attenCornerHz[] = { 800, 1600, 3200 };
    inline const double lowCutHz[] = { 50, 50, 80, 100, 150, 250, 500, 750, 1000, 1500, 2000 };
    inline const double highCutHz[] = { 1500, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000, 15000 };
    constexpr double circuitTwoPi = 6.283;

    /** A mid-section peak (rs, rpot) at pot setting b (0..1), with its make-up gain. */
    inline double peakMagnitude (double C, double L, double rs, double rpot, double gainDb, double b, double w)
    {
        if (b < 0.02)
            return 1.0;
        // At b = 1 pos is 0.99, so rr keeps 1 % of rpot. Far from resonance the ratio is rs/(rpot
        // + rs), the loss gainDb has to make up; at w = 1/√(LC) it rises to rs/(rr + rs).
        const double pos = (0.98 * b + 0.02) * 0.98 + 0.01, rw = pos * rpot, rr = rpot - rw;
        const AnalogBiquad h { rs * L * C, rs * C * rw, rs, L * C * (rpot + rs), C * rw * (rr + rs), rpot + rs };
        return h.magnitude (w) * std::pow (10.0, gainDb / 20.0);
    }

    inline double dipMagnitude (double C, double L, double b, double w)
    {
        if (b < 0.02)
            return 1.0;
        const double rpot = 2500, pos = (0.97 * b + 0.02) * 0.98 + 0.01, rw = pos * rpot, rr = rpot - rw;
        const AnalogBiquad h { 5000 * L * C * (rw + rr), 5000 * C * rw * rr + 1350000 * C * (rw + rr), 5000 * (rw + rr),
                               6300 * L * C * (rw + rr) + 6500000 * L * C,
                               6300 * C * rw * rr + 8.201e6 * C * rw + 1.701e6 * C * rr + 1.755e9 * C,
                               6300 * (rw + rr) + 6500000 };
        // At w = 0 the ratio is 12.5e6/22.25e6 = 0.562, or -5 dB, so this gain brings the curve
        // back to 0 dB away from the dip.
        return h.magnitude (w) * std::pow (10.0, 5.0 / 20.0);
    }

    inline AnalogBiquad lowNetwork (int position, double lowBoost, double lowAtten)
    {
        // (30^x - 1)/29 is a taper that keeps 0 at 0 and 1 at 1 but puts 0.5 at 0.154; the 0.98
        // and 0.01 then hold the wiper within 1 to 99 %, so pb spans 65 to 6435.
        const double pb = ((std::pow (30.0, lowBoost) - 1) / 29 * 0.98 + 0.01) * 6500;
        const double pa = ((std::pow (30.0, lowAtten) - 1) / 29 * 0.98 + 0.01) * 100000;
        const double cb = lowCb[position], ca = lowCa[position];
        return { 3.5e-5 * 1e10 * cb * ca * pb * pa,
                 3.5e-5 * (1e10 * (cb * pb + ca * pa) + 3e7 * ca * pb * pa),
                 3.5e-5 * (1e10 + 3e7 * pb + 1e4 * pb * pa),
                 1e-6 * 3.73e11 * cb * ca * pb * pa,
                 1e-6 * (3.73e11 * (cb * pb + ca * pa) + 1.32e8 * cb * pb * pa + 6.5e7 * ca * pb * pa),
                 1e-6 * (3.73e11 + 1.32e8 * pa + 6.5e7 * pb + 2.3e4 * pb * pa) };
    }

    inline AnalogBiquad highBoost (int position, double boost, double bandwidth)
    {
        const double F = circuitTwoPi * highBoostHz[position];
        // Bandwidth widens and lowers the bell: at full boost, 0 gives q = 2.025 and 16.6 dB, 1
        // gives q = 0.825 and 10.6 dB. At w = F the function equals G; boost 0 makes it flat.
        const double q = (boost + 0.5) * (1.35 - 0.8 * bandwidth);
        const double G = std::pow (10.0, (16.6 - 6 * bandwidth) * boost / 20);
        return { 1, G * F / q, F * F, 1, F / q, F * F };
    }

    inline double highAttenuationMagnitude (int position, double atten, double w)
    {
        const double ga = std::pow (10.0, -15.1 * atten * atten / 20), wa = circuitTwoPi * attenCornerHz[position];
        const Complex s (0.0, w);
        return std::abs ((ga / wa * s + 1.0) / (s / wa + 1.0));
    }

    inline double cutFrequencyHz (const double* table, double p)
    {
        const int i = (int) p;
        // p may lie between positions: 2.5 on lowCutHz gives 80·0.5 + 100·0.5 = 90 Hz. The test
        // for 10 keeps table[i + 1] inside the array; p must not be negative.
        return i >= 10 ? table[10] : table[i] * (1 - (p - i)) + table[i + 1] * (p - i);
    }

    /** Third-order low cut (high-pass) at position p; 1 when off. */
    inline double lowCutMagnitude (double p, double w)
    {
        if (p < 1)
            return 1.0;
        const double wc = circuitTwoPi * cutFrequencyHz (lowCutHz, std::min (p, 10.0));
        const Complex s (0.0, w);
        return std::abs (s * s / quadratic (1, wc, wc * wc, s) * s / (s + wc));
    }

    inline double highCutMagnitude (double p, double w)
    {
        // The off end is the top here, the opposite of the low cut; position 0 already cuts at
        // 1500 Hz.
        if (p >= 10)
            return 1.0;
        const double wc = circuitTwoPi * cutFrequencyHz (highCutHz, p);
        const Complex s (0.0, w);
        return std::abs (wc * wc / quadratic (1, wc, wc * wc, s) * wc / (s + wc));
    }

    inline double toDb (double x) { return 20.0 * std::log10 (x); }
}
