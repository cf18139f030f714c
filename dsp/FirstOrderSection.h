#pragma once

/** A first-order float filter section on 32-sample blocks: y = b0·x + b1·x1 + a1·y1
    (a1 stored with the sign that is added).

    Designs use the bilinear transform without prewarping (coefficients computed in double,
    stored as float) and change only the coefficients, never the state, so a model may redesign
    while audio runs. The owner writes sampleRate directly and clears the state on reset
    (clearState()). */
struct FirstOrderSection
{
    /** Filters one 32-sample block in place. */
    void processBlock (float* inout) noexcept;

    /** Filters one 32-sample block from in to out. */
    void processBlockTo (float* out, const float* in) noexcept;

    /** Two channels' sections over one block of 32 interleaved (left, right) pairs, each
        channel exactly as its own processBlockTo would do it; out may be in. */
    static void processPairs (FirstOrderSection& left, FirstOrderSection& right, float* outPairs, const float* inPairs) noexcept;

    void setLowPass (float freqHz) noexcept;
    void setHighPass (float freqHz) noexcept;

    /** Nyquist-matched design of (num1·s + num0)/(den1·s + den0): the digital section keeps
        the prototype's gain at half the sample rate. */
    void setAnalogPrototype (float num1, float num0, float den1, float den0) noexcept;

    /** Low-pass through the Nyquist-matched design (w = f·6.283). */
    void setLowPassMatched (float freqHz) noexcept;

    /** Linear high-frequency gain, unity at DC. */
    void setHighShelf (float freqHz, float gain) noexcept;

    /** Linear low-frequency gain, unity at high frequencies. */
    void setLowShelf (float freqHz, float gain) noexcept;

    /** Magnitude of the response at freqHz. */
    float getMagnitudeAt (float freqHz) const noexcept;

    void clearState() noexcept { x1 = y1 = 0.0f; }

    float sampleRate = 44100.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
};
