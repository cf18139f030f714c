/*
 * Shapes samples through one of five static curves, which setup derives from two limits and two
 * knees and the processing methods read without changing. shape evaluates any type one sample at a
 * time; type 1 also has four- and eight-lane kernels, with scalar code finishing whatever does not
 * fill a register. The measured variants also total the absolute change, adding in sample order so
 * that each kernel rounds alike. Until setup runs, both clip levels are 0 and the output is zero.
 */
#include "dsp/Clipper.h"

#include "dsp/PairLanes.h"
#include "dsp/WideLanes.h"
#include "dsp/WideRegisters.h"

#include <cmath>


namespace
{
    constexpr float halfPi = 1.5707963267948966f;
}

// a and b are the upper and lower limits, c and d the upper and lower knees. Each case fills just
// the members its own curve reads, so the others may keep values from an earlier type.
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
            // Slope 1 at the knee and slope 0 at the limit put the parabola's end as far beyond
            // the limit as the knee is below it. With a = 1 and c = 0.5 the end is 1.5 and the
            // coefficients are -0.5, 1.5 and -0.125, so an input of 1 gives 0.875.
            upperEnd = 2.0f * a - c;
            upperLimit = a;
            const float uk2 = -0.25f / (a - c);
            upperCurve[0] = uk2;
            upperCurve[1] = -2.0f * upperEnd * uk2;
            upperCurve[2] = c * c * uk2;

            lowerKnee = d;
            lowerEnd = 2.0f * b - d;
            lowerLimit = b;
            // For a limit below its knee b - d is negative, which makes this coefficient positive
            // and bends the curve upward.
            const float lk2 = -0.25f / (b - d);
            lowerCurve[0] = lk2;
            lowerCurve[1] = -2.0f * lowerEnd * lk2;
            lowerCurve[2] = d * d * lk2;
            break;
        }

        case 2:
            upperKnee = c;
            // A quarter sine runs from knee to limit, with slope 1 at the knee because amplitude
            // and reciprocal cancel. If knee and limit coincide, this end equals the knee and
            // sineKnee_ returns the limit without using the infinite reciprocal.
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
            // Expands (x - c)² / (4(a - c)), which is 0 at the knee and joins x - a at the end.
            // With a = 1 and c = 0.5 an input of 1 gives 0.125, and b and d are ignored.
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

float Clipper::shape (float x) const noexcept ZOR_NONBLOCKING
{
    switch (type)
    {
        case 0:
            if (x > upperKnee) return upperKnee;
            if (x < lowerKnee) return lowerKnee;
            return x;
        case 1:
            return quadraticKneeSample (x);
        case 2:
            return sineKnee_ (x);
        case 3:
            return softThresholdSample (x);
        case 4:
            // With knees on either side of 0, this also keeps a zero input away from the division
            // below. For limit 1 and knee 0.5, an input of 2 gives a gain of 0.5.
            if (x <= upperKnee && x >= lowerKnee)
                return 1.0f;
            return quadraticKneeSample (x) / x;
        default:
            return x;
    }
}

void Clipper::process (float* samples, int count) const noexcept ZOR_NONBLOCKING
{
    int i = 0;
#if defined(__SSE2__)
    if (type == 1)
    {
        const pairlanes::QuadraticKnee knee (*this);
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (samples + i, knee (_mm_loadu_ps (samples + i)));
    }
#endif
    for (; i < count; ++i)
        samples[i] = shape (samples[i]);
}

float Clipper::processMeasured (float* samples, int count) const noexcept ZOR_NONBLOCKING
{
    float sum = 0.0f;
    int i = 0;
#if defined(__SSE2__)
    if (type == 1)
    {
        // The curve four-wide; the sum keeps its sample-by-sample order.
        const pairlanes::QuadraticKnee knee (*this);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        alignas (16) float removed[4];
        for (; i + 4 <= count; i += 4)
        {
            const __m128 x = _mm_loadu_ps (samples + i);
            const __m128 y = knee (x);
            _mm_store_ps (removed, _mm_and_ps (_mm_sub_ps (x, y), absMask));
            _mm_storeu_ps (samples + i, y);
            // Float addition rounds at each step, so a horizontal sum of the lanes could differ
            // from the scalar loop's total.
            sum += removed[0];
            sum += removed[1];
            sum += removed[2];
            sum += removed[3];
        }
    }
#endif
    for (; i < count; ++i)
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
    int i = 0;
#if defined(__SSE2__)
    const pairlanes::QuadraticKnee knee (*this);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        _mm_storeu_ps (samples + i, _mm_sub_ps (knee (x), x));
    }
