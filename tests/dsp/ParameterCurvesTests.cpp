#include "dsp/ParameterCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    ParameterDescriptor descriptor (unsigned kind, float lo, float hi)
    {
        return { kind, lo, hi, "test", nullptr };
    }

    struct ForwardCase
    {
        unsigned kind;
        float lo, hi, x, plain, tolerance;
    };

    struct InverseCase
    {
        unsigned kind;
        float lo, hi, plain, clamped, x, tolerance;
    };
}

// Expected values worked out by hand from the curve definitions (not by the same formulas).
TEST (ParameterCurves, NormalisedToPlainForEveryKind)
{
    const std::vector<ForwardCase> cases = {
        { 0, 0, 10, 0.25f, 2.5f, 1e-6f },
        { 0, 10, 0, 0.25f, 7.5f, 1e-6f },               // reversed range
        { 1, 20, 20000, 0.5f, 632.456f, 0.01f },        // sqrt (20 · 20000)
        { 1, 20, 20000, 0.0f, 20.0f, 1e-4f },
        { 1, 20, 20000, 1.0f, 20000.0f, 0.02f },
        { 2, -12, 12, 0.4791667f, -1.0f, 0.0f },        // -0.5 rounds away from zero
        { 2, -12, 12, 0.5f, 0.0f, 0.0f },
        { 2, 0, 10, 0.45f, 5.0f, 0.0f },                // 4.5 rounds up
        { 2, 0, 4, 0.3f, 1.0f, 0.0f },
        { 3, -60, 0, 0.0f, -1000.0f, 0.0f },
        { 3, -60, 0, -0.1f, -1000.0f, 0.0f },
        { 3, -60, 0, 0.5f, -30.0f, 1e-5f },
        { 4, 0.2f, 20, 0.0f, 0.0f, 0.0f },
        { 4, 0.2f, 20, 1.0f, 1000.0f, 0.0f },
        { 4, 0.2f, 20, 0.5f, 2.0f, 1e-5f },
        { 5, -15, 15, 0.25f, -7.5f, 1e-6f },
        { 5, -15, 15, 0.5f, 0.0f, 0.0f },
        { 5, -15, 15, 1.0f, 15.0f, 1e-6f },
        { 6, 1, 100, 0.75f, 10.0f, 1e-4f },
        { 6, 1, 100, 0.25f, -10.0f, 1e-4f },
        { 6, 1, 100, 0.5f, 0.0f, 0.0f },
        { 6, 1, 100, 1.0f, 100.0f, 1e-3f },
        { 7, 1, 100, 1.0f, 100.0f, 1e-4f },             // finest steps at the top
        { 7, 1, 100, 0.0f, 1.0f, 1e-4f },
        { 7, 1, 100, 0.5f, 91.0f, 1e-4f },              // 101 - 10
        { 8, 0.25f, 4, 0.0f, 0.25f, 1e-6f },
        { 8, 0.25f, 4, 0.5f, 1.0f, 0.0f },
        { 8, 0.25f, 4, 1.0f, 4.0f, 1e-5f },
        { 8, 0.25f, 4, 0.25f, 0.5f, 1e-6f },
        { 9, -30, 0, 0.0f, -1000.0f, 0.0f },
        { 9, -30, 0, 0.5f, -10.0f, 1e-5f },             // two thirds of the range in the lower half
        { 9, -30, 0, 0.25f, -20.0f, 1e-5f },
        { 9, -30, 0, 1.0f, 0.0f, 1e-5f },
        { 10, -24, 6, 0.0f, -1000.0f, 0.0f },
        { 10, -24, 6, 0.7777778f, 0.0f, 1e-5f },
        { 10, -24, 6, 1.0f, 6.0f, 1e-5f },
        { 10, -24, 6, 0.3888889f, -12.0f, 1e-4f },
        { 42, 0, 10, 0.3f, 3.0f, 1e-6f },               // unknown kinds are linear
    };

    for (const auto& c : cases)
    {
        const auto d = descriptor (c.kind, c.lo, c.hi);
        EXPECT_NEAR (parameterNormalisedToPlain (&d, c.x), c.plain, c.tolerance)
            << "kind " << c.kind << " x " << c.x;
    }
}

