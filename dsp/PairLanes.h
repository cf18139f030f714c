#pragma once

// Two channels side by side: blocks of interleaved pairs (left, right, left, ...) whose two
// recursions run in the two low lanes of one SSE2 register. Every lane does exactly the float
// operations of the one-channel code, in the same order, so the results are the same bits.

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
 #include <type_traits>
 #include <utility>

namespace pairlanes
{
    /** 0 in every lane, from a register the compiler cannot see into. Where it knows a lane
        is 0, the compiler clears a register's high half with a register-to-register movq; in
        the wide kernels that is the VEX vmovq, one of whose encodings valgrind 3.19 cannot
        decode (so callgrind could not count those kernels). With this zero it keeps the
        shuffles it is given. */
    inline __m128 opaqueZero() noexcept
    {
        __m128 zero = _mm_setzero_ps();
        __asm__ ("" : "+x" (zero));
        return zero;
    }

    /** (left, right, 0, 0). */
    inline __m128 make (float left, float right) noexcept
    {
        return _mm_movelh_ps (_mm_unpacklo_ps (_mm_set1_ps (left), _mm_set1_ps (right)), opaqueZero());
    }

    /** (left, right, left, right): for four-wide work on two pairs at once. */
    inline __m128 makeTwice (float left, float right) noexcept { return _mm_setr_ps (left, right, left, right); }

    inline float left (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
    inline float right (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    /** One pair into the low lanes (the high lanes become 0), and back. */
    inline __m128 load (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    inline void store (float* p, __m128 v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }

    /** A left and a right BiquadSection as lanes, stepped one sample pair at a time, so that
        a chain of sections can run in one loop and their recursions overlap. */
    struct Biquad
    {
        Biquad (const BiquadSection& l, const BiquadSection& r) noexcept
            : b0 (make (l.b0, r.b0)), b1 (make (l.b1, r.b1)), b2 (make (l.b2, r.b2)),
              a1 (make (l.a1, r.a1)), a2 (make (l.a2, r.a2)),
              x1 (make (l.x1, r.x1)), x2 (make (l.x2, r.x2)), y1 (make (l.y1, r.y1)), y2 (make (l.y2, r.y2))
        {
        }

        __m128 step (__m128 x) noexcept
        {
            __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1));
            y = _mm_add_ps (y, _mm_mul_ps (b2, x2));
            y = _mm_add_ps (y, _mm_mul_ps (a1, y1));
            y = _mm_add_ps (y, _mm_mul_ps (a2, y2));
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }

        /** Two sample pairs, a then b: the same arithmetic as two steps, with fewer moves. */
        void step2 (__m128& a, __m128& b) noexcept
        {
            const __m128 xa = a, xb = b;
            __m128 ya = _mm_add_ps (_mm_mul_ps (b0, xa), _mm_mul_ps (b1, x1));
            ya = _mm_add_ps (ya, _mm_mul_ps (b2, x2));
            ya = _mm_add_ps (ya, _mm_mul_ps (a1, y1));
            ya = _mm_add_ps (ya, _mm_mul_ps (a2, y2));
            __m128 yb = _mm_add_ps (_mm_mul_ps (b0, xb), _mm_mul_ps (b1, xa));
            yb = _mm_add_ps (yb, _mm_mul_ps (b2, x1));
            yb = _mm_add_ps (yb, _mm_mul_ps (a1, ya));
            yb = _mm_add_ps (yb, _mm_mul_ps (a2, y1));
            x2 = xa; x1 = xb; y2 = ya; y1 = yb;
            a = ya;
            b = yb;
        }

        /** The states back into the sections. */
        void storeState (BiquadSection& l, BiquadSection& r) const noexcept
        {
            l.x1 = left (x1); l.x2 = left (x2); l.y1 = left (y1); l.y2 = left (y2);
            r.x1 = right (x1); r.x2 = right (x2); r.y1 = right (y1); r.y2 = right (y2);
        }

        __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    /** The same for FirstOrderSection. */
    struct FirstOrder
    {
        FirstOrder (const FirstOrderSection& l, const FirstOrderSection& r) noexcept
            : b0 (make (l.b0, r.b0)), b1 (make (l.b1, r.b1)), a1 (make (l.a1, r.a1)),
              x1 (make (l.x1, r.x1)), y1 (make (l.y1, r.y1))
        {
        }

        __m128 step (__m128 x) noexcept
        {
            __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, x1));
            y = _mm_add_ps (y, _mm_mul_ps (a1, y1));
            x1 = x; y1 = y;
            return y;
        }

        void step2 (__m128& a, __m128& b) noexcept
        {
            const __m128 xa = a, xb = b;
            __m128 ya = _mm_add_ps (_mm_mul_ps (b0, xa), _mm_mul_ps (b1, x1));
            ya = _mm_add_ps (ya, _mm_mul_ps (a1, y1));
            __m128 yb = _mm_add_ps (_mm_mul_ps (b0, xb), _mm_mul_ps (b1, xa));
            yb = _mm_add_ps (yb, _mm_mul_ps (a1, ya));
            x1 = xb; y1 = yb;
            a = ya;
            b = yb;
        }

        void storeState (FirstOrderSection& l, FirstOrderSection& r) const noexcept
        {
            l.x1 = left (x1); l.y1 = left (y1);
            r.x1 = right (x1); r.y1 = right (y1);
        }

        __m128 b0, b1, a1, x1, y1;
    };

