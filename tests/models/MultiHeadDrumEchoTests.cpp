// The multi-head drum echo: head times on an impulse (free, synced at two tempi, limited),
// the drum hand-over, the equaliser ends, the inactive state and bounded feedback.

#include "EchoTestSupport.h"

#include "models/MultiHeadDrumEcho.h"
#include "models/ParameterTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace zor::test::echo;

namespace
{
    constexpr float rate = 48000.0f;

    std::unique_ptr<MultiHeadDrumEcho> makeEcho (int channels = 2, float fs = rate)
    {
        initialiseEffectModelLibrary();
        auto echo = std::make_unique<MultiHeadDrumEcho>();
        echo->prepare (channels, channels, fs);
        echo->setParameter (1, 0, 10.0f);   // wet only
        return echo;
    }

    /** Only head `head` (0..3) of the top drum plays; the bottom drum plays the same head. */
    void playOnly (TEffect& echo, int head)
    {
        for (int h = 0; h < 4; ++h)
        {
            echo.setParameter (8 + h, 0, h == head ? 1.0f : 0.0f);
            echo.setParameter (19 + h, 0, h == head ? 1.0f : 0.0f);
        }
    }

    /** Seconds from the impulse to the largest echo, on each output. */
    std::vector<double> echoTimes (TEffect& echo, int channels, float fs, double longest)
    {
        const int settle = 32 * (int) (fs * 0.5f / 32.0f);
        const int length = settle + 32 * (int) ((longest + 0.2) * fs / 32.0);
        Buffers in ((std::size_t) channels, impulse (length, settle, 0.05f));
        const auto out = run (echo, in, channels);
        std::vector<double> times;
        for (const auto& ch : out)
            times.push_back ((peakIndex (ch, settle + 16, length) - settle) / (double) fs);
        return times;
    }
}

TEST (MultiHeadDrumEcho, SyncedHeadTimesOnAnImpulseAtTwoTempi)
{
    const struct { float bpm; int division; double drumTime; } cases[] = {
        { 120.0f, 6, 0.5 },    // a quarter note at 120 bpm
        { 100.0f, 6, 0.6 },
        { 150.0f, 9, 0.8 },    // a half note at 150 bpm
    };
    const double fractions[4] = { 0.261, 0.503, 0.745, 1.0 };

    for (const auto& c : cases)
        for (int head = 0; head < 4; ++head)
        {
            SCOPED_TRACE (testing::Message() << c.bpm << " bpm, head " << head + 1);
            auto echo = makeEcho();
            echo->setParameter (5, 0, 1.0f);
            echo->setParameter (4, 0, (float) c.division);
            echo->setTempo (c.bpm);
            playOnly (*echo, head);
            const auto times = echoTimes (*echo, 2, rate, c.drumTime);
            const double expected = c.drumTime * fractions[head];
            std::printf ("  %.0f bpm head %d: %.5f s (expected %.4f)\n", c.bpm, head + 1, times[0], expected);
            // The wow moves a head by at most 0.12 % of its time; the read sits a few samples back.
            EXPECT_NEAR (times[0], expected, 0.0012 * expected + 0.0003);
            EXPECT_NEAR (times[1], times[0], 0.0012 * expected);
        }
}

TEST (MultiHeadDrumEcho, FreeTimeMultiplierAndTheLimitsOfASlowTempo)
{
    // Free time 0.301 s, bottom drum at 1.5 times it on the right channel.
    {
        auto echo = makeEcho();
        echo->setParameter (3, 0, 0.301f);
        echo->setParameter (16, 0, 1.5f);
        echo->setParameter (37, 0, 1.0f);
        playOnly (*echo, 3);
        const auto times = echoTimes (*echo, 2, rate, 0.5);
        EXPECT_NEAR (times[0], 0.301, 0.0007);
        EXPECT_NEAR (times[1], 0.4515, 0.0009);
    }
    // A half note at 30 bpm is 4 s: the top drum stops at 1.36 s, the bottom one at 1.35 s.
    {
        auto echo = makeEcho();
        echo->setParameter (5, 0, 1.0f);
        echo->setParameter (4, 0, 9.0f);
        echo->setTempo (30.0f);
        echo->setParameter (16, 0, 2.0f);
        echo->setParameter (37, 0, 1.0f);
        playOnly (*echo, 3);
        const auto times = echoTimes (*echo, 2, rate, 1.4);
        EXPECT_NEAR (times[0], 1.36, 0.002);
        EXPECT_NEAR (times[1], 1.35, 0.002);
    }
    // A tempo that is not usable leaves the last one.
    {
        auto echo = makeEcho();
        echo->setParameter (5, 0, 1.0f);
        echo->setParameter (4, 0, 6.0f);
        echo->setTempo (120.0f);
        echo->setTempo (0.0f);
        echo->setTempo (-5.0f);
        echo->setTempo (std::numeric_limits<float>::quiet_NaN());
        playOnly (*echo, 3);
        EXPECT_NEAR (echoTimes (*echo, 2, rate, 0.6)[0], 0.5, 0.001);
    }
}

