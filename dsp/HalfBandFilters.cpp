#include "dsp/HalfBandFilters.h"

#include "dsp/PairLanes.h"
#include "dsp/SampleBlock.h"
#include "dsp/WideRegisters.h"

namespace
{
    inline float allPass (float& s, float k, float x) noexcept ZOR_NONBLOCKING
    {
        const float y = k * x + s;
        s = x - k * y;
        return y;
    }

    // Offsets inside the 76-float down-sampling area.
    constexpr int firstStageOffset = 64;
    constexpr int finalStageOffset = 70;

    // The stage every down-sampling path ends with: pairs (u, v) give
    // 0.5·(chainA(u) + previous chainB(v)); float 6 holds that previous chain-B output.
    void finalDownsampleStage (float* s, float* out, const float* in, int outCount) noexcept ZOR_NONBLOCKING
    {
        float a0 = s[0], a1 = s[1], a2 = s[2], b0 = s[3], b1 = s[4], held = s[5];

        for (int i = 0; i < outCount; ++i)
        {
            float a = allPass (a0, 0.07472298f, in[2 * i]);
            a = allPass (a1, 0.48801798f, a);
            a = allPass (a2, 0.89916646f, a);

            float b = allPass (b0, 0.26194635f, in[2 * i + 1]);
            b = allPass (b1, 0.702383f, b);

            out[i] = 0.5f * (a + held);
            held = b;
        }

        s[0] = a0; s[1] = a1; s[2] = a2; s[3] = b0; s[4] = b1; s[5] = held;
    }
}

void resetHalfBandUpsampler (float* state) noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < 7; ++i)
        state[i] = 0.0f;
}

void halfBandUpsample2x (float* state, float* out, const float* in, int count) noexcept ZOR_NONBLOCKING
{
    float a0 = state[0], a1 = state[1], a2 = state[2], b0 = state[3], b1 = state[4];

    for (int i = 0; i < count; ++i)
    {
        const float x = in[i];

        float a = allPass (a0, 0.07472298f, x);
        a = allPass (a1, 0.48801798f, a);
        a = allPass (a2, 0.89916646f, a);

        float b = allPass (b0, 0.26194635f, x);
        b = allPass (b1, 0.702383f, b);

        out[2 * i] = a;
        out[2 * i + 1] = b;
    }

    state[0] = a0; state[1] = a1; state[2] = a2; state[3] = b0; state[4] = b1;
}

#if defined(__SSE2__)
namespace
{
    // The two chains of both channels in one register: lanes (chain A left, chain A right,
    // chain B left, chain B right) for the first two sections; chain A's third section runs in
    // the low lanes, and what its high lanes compute (a plain delay, k = 0) is never used.
    struct HalfBandPairs
    {
        HalfBandPairs() noexcept
            : k0 (_mm_setr_ps (0.07472298f, 0.07472298f, 0.26194635f, 0.26194635f)),
              k1 (_mm_setr_ps (0.48801798f, 0.48801798f, 0.702383f, 0.702383f)),
              k2 (_mm_setr_ps (0.89916646f, 0.89916646f, 0.0f, 0.0f))
        {
        }

        static __m128 allPass4 (__m128& s, __m128 k, __m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (k, x), s);
            s = _mm_sub_ps (x, _mm_mul_ps (k, y));
            return y;
        }

        /** Lanes (A left, A right, B left, B right) after the chains. */
        __m128 run (__m128 x, __m128& s0, __m128& s1, __m128& s2) const noexcept
        {
            const __m128 second = allPass4 (s1, k1, allPass4 (s0, k0, x));
            const __m128 third = allPass4 (s2, k2, second);
            return _mm_shuffle_ps (third, second, _MM_SHUFFLE (3, 2, 1, 0));
        }

        __m128 k0, k1, k2;
    };

    // The chain states of one stage (floats a0, a1, a2, b0, b1 of each channel) as lanes.
    void loadChainStates (const float* l, const float* r, __m128& s0, __m128& s1, __m128& s2) noexcept
    {
        s0 = _mm_setr_ps (l[0], r[0], l[3], r[3]);
        s1 = _mm_setr_ps (l[1], r[1], l[4], r[4]);
        s2 = pairlanes::make (l[2], r[2]);
    }

    void storeChainStates (float* l, float* r, __m128 s0, __m128 s1, __m128 s2) noexcept
    {
        alignas (16) float v0[4], v1[4], v2[4];
        _mm_store_ps (v0, s0);
        _mm_store_ps (v1, s1);
        _mm_store_ps (v2, s2);
        l[0] = v0[0]; r[0] = v0[1]; l[3] = v0[2]; r[3] = v0[3];
        l[1] = v1[0]; r[1] = v1[1]; l[4] = v1[2]; r[4] = v1[3];
        l[2] = v2[0]; r[2] = v2[1];
    }
}
#endif

