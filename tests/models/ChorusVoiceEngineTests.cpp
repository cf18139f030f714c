#include "ChorusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace zor::test;

namespace
{
    constexpr float fs = 44100.0f;
    constexpr double pi = 3.14159265358979323846;

    /** Every copy found for each impulse of a train starting at `firstImpulse`. */
    std::vector<std::vector<Blip>> blipsPerImpulse (const std::vector<float>& y, int firstImpulse, int spacing, float threshold)
    {
        std::vector<std::vector<Blip>> all;
        for (int n = firstImpulse; n + spacing <= (int) y.size(); n += spacing)
            all.push_back (findBlips (y, n, spacing, threshold));
        return all;
    }

    /** Matches the copies of each impulse against predicted delays (samples) at their output
        times; impulses whose predicted copies lie closer than 3 samples are skipped (their
        copies merge). Returns how many impulses were checked; the largest error goes to
        worstError. */
    template <typename Predict>
    int matchPredictions (const std::vector<std::vector<Blip>>& all, int firstImpulse, int spacing, Predict&& predict,
                          double& worstError)
    {
        int checked = 0;
        worstError = 0.0;
        for (size_t k = 0; k < all.size(); ++k)
        {
            const double impulse = firstImpulse + (double) k * spacing;
            auto& blips = all[k];
            // Prediction at each copy's own time (the delay moves slowly, so the first guess
            // of that time is close enough).
            std::vector<double> expected = predict (impulse + 40.0);
            for (int pass = 0; pass < 2; ++pass)
                for (auto& d : expected)
                {
                    const auto again = predict (impulse + d);
                    double best = again[0];
                    for (double a : again)
                        if (std::fabs (a - d) < std::fabs (best - d))
                            best = a;
                    d = best;
                }
            std::sort (expected.begin(), expected.end());
            bool separate = true;
            for (size_t i = 1; i < expected.size(); ++i)
                separate = separate && expected[i] - expected[i - 1] >= 3.0;
            if (! separate)
                continue;
            EXPECT_EQ (blips.size(), expected.size()) << "impulse " << k;
            if (blips.size() != expected.size())
                continue;
            for (size_t i = 0; i < blips.size(); ++i)
                worstError = std::max (worstError, std::fabs (blips[i].delay - expected[i]));
            ++checked;
        }
        return checked;
    }

    struct DimensionModeCase
    {
        bool modes[4];
        float speedFactor, baseDelay, delayRange, crossGain;
    };
}

// The dimension engine's two voices read back from the outputs: each sweeps between the base
// delay and base + range (depth 50 %, so the sweep is scaled by 1) on a triangle at speed ×
// the mode's factor, the right voice against the left; the left voice reaches the left output
// at k·D and the right one at 0.75·D.
TEST (DimensionEngine, VoicesSweepTheModeTableDelaysAtTheModeSpeed)
{
    const DimensionModeCase cases[] = {
        { { false, false, false, false }, 1.0f, 0.0041f, 0.00298f, -0.2f },
        { { true, false, false, false }, 0.48f, 0.006576f, 0.003356f, -0.2f },
        { { true, true, false, false }, 0.53f, 0.003265f, 0.004807f, -0.2f },
        { { true, true, true, false }, 1.0f, 0.0041f, 0.00298f, -0.2f },
        { { false, false, false, true }, 1.0f, 0.0041f, 0.00298f, -0.56f },
    };

    for (const auto& c : cases)
    {
        DimensionEngine e;
        e.prepare (2, 2, fs);
        for (int m = 0; m < 4; ++m)
            e.setMode (m, c.modes[m]);
        e.setSpeed (1.3f);
        e.setDepth (0.5f);
        e.setAmount (0.5f);
        e.setShape (0.0f);
        bypassFilters (e);
        settleAndReset (e);
        EXPECT_FLOAT_EQ (e.getBaseDelay(), c.baseDelay);

        const int spacing = 512, blocks = 32 * 180;  // 4.2 s: at least two cycles at every factor
        const float amplitude = 1e-3f;
        const float rate = 1.3f * c.speedFactor;
        const PhaseReference phase (0.0, rate, fs);
        auto delays = [&] (int voice)
        {
            return [&, voice] (double t)
            {
                auto atBlock = [&] (int b)
                {
                    const double u = phase.signedAt (b);
                    const double m = 2.0 * std::fabs (u) - 1.0;
                    const double o = (m + 1.0) / 2.0;
                    return (c.baseDelay + c.delayRange * (voice == 0 ? o : 1.0 - o)) * fs;
                };
                return std::vector<double> { delayAtSample (atBlock, t) };
            };
        };

        for (int voice = 0; voice < 2; ++voice)
        {
            std::vector<float> left, right;
            runImpulseTrain (e, blocks, spacing, amplitude, voice == 0 ? 1 : 2, 1e-6f, 0.0f, left, right);
            e.reset();
            // The left voice alone on the right output (0.75·D) and on the left (k·D).
            const auto& own = voice == 0 ? right : left;
            const auto& cross = voice == 0 ? left : right;
            const auto all = blipsPerImpulse (own, 4 * spacing, spacing, 1e-6f);
            double worst = 0.0;
            const int checked = matchPredictions (all, 4 * spacing, spacing, delays (voice), worst);
            EXPECT_GT (checked, (int) all.size() - 2);
            EXPECT_LT (worst, 0.05) << "mode factor " << c.speedFactor << " voice " << voice;

            double lo = 1e9, hi = -1e9;
            for (auto& blips : all)
                for (auto& b : blips)
                {
                    lo = std::min (lo, b.delay);
                    hi = std::max (hi, b.delay);
                    EXPECT_NEAR (b.weight, 0.75 * 1.1 * amplitude, 0.02 * 0.75 * 1.1 * amplitude);  // ± the sweep's slope
                }
            EXPECT_NEAR (lo, c.baseDelay * fs, 0.02 * c.delayRange * fs);
            EXPECT_NEAR (hi, (c.baseDelay + c.delayRange) * fs, 0.02 * c.delayRange * fs);

            const auto crossBlips = findBlips (cross, 8 * spacing, spacing, 1e-6f);
            ASSERT_EQ (crossBlips.size(), 1u);
            EXPECT_NEAR (crossBlips[0].weight, c.crossGain * 1.1 * amplitude, 0.02 * std::fabs (c.crossGain) * 1.1 * amplitude);
        }
    }
}