TEST (MultiHeadDrumEcho, OneOutputRunsOnlyTheTopDrumAndTheRightDrumChangesHands)
{
    {
        auto echo = makeEcho (1);
        echoTimes (*echo, 1, rate, 0.1);
        EXPECT_TRUE (echo->getDrum (0).hasProcessed());
        EXPECT_FALSE (echo->getDrum (1).hasProcessed());
        EXPECT_FALSE (echo->getDrum (2).hasProcessed());
    }

    // An echo on its way in the bottom drum survives "Stereo hide/show" set to its current
    // value, and is cleared when the twin takes over and the bottom drum comes back.
    for (bool handOver : { false, true })
    {
        auto echo = makeEcho();
        echo->setParameter (37, 0, 1.0f);
        echo->setParameter (3, 0, 0.5f);
        playOnly (*echo, 3);
        const int at = 32 * 750;  // after the time glides have settled
        const int length = at + 32 * 1000;
        Buffers in (2, std::vector<float> ((std::size_t) length, 0.0f));
        in[1][(std::size_t) at] = 0.05f;
        const auto out = run (*echo, in, 2, [&] (int b)
        {
            if (b == at / 32 + 100)
                echo->setParameter (37, 0, handOver ? 0.0f : 1.0f);
            if (b == at / 32 + 110)
                echo->setParameter (37, 0, 1.0f);
        });
        const float echoPeak = peakIn (out[1], at + 32 * 700, length);
        if (handOver)
            EXPECT_LT (echoPeak, 1e-6f);
        else
            EXPECT_GT (echoPeak, 0.005f);
    }
}

TEST (MultiHeadDrumEcho, EqualiserQEndsSelectTheShelvesAndTheResonantPasses)
{
    // The equaliser follows the drums: its response is the ratio of the outputs with it on
    // and off, compared with the analog prototypes (bilinear, no prewarping).
    auto response = [] (const std::vector<std::pair<int, float>>& settings)
    {
        auto echo = makeEcho (1);
        playOnly (*echo, 0);
        echo->setParameter (3, 0, 0.2f);
        for (const auto& [index, value] : settings)
            echo->setParameter (index, 0, value);
        const int length = 32 * 1024;
        Buffers in (1, impulse (length, 32 * 200, 0.02f));
        return run (*echo, in, 1)[0];
    };
    const auto off = response ({});
    auto ratioDb = [&] (const std::vector<float>& on, double f)
    {
        const int from = 32 * 200 + 2000, to = from + 8192;  // the first head's echo (52 ms)
        return db (magnitudeAt (on, from, to, f, rate) / magnitudeAt (off, from, to, f, rate));
    };

    // EQ1 Q at the top: a high-pass whose damping is 0.707 at 0 dB gain.
    const auto highPass = response ({ { 30, 1.0f }, { 31, 0.0f }, { 32, 400.0f }, { 33, 20.0f } });
    for (double f : { 100.0, 200.0, 400.0, 800.0, 3000.0 })
    {
        const double w0 = 2.0 * pi * 400.0, w = 2.0 * pi * warped (f, rate);
        EXPECT_NEAR (ratioDb (highPass, f), db (analogMagnitude (1, 0, 0, 1, 0.707 * w0, w0 * w0, w)), 0.25) << f;
    }
    // EQ2 Q at the top with +15 dB: a low-pass with damping 0.1^(15/30)·0.707 = 0.2236.
    const auto lowPass = response ({ { 30, 1.0f }, { 34, 15.0f }, { 35, 2000.0f }, { 36, 20.0f } });
    for (double f : { 500.0, 1500.0, 2000.0, 2500.0, 6000.0 })
    {
        const double w0 = 2.0 * pi * 2000.0, w = 2.0 * pi * warped (f, rate);
        EXPECT_NEAR (ratioDb (lowPass, f), db (analogMagnitude (0, 0, w0 * w0, 1, 0.2236 * w0, w0 * w0, w)), 0.25) << f;
    }
    // EQ1 Q at the bottom: a low shelf (+12 dB far below 400 Hz, nothing far above).
    const auto shelf = response ({ { 30, 1.0f }, { 31, 12.0f }, { 32, 400.0f }, { 33, 0.2f } });
    EXPECT_NEAR (ratioDb (shelf, 40.0), 12.0, 0.6);
    EXPECT_NEAR (ratioDb (shelf, 8000.0), 0.0, 0.3);
    // A peak in the middle of the Q range.
    const auto peak = response ({ { 30, 1.0f }, { 31, 9.0f }, { 32, 1000.0f }, { 33, 2.0f } });
    EXPECT_NEAR (ratioDb (peak, 1000.0), 9.0, 0.3);
}

