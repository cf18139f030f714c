// The control oscillator over whole cycles, against waveforms computed here in double precision
// from a phase tracked independently of the oscillator.

#include "dsp/LowFrequencyOscillator.h"
#include "dsp/SampleBlock.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
    constexpr double twoTo31 = 2147483648.0;

    struct Rate
    {
        double sampleRate;
        double frequency;
    };
    // The oscillator ticks once per 32 samples, so a cycle takes about 811 ticks at the first rate
    // and 8572 at the second.
    constexpr Rate rates[] { { 44100.0, 1.7 }, { 96000.0, 0.35 } };

    // The tick period has to be in place before setup, which derives the phase increment from it.
    LowFrequencyOscillator oscillatorAt (const Rate& r, int waveform, float shape)
    {
        LowFrequencyOscillator lfo;
        lfo.tickRate = (float) (r.sampleRate / 32.0);
        lfo.tickPeriod = (float) (32.0 / r.sampleRate);
        lfo.setup (waveform, (float) r.frequency, shape);
        return lfo;
    }

    /** The increment the oscillator should use: a cycle counts 4294901760 units, not 2^32. */
    std::int64_t expectedIncrement (float tickPeriod, float frequency)
    {
        return (std::int64_t) std::floor ((double) tickPeriod * 4294901760.0 * (double) frequency);
    }

    /** The signed phase after n ticks from phase 0, tracked in 64 bits. */
    double phaseAfter (std::int64_t increment, std::int64_t n)
    {
        // The 64-bit product cannot overflow for these tick counts, and the mask wraps it as a
        // 32-bit phase would. Three quarters of a cycle, 3221225472, reads as -1073741824, so the
        // second half of a cycle is negative.
        const auto wrapped = (std::uint64_t) (increment * n) & 0xffffffffull;
        return wrapped >= 0x80000000ull ? (double) wrapped - 4294967296.0 : (double) wrapped;
    }

    /** Ticks for one full cycle and a little more. */
    std::int64_t ticksPerCycle (std::int64_t increment)
    {
        return (std::int64_t) std::ceil (4294967296.0 / (double) increment);
    }

    /** Runs the oscillator for `ticks` ticks and compares every value with reference(p). */
    void expectWaveform (LowFrequencyOscillator& lfo, std::int64_t ticks, const std::function<double (double)>& reference, double tolerance)
    {
        // Computed from the period and frequency rather than read from phaseIncrement, so a wrong
        // increment shows up as a growing drift. The oscillator must be fresh, at phase 0, because
        // tick n is compared with the phase after n increments: a tick returns the value at the
        // phase it starts from.
        const std::int64_t increment = expectedIncrement (lfo.tickPeriod, lfo.frequency);
        for (std::int64_t n = 0; n < ticks; ++n)
        {
            const double p = phaseAfter (increment, n);
            const float value = lfo.tick();
            ASSERT_NEAR (value, reference (p), tolerance) << "tick " << n << " phase " << p;
        }
    }
}

TEST (LowFrequencyOscillator, PhaseIncrementCountsACycleAs4294901760)
{
    LowFrequencyOscillator lfo;
    lfo.tickPeriod = 32.0f / 44100.0f;
    lfo.setup (3, 2.5f, 0.5f);
    EXPECT_EQ (lfo.phaseIncrement, expectedIncrement (lfo.tickPeriod, 2.5f));
    // With 2^32 the increment would be about 119 units larger.
    EXPECT_LT (lfo.phaseIncrement, (std::int64_t) ((double) lfo.tickPeriod * 4294967296.0 * 2.5) - 100);

    // The sine's phase constant is 1.4628749e-9, slightly below pi/2^31: just before the end of
    // the cycle the sine is about 9.3e-5 rather than 0, and at a quarter cycle a little under 1.
    lfo.phase = 2147483647;
    EXPECT_NEAR (lfo.tick(), std::sin (2147483647.0 * 1.4628749e-9), 1e-6);
    EXPECT_GT (std::sin (2147483647.0 * 1.4628749e-9), 9e-5);
    // The tick above moved the phase on, so it is set again for the quarter cycle.
    lfo.phase = 1 << 30;
    EXPECT_NEAR (lfo.tick(), std::sin (1073741824.0 * 1.4628749e-9), 1e-7);
}

