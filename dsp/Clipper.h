#pragma once

#include "dsp/RealtimeAnnotations.h"

/** The library's static waveshaper, with independent upper and lower limits and knees.

    Types: 0 hard clip at the two levels; 1 quadratic knee (slope 1 at the knee, slope 0 at
    the limit); 2 sine knee; 3 one-sided soft threshold (zero below the knee, the complement
    of type 1's upper side); 4 the type 1 curve as a gain (output divided by input). */
class Clipper
{
public:
    Clipper() noexcept = default;
    Clipper (const Clipper&) noexcept = default;
    Clipper& operator= (const Clipper&) noexcept = default;
    virtual ~Clipper() = default;

    /** Stores type and derives the curve from the limits and knees. */
    void setup (int newType, float upperLimit, float lowerLimit, float upperKnee, float lowerKnee) noexcept;

    /** Applies the curve in place. */
    void process (float* samples, int count) const noexcept ZOR_NONBLOCKING;

    /** Applies the curve in place and returns the sum of |input - output| (how much was clipped). */
    float processMeasured (float* samples, int count) const noexcept ZOR_NONBLOCKING;

    /** processMeasured over count interleaved (left, right) pairs: the sums of the removed
        amounts of the left and of the right samples, each in sample order. wide takes the
        wide-register kernel (only where wideRegisters::available()), with the same bits. */
    void processMeasuredPairs (float* pairs, int pairCount, float& leftSum, float& rightSum, bool wide = false) const noexcept ZOR_NONBLOCKING;

    /** process over count interleaved (left, right) pairs, the left samples with the left
        clipper's curve and the right ones with the right clipper's. */
    static void processPairs (const Clipper& left, const Clipper& right, float* pairs, int pairCount) noexcept ZOR_NONBLOCKING;

    /** Type 1 only (other types leave the samples alone): x becomes curve(x) - x, the
        negative of what the knee removes. */
    void processType1 (float* samples, int count) const noexcept ZOR_NONBLOCKING;

    /** The type 3 curve for one sample. */
    float softThresholdSample (float x) const noexcept ZOR_NONBLOCKING
    {
        if (x > upperEnd)
            return x - upperLimit;
        if (x > upperKnee)
            return (upperCurve[0] * x + upperCurve[1]) * x + upperCurve[2];
        return 0.0f;
    }

    /** The curve of the current type for one sample. */
    float shape (float x) const noexcept ZOR_NONBLOCKING;

    /** The type 1 curve for one sample, whatever the type. */
    float quadraticKneeSample (float x) const noexcept ZOR_NONBLOCKING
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

    int type = 0;
    float upperKnee = 0.0f;   // type 0: the upper clip level
    float lowerKnee = 0.0f;   // type 0: the lower clip level
    float upperEnd = 0.0f;
    float lowerEnd = 0.0f;
    float upperLimit = 0.0f;
    float lowerLimit = 0.0f;
    float lowerCurve[3] = {}; // types 1, 3, 4: k2, k1, k0; type 2: amplitude, knee, 1/amplitude
    float upperCurve[3] = {};

private:
    /** processMeasuredPairs from float `from` of pairs on, adding to leftSum and rightSum. */
    void processMeasuredPairs_ (float* pairs, int pairCount, float& leftSum, float& rightSum, int from) const noexcept ZOR_NONBLOCKING;
    void processMeasuredPairsWide_ (float* pairs, int pairCount, float& leftSum, float& rightSum) const noexcept ZOR_NONBLOCKING;
    float sineKnee_ (float x) const noexcept ZOR_NONBLOCKING;
};