#endif
    for (; i < count; ++i)
        samples[i] = quadraticKneeSample (samples[i]) - samples[i];
}

// Even indices are left samples and odd ones right, so from must be even. The sums continue from
// the values passed in, which lets the wide kernel hand over its partial totals.
ZOR_KERNEL_BODY void Clipper::processMeasuredPairs_ (float* pairs, int pairCount, float& leftSum, float& rightSum, int from) const noexcept ZOR_NONBLOCKING
{
    float sumL = leftSum, sumR = rightSum;
    const int count = 2 * pairCount;
    int i = from;
#if defined(__SSE2__)
    if (type == 1)
    {
        const pairlanes::QuadraticKnee knee (*this);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // The two sums in lanes 0 and 1, each adding its channel's amounts in sample order.
        __m128 sums = pairlanes::make (sumL, sumR);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 x = _mm_loadu_ps (pairs + i);
            const __m128 y = knee (x);
            const __m128 removed = _mm_and_ps (_mm_sub_ps (x, y), absMask);
            _mm_storeu_ps (pairs + i, y);
            sums = _mm_add_ps (sums, removed);
            // Brings the second pair down to lanes 0 and 1; what gathers in the upper lanes is not
            // part of the result.
            sums = _mm_add_ps (sums, _mm_movehl_ps (removed, removed));
        }
        sumL = pairlanes::left (sums);
        sumR = pairlanes::right (sums);
    }
#endif
    for (; i < count; ++i)
    {
        const float x = pairs[i];
        const float y = shape (x);
        (i % 2 == 0 ? sumL : sumR) += std::fabs (x - y);
        pairs[i] = y;
    }
    leftSum = sumL;
    rightSum = sumR;
}

void Clipper::processMeasuredPairs (float* pairs, int pairCount, float& leftSum, float& rightSum, bool wide) const noexcept ZOR_NONBLOCKING
{
#if ZOR_WIDE_KERNELS
    if (wide)
    {
        processMeasuredPairsWide_ (pairs, pairCount, leftSum, rightSum);
        return;
    }
#endif
    (void) wide;
    leftSum = rightSum = 0.0f;
    processMeasuredPairs_ (pairs, pairCount, leftSum, rightSum, 0);
}

#if ZOR_WIDE_KERNELS
ZOR_WIDE_KERNEL void Clipper::processMeasuredPairsWide_ (float* pairs, int pairCount, float& leftSum, float& rightSum) const noexcept ZOR_NONBLOCKING
{
    leftSum = rightSum = 0.0f;
    if (type != 1)
    {
        processMeasuredPairs_ (pairs, pairCount, leftSum, rightSum, 0);
        return;
    }

    // Four pairs at a time, the sums still adding pair by pair; the rest as the baseline does.
    const widelanes::QuadraticKnee knee (*this, *this);
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const int count = 2 * pairCount;
    __m128 sums = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps (pairs + i);
        const __m256 y = knee (x);
        const __m256 removed = _mm256_and_ps (_mm256_sub_ps (x, y), absMask);
        _mm256_storeu_ps (pairs + i, y);
        // low holds pairs 0 and 1, high pairs 2 and 3, and the additions below follow that order.
        const __m128 low = _mm256_castps256_ps128 (removed), high = _mm256_extractf128_ps (removed, 1);
        sums = _mm_add_ps (sums, low);
        sums = _mm_add_ps (sums, _mm_movehl_ps (low, low));
        sums = _mm_add_ps (sums, high);
        sums = _mm_add_ps (sums, _mm_movehl_ps (high, high));
    }
    // The tail call adds to these, so they must be stored first. With 6 pairs, 8 floats are done
    // here and the call resumes at index 8, a left sample.
    leftSum = pairlanes::left (sums);
    rightSum = pairlanes::right (sums);
    processMeasuredPairs_ (pairs, pairCount, leftSum, rightSum, i);
}
#endif


void Clipper::processPairs (const Clipper& left, const Clipper& right, float* pairs, int pairCount) noexcept ZOR_NONBLOCKING
{
    const int count = 2 * pairCount;
    int i = 0;
#if defined(__SSE2__)
    if (left.type == 1 && right.type == 1)
    {
        const pairlanes::QuadraticKnee knee (left, right);
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (pairs + i, knee (_mm_loadu_ps (pairs + i)));
    }
#endif
    for (; i < count; ++i)
        pairs[i] = (i % 2 == 0 ? left : right).shape (pairs[i]);
}