TEST (ParameterCurves, PlainToNormalisedClampsTheCallersValueFirst)
{
    const std::vector<InverseCase> cases = {
        { 0, 0, 10, 2.5f, 2.5f, 0.25f, 1e-6f },
        { 0, 10, 0, 12.0f, 10.0f, 0.0f, 1e-6f },        // reversed range: kept inside [0, 10]
        { 0, 10, 0, -3.0f, 0.0f, 1.0f, 1e-6f },
        { 1, 20, 20000, 632.456f, 632.456f, 0.5f, 1e-5f },
        { 1, 20, 20000, 5.0f, 20.0f, 0.0f, 1e-6f },
        { 2, -12, 12, 0.0f, 0.0f, 0.5f, 1e-6f },
        { 2, 0, 4, 9.0f, 4.0f, 1.0f, 1e-6f },
        { 3, -60, 0, -1000.0f, -1000.0f, 0.0f, 0.0f },  // minus infinity passes the clamp
        { 3, -60, 0, 6.0f, 0.0f, 1.0f, 1e-6f },
        { 3, -60, 0, -30.0f, -30.0f, 0.5f, 1e-6f },
        { 4, 0.2f, 20, 0.0f, 0.2f, 0.0f, 1e-6f },       // the forward-only ends clamp into range
        { 4, 0.2f, 20, 1000.0f, 20.0f, 1.0f, 1e-6f },
        { 5, -15, 15, -7.5f, -7.5f, 0.25f, 1e-6f },
        { 5, -15, 15, 20.0f, 15.0f, 1.0f, 1e-6f },
        { 6, 1, 100, 0.5f, 0.5f, 0.5f, 0.0f },          // inside ±lo
        { 6, 1, 100, 10.0f, 10.0f, 0.75f, 1e-5f },
        { 6, 1, 100, -10.0f, -10.0f, 0.25f, 1e-5f },
        { 6, 1, 100, -500.0f, -100.0f, 0.0f, 1e-5f },
        { 7, 1, 100, 91.0f, 91.0f, 0.5f, 1e-5f },
        { 8, 0.25f, 4, 1.0f, 1.0f, 0.5f, 0.0f },
        { 8, 0.25f, 4, 0.5f, 0.5f, 0.25f, 1e-6f },
        { 8, 0.25f, 4, 2.0f, 2.0f, 0.75f, 1e-6f },
        { 8, 0.25f, 4, 0.1f, 0.25f, 0.0f, 1e-6f },
        { 9, -30, 0, -1000.0f, -1000.0f, 0.0f, 0.0f },
        { 9, -30, 0, -10.0f, -10.0f, 0.5f, 1e-6f },
        { 9, -30, 0, -5.0f, -5.0f, 0.75f, 1e-6f },
        { 9, -30, 0, 3.0f, 0.0f, 1.0f, 1e-6f },
        { 10, -24, 6, -1000.0f, -1000.0f, 0.0f, 0.0f },
        { 10, -24, 6, 0.0f, 0.0f, 0.7777778f, 1e-6f },
        { 10, -24, 6, 6.0f, 6.0f, 1.0f, 1e-6f },
        { 10, -24, 6, 9.0f, 6.0f, 1.0f, 1e-6f },
        { 10, -24, 6, -12.0f, -12.0f, 0.3888889f, 1e-6f },
        { 42, 0, 10, 11.0f, 10.0f, 1.0f, 1e-6f },
    };

    for (const auto& c : cases)
    {
        const auto d = descriptor (c.kind, c.lo, c.hi);
        float v = c.plain;
        EXPECT_NEAR (parameterPlainToNormalised (&d, v), c.x, c.tolerance) << "kind " << c.kind << " plain " << c.plain;
        EXPECT_EQ (v, c.clamped) << "kind " << c.kind << " plain " << c.plain;
    }
}

TEST (ParameterCurves, EveryKindRoundTripsInsideItsRange)
{
    const std::vector<ParameterDescriptor> descriptors = {
        descriptor (0, -15, 15), descriptor (1, 20, 20000), descriptor (3, -60, 0), descriptor (4, 0.2f, 20),
        descriptor (5, -15, 15), descriptor (6, 1, 100), descriptor (7, 1, 100), descriptor (8, 0.25f, 4),
        descriptor (9, -30, 0), descriptor (10, -24, 6),
    };

    for (const auto& d : descriptors)
    {
        for (float x = 0.02f; x < 0.99f; x += 0.0625f)
        {
            if (d.kind == 6 && std::fabs (x - 0.5f) < 0.01f)
                continue;  // the dead zone around the centre maps to exactly 0.5

            float plain = parameterNormalisedToPlain (&d, x);
            const float back = parameterPlainToNormalised (&d, plain);
            EXPECT_NEAR (back, x, 2e-5f) << "kind " << d.kind << " x " << x;
        }
    }

    // Kind 2 round-trips on its whole steps.
    const auto steps = descriptor (2, 0, 10);
    for (int step = 0; step <= 10; ++step)
    {
        float plain = float (step);
        const float x = parameterPlainToNormalised (&steps, plain);
        EXPECT_EQ (parameterNormalisedToPlain (&steps, x), float (step));
    }
}
