#pragma once

struct CorrectionHint;

/** A second-order float filter section on 32-sample blocks, direct form I:
    y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2 (a1, a2 stored with the sign that is added).

    Designs take an analog prototype through the bilinear transform without prewarping
    (coefficients computed in double, stored as float) and change only the coefficients, never
    the state, so a model may redesign while audio runs. The owner writes sampleRate directly
    and clears the state on reset (clearState()). Gains are in dB unless stated. */
struct BiquadSection
{
    void processBlock (float* inout) noexcept;
    void processBlockTo (float* out, const float* in) noexcept;

    /** Two channels' sections over one block of 32 interleaved (left, right) pairs, each
        channel exactly as its own processBlockTo would do it; out may be in. */
    static void processPairs (BiquadSection& left, BiquadSection& right, float* outPairs, const float* inPairs) noexcept;

    /** Plain bilinear transform of (num2·s² + num1·s + num0)/(den2·s² + den1·s + den0). */
    void setAnalogBilinear (double num2, double num1, double num0,
                            double den2, double den1, double den0) noexcept;

    /** The same prototype split into two Nyquist-matched first-order sections when its zeros
        and poles are real; otherwise the plain bilinear transform. */
    void setAnalogMatched (float num2, float num1, float num0,
                           float den2, float den1, float den0) noexcept;

    /** Product of two first-order prototypes, each through the Nyquist-matched design. */
    void setFirstOrderPair (float num1a, float num0a, float den1a, float den0a,
                            float num1b, float num0b, float den1b, float den0b) noexcept;

    void setLowPass (float freqHz, float damping) noexcept;   // damping = 1/Q
    void setHighPass (float freqHz, float damping) noexcept;
    void setBandPass (float freqHz, float damping) noexcept;  // 0 dB at the centre
    void setPeak (float gainDb, float freqHz, float q) noexcept;
    void setLowShelf (float gainDb, float freqHz, float qZero, float qPole) noexcept;
    void setHighShelf (float gainDb, float freqHz, float qZero, float qPole) noexcept;

    /** First-order low shelf times first-order high shelf; the gains are linear. */
    void setDualShelf (float lowFreqHz, float lowGain, float highFreqHz, float highGain) noexcept;

    /** Multiplies b0, b1 and b2 by 10^(gainDb/20). */
    void applyGainDb (float gainDb) noexcept;

    /** Magnitude of the response at freqHz. */
    float getMagnitudeAt (float freqHz) const noexcept;

    // Corrected designs, defined with the design-correction code (BiquadAnalogCorrected.cpp)
    // rather than in BiquadSection.cpp. setAnalogCorrected designs from the second-order
    // prototype so that the response near the top of the band follows the analog one; when no
    // usable design results, the coefficients stay as they were.
    //
    // setPeakCorrected: a peak of gainDb at freqHz (linear gain 10^(gainDb/20) at the centre);
    // setHighShelfCorrected: a high shelf of gainDb (10^(gainDb/20) at high frequencies, 1 at
    // low ones), a cut being the exact inverse of the boost of the same size. Both give the
    // unity section for |gainDb| < 0.01 and otherwise hand their prototype to
    // setAnalogCorrected. A hint (kept by a caller whose designs move a little at a time)
    // lets the correction's table searches start where its last design found them.
    void setAnalogCorrected (float sampleRateHz, float num2, float num1, float num0,
                             float den2, float den1, float den0, CorrectionHint* hint = nullptr);
    void setPeakCorrected (float sampleRateHz, float gainDb, float freqHz, float q);
    void setHighShelfCorrected (float sampleRateHz, float gainDb, float freqHz, float qZero, float qPole);

    void clearState() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float sampleRate = 44100.0f;
};
