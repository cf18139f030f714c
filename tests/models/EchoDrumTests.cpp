// One drum channel on its own: which heads sound and which recirculate in each selector mode,
// the record-set scaling, the inactive feedback and the hiss.

#include "EchoTestSupport.h"

#include "models/EchoDrum.h"
#include "models/ModelFactory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zor::test::echo;

namespace
{
    constexpr float rate = 44100.0f;
    const float heads[4] = { 0.02f, 0.04f, 0.06f, 0.08f };  // seconds

    struct Run
    {
        std::vector<float> out, fed;  // work and the feedback block of each block, back to back
    };

    /** An impulse into a drum whose heads sit at `heads`; the feedback block is fed back as
        the owner does. */
    Run runDrum (EchoDrum& drum, int blocks, bool active = true, int impulseBlock = 10)
    {
        for (int h = 0; h < 4; ++h)
            drum.setBaseTime (h, heads[h]);
        drum.prepare (rate);
        drum.reset();
        Run r;
        SampleBlock work, input, feedback;
        for (int b = 0; b < blocks; ++b)
        {
            input.fill (0);
            if (b == impulseBlock)
                input[0] = 0.05f;
            drum.process (work, input, feedback, active, -1000.0f, -1000.0f);
            for (int i = 0; i < 32; ++i)
            {
                r.out.push_back (work[i]);
                r.fed.push_back (feedback[i]);
            }
        }
        return r;
    }

    /** Echo count in the output: stretches above a threshold at least 5 ms apart. */
    int countEchoes (const std::vector<float>& x, float threshold)
    {
        int count = 0, last = -100000;
        for (int i = 0; i < (int) x.size(); ++i)
            if (std::fabs (x[(std::size_t) i]) > threshold)
            {
                if (i - last > (int) (0.005f * rate))
                    ++count;
                last = i;
            }
        return count;
    }
}

TEST (EchoDrum, SelectorModesChooseTheSoundingAndRecirculatingHeads)
{
    initialiseEffectModelLibrary();
    const struct { int mode, play, record; int echoes; bool feedsBack; } cases[] = {
        { 0, 0b0001, 0b1111, 1, false },  // mode 0 never recirculates
        { 1, 0b0001, 0b0000, 1, false },  // an empty record set recirculates nothing
        { 1, 0b0001, 0b0001, 5, true },   // head 1 plays and repeats (every 20 ms)
        { 2, 0b0000, 0b0000, 4, false },  // mode 2: all four heads sound whatever the play mask
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " play " << c.play << " record " << c.record);
        EchoDrum drum;
        drum.selectorMode = c.mode;
        drum.playMask = c.play;
        drum.recordMask = c.record;
        drum.feedbackTarget = 1.0f;
        const auto r = runDrum (drum, 10 + (int) (0.11f * rate / 32.0f));
        float fedPeak = 0.0f;
        for (float x : r.fed)
            fedPeak = std::max (fedPeak, std::fabs (x));
        EXPECT_EQ (fedPeak > 1e-6f, c.feedsBack);
        EXPECT_EQ (countEchoes (r.out, 0.0003f), c.echoes);
    }
}

TEST (EchoDrum, ThreeRecordHeadsEachRecirculateAtPointFour)
{
    initialiseEffectModelLibrary();
    EchoDrum drum;
    drum.selectorMode = 1;
    drum.playMask = 0b0001;
    drum.recordMask = 0b0111;
    const auto r = runDrum (drum, 10 + (int) (0.03f * rate / 32.0f));
    // While only head 1's echo passes, the feedback block is that tap times 0.4.
    const int from = 320 + (int) (0.015f * rate), to = 320 + (int) (0.03f * rate);
    double out = 0.0, fed = 0.0;
    for (int i = from; i < to; ++i)
    {
        out += std::fabs (r.out[(std::size_t) i]);
        fed += std::fabs (r.fed[(std::size_t) i]);
    }
    EXPECT_GT (out, 0.01);
    EXPECT_NEAR (fed / out, 0.4, 1e-4);
}

TEST (EchoDrum, InactiveFeedbackIsAThirdAndAddsNoHiss)
{
    initialiseEffectModelLibrary();
    // Each pass of head 1 scales the echo by (fb + 0.1)·1.5 active and ·0.5 inactive.
    auto secondOverFirst = [] (bool active)
    {
        EchoDrum drum;
        drum.selectorMode = 1;
        drum.playMask = drum.recordMask = 0b0001;
        drum.feedbackTarget = 0.3f;
        const auto r = runDrum (drum, 400, active);
        const int start = 320;
        const int head = (int) (0.02f * rate);
        const float first = peakIn (r.out, start + head - 200, start + head + 200);
        const float second = peakIn (r.out, start + 2 * head - 200, start + 2 * head + 200);
        return second / first;
    };
    EXPECT_NEAR (secondOverFirst (true) / secondOverFirst (false), 3.0, 0.1);

    // The hiss at its loudest, with no input: heard when active, absent when not.
    for (bool active : { true, false })
    {
        EchoDrum drum;
        drum.noiseLevel = std::pow (10.0f, -28.0f / 20.0f);
        drum.playMask = 0b1000;
        const auto r = runDrum (drum, 2000, active, -1);
        double sum = 0.0;
        for (std::size_t i = r.out.size() / 2; i < r.out.size(); ++i)
            sum += (double) r.out[i] * r.out[i];
        const double rmsDb = db (std::sqrt (sum / (double) (r.out.size() / 2)) + 1e-30);
        if (active)
        {
            // -14 dBFS of hiss, -28 dB of level, then the record and playback shaping.
            EXPECT_GT (rmsDb, -50.0);
            EXPECT_LT (rmsDb, -36.0);
        }
        else
            EXPECT_LT (rmsDb, -200.0);
    }
}