// Envelope and random value move the dimension sweep: R shifts the left voice up and the right
// one down by 0.45·R·range, the depth envelope adds to the depth, the speed envelope doubles
// the rate per half unit (2^(2·sc)), and Amount and its envelope scale the output.
TEST (DimensionEngine, EnvelopeAndRandomValueShiftDepthSpeedAndLevel)
{
    struct Case
    {
        float envelope, random, speedEnv, depthEnv, amountEnv;
    };
    const Case cases[] = {
        { 1e-6f, 0.4f, 0.0f, 0.0f, 0.0f },
        { 0.5f, 0.0f, 1.0f, 0.0f, 0.0f },    // sc = 0.5: twice the rate
        { 0.5f, 0.0f, -0.6f, 0.8f, -0.2f },  // sc = -0.3, u = 1 + 0.4, D = (1 - 0.1)·1.1
    };
    for (const auto& c : cases)
    {
        DimensionEngine e;
        e.prepare (2, 2, fs);
        e.setSpeed (0.8f);
        e.setDepth (0.5f);
        e.setAmount (0.5f);
        e.setSpeedEnvelope (c.speedEnv);
        e.setDepthEnvelope (c.depthEnv);
        e.setAmountEnvelope (c.amountEnv);
        e.setShape (0.0f);
        bypassFilters (e);
        settleAndReset (e, c.envelope, c.random);

        const double sc = std::clamp ((double) c.speedEnv * c.envelope, -1.0, 1.0);
        const float rate = std::exp2 (2.0f * (float) sc) * 0.8f;
        const PhaseReference phase (0.0, rate, fs);
        const double u = std::clamp ((double) c.depthEnv * c.envelope + 1.0, 0.0, 3.0);
        const double d = std::clamp (((double) c.amountEnv * c.envelope + 1.0) * 1.1, 0.0, 3.0);
        auto predict = [&] (double t)
        {
            auto atBlock = [&] (int b)
            {
                const double m = 2.0 * std::fabs (phase.signedAt (b)) - 1.0;
                const double o = 0.45 * c.random + (m + 1.0) / 2.0;
                return (0.0041 + 0.00298 * o * u) * fs;
            };
            return std::vector<double> { delayAtSample (atBlock, t) };
        };

        const int spacing = 1024;
        std::vector<float> left, right;
        runImpulseTrain (e, 32 * 100, spacing, 1e-3f, 1, c.envelope, c.random, left, right);
        const auto all = blipsPerImpulse (right, 4 * spacing, spacing, 1e-6f);
        double worst = 0.0;
        EXPECT_GT (matchPredictions (all, 4 * spacing, spacing, predict, worst), 90);
        EXPECT_LT (worst, 0.05) << c.speedEnv << " " << c.random;
        EXPECT_NEAR (all[10][0].weight, 0.75 * d * 1e-3, 0.03 * 0.75 * d * 1e-3);
    }
}

