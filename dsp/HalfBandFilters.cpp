#include "dsp/HalfBandFilters.h"

#include "dsp/SampleBlock.h"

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
