/*
 * Three buffers feed one another: `stream` holds filtered noise longer than the loop, `loop` folds
 * that surplus into its own start, and `table` takes the scaled 16-bit result. Generator and
 * filters are locals, so each call starts from the same seed. The level is measured after the
 * cross-fade and the level movement, since both change it.
 */
#include "TapeNoiseSynthesis.h"

#include <cmath>

namespace
{
    struct Generator
    {
        std::uint32_t state = tapenoise::seed;

        /** Uniform in [-0.5, 0.5). */
        double uniform() noexcept
        {
            state = state * 1664525u + 1013904223u;
            // The low bits of a generator that wraps at a power of two repeat quickly, so the
            // lowest eight are dropped and the other 24 scaled by 2^-24.
            return (double) (state >> 8) * (1.0 / 16777216.0) - 0.5;
        }

        double nearlyGaussian() noexcept { return uniform() + uniform() + uniform() + uniform(); }
    };

    /** A sine-like wave of period 1 made of two parabolas: 0 at 0, 1 at 0.25, -1 at 0.75. */
    double parabolicSine (double t) noexcept
    {
        const double p = t - std::floor (t);
        return p < 0.5 ? 16.0 * p * (0.5 - p) : -16.0 * (p - 0.5) * (1.0 - p);
    }
}

std::vector<std::int16_t> tapenoise::synthesise()
{
    constexpr int streamLength = loopLength + fadeLength;

    // 1, 2: band-limited noise.
    std::vector<double> stream ((std::size_t) streamLength);
    Generator random;
    double low1 = 0.0, low2 = 0.0, rumble = 0.0;
    // The filters start from zero; 4096 discarded steps let that start die away. The steps must
    // match those of the loop below.
    for (int warm = 0; warm < 4096; ++warm)
    {
        const double x = random.nearlyGaussian();
        low1 += 0.8 * (x - low1);
        low2 += 0.9 * (low1 - low2);
        rumble += 0.03 * (low2 - rumble);
    }
    for (int i = 0; i < streamLength; ++i)
    {
        const double x = random.nearlyGaussian();
        low1 += 0.8 * (x - low1);
        low2 += 0.9 * (low1 - low2);
        rumble += 0.03 * (low2 - rumble);
        stream[(std::size_t) i] = low2 - rumble;
    }

    // 3, 4: the seamless loop with its slow level movement.
    std::vector<double> loop ((std::size_t) loopLength);
    for (int i = 0; i < loopLength; ++i)
    {
        double x = stream[(std::size_t) i];
        if (i < fadeLength)
        {
            const double a = ((double) i + 0.5) / (double) fadeLength;  // the loop's own start
            const double b = 1.0 - a;                                   // the stream past its end
            const double norm = 1.0 / std::sqrt (a * a + b * b);
            // At i = 0, a is about 0.0002, so the result is almost purely stream[loopLength], the
            // sample that followed the loop's last one.
            x = (x * a + stream[(std::size_t) (loopLength + i)] * b) * norm;
        }
        const double t = (double) i / (double) loopLength;
        loop[(std::size_t) i] = x * (1.0 + 0.12 * parabolicSine (2.0 * t) + 0.05 * parabolicSine (11.0 * t));
    }

    // 5: level.
    double sum = 0.0;
    for (double x : loop)
        sum += x * x;
    const double rms = std::sqrt (sum / (double) loopLength);
    const double scale = 32767.0 * 0.19952623149688797 / rms;  // -14 dB

    std::vector<std::int16_t> table ((std::size_t) tableLength, 0);  // 6: the zeros stay
    for (int i = 0; i < loopLength; ++i)
    {
        double v = std::floor (loop[(std::size_t) i] * scale + 0.5);
        // Limited before the cast, because converting an out-of-range double to int16_t is
        // undefined.
        v = v > 32767.0 ? 32767.0 : (v < -32767.0 ? -32767.0 : v);
        table[(std::size_t) i] = (std::int16_t) v;
    }
    return table;
}
