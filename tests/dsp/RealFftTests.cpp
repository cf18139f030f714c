#include "dsp/RealFft.h"
#include "tests/dsp/NaiveDft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    std::vector<float> noise (int n, std::uint32_t seed)
    {
        std::vector<float> x (static_cast<std::size_t> (n));
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        }
        return x;
    }

    /** The packed value pair the layout promises for bin k, from the naive DFT. */
    void expectBinMatches (const std::vector<float>& packed, const std::vector<double>& x, int k, double tolerance)
    {
        const int n = static_cast<int> (x.size());
        const std::complex<double> bin = zor::test::dtftAt (x, static_cast<double> (k), static_cast<double> (n));
        if (k == 0)
            EXPECT_NEAR (packed[0], bin.real(), tolerance) << "DC, n " << n;
        else if (k == n / 2)
            EXPECT_NEAR (packed[1], bin.real(), tolerance) << "Nyquist, n " << n;
        else
        {
            EXPECT_NEAR (packed[2 * static_cast<std::size_t> (k)], bin.real(), tolerance) << "re, bin " << k << ", n " << n;
            EXPECT_NEAR (packed[2 * static_cast<std::size_t> (k) + 1], -bin.imag(), tolerance) << "-im, bin " << k << ", n " << n;
        }
    }
}

TEST (RealFft, EightPointImpulseAndConstant)
{
    RealFft fft (8);
    float impulse[8] = { 1, 0, 0, 0, 0, 0, 0, 0 };
    fft.forward (impulse);
    const float impulseSpectrum[8] = { 1, 1, 1, 0, 1, 0, 1, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (impulse[i], impulseSpectrum[i]) << i;

    float ones[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    fft.forward (ones);
    const float onesSpectrum[8] = { 8, 0, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (ones[i], onesSpectrum[i], 1e-6f) << i;
}

TEST (RealFft, ForwardMatchesTheNaiveDftInSignAndPacking)
{
    for (int n = 2; n <= 65536; n *= 2)
    {
        const auto xf = noise (n, static_cast<std::uint32_t> (n));
        const std::vector<double> x (xf.begin(), xf.end());
        auto packed = xf;
        RealFft fft (n);
        fft.forward (packed.data());

        // Float rounding grows with log2 n times the spectrum's size (about sqrt n for noise).
        const double tolerance = 2e-6 * std::sqrt (static_cast<double> (n)) * std::log2 (2.0 * n) + 1e-5;
        if (n <= 512)
        {
            for (int k = 0; k <= n / 2; ++k)
                expectBinMatches (packed, x, k, tolerance);
        }
        else
        {
            const int bins[] = { 0, 1, 2, 3, n / 8 - 1, n / 4 - 1, n / 4, n / 4 + 1, n / 3, n / 2 - 1, n / 2, 777 % (n / 2) };
            for (int k : bins)
                expectBinMatches (packed, x, k, tolerance);
        }
        if (HasFailure())
            return;
    }
}

TEST (RealFft, InverseUndoesForward)
{
    for (int n = 2; n <= 65536; n *= 2)
    {
        const auto x = noise (n, 99u + static_cast<std::uint32_t> (n));
        auto y = x;
        RealFft fft (n);
        fft.forward (y.data());
        fft.inverse (y.data());
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (y[i]) - x[i]));
        EXPECT_LT (worst, 1e-6 * std::log2 (2.0 * n)) << "n " << n;
    }
}

TEST (RealFft, InverseMatchesTheNaiveInverseDft)
{
    // A spectrum with one cosine and one sine bin gives the time signal the layout implies.
    const int n = 64;
    RealFft fft (n);
    std::vector<float> spectrum (n, 0.0f);
    spectrum[0] = 64.0f;                 // DC 1
    spectrum[2 * 5] = 32.0f;             // Re X_5 = 32: cos of bin 5
    spectrum[2 * 9 + 1] = 32.0f;         // -Im X_9 = 32: sin of bin 9
    spectrum[1] = 64.0f;                 // Nyquist 1: (-1)^j
    fft.inverse (spectrum.data());
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int j = 0; j < n; ++j)
    {
        const double expected = 1.0 + std::cos (twoPi * 5 * j / n) + std::sin (twoPi * 9 * j / n) + ((j & 1) ? -1.0 : 1.0);
        EXPECT_NEAR (spectrum[static_cast<std::size_t> (j)], expected, 1e-5) << j;
    }
}

TEST (RealFft, StepCountsFollowTheTransformSize)
{
    const int sizes[] = { 2048, 4096, 8192, 16384, 32768, 65536 };
    const int pieces[] = { 5, 6, 6, 7, 7, 8 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (realFftStepCount (sizes[i]), pieces[i]) << sizes[i];
}

TEST (RealFft, SteppedTransformsEqualTheWholeOnesBitForBit)
{
    const int sizes[] = { 2048, 4096, 8192, 16384, 32768, 65536 };
    const int pieces[] = { 5, 6, 6, 7, 7, 8 };
    for (int i = 0; i < 6; ++i)
    {
        const int n = sizes[i];
        RealFft fft (n);
        const auto x = noise (n, 7u * static_cast<std::uint32_t> (n));

        auto whole = x;
        fft.forward (whole.data());
        auto stepped = x;
        for (int s = 0; s < pieces[i]; ++s)
            EXPECT_EQ (realFftStep (n, 1, stepped.data(), fft.ip, fft.w, s) != 0, s == pieces[i] - 1) << n << " piece " << s;
        EXPECT_EQ (std::memcmp (whole.data(), stepped.data(), sizeof (float) * x.size()), 0) << "forward, n " << n;

        auto wholeInverse = whole;
        fft.inverse (wholeInverse.data());
        auto steppedInverse = whole;
        for (auto& v : steppedInverse)
            v *= 2.0f / static_cast<float> (n);
        for (int s = 0; s < pieces[i]; ++s)
            EXPECT_EQ (realFftStep (n, -1, steppedInverse.data(), fft.ip, fft.w, s) != 0, s == pieces[i] - 1) << n << " piece " << s;
        EXPECT_EQ (std::memcmp (wholeInverse.data(), steppedInverse.data(), sizeof (float) * x.size()), 0) << "inverse, n " << n;
    }
}