TEST (LowFrequencyOscillator, EveryWaveformOverACycleAtTwoRates)
{
    struct Case
    {
        const char* name;
        int waveform;
        float shape;
        std::function<double (double)> reference;
        double tolerance;
    };
    const double c = 1.4628749e-9;
    // The references take the signed phase, with u = p / 2^31 running from -1 to 1. For the skewed
    // triangle the turn is at s = 2 * shape - 1, so shape 0.25 gives -0.5: the rise passes 0 at u
    // = -0.75 and the fall passes 0 at u = 0.25. The switch of lines comes slightly later, at s *
    // 65535 / 65536, where the rising line has reached about 1.00003. The blend weighs triangle
    // and inverted cosine by 1 - shape and shape; both are -1 at phase 0.
    const Case cases[] {
        { "triangle", 0, 0.5f, [] (double p) { return 2.0 * std::abs (p / twoTo31) - 1.0; }, 1e-6 },
        { "square", 1, 0.5f, [] (double p) { return p >= 0 ? 1.0 : -1.0; }, 0.0 },
        { "sawtooth", 2, 0.5f, [] (double p) { return p / twoTo31; }, 1e-6 },
        { "sine", 3, 0.5f, [c] (double p) { return std::sin (p * c); }, 2e-6 },
        { "symmetric skewed triangle", 5, 0.5f, [] (double p) { const double u = p / twoTo31; return u < 0 ? 2 * u + 1 : 1 - 2 * u; }, 2e-6 },
        { "skewed triangle, early turn", 5, 0.25f,
          [] (double p) { const double u = p / twoTo31, s = -0.5; return u < s * (4294901760.0 / 4294967296.0) ? 2 * (u + 1) / (s + 1) - 1 : 1 - 2 * (u - s) / (1 - s); }, 1e-4 },
        { "falling sawtooth at shape 0", 5, 0.0f, [] (double p) { return -p / twoTo31; }, 1e-6 },
        { "rising sawtooth at shape 1", 5, 1.0f, [] (double p) { return p / twoTo31; }, 1e-6 },
        { "blend at shape 0 is the triangle", 6, 0.0f, [] (double p) { return 2.0 * std::abs (p / twoTo31) - 1.0; }, 1e-6 },
        { "blend at shape 0.3", 6, 0.3f, [c] (double p) { return (2.0 * std::abs (p / twoTo31) - 1.0) * 0.7 - std::cos (p * c) * 0.3; }, 2e-6 },
        { "blend at shape 1 is the inverted cosine", 6, 1.0f, [c] (double p) { return -std::cos (p * c); }, 2e-6 },
    };

    for (const auto& r : rates)
        for (const auto& k : cases)
        {
            SCOPED_TRACE (testing::Message() << k.name << " at " << r.frequency << " Hz, " << r.sampleRate << " Hz");
            auto lfo = oscillatorAt (r, k.waveform, k.shape);
            // The extra ticks carry the comparison past the end of the cycle, so the wrap is
            // covered too.
            expectWaveform (lfo, ticksPerCycle (lfo.phaseIncrement) + 5, k.reference, k.tolerance);
        }
}

TEST (LowFrequencyOscillator, SquareFlipsAtTheWrapAndTheMiddle)
{
    for (const auto& r : rates)
    {
        auto lfo = oscillatorAt (r, 1, 0.5f);
        const std::int64_t increment = lfo.phaseIncrement;
        // Two and three quarter cycles from phase 0: flips at 0.5, 1, 1.5, 2 and 2.5 cycles.
        const auto ticks = (std::int64_t) (2.75 * 4294967296.0 / (double) increment);
        float previous = lfo.tick();
        // The run stops a quarter cycle after the fifth flip and as far before the sixth, so
        // rounding the tick count cannot change the total.
        int flips = 0;
        for (std::int64_t n = 1; n < ticks; ++n)
        {
            const float value = lfo.tick();
            if (value != previous)
            {
                ++flips;
                // A flip happens on the first tick past 0 (rising to +1) or past -2^31 (the wrap).
                const double p = phaseAfter (increment, n), before = phaseAfter (increment, n - 1);
                EXPECT_TRUE ((p >= 0 && before < 0) || (p < 0 && before >= 0)) << n;
            }
            previous = value;
        }
        EXPECT_EQ (flips, 5);
    }
}

