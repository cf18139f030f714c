#pragma once

// Reference spectra for the DSP tests, computed the slow and obvious way in double precision.

#include <cmath>
#include <complex>
#include <vector>

namespace zor::test
{
    /** The DTFT of x at frequency f (Hz) for sample rate fs, summed directly. */
    inline std::complex<double> dtftAt (const std::vector<double>& x, double f, double fs)
    {
        const double w = 2.0 * 3.14159265358979323846 * f / fs;
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
            sum += x[n] * std::polar (1.0, -w * static_cast<double> (n));
        return sum;
    }

    inline double magnitudeDbAt (const std::vector<double>& x, double f, double fs)
    {
        return 20.0 * std::log10 (std::abs (dtftAt (x, f, fs)));
    }

    /** 20·log10 of the magnitude of an analog transfer function (b2·s² + b1·s + b0)/(a2·s² + a1·s + a0)
        at angular frequency w (rad/s). */
    inline double analogMagnitudeDb (double b2, double b1, double b0, double a2, double a1, double a0, double w)
    {
        const std::complex<double> s (0.0, w);
        return 20.0 * std::log10 (std::abs ((b2 * s * s + b1 * s + b0) / (a2 * s * s + a1 * s + a0)));
    }
}
