#pragma once

// Helpers for the echo models' tests: running a model on whole buffers, finding where an
// impulse comes back, and small references (naive DFT, analog magnitudes).

#include "dsp/TEffect.h"
#include "models/ModelFactory.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zor::test::echo
{
    constexpr double pi = 3.141592653589793;

    using Buffers = std::vector<std::vector<float>>;

    /** Runs the model over whole buffers (one per input channel, equal lengths, a multiple of
        32), returning `outputs` channels; perBlock(b) runs before block b. */
    inline Buffers run (TEffect& model, const Buffers& in, int outputs,
                        const std::function<void (int)>& perBlock = {})
    {
        const int length = (int) in[0].size();
        Buffers out ((std::size_t) outputs, std::vector<float> ((std::size_t) length));
        SampleBlock inBlocks[2], outBlocks[2];
        for (int b = 0; b < length / 32; ++b)
        {
            if (perBlock)
                perBlock (b);
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                inBlocks[ch].copyFrom (in[ch].data() + 32 * b);
            model.process (outBlocks, inBlocks, 0);
            for (int ch = 0; ch < outputs; ++ch)
                for (int i = 0; i < 32; ++i)
                    out[(std::size_t) ch][(std::size_t) (32 * b + i)] = outBlocks[ch][i];
        }
        return out;
    }

    /** Silence with one sample of amplitude at `at`. */
    inline std::vector<float> impulse (int length, int at, float amplitude)
    {
        std::vector<float> x ((std::size_t) length, 0.0f);
        x[(std::size_t) at] = amplitude;
        return x;
    }

    /** Uniform noise in [-amplitude, amplitude) from a private generator. */
    inline std::vector<float> noise (int length, float amplitude, std::uint32_t seed = 12345u)
    {
        std::vector<float> x ((std::size_t) length);
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }
        return x;
    }

    /** Index of the largest |x| in [from, to). */
    inline int peakIndex (const std::vector<float>& x, int from, int to)
    {
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::fabs (x[(std::size_t) i]) > std::fabs (x[(std::size_t) best]))
                best = i;
        return best;
    }

    inline float peakIn (const std::vector<float>& x, int from, int to)
    {
        return std::fabs (x[(std::size_t) peakIndex (x, from, to)]);
    }

    /** |X(f)| over [from, to) by a direct transform. */
    inline double magnitudeAt (const std::vector<float>& x, int from, int to, double f, double fs)
    {
        std::complex<double> sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) x[(std::size_t) i] * std::polar (1.0, -2.0 * pi * f * (i - from) / fs);
        return std::abs (sum);
    }

    /** The analog frequency that the bilinear transform (no prewarping) maps to f. */
    inline double warped (double f, double fs) { return fs / pi * std::tan (pi * f / fs); }

    /** |N(jw)/D(jw)| of a second-order prototype at w rad/s. */
    inline double analogMagnitude (double n2, double n1, double n0, double d2, double d1, double d0, double w)
    {
        const std::complex<double> s (0.0, w);
        return std::abs ((n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0));
    }

    inline double db (double x) { return 20.0 * std::log10 (x); }
}