/** The body of the pairs kernel below and of its wide build. */
static ZOR_KERNEL_BODY void halfBandUpsample2xPairsBody_ (float* stateLeft, float* stateRight, float* outPairs,
                                                          const float* inLeft, const float* inRight, int count) noexcept ZOR_NONBLOCKING
{
#if defined(__SSE2__)
    const HalfBandPairs chains;
    __m128 s0, s1, s2;
    loadChainStates (stateLeft, stateRight, s0, s1, s2);
    // Outputs (even left, even right, odd left, odd right) per input pair; four input pairs
    // are gathered at a time.
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 l = _mm_loadu_ps (inLeft + i), r = _mm_loadu_ps (inRight + i);
        const __m128 lr01 = _mm_unpacklo_ps (l, r), lr23 = _mm_unpackhi_ps (l, r);
        _mm_storeu_ps (outPairs + 4 * i, chains.run (_mm_movelh_ps (lr01, lr01), s0, s1, s2));
        _mm_storeu_ps (outPairs + 4 * i + 4, chains.run (_mm_movehl_ps (lr01, lr01), s0, s1, s2));
        _mm_storeu_ps (outPairs + 4 * i + 8, chains.run (_mm_movelh_ps (lr23, lr23), s0, s1, s2));
        _mm_storeu_ps (outPairs + 4 * i + 12, chains.run (_mm_movehl_ps (lr23, lr23), s0, s1, s2));
    }
    for (; i < count; ++i)
    {
        const __m128 x = _mm_setr_ps (inLeft[i], inRight[i], inLeft[i], inRight[i]);
        _mm_storeu_ps (outPairs + 4 * i, chains.run (x, s0, s1, s2));
    }
    storeChainStates (stateLeft, stateRight, s0, s1, s2);
#else
    float left[2 * sampleBlockSize], right[2 * sampleBlockSize];
    for (int done = 0; done < count; done += sampleBlockSize)
    {
        const int n = count - done < sampleBlockSize ? count - done : sampleBlockSize;
        halfBandUpsample2x (stateLeft, left, inLeft + done, n);
        halfBandUpsample2x (stateRight, right, inRight + done, n);
        for (int j = 0; j < 2 * n; ++j)
        {
            outPairs[4 * done + 2 * j] = left[j];
            outPairs[4 * done + 2 * j + 1] = right[j];
        }
    }
#endif
}

void halfBandUpsample2xPairs (float* stateLeft, float* stateRight, float* outPairs,
                              const float* inLeft, const float* inRight, int count) noexcept ZOR_NONBLOCKING
{
    halfBandUpsample2xPairsBody_ (stateLeft, stateRight, outPairs, inLeft, inRight, count);
}

void halfBandUpsample2xSecondStage (float* state, float* out, const float* in, int count) noexcept ZOR_NONBLOCKING
{
    float a0 = state[0], a1 = state[1], b0 = state[3], b1 = state[4];

    for (int i = 0; i < count; ++i)
    {
        const float x = in[i];

        float a = allPass (a0, 0.07076595f, x);
        a = allPass (a1, 0.51316756f, a);

        float b = allPass (b0, 0.2578531f, x);
        b = allPass (b1, 0.81731737f, b);

        out[2 * i] = a;
        out[2 * i + 1] = b;
    }

    state[0] = a0; state[1] = a1; state[3] = b0; state[4] = b1;
}

void firUpsample2x (float* state, float* out, const float* in, int count) noexcept ZOR_NONBLOCKING
{
    float xm3 = state[0], xm2 = state[1], xm1 = state[2];

    for (int k = 0; k < count; ++k)
    {
        const float x0 = in[k];
        out[2 * k] = 0.5625f * (xm2 + xm1) - 0.0625f * (xm3 + x0);
        out[2 * k + 1] = xm1;
        xm3 = xm2;
        xm2 = xm1;
        xm1 = x0;
    }

    state[0] = xm3; state[1] = xm2; state[2] = xm1;
}

void cubicUpsample4x (float* state, float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    float xm3 = state[0], xm2 = state[1], xm1 = state[2];

    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float x0 = in[i];
        const float c0 = xm2;
        const float c1 = (xm1 - xm3) * 0.5f;
        const float c2 = xm3 - 2.5f * xm2 + 2.0f * xm1 - 0.5f * x0;
        const float c3 = 1.5f * (xm2 - xm1) + 0.5f * (x0 - xm3);

        for (int j = 0; j < 4; ++j)
        {
            const float t = 0.25f * static_cast<float> (j);
            out[4 * i + j] = ((c3 * t + c2) * t + c1) * t + c0;
        }

        xm3 = xm2;
        xm2 = xm1;
        xm1 = x0;
    }

    state[0] = xm3; state[1] = xm2; state[2] = xm1;
}

void resetHalfBandDownsampler (float* state) noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < 6; ++i)
        state[i] = 0.0f;
}

void halfBandDownsample2x (float* state, float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    finalDownsampleStage (state + finalStageOffset, out, in, sampleBlockSize);
}

