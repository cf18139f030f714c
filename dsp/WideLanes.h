#pragma once

// Eight-float (AVX) companions of PairLanes.h for the wide kernels: four interleaved sample
// pairs in one register. Only for code compiled for the wide registers (ZOR_WIDE_KERNEL);
// every lane does exactly the float operations of the one-sample code, in the same order.

#include "dsp/PairLanes.h"
#include "dsp/WideRegisters.h"

#if ZOR_WIDE_KERNELS
 #include <immintrin.h>

/** Inline into a wide kernel only. */
 #define ZOR_WIDE_INLINE __attribute__((target ("avx2,no-fma"), always_inline)) inline

namespace widelanes
{
    /** (a, b, c, d) from four pairs in the low lanes of each. */
    ZOR_WIDE_INLINE __m256 join (__m128 a, __m128 b, __m128 c, __m128 d) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_movelh_ps (a, b)), _mm_movelh_ps (c, d), 1);
    }

    /** The four pairs of v back into the low lanes of a, b, c and d (the high lanes 0). */
    ZOR_WIDE_INLINE void split (__m256 v, __m128& a, __m128& b, __m128& c, __m128& d) noexcept
    {
        // (With a zero the compiler cannot see into, it keeps the blends rather than moving
        // the low halves with vmovq: see pairlanes::opaqueZero.)
        const __m128 zero = pairlanes::opaqueZero();
        const __m128 low = _mm256_castps256_ps128 (v), high = _mm256_extractf128_ps (v, 1);
        a = _mm_blend_ps (zero, low, 0x3);
        b = _mm_movehl_ps (zero, low);
        c = _mm_blend_ps (zero, high, 0x3);
        d = _mm_movehl_ps (zero, high);
    }

    /** (left, right) four times. */
    ZOR_WIDE_INLINE __m256 makeFourTimes (float left, float right) noexcept
    {
        return _mm256_setr_ps (left, right, left, right, left, right, left, right);
    }

    /** v²·(c0 + c1·v + ... + c5·v⁵) in Horner form, lane by lane. */
    ZOR_WIDE_INLINE __m256 harmonicPolynomial (const __m256 (&c)[6], __m256 v) noexcept
    {
        __m256 p = _mm256_add_ps (c[4], _mm256_mul_ps (v, c[5]));
        p = _mm256_add_ps (c[3], _mm256_mul_ps (v, p));
        p = _mm256_add_ps (c[2], _mm256_mul_ps (v, p));
        p = _mm256_add_ps (c[1], _mm256_mul_ps (v, p));
        p = _mm256_add_ps (c[0], _mm256_mul_ps (v, p));
        return _mm256_mul_ps (_mm256_mul_ps (v, v), p);
    }

    /** pairlanes::QuadraticKnee on eight floats: the even lanes with a's curve, the odd ones
        with b's. */
    struct QuadraticKnee
    {
        ZOR_WIDE_INLINE QuadraticKnee (const Clipper& a, const Clipper& b) noexcept
            : upperKnee (makeFourTimes (a.upperKnee, b.upperKnee)), lowerKnee (makeFourTimes (a.lowerKnee, b.lowerKnee)),
              upperEnd (makeFourTimes (a.upperEnd, b.upperEnd)), lowerEnd (makeFourTimes (a.lowerEnd, b.lowerEnd)),
              upperLimit (makeFourTimes (a.upperLimit, b.upperLimit)), lowerLimit (makeFourTimes (a.lowerLimit, b.lowerLimit)),
              u0 (makeFourTimes (a.upperCurve[0], b.upperCurve[0])), u1 (makeFourTimes (a.upperCurve[1], b.upperCurve[1])),
              u2 (makeFourTimes (a.upperCurve[2], b.upperCurve[2])),
              l0 (makeFourTimes (a.lowerCurve[0], b.lowerCurve[0])), l1 (makeFourTimes (a.lowerCurve[1], b.lowerCurve[1])),
              l2 (makeFourTimes (a.lowerCurve[2], b.lowerCurve[2]))
        {
        }

        static ZOR_WIDE_INLINE __m256 select (__m256 mask, __m256 a, __m256 b) noexcept
        {
            return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
        }

        ZOR_WIDE_INLINE __m256 operator() (__m256 x) const noexcept
        {
            const __m256 up = _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (u0, x), u1), x), u2);
            const __m256 lo = _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (l0, x), l1), x), l2);
            const __m256 upper = select (_mm256_cmp_ps (x, upperEnd, _CMP_LT_OS), up, upperLimit);
            const __m256 lower = select (_mm256_cmp_ps (x, lowerEnd, _CMP_GT_OS), lo, lowerLimit);
            return select (_mm256_cmp_ps (x, upperKnee, _CMP_GT_OS), upper,
                           select (_mm256_cmp_ps (x, lowerKnee, _CMP_LT_OS), lower, x));
        }

        __m256 upperKnee, lowerKnee, upperEnd, lowerEnd, upperLimit, lowerLimit, u0, u1, u2, l0, l1, l2;
    };
}
#endif