TEST (MultiHeadDrumEcho, InactiveDrumsTakeSilenceAddNoNoiseAndLetTheEchoesDie)
{
    auto tail = [] (bool goInactive)
    {
        auto echo = makeEcho();
        echo->setParameter (38, 0, 10.0f);  // the loudest hiss
        echo->setParameter (7, 0, 1.0f);    // recirculate head 4
        echo->setParameter (6, 0, 8.0f);
        playOnly (*echo, 3);
        echo->setParameter (15, 0, 1.0f);
        echo->setParameter (3, 0, 0.2f);
        const int length = 32 * 6000;
        Buffers in (2, noise (length, 0.3f));
        const auto out = run (*echo, in, 2, [&] (int b)
        {
            if (goInactive && b == 3000)
                echo->setActive (0);
        });
        return out[0];
    };
    const auto active = tail (false), inactive = tail (true);
    const int late = 32 * 5000;
    EXPECT_GT (peakIn (active, late, 32 * 6000), 0.05f);
    // The input is still there, but neither it nor hiss reaches the drums.
    EXPECT_LT (peakIn (inactive, late, 32 * 6000), 1e-3f);
}

TEST (MultiHeadDrumEcho, FeedbackAtTheMaximumStaysBoundedOverAMinuteOfNoise)
{
    auto echo = makeEcho();
    for (int index : { 6, 17 })
        echo->setParameter (index, 0, 10.0f);
    for (int index : { 7, 18 })
        echo->setParameter (index, 0, 2.0f);           // every head sounds and recirculates
    for (int index = 12; index <= 15; ++index)
        echo->setParameter (index, 0, 1.0f);
    for (int index = 23; index <= 26; ++index)
        echo->setParameter (index, 0, 1.0f);
    echo->setParameter (0, 0, 15.0f);                   // hottest record level
    echo->setParameter (29, 0, 10.0f);
    echo->setParameter (38, 0, 10.0f);
    echo->setParameter (28, 0, 2.0f);
    echo->setParameter (3, 0, 0.07f);                   // shortest drum: the most passes

    const int length = 32 * (int) (60.0f * rate / 32.0f);
    Buffers in { noise (length, 1.0f, 1u), noise (length, 1.0f, 2u) };
    const auto out = run (*echo, in, 2);
    float early = 0.0f, late = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (float x : out[(std::size_t) ch])
            ASSERT_TRUE (std::isfinite (x));
        early = std::max (early, peakIn (out[(std::size_t) ch], 0, length / 6));
        late = std::max (late, peakIn (out[(std::size_t) ch], length - length / 6, length));
    }
    std::printf ("  peak over the first 10 s %.3f, over the last 10 s %.3f\n", early, late);
    EXPECT_LT (late, 6.0f);
    EXPECT_LT (late, early * 1.5f);
    EXPECT_EQ (echo->getMeterValue (2), -1000.0f);
}