    /** Two consecutive sections of a chain, first then second, each for both channels: the
        first in lanes 0 and 1, the second in lanes 2 and 3, one step (two sample pairs) behind
        it, so both run in one register. A step takes the next two pairs into the first section
        and gives the second section's outputs for the step before; the first and the last
        step of a block move only the lanes that have samples. Every lane does exactly the
        arithmetic of Biquad::step2. */
    struct BiquadPipe
    {
        BiquadPipe (const BiquadSection& l1, const BiquadSection& r1, const BiquadSection& l2, const BiquadSection& r2) noexcept
            : b0 (_mm_setr_ps (l1.b0, r1.b0, l2.b0, r2.b0)), b1 (_mm_setr_ps (l1.b1, r1.b1, l2.b1, r2.b1)),
              b2 (_mm_setr_ps (l1.b2, r1.b2, l2.b2, r2.b2)), a1 (_mm_setr_ps (l1.a1, r1.a1, l2.a1, r2.a1)),
              a2 (_mm_setr_ps (l1.a2, r1.a2, l2.a2, r2.a2)),
              x1 (_mm_setr_ps (l1.x1, r1.x1, l2.x1, r2.x1)), x2 (_mm_setr_ps (l1.x2, r1.x2, l2.x2, r2.x2)),
              y1 (_mm_setr_ps (l1.y1, r1.y1, l2.y1, r2.y1)), y2 (_mm_setr_ps (l1.y2, r1.y2, l2.y2, r2.y2))
        {
        }

        /** lanes: 0 the first section only (a block's first step), 1 both, 2 the second only
            (a block's last step). a and b: in, the first section's input pairs (low lanes);
            out, the second section's output pairs of the step before (low lanes). */
        template <int lanes>
        void step2 (__m128& a, __m128& b) noexcept
        {
            // The second section's inputs are the first one's outputs of the step before: its
            // states y2 and y1.
            const __m128 xa = _mm_movelh_ps (a, y2), xb = _mm_movelh_ps (b, y1);
            __m128 ya = _mm_add_ps (_mm_mul_ps (b0, xa), _mm_mul_ps (b1, x1));
            ya = _mm_add_ps (ya, _mm_mul_ps (b2, x2));
            ya = _mm_add_ps (ya, _mm_mul_ps (a1, y1));
            ya = _mm_add_ps (ya, _mm_mul_ps (a2, y2));
            __m128 yb = _mm_add_ps (_mm_mul_ps (b0, xb), _mm_mul_ps (b1, xa));
            yb = _mm_add_ps (yb, _mm_mul_ps (b2, x1));
            yb = _mm_add_ps (yb, _mm_mul_ps (a1, ya));
            yb = _mm_add_ps (yb, _mm_mul_ps (a2, y1));
            x2 = keep<lanes> (x2, xa); x1 = keep<lanes> (x1, xb);
            y2 = keep<lanes> (y2, ya); y1 = keep<lanes> (y1, yb);
            a = _mm_movehl_ps (ya, ya);
            b = _mm_movehl_ps (yb, yb);
        }