TEST (LowFrequencyOscillator, RandomStepDrawsTwoValuesPerCycleFromTheSharedGenerator)
{
    for (const auto& r : rates)
    {
        auto lfo = oscillatorAt (r, 4, 0.5f);
        lfo.phase = 1000;  // off the turning points
        // The generator state is global, so it is seeded here to make the draws independent of
        // whatever ran before.
        sharedRandomState() = 12345u;
        std::uint32_t reference = 12345u;
        const auto nextReference = [&reference] {
            // The low 30 bits divided by 2^29 span 0 to just under 2, so a draw lies in [-1, 1).
            reference = reference * 1103515245u + 12345u;
            return (double) (reference & 0x3fffffffu) / 536870912.0 - 1.0;
        };

        const int cycles = 4;
        // Rounding each cycle up to whole ticks makes sure the eighth crossing falls inside the
        // loop, with too little left over for a ninth.
        const std::int64_t ticks = ticksPerCycle (lfo.phaseIncrement) * cycles;
        int draws = 0;
        double held = 0.0;
        for (std::int64_t n = 0; n < ticks; ++n)
        {
            const std::int32_t p = lfo.phase;
            const auto next = (std::int32_t) ((std::uint32_t) p + (std::uint32_t) lfo.phaseIncrement);
            // A sign change between this phase and the next marks either half-cycle point. The new
            // value is expected from the very tick that crosses, not the one after, and before the
            // first crossing the output is 0.
            if ((p < 0) != (next < 0))
            {
                held = nextReference();
                ++draws;
            }
            ASSERT_NEAR (lfo.tick(), held, 1e-7) << n;
        }
        EXPECT_EQ (draws, 2 * cycles);
        // Equal states show that no draw was taken beyond those that reached the output.
        EXPECT_EQ (sharedRandomState(), reference);
    }
}

TEST (LowFrequencyOscillator, ShapesAtAndNearTheEndsStayFiniteAndWithinRange)
{
    // The closer the shape is to 0 or 1, the steeper one of the two lines gets, up to a division
    // by zero at the ends themselves. 1.0f - 6e-8f is the largest float below 1.
    for (const float shape : { 0.0f, 1e-7f, 1e-5f, 0.01f, 0.99f, 1.0f - 1e-5f, 1.0f - 6e-8f, 1.0f })
        for (const int waveform : { 5, 6 })
        {
            auto lfo = oscillatorAt (rates[0], waveform, shape);
            EXPECT_TRUE (std::isfinite (lfo.riseSlope) && std::isfinite (lfo.fallSlope)) << shape;
            const std::int64_t ticks = ticksPerCycle (lfo.phaseIncrement) + 2;
            for (std::int64_t n = 0; n < ticks; ++n)
            {
                const float v = lfo.tick();
                ASSERT_TRUE (std::isfinite (v)) << "shape " << shape << " tick " << n;
                ASSERT_LE (std::abs (v), 1.0f) << "shape " << shape << " tick " << n;
            }
            // Right at the turn, where the steep line would overshoot for these shapes.
            lfo.phase = lfo.skewSplit;
            // The loop moves about 5.3 million phase units per tick and would normally step over
            // this exact phase.
            const float atTurn = lfo.tick();
            EXPECT_TRUE (std::isfinite (atTurn) && std::abs (atTurn) <= 1.0f) << shape;
        }
}

TEST (LowFrequencyOscillator, TickingAllocatesNothing)
{
    // One oscillator for each waveform from 0 to 6, built before the scope opens so that only
    // setup and tick run inside it.
    LowFrequencyOscillator lfos[7];
    zor::test::RealtimeScope realtime;
    float sum = 0.0f;
    for (int b = 0; b < 1000; ++b)
        for (int w = 0; w < 7; ++w)
        {
            // Retuning every 100 ticks puts setup under the same check; the last one, at b = 900,
            // uses 9.5 Hz and shape 0.9.
            if (b % 100 == 0)
                lfos[w].setup (w, 0.5f + (float) b * 0.01f, (float) b / 1000.0f);
            sum += lfos[w].tick();
        }
    // A NaN or infinity from any tick would persist in the sum, so one test at the end covers them
    // all.
    EXPECT_TRUE (std::isfinite (sum));
}
