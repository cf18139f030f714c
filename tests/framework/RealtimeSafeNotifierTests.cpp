// The realtime-safe notifier and its dispatcher thread, and the realtime-safe call: where and
// how often handlers run, what the audio thread may do, and stopping without hanging.

#include "framework/realtime/RealtimeSafeCall.h"
#include "framework/realtime/RealtimeSafeNotifier.h"

#include "RealtimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using zor::test::isMessageThread;
using zor::test::onAudioThread;
using zor::test::pumpMessagesFor;
using zor::test::pumpMessagesUntil;

namespace
{
    struct CountingNotifier : public vq::RealtimeSafeNotifier
    {
        void handleNotification() override
        {
            ++calls;
            onMessageThread = isMessageThread();
        }

        std::atomic<int> calls { 0 };
        std::atomic<bool> onMessageThread { false };
    };

    double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }
}

TEST (RealtimeSafeNotifier, RaisedOnMessageThreadRunsBeforeNotifyReturns)
{
    CountingNotifier notifier;
    notifier.notify();

    EXPECT_EQ (notifier.calls.load(), 1);
    EXPECT_FALSE (notifier.isPending());
    EXPECT_TRUE (notifier.onMessageThread.load());

    // The plain notifier runs its handler function the same way.
    int handled = 0;
    vq::RealtimeSafeNotifier plain ([&handled] { ++handled; });
    plain.notify();
    EXPECT_EQ (handled, 1);
}

TEST (RealtimeSafeNotifier, TwoRaisesFromTheAudioThreadRunTheHandlerOnceOnTheMessageThread)
{
    CountingNotifier notifier;

    // Raising allocates nothing and takes no lock (the realtime scope fails the test otherwise).
    onAudioThread ([&notifier]
    {
        notifier.notify();
        notifier.notify();
    });

    EXPECT_TRUE (notifier.isPending());
    EXPECT_EQ (notifier.calls.load(), 0);

    EXPECT_TRUE (pumpMessagesUntil ([&notifier] { return notifier.calls.load() > 0; }, 2000));
    pumpMessagesFor (100);

    EXPECT_EQ (notifier.calls.load(), 1);
    EXPECT_TRUE (notifier.onMessageThread.load());
    EXPECT_FALSE (notifier.isPending());
}

TEST (RealtimeSafeNotifier, CancelClearsAPendingRaise)
{
    CountingNotifier notifier;
    onAudioThread ([&notifier] { notifier.notify(); });

    EXPECT_TRUE (notifier.cancel());
    EXPECT_FALSE (notifier.cancel());
    pumpMessagesFor (80);
    EXPECT_EQ (notifier.calls.load(), 0);
}

TEST (RealtimeSafeNotifier, HandlerMayDestroyOtherNotifiersDuringTheSweep)
{
    // Handlers delete objects that own notifiers (the setup collector does); notifiers after
    // the deleted ones in the set are still delivered.
    std::atomic<int> laterCalls { 0 };
    auto victims = std::make_unique<std::vector<std::unique_ptr<CountingNotifier>>>();
    for (int i = 0; i < 8; ++i)
        victims->push_back (std::make_unique<CountingNotifier>());

    vq::RealtimeSafeNotifier killer ([&victims] { victims.reset(); });
    std::vector<std::unique_ptr<vq::RealtimeSafeNotifier>> others;
    for (int i = 0; i < 8; ++i)
        others.push_back (std::make_unique<vq::RealtimeSafeNotifier> ([&laterCalls] { ++laterCalls; }));

    onAudioThread ([&]
    {
        killer.notify();
        for (auto& v : *victims)
            v->notify();
        for (auto& o : others)
            o->notify();
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return laterCalls.load() == 8 && victims == nullptr; }, 2000));
}

TEST (DispatcherThread, RunsWhileNotifiersLiveAndStartsAgainForANewOne)
{
    auto& dispatcher = vq::DispatcherThread::getInstance();
    if (dispatcher.getNumNotifiers() != 0)
        GTEST_SKIP() << "notifiers of earlier tests are still alive in this process";

    {
        CountingNotifier first;
        EXPECT_TRUE (dispatcher.isThreadRunning());
        EXPECT_EQ (dispatcher.getThreadName(), juce::String ("RealtimeSafeNotifier dispatcher"));
    }

    EXPECT_FALSE (dispatcher.isThreadRunning());

    CountingNotifier second;
    EXPECT_TRUE (dispatcher.isThreadRunning());
    onAudioThread ([&second] { second.notify(); });
    EXPECT_TRUE (pumpMessagesUntil ([&second] { return second.calls.load() == 1; }, 2000));
}