// Ensemble: per side three voices at ((e + 1)·span + 1.6·R)·0.002·B + 0.0005 s, their
// oscillators at 5.04·d/1.3, 6.24·d/1.3 and 1.3·d Hz and a tenth of a cycle apart; with Shape
// at 0 they run the inverted cosine, above 0 the sine.
TEST (EnsembleEngine, ThreeVoicesPerSideFollowTheirOwnRatesAndSpans)
{
    struct Case
    {
        float shape, depth, random;
        int side;
    };
    const Case cases[] = { { 0.0f, 0.5f, 0.0f, 0 }, { 0.0001f, 0.8f, 0.3f, 0 }, { 0.0f, 0.5f, 0.25f, 1 } };
    for (const auto& c : cases)
    {
        EnsembleEngine e;
        e.prepare (2, 2, fs);
        e.setSpeed (1.1f);
        e.setDepth (c.depth);
        e.setAmount (0.5f);
        e.setShape (c.shape);
        bypassFilters (e);
        settleAndReset (e, 1e-6f, c.random);

        const float rates[3] = { (float) (5.04f * 1.1f / 1.3f), (float) (6.24f * 1.1f / 1.3f), 1.3f * 1.1f };
        const double spans[3] = { 0.32, 0.5, 0.26 };
        std::vector<PhaseReference> phases;
        for (int k = 0; k < 3; ++k)
            phases.emplace_back (0.1 * (3 * c.side + k), rates[k], fs);
        const double g = 0.002 * c.depth;
        auto predict = [&] (double t)
        {
            std::vector<double> d;
            for (int k = 0; k < 3; ++k)
            {
                auto atBlock = [&] (int b)
                {
                    const double angle = pi * phases[(size_t) k].signedAt (b);
                    const double osc = c.shape > 0.0f ? std::sin (angle) : -std::cos (angle);
                    return (((osc + 1.0) * spans[k] + 1.6 * c.random) * g + 0.0005) * fs;
                };
                d.push_back (delayAtSample (atBlock, t));
            }
            return d;
        };

        const int spacing = 256;
        std::vector<float> left, right;
        runImpulseTrain (e, 32 * 80, spacing, 1e-3f, c.side == 0 ? 1 : 2, 1e-6f, c.random, left, right);
        const auto all = blipsPerImpulse (c.side == 0 ? left : right, 4 * spacing, spacing, 1e-6f);
        double worst = 0.0;
        const int checked = matchPredictions (all, 4 * spacing, spacing, predict, worst);
        EXPECT_GT (checked, (int) all.size() / 4);
        EXPECT_LT (worst, 0.06) << c.shape << " " << c.depth;
        if (c.shape == 0.0f)
        {
            for (auto& blips : all)
            {
                if (blips.size() != 3)
                    continue;
                for (auto& b : blips)
                    EXPECT_NEAR (b.weight, 0.5 * 0.4 * 1e-3, 0.04 * 0.5 * 0.4 * 1e-3);  // ± the sweep's slope
            }
        }
    }
}

// Depth and its envelope at 0: all six voices sit at 0.0005 s, one copy of weight 3·D per
// side. Shape above 0 feeds each line back at 0.6·c; below 0 it adds no echo.
TEST (EnsembleEngine, NoDepthHoldsHalfAMillisecondAndPositiveShapeAddsFeedback)
{
    for (float shape : { 0.5f, -0.7f })
    {
        EnsembleEngine e;
        e.prepare (2, 2, fs);
        e.setDepth (0.0f);
        e.setAmount (1.0f);
        e.setShape (shape);
        bypassFilters (e);
        settleAndReset (e);

        std::vector<float> left, right;
        runImpulseTrain (e, 200, 2048, 1e-3f, 3, 1e-6f, 0.0f, left, right);
        const auto blips = findBlips (left, 4096, 2048, 1e-9f);
        ASSERT_GE (blips.size(), 1u);
        EXPECT_NEAR (blips[0].delay, 0.0005 * fs, 0.01);
        EXPECT_NEAR (blips[0].weight, 3.0 * 0.4 * 1e-3, 1e-8);
        if (shape > 0.0f)
        {
            ASSERT_GE (blips.size(), 2u);
            EXPECT_NEAR (blips[1].delay, 2.0 * 0.0005 * fs, 0.02);
            EXPECT_NEAR (blips[1].weight / blips[0].weight, 0.6 * shape, 1e-4);
        }
        else
        {
            EXPECT_EQ (blips.size(), 1u);
        }
    }
}

