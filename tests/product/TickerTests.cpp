#include "product/Ticker.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    struct CountingListener : trel::Ticker::Listener
    {
        int ticks = 0;
        std::function<void()> onTick;

        void tick (trel::Ticker&) override
        {
            ++ticks;
            if (onTick)
                onTick();
        }
    };

    void fire (int times)
    {
        for (int i = 0; i < times; ++i)
            trel::Ticker::getInstance().timerCallback();
    }

    struct TickerTest : ::testing::Test
    {
        trel::Ticker& ticker = trel::Ticker::getInstance();
        CountingListener a, b;

        void TearDown() override
        {
            ticker.removeListener (&a);
            ticker.removeListener (&b);
        }
    };
}

TEST_F (TickerTest, RunsOnlyWhileAListenerHasAPositiveDivider)
{
    EXPECT_FALSE (ticker.isTicking());

    ticker.addListener (&a, 1);
    EXPECT_TRUE (ticker.isTicking());

    ticker.addListener (&a, 0);
    EXPECT_FALSE (ticker.isTicking()) << "a divider of 0 alone stops the timer";

    fire (3);
    EXPECT_EQ (a.ticks, 0) << "divider 0 is never called";

    ticker.removeListener (&b);
    EXPECT_FALSE (ticker.isTicking()) << "removing an unknown listener only re-evaluates the state";
}

TEST_F (TickerTest, DividersCountFiringsFromRegistration)
{
    ticker.addListener (&a, 1);
    ticker.addListener (&b, 3);
    fire (6);
    EXPECT_EQ (a.ticks, 6);
    EXPECT_EQ (b.ticks, 2);

    fire (2);
    ticker.addListener (&b, 2); // re-registering restarts the countdown, no second entry
    fire (1);
    EXPECT_EQ (b.ticks, 2);
    fire (1);
    EXPECT_EQ (b.ticks, 3);
}

TEST_F (TickerTest, TimerDrivesTicksOnTheMessageThread)
{
    ticker.addListener (&a, 2);
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([this] { return a.ticks >= 3; }, 2000));
}

TEST_F (TickerTest, ListenerMayRemoveItselfDuringATick)
{
    a.onTick = [this] { ticker.removeListener (&a); };
    ticker.addListener (&a, 1);
    ticker.addListener (&b, 1);
    fire (3);
    EXPECT_EQ (a.ticks, 1);
    EXPECT_EQ (b.ticks, 3);
}
