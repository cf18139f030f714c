#pragma once

// Helpers for the console, tape, valve and enhancer model tests: running a model over a
// generated signal, measuring the complex response at one frequency, and analog references
// (bilinear-mapped prototypes) to compare it with.

#include "dsp/TEffect.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace zor::test
{
    using Complex = std::complex<double>;
    constexpr double twoPiD = 6.283185307179586;

    /** Runs blocks through a model: input (sample index, channel) -> value; appends each
        output channel's samples to out (sized to the channel count wanted). */
    inline void runModel (TEffect& m, int blocks, const std::function<float (int, int)>& input,
                          std::vector<std::vector<float>>* out = nullptr, int firstSample = 0)
    {
        SampleBlock in[2], o[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
                for (int c = 0; c < 2; ++c)
                    in[c][i] = input (firstSample + b * 32 + i, c);
            m.process (o, in, 0);
            if (out != nullptr)
                for (size_t c = 0; c < out->size(); ++c)
                    for (int i = 0; i < 32; ++i)
                        (*out)[c].push_back (o[c][i]);
        }
    }

    /** The frequency nearest f with a whole number of periods in n samples. */
    inline double binFrequency (double f, double rate, int n)
    {
        return std::round (f * n / rate) * rate / n;
    }

    /** Complex amplitude of the component at f over x[start, start + n) (phase relative to
        sample 0 of the recording). */
    inline Complex componentAt (const std::vector<float>& x, int start, int n, double f, double rate)
    {
        Complex sum = 0.0;
        for (int i = start; i < start + n; ++i)
            sum += (double) x[(size_t) i] * std::polar (1.0, -twoPiD * f * i / rate);
        return 2.0 * sum / (double) n;
    }

    /** The complex gain at f (a bin frequency for n) of channel `channel` of a model fed a sine
        of amplitude a on the channels in mask (bit 0 left, bit 1 right); settle blocks first. */
    inline Complex measureGain (TEffect& m, double f, float a, double rate, int channel = 0, int mask = 3,
                                int settleBlocks = 400, int n = 8192)
    {
        std::vector<std::vector<float>> out (2);
        const int blocks = settleBlocks + (n + 31) / 32;
        runModel (m, blocks, [&] (int i, int c) {
            return ((mask >> c) & 1) != 0 ? a * (float) std::sin (twoPiD * f * i / rate) : 0.0f;
        }, &out);
        const int start = settleBlocks * 32;
        const Complex y = componentAt (out[(size_t) channel], start, n, f, rate);
        // The sine's own component: amplitude a, phase -pi/2 at sample 0.
        return y / Complex (0.0, -(double) a);
    }

    inline double db (double linear) { return 20.0 * std::log10 (linear); }
    inline double db (Complex c) { return 20.0 * std::log10 (std::abs (c)); }

    /** s on the analog axis that the bilinear transform maps to f (no pre-warping). */
    inline Complex warpedS (double f, double rate) { return Complex (0.0, 2.0 * rate * std::tan (3.141592653589793 * f / rate)); }

    inline Complex secondOrder (Complex s, double n2, double n1, double n0, double d2, double d1, double d0)
    {
        return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
    }

    /** Analog peak of gainDb at fc, quality q (a cut is the inverse of the same boost). */
    inline Complex analogPeak (Complex s, double gainDb, double fc, double q)
    {
        const double w = twoPiD * fc, A = std::pow (10.0, std::fabs (gainDb) / 20.0);
        const Complex boost = secondOrder (s, 1, A * w / q, w * w, 1, w / q, w * w);
        return gainDb >= 0.0 ? boost : 1.0 / boost;
    }

    /** Analog second-order high shelf: unity at DC, 10^(gainDb/20) at high frequencies; a cut
        the inverse of the same boost. */
    inline Complex analogHighShelf (Complex s, double gainDb, double fc, double qZero, double qPole)
    {
        const double w = twoPiD * fc, A = std::pow (10.0, std::fabs (gainDb) / 40.0);
        const Complex boost = secondOrder (s, A * A, A * w / qZero, w * w, 1, w / qPole, w * w);
        return gainDb >= 0.0 ? boost : 1.0 / boost;
    }

    /** Analog second-order high-pass with damping 1/Q. */
    inline Complex analogHighPass2 (Complex s, double fc, double damping)
    {
        const double w = twoPiD * fc;
        return secondOrder (s, 1, 0, 0, 1, damping * w, w * w);
    }

    inline Complex analogLowPass2 (Complex s, double fc, double damping)
    {
        const double w = twoPiD * fc;
        return secondOrder (s, 0, 0, w * w, 1, damping * w, w * w);
    }

    inline Complex analogHighPass1 (Complex s, double fc) { return s / (s + twoPiD * fc); }
    inline Complex analogLowPass1 (Complex s, double fc) { const double w = twoPiD * fc; return w / (s + w); }

    /** White noise in [-0.5, 0.5) from a private generator. */
    struct TestNoise
    {
        std::uint32_t state = 12345;
        float operator()() noexcept
        {
            state = state * 1664525u + 1013904223u;
            return (float) (state >> 8) / 16777216.0f - 0.5f;
        }
    };
}