        void storeState (BiquadSection& l1, BiquadSection& r1, BiquadSection& l2, BiquadSection& r2) const noexcept
        {
            alignas (16) float s[4][4];
            _mm_store_ps (s[0], x1); _mm_store_ps (s[1], x2); _mm_store_ps (s[2], y1); _mm_store_ps (s[3], y2);
            BiquadSection* sections[4] = { &l1, &r1, &l2, &r2 };
            for (int k = 0; k < 4; ++k)
            {
                sections[k]->x1 = s[0][k]; sections[k]->x2 = s[1][k];
                sections[k]->y1 = s[2][k]; sections[k]->y2 = s[3][k];
            }
        }

        /** The new state in the lanes that moved, the old one in the others. */
        template <int lanes>
        static __m128 keep (__m128 old, __m128 next) noexcept
        {
            if constexpr (lanes == 0)
                return _mm_shuffle_ps (next, old, _MM_SHUFFLE (3, 2, 1, 0));
            else if constexpr (lanes == 2)
                return _mm_shuffle_ps (old, next, _MM_SHUFFLE (3, 2, 1, 0));
            else
                return next;
        }

        __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    /** The same for two consecutive FirstOrderSections. The second section's inputs of a
        step are the first one's outputs of the step before, of which only the last is a
        state, so the first output stays in xPrev. */
    struct FirstOrderPipe
    {
        FirstOrderPipe (const FirstOrderSection& l1, const FirstOrderSection& r1, const FirstOrderSection& l2, const FirstOrderSection& r2) noexcept
            : b0 (_mm_setr_ps (l1.b0, r1.b0, l2.b0, r2.b0)), b1 (_mm_setr_ps (l1.b1, r1.b1, l2.b1, r2.b1)),
              a1 (_mm_setr_ps (l1.a1, r1.a1, l2.a1, r2.a1)),
              x1 (_mm_setr_ps (l1.x1, r1.x1, l2.x1, r2.x1)), y1 (_mm_setr_ps (l1.y1, r1.y1, l2.y1, r2.y1)),
              yaPrev (y1)
        {
        }

        template <int lanes>
        void step2 (__m128& a, __m128& b) noexcept
        {
            const __m128 xa = _mm_movelh_ps (a, yaPrev), xb = _mm_movelh_ps (b, y1);
            __m128 ya = _mm_add_ps (_mm_mul_ps (b0, xa), _mm_mul_ps (b1, x1));
            ya = _mm_add_ps (ya, _mm_mul_ps (a1, y1));
            __m128 yb = _mm_add_ps (_mm_mul_ps (b0, xb), _mm_mul_ps (b1, xa));
            yb = _mm_add_ps (yb, _mm_mul_ps (a1, ya));
            x1 = BiquadPipe::keep<lanes> (x1, xb);
            y1 = BiquadPipe::keep<lanes> (y1, yb);
            yaPrev = ya;
            a = _mm_movehl_ps (ya, ya);
            b = _mm_movehl_ps (yb, yb);
        }

        void storeState (FirstOrderSection& l1, FirstOrderSection& r1, FirstOrderSection& l2, FirstOrderSection& r2) const noexcept
        {
            alignas (16) float s[2][4];
            _mm_store_ps (s[0], x1); _mm_store_ps (s[1], y1);
            FirstOrderSection* sections[4] = { &l1, &r1, &l2, &r2 };
            for (int k = 0; k < 4; ++k)
            {
                sections[k]->x1 = s[0][k];
                sections[k]->y1 = s[1][k];
            }
        }

        __m128 b0, b1, a1, x1, y1, yaPrev;
    };