TEST (DispatcherThread, StopsQuicklyWhileTheMessageThreadIsBusy)
{
    auto& dispatcher = vq::DispatcherThread::getInstance();
    if (dispatcher.getNumNotifiers() != 0)
        GTEST_SKIP() << "notifiers of earlier tests are still alive in this process";
    auto notifier = std::make_unique<CountingNotifier>();

    // The dispatcher posts a sweep that the (busy) message thread does not run, and waits for it.
    onAudioThread ([&notifier] { notifier->notify(); });
    juce::Thread::sleep (100);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    notifier.reset();
    EXPECT_LT (millisecondsSince (start), 1000.0);
    EXPECT_FALSE (dispatcher.isThreadRunning());

    // The sweep left in the queue runs later and finds nothing to do.
    pumpMessagesFor (100);
}

TEST (DispatcherThread, StopsFromAnotherThreadWhileTheMessageThreadIsBlocked)
{
    auto& dispatcher = vq::DispatcherThread::getInstance();
    if (dispatcher.getNumNotifiers() != 0)
        GTEST_SKIP() << "notifiers of earlier tests are still alive in this process";
    auto notifier = std::make_unique<CountingNotifier>();
    onAudioThread ([&notifier] { notifier->notify(); });
    juce::Thread::sleep (60);

    // Destroyed off the message thread while the message thread does not run its queue.
    double elapsed = 0.0;
    std::thread destroyer ([&]
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        notifier.reset();
        elapsed = millisecondsSince (start);
    });
    destroyer.join();

    EXPECT_LT (elapsed, 1000.0);
    EXPECT_FALSE (dispatcher.isThreadRunning());
    pumpMessagesFor (50);
}

//==============================================================================
TEST (RealtimeSafeCall, ServedByTheNextAudioCallback)
{
    zor::test::NullProcessor processor;
    std::atomic<int> runs { 0 };
    std::atomic<bool> ranOnMessageThread { true };

    vq::RealtimeSafeCall call ([&]
    {
        ++runs;
        ranOnMessageThread = isMessageThread();
    });

    zor::test::CallbackLoop audio (processor, [&] { call.serve (&processor, true); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return audio.callbacks.load() > 2; }, 2000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    call.request (&processor);
    const auto elapsed = millisecondsSince (start);

    EXPECT_EQ (runs.load(), 1);
    EXPECT_FALSE (ranOnMessageThread.load());
    EXPECT_LT (elapsed, 1000.0); // a few callbacks, not the 250 ms fallback (which would run it here)
    EXPECT_TRUE (call.isAudioRunning());

    // A callback of another processor does not serve it; nor does a second callback run it twice.
    zor::test::NullProcessor other;
    call.serve (&other, true);
    call.serve (&processor, true);
    EXPECT_EQ (runs.load(), 1);
}

TEST (RealtimeSafeCall, WithoutCallbacksTheMessageThreadRunsItAfterTheTimeOutThenAtOnce)
{
    zor::test::NullProcessor processor;
    std::atomic<int> runs { 0 };
    std::atomic<bool> ranOnMessageThread { false };

    vq::RealtimeSafeCall call ([&]
    {
        ++runs;
        ranOnMessageThread = isMessageThread();
    });
    EXPECT_EQ (call.getTimeoutMs(), 250);

    auto start = juce::Time::getMillisecondCounterHiRes();
    call.request (&processor);
    auto elapsed = millisecondsSince (start);

    EXPECT_EQ (runs.load(), 1);
    EXPECT_TRUE (ranOnMessageThread.load());
    EXPECT_GE (elapsed, 245.0);
    EXPECT_LT (elapsed, 1000.0);
    EXPECT_FALSE (call.isAudioRunning());

    start = juce::Time::getMillisecondCounterHiRes();
    call.request (&processor);
    elapsed = millisecondsSince (start);
    EXPECT_EQ (runs.load(), 2);
    EXPECT_LT (elapsed, 100.0);

    // A callback marks audio as running again; the next request waits for a callback.
    call.serve (&processor, true);
    EXPECT_TRUE (call.isAudioRunning());
}

TEST (RealtimeSafeCall, CallbackStartingDuringTheFallbackWaitsForTheLock)
{
    // Audio stopped, then a callback starts while the message thread runs the action under the
    // callback lock: the two never overlap.
    zor::test::NullProcessor processor;
    std::atomic<bool> inAction { false }, overlapped { false };
    std::atomic<int> runs { 0 };

    vq::RealtimeSafeCall call ([&]
    {
        inAction = true;
        juce::Thread::sleep (isMessageThread() ? 30 : 0);
        ++runs;
        inAction = false;
    });

    call.request (&processor); // falls back after the time-out
    ASSERT_FALSE (call.isAudioRunning());

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                if (inAction.load())
                    overlapped = true;
            }
            juce::Thread::sleep (1);
        }
    });

    for (int i = 0; i < 5; ++i)
        call.request (&processor);

    stop = true;
    audio.join();
    EXPECT_EQ (runs.load(), 6);
    EXPECT_FALSE (overlapped.load());
}