// Symphonic: the left output holds the voices at dA (phases q1, q2) and dB (q3, q4), the right
// one dC (q5, q6) and the shared dB; both formulas of the depth (below 1 and from 1 on), the
// Depth control's floor of 0.3 and the triangle blend of a negative Shape.
TEST (SymphonicEngine, VoicesFollowTheWaveOfBothSawtoothsAtTheirDepth)
{
    struct Case
    {
        float depthControl, shape, random;
    };
    const Case cases[] = { { 0.0f, 0.0f, 0.0f }, { 0.5f, -1.0f, 0.2f }, { 1.0f, -0.4f, 0.0f } };
    for (const auto& c : cases)
    {
        SymphonicEngine e;
        e.prepare (2, 2, fs);
        e.setSpeed (0.5f);
        e.setDepth (c.depthControl);
        e.setAmount (0.5f);
        e.setShape (c.shape);
        bypassFilters (e);
        settleAndReset (e, 1e-6f, c.random);

        const double h = 0.7 * c.depthControl + 0.3;
        const double j = -c.shape;
        const PhaseReference slow (0.0, 0.5f / 7.42f, fs), fast (0.0, 0.5f, fs);
        auto wave = [j] (double q)
        {
            return std::sin (6.283 * ((1.0 - j) * std::cos (6.283 * q) + 2.0 * j * (std::fabs (2.0 * q - 1.0) - 0.5)));
        };
        auto seconds = [&] (double qa, double qb)
        {
            return h < 1.0 ? 0.002 * h * wave (qa) + 0.0039 + 0.0015 * h * wave (qb) + 0.0032 * h * c.random
                           : h * (0.002 * wave (qa) + 0.0035 + 0.0015 * wave (qb) + 0.0032 * c.random) + 0.0004;
        };
        auto wrap = [] (double q) { return q > 1.0 ? q - 1.0 : q; };
        auto voices = [&] (int side)
        {
            return [&, side] (double t)
            {
                std::vector<double> d;
                for (int voice = 0; voice < 2; ++voice)
                {
                    auto atBlock = [&] (int b)
                    {
                        const double p1 = (slow.signedAt (b) + 1.0) / 2.0, p2 = (fast.signedAt (b) + 1.0) / 2.0;
                        if (voice == 1)
                            return seconds (wrap (p1 + 0.3), wrap (p2 + 0.32)) * fs;
                        return (side == 0 ? seconds (p1, p2) : seconds (wrap (p1 + 0.68), wrap (p2 + 0.66))) * fs;
                    };
                    d.push_back (delayAtSample (atBlock, t));
                }
                return d;
            };
        };

        const int spacing = 512;
        std::vector<float> left, right;
        runImpulseTrain (e, 32 * 200, spacing, 1e-3f, 3, 1e-6f, c.random, left, right);
        for (int side = 0; side < 2; ++side)
        {
            const auto all = blipsPerImpulse (side == 0 ? left : right, 4 * spacing, spacing, 1e-6f);
            double worst = 0.0;
            const int checked = matchPredictions (all, 4 * spacing, spacing, voices (side), worst);
            EXPECT_GT (checked, (int) all.size() / 2);
            EXPECT_LT (worst, 0.06) << c.depthControl << " side " << side;
        }
    }
}

// The voicing filters against their analog prototypes: the dimension low-passes are
// pre-warped, so each meets its prototype exactly at its cut-off (1/damping); the ensemble's
// band-pass follows 18849 s/(s² + 19351.64 s + 9474262) at the warped frequency.
TEST (ChorusVoiceEngines, VoicingFiltersMatchTheirPrototypes)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        DimensionEngine d;
        d.prepare (2, 2, rate);
        EXPECT_NEAR (d.voices[0].lowPass4000.getMagnitudeAt (4000.0f), 0.8f, 1e-3f);
        EXPECT_NEAR (d.voices[1].lowPass4150.getMagnitudeAt (4150.0f), 0.8f, 1e-3f);
        EXPECT_NEAR (d.voices[1].peak330.getMagnitudeAt (330.0f), std::pow (10.0f, -4.0f / 20.0f), 2e-3f);

        EnsembleEngine e;
        e.prepare (2, 2, rate);
        for (float f : { 76.0f, 490.0f, 3200.0f })
        {
            const double w = 2.0 * rate * std::tan (pi * f / rate);
            const std::complex<double> s (0.0, w);
            const double analog = std::abs (18849.0 * s / (s * s + 19351.64 * s + 9474262.0));
            EXPECT_NEAR (e.sides[1].bandPass.getMagnitudeAt (f), analog, 2e-3 * analog) << f;
        }
    }
}
