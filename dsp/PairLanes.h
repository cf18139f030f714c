#pragma once

// Two channels side by side: blocks of interleaved pairs (left, right, left, ...) whose two
// recursions run in the two low lanes of one SSE2 register. Every lane does exactly the float
// operations of the one-channel code, in the same order, so the results are the same bits.

#if defined(__SSE2__)
 #include <emmintrin.h>

namespace pairlanes
{
    /** (left, right, 0, 0). */
    inline __m128 make (float left, float right) noexcept { return _mm_setr_ps (left, right, 0.0f, 0.0f); }

    /** (left, right, left, right): for four-wide work on two pairs at once. */
    inline __m128 makeTwice (float left, float right) noexcept { return _mm_setr_ps (left, right, left, right); }

    inline float left (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
    inline float right (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    /** One pair into the low lanes (the high lanes become 0), and back. */
    inline __m128 load (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    inline void store (float* p, __m128 v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
}
#endif
