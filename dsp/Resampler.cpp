#include "dsp/Resampler.h"

namespace
{
    // Catmull-Rom through p[0..3] on the segment from p[1] (g = 0) to p[2] (g = 1).
    inline float cubicAt (const float* p, float g) noexcept ZOR_NONBLOCKING
    {
        const float c0 = p[1];
        const float c1 = (p[2] - p[0]) * 0.5f;
        const float c2 = p[0] - 2.5f * p[1] + 2.0f * p[2] - 0.5f * p[3];
        const float c3 = 1.5f * (p[1] - p[2]) + 0.5f * (p[3] - p[0]);
        return ((c3 * g + c2) * g + c1) * g + c0;
    }

    inline float linearAt (const float* p, float g) noexcept ZOR_NONBLOCKING
    {
        return p[1] + (p[2] - p[1]) * g;
    }

    // The two decimation kernels: a 3-tap kernel centred on p[1] at g = 0, moved linearly to
    // the same kernel centred on p[2] at g = 1.
    inline float narrowKernelAt (const float* p, float g) noexcept ZOR_NONBLOCKING
    {
        return (0.2037347f - 0.2037347f * g) * p[0] + (0.5926f - 0.3888653f * g) * p[1]
             + (0.2037347f + 0.3888653f * g) * p[2] + 0.2037347f * g * p[3];
    }

    inline float wideKernelAt (const float* p, float g) noexcept ZOR_NONBLOCKING
    {
        return (0.24649934f - 0.24649934f * g) * p[0] + (0.507f - 0.26050067f * g) * p[1]
             + (0.24649934f + 0.26050067f * g) * p[2] + 0.24649934f * g * p[3];
    }

    enum class Law { cubic, linear, narrow, wide };

    // Runs one law over outCount outputs from in, advancing the position as the law says.
    float run (Law law, float* out, const float* in, int outCount, float g, float step) noexcept ZOR_NONBLOCKING
    {
        int j = 0;

        for (int i = 0; i < outCount; ++i)
        {
            const float* p = in + j;

            switch (law)
            {
                case Law::cubic:
                    out[i] = cubicAt (p, g);
                    g += step;
                    while (g >= 1.0f) { g -= 1.0f; ++j; }
                    break;

                case Law::linear:
                case Law::narrow:
                    out[i] = law == Law::linear ? linearAt (p, g) : narrowKernelAt (p, g);
                    g += step - 1.0f;
                    ++j;
                    if (g >= 1.0f) { g -= 1.0f; ++j; }
                    break;

                case Law::wide:
                    out[i] = wideKernelAt (p, g);
                    j += 2;
                    g += step - 2.0f;
                    while (g >= 1.0f) { g -= 1.0f; ++j; }
                    break;
            }
        }

        return g;
    }
}

void Resampler::processBlock (float* out, float* in, int outCount) noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < 4; ++i)
        in[i] = history[i];

    Law law = Law::wide;
    if (step < 1.0f)        law = Law::cubic;
    else if (step <= 1.25f) law = Law::linear;
    else if (step < 2.0f)   law = Law::narrow;

    phase = run (law, out, in, outCount, phase, step);

    for (int i = 0; i < 4; ++i)
        history[i] = in[consumed + i];
}

void Resampler::processBuffer (float* out, const float* in, int outCount) noexcept ZOR_NONBLOCKING
{
    consumed = static_cast<int> (static_cast<float> (outCount) * step + phase);

    Law law = Law::wide;
    if (step <= 1.25f)     law = Law::cubic;
    else if (step <= 1.5f) law = Law::linear;
    else if (step < 2.0f)  law = Law::narrow;

    phase = run (law, out, in, outCount, phase, step);
}