    /** A chain of sections and pipes over a block of `steps` steps of two pairs, every pipe
        delaying the chain by one step: body (step) for step from 0 to steps + delay - 1. In
        the first and last `delay` steps, where not every section has samples, step is a
        std::integral_constant, so that stepIndex gives it at compile time; in between it is
        an int, whose stepIndex is steadyStep. */
    constexpr int steadyStep = -1;

    template <typename Step> inline constexpr int stepIndex = Step::value;
    template <> inline constexpr int stepIndex<int> = steadyStep;

    template <int first, typename Body, int... k>
    inline void runChainEdge (Body& body, std::integer_sequence<int, k...>) noexcept
    {
        (body (std::integral_constant<int, first + k>()), ...);
    }

    template <int steps, int delay, typename Body>
    inline void runChain (Body&& body) noexcept
    {
        static_assert (delay < steps);
        runChainEdge<0> (body, std::make_integer_sequence<int, delay>());
        for (int m = delay; m < steps; ++m)
            body (m);
        runChainEdge<steps> (body, std::make_integer_sequence<int, delay>());
    }

    /** Step m of a chain for a pipe whose first section sees the block's first pairs at step
        start: both sections, one of them, or (outside its steps + 1) none. */
    template <int m, int start, int steps, typename Pipe>
    inline void stepPipe (Pipe& p, __m128& a, __m128& b) noexcept
    {
        if constexpr (m == steadyStep || (m > start && m < start + steps))
            p.template step2<1> (a, b);
        else if constexpr (m == start)
            p.template step2<0> (a, b);
        else if constexpr (m == start + steps)
            p.template step2<2> (a, b);
    }

    /** The same for a Biquad or FirstOrder, which has samples from step start for `steps` steps. */
    template <int m, int start, int steps, typename Section>
    inline void stepSection (Section& s, __m128& a, __m128& b) noexcept
    {
        if constexpr (m == steadyStep || (m >= start && m < start + steps))
            s.step2 (a, b);
    }

    /** The type 1 curve of a Clipper (Clipper::quadraticKneeSample) on four floats: lanes 0
        and 2 with the curve of a, lanes 1 and 3 with that of b. Every lane computes exactly
        the operations of the one-sample curve; the selections only pick among their results. */
    struct QuadraticKnee
    {
        explicit QuadraticKnee (const Clipper& c) noexcept : QuadraticKnee (c, c) {}

        QuadraticKnee (const Clipper& a, const Clipper& b) noexcept
            : upperKnee (makeTwice (a.upperKnee, b.upperKnee)), lowerKnee (makeTwice (a.lowerKnee, b.lowerKnee)),
              upperEnd (makeTwice (a.upperEnd, b.upperEnd)), lowerEnd (makeTwice (a.lowerEnd, b.lowerEnd)),
              upperLimit (makeTwice (a.upperLimit, b.upperLimit)), lowerLimit (makeTwice (a.lowerLimit, b.lowerLimit)),
              u0 (makeTwice (a.upperCurve[0], b.upperCurve[0])), u1 (makeTwice (a.upperCurve[1], b.upperCurve[1])),
              u2 (makeTwice (a.upperCurve[2], b.upperCurve[2])),
              l0 (makeTwice (a.lowerCurve[0], b.lowerCurve[0])), l1 (makeTwice (a.lowerCurve[1], b.lowerCurve[1])),
              l2 (makeTwice (a.lowerCurve[2], b.lowerCurve[2]))
        {
        }

        static __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
        {
            return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
        }

        __m128 operator() (__m128 x) const noexcept
        {
            const __m128 up = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (u0, x), u1), x), u2);
            const __m128 lo = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (l0, x), l1), x), l2);
            const __m128 upper = select (_mm_cmplt_ps (x, upperEnd), up, upperLimit);
            const __m128 lower = select (_mm_cmpgt_ps (x, lowerEnd), lo, lowerLimit);
            return select (_mm_cmpgt_ps (x, upperKnee), upper, select (_mm_cmplt_ps (x, lowerKnee), lower, x));
        }

        __m128 upperKnee, lowerKnee, upperEnd, lowerEnd, upperLimit, lowerLimit, u0, u1, u2, l0, l1, l2;
    };
}
#endif
