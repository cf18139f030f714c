// The embedded tape-hiss loop: the generator's bytes, its shape and its seam.

#include "models/TapeNoiseLoop.h"
#include "TapeNoiseSynthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    double rmsOf (const std::int16_t* s, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) s[i] * s[i];
        return std::sqrt (sum / (to - from));
    }

    /** Mean power at f over 16 segments of 2048 samples (Hann window, direct transform). */
    double bandPower (const std::int16_t* s, double f)
    {
        double total = 0.0;
        for (int seg = 0; seg < 16; ++seg)
        {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < 2048; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (6.283185307179586 * i / 2048.0);
                sum += w * s[seg * 4096 + i] * std::polar (1.0, -6.283185307179586 * f * i / 44100.0);
            }
            total += std::norm (sum);
        }
        return total / 16.0;
    }
}

TEST (TapeNoiseLoop, EmbeddedTableIsTheGeneratorsOutput)
{
    ASSERT_EQ (tapeNoiseLoop::embeddedLength(), tapeNoiseLoop::tableLength);
    const auto regenerated = tapenoise::synthesise();
    ASSERT_EQ ((int) regenerated.size(), tapeNoiseLoop::tableLength);
    EXPECT_TRUE (std::equal (regenerated.begin(), regenerated.end(), tapeNoiseLoop::samples()));
}

TEST (TapeNoiseLoop, LengthLevelBandAndSeam)
{
    const std::int16_t* s = tapeNoiseLoop::samples();
    constexpr int loop = tapeNoiseLoop::loopLength;
    static_assert (tapeNoiseLoop::tableLength == 76712 && loop == 76709);

    // Three zeros after the loop; the loop itself is hiss at -14 dBFS RMS.
    EXPECT_EQ (s[76709], 0);
    EXPECT_EQ (s[76710], 0);
    EXPECT_EQ (s[76711], 0);
    EXPECT_NEAR (20.0 * std::log10 (rmsOf (s, 0, loop) / 32768.0), -14.0, 0.1);
    int zeros = 0;
    for (int i = 0; i < loop; ++i)
        zeros += s[i] == 0 ? 1 : 0;
    EXPECT_LT (zeros, loop / 500);

    // Band-limited: little rumble and little energy at the top, most in the middle.
    const double mid = bandPower (s, 3000.0);
    EXPECT_LT (bandPower (s, 30.0), mid * 0.1);
    EXPECT_LT (bandPower (s, 20000.0), mid * 0.25);
    EXPECT_GT (bandPower (s, 500.0), mid * 0.3);

    // The seam: the step from the last played sample back to the first is an ordinary step,
    // and the level does not jump across it.
    int largestStep = 0;
    for (int i = 1; i < loop; ++i)
        largestStep = std::max (largestStep, std::abs (s[i] - s[i - 1]));
    EXPECT_LE (std::abs (s[0] - s[loop - 1]), largestStep / 2);
    const double before = rmsOf (s, loop - 1024, loop), after = rmsOf (s, 0, 1024);
    EXPECT_NEAR (20.0 * std::log10 (after / before), 0.0, 1.5);

    // Across the cross-fade the level holds too (no dip from a linear fade).
    const double fade = rmsOf (s, 512, 1536), rest = rmsOf (s, 4096, 8192);
    EXPECT_NEAR (20.0 * std::log10 (fade / rest), 0.0, 1.5);
}
