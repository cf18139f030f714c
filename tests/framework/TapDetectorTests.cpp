// Tap tempo from the last three taps, with a new sequence after a pause of over three seconds.

#include "plugin-core/TapDetector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    // Taps at given times in milliseconds from start, so the tests depend on neither the clock nor
    // sleeping.
    void tapSequence (vq::TapDetector& detector, juce::int64 start, const std::vector<juce::int64>& offsets)
    {
        for (auto offset : offsets)
            detector.tapAt (start + offset);
    }
}

TEST (TapDetector, GivesNoResultBeforeTheThirdTap)
{
    vq::TapDetector detector;
    EXPECT_EQ (detector.getNumTaps(), 0);
    EXPECT_EQ (detector.getFrequency(), 0.0f);

    for (int n = 1; n <= 2; ++n)
    {
        detector.tapAt (1000 * n);
        EXPECT_EQ (detector.getNumTaps(), n);
        EXPECT_EQ (detector.getFrequency(), 0.0f);
        EXPECT_EQ (detector.getPeriodSeconds(), 0.0f);
    }
}

TEST (TapDetector, MeasuresTheLastThreeTapsAndRestartsAfterAPause)
{
    struct Case
    {
        const char* what;
        std::vector<juce::int64> offsets;
        int count;
        float frequency, period;
    };

    // The frequency is two intervals divided by the time from the first to the last of the three
    // taps kept. After a fourth tap those are 1000, 1500 and 2000, so 2 / 1 s = 2 Hz; taps at 0,
    // 400 and 1000 give the same, as the middle one has no influence.
    const Case cases[] = {
        { "three taps a second apart", { 0, 1000, 2000 }, 3, 1.0f, 1.0f },
        { "4 s pause, then 100 ms taps", { 0, 1000, 2000, 6000, 6100, 6200 }, 3, 10.0f, 0.1f },
        { "a fourth tap drops the oldest", { 0, 1000, 1500, 2000 }, 3, 2.0f, 0.5f },
        { "exactly 3000 ms does not reset", { 0, 3000, 6000 }, 3, 1.0f / 3.0f, 3.0f },
        { "3001 ms resets", { 0, 500, 3501 }, 1, 0.0f, 0.0f },
        { "irregular taps average", { 0, 400, 1000 }, 3, 2.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        vq::TapDetector detector;
        // The start is far beyond 32 bits, so times must be kept and subtracted as 64-bit
        // integers.
        tapSequence (detector, 1'700'000'000'000, c.offsets);

        EXPECT_EQ (detector.getNumTaps(), c.count) << c.what;
        // The tolerance is 2 percent of the expected value, so an expected zero must be met
        // exactly.
        EXPECT_NEAR (detector.getFrequency(), c.frequency, c.frequency * 0.02f) << c.what;
        EXPECT_NEAR (detector.getFrequency() * 60.0f, c.frequency * 60.0f, c.frequency * 60.0f * 0.02f) << c.what;
        EXPECT_NEAR (detector.getPeriodSeconds(), c.period, c.period * 0.02f) << c.what;
    }
}

TEST (TapDetector, TapsInTheSameMillisecondGiveNoTempo)
{
    vq::TapDetector detector;
    tapSequence (detector, 5000, { 0, 0, 0 });
    EXPECT_EQ (detector.getNumTaps(), 3);
    EXPECT_EQ (detector.getFrequency(), 0.0f); // not infinity
    EXPECT_EQ (detector.getPeriodSeconds(), 0.0f);
}

TEST (TapDetector, LiveTapsFromSeveralThreads)
{
    vq::TapDetector detector;
    std::vector<std::thread> tappers;
    for (int t = 0; t < 4; ++t)
        tappers.emplace_back ([&]
        {
            // Makes 800 real taps in total, with reads in between, to exercise the detector's
            // locking.
            for (int n = 0; n < 200; ++n)
            {
                detector.tap();
                (void) detector.getFrequency();
            }
        });
    for (auto& t : tappers)
        t.join();

    EXPECT_EQ (detector.getNumTaps(), 3);
    // Zero is allowed, since the last three taps may fall into the same millisecond.
    EXPECT_GE (detector.getFrequency(), 0.0f);
}