/** The body of the pairs kernel below and of its wide build. */
static ZOR_KERNEL_BODY void halfBandDownsample2xPairsBody_ (float* stateLeft, float* stateRight, float* outLeft, float* outRight,
                                                            const float* inPairs) noexcept ZOR_NONBLOCKING
{
    float* l = stateLeft + finalStageOffset;
    float* r = stateRight + finalStageOffset;
#if defined(__SSE2__)
    // Each group of four floats is (u left, u right, v left, v right): u runs chain A, v chain B.
    const HalfBandPairs chains;
    const __m128 half = _mm_set1_ps (0.5f);
    __m128 s0, s1, s2;
    loadChainStates (l, r, s0, s1, s2);
    __m128 held = pairlanes::make (l[5], r[5]);
    // Low lanes of each output: 0.5·(a + previous b); four outputs are scattered at a time.
    auto output = [&] (int i) noexcept
    {
        const __m128 ab = chains.run (_mm_loadu_ps (inPairs + 4 * i), s0, s1, s2);
        const __m128 y = _mm_mul_ps (half, _mm_add_ps (ab, held));
        held = _mm_movehl_ps (held, ab);
        return y;
    };
    static_assert (sampleBlockSize % 4 == 0);
    for (int i = 0; i < sampleBlockSize; i += 4)
    {
        const __m128 y0 = output (i), y1 = output (i + 1), y2 = output (i + 2), y3 = output (i + 3);
        const __m128 lr01 = _mm_movelh_ps (y0, y1), lr23 = _mm_movelh_ps (y2, y3);
        _mm_storeu_ps (outLeft + i, _mm_shuffle_ps (lr01, lr23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (outRight + i, _mm_shuffle_ps (lr01, lr23, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    storeChainStates (l, r, s0, s1, s2);
    l[5] = pairlanes::left (held);
    r[5] = pairlanes::right (held);
#else
    float left[2 * sampleBlockSize], right[2 * sampleBlockSize];
    for (int j = 0; j < 2 * sampleBlockSize; ++j)
    {
        left[j] = inPairs[2 * j];
        right[j] = inPairs[2 * j + 1];
    }
    finalDownsampleStage (l, outLeft, left, sampleBlockSize);
    finalDownsampleStage (r, outRight, right, sampleBlockSize);
#endif
}

void halfBandDownsample2xPairs (float* stateLeft, float* stateRight, float* outLeft, float* outRight,
                                const float* inPairs) noexcept ZOR_NONBLOCKING
{
    halfBandDownsample2xPairsBody_ (stateLeft, stateRight, outLeft, outRight, inPairs);
}

void halfBandDownsample4x (float* state, float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    // Stage 1: 128 -> 64 into the scratch at the start of the area. Two chain-A sections in
    // floats 1-2, one chain-B section in float 3, the held chain-B output in float 6.
    float* s = state + firstStageOffset;
    float a0 = s[0], a1 = s[1], b0 = s[2], held = s[5];

    for (int i = 0; i < 2 * sampleBlockSize; ++i)
    {
        float a = allPass (a0, 0.09886188f, in[2 * i]);
        a = allPass (a1, 0.7437546f, a);

        const float b = allPass (b0, 0.36036366f, in[2 * i + 1]);

        state[i] = 0.5f * (a + held);
        held = b;
    }

    s[0] = a0; s[1] = a1; s[2] = b0; s[5] = held;

    finalDownsampleStage (state + finalStageOffset, out, state, sampleBlockSize);
}

#if ZOR_WIDE_KERNELS
ZOR_WIDE_KERNEL void halfBandUpsample2xPairsWide (float* stateLeft, float* stateRight, float* outPairs,
                                                  const float* inLeft, const float* inRight, int count) noexcept ZOR_NONBLOCKING
{
    halfBandUpsample2xPairsBody_ (stateLeft, stateRight, outPairs, inLeft, inRight, count);
}

ZOR_WIDE_KERNEL void halfBandDownsample2xPairsWide (float* stateLeft, float* stateRight, float* outLeft, float* outRight,
                                                    const float* inPairs) noexcept ZOR_NONBLOCKING
{
    halfBandDownsample2xPairsBody_ (stateLeft, stateRight, outLeft, outRight, inPairs);
}
#else
void halfBandUpsample2xPairsWide (float* stateLeft, float* stateRight, float* outPairs,
                                  const float* inLeft, const float* inRight, int count) noexcept ZOR_NONBLOCKING
{
    halfBandUpsample2xPairs (stateLeft, stateRight, outPairs, inLeft, inRight, count);
}

void halfBandDownsample2xPairsWide (float* stateLeft, float* stateRight, float* outLeft, float* outRight,
                                    const float* inPairs) noexcept ZOR_NONBLOCKING
{
    halfBandDownsample2xPairs (stateLeft, stateRight, outLeft, outRight, inPairs);
}
#endif
