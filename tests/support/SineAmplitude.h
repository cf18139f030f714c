#pragma once

// The amplitude of one sine component of a recording, for tests that measure a level.

#include <cmath>

namespace zor::test
{
    /** Amplitude of the component at frequency f in the n samples at x (one DFT bin; exact when
        the samples hold whole periods of f). */
    inline double sineAmplitudeAt (const float* x, int n, double f, double rate)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * 3.14159265358979323846 * f * i / rate;
            re += x[i] * std::cos (phase);
            im += x[i] * std::sin (phase);
        }
        return 2.0 * std::sqrt (re * re + im * im) / n;
    }
}
