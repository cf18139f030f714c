// Background tasks, lambda threads and the launcher: where each step runs, self-deletion on
// the message thread, and stopping within the time-outs.

#include "framework/base/BackgroundTask.h"
#include "framework/base/LambdaThread.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using zor::test::pumpMessagesUntil;

namespace
{
    // Asks about the thread that calls it, so the same helper serves the worker, the destructors
    // and the test body.
    bool onMessageThread()
    {
        return juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    /** Records on which thread it was destroyed. */
    struct DestructionWitness
    {
        explicit DestructionWitness (std::atomic<int>& where) : destroyedOn (where) {}
        // Writes 1 for the message thread and 2 for any other. The tests start the value at 0,
        // which therefore means that nothing has been destroyed yet.
        ~DestructionWitness() { destroyedOn = onMessageThread() ? 1 : 2; }
        std::atomic<int>& destroyedOn;
    };

    // Lives in the test and not in the task, because the task is gone by the time the results are
    // read. The worker and the message thread both touch it, hence the atomics.
    struct TaskLog
    {
        std::atomic<int> performed { 0 }, afterPerformed { 0 }, finished { 0 }, deleted { 0 };
        std::atomic<bool> performOnWorker { false }, finishedOnMessageThread { false };
        std::atomic<bool> inPerform { false };
        std::atomic<bool> release { false };
        // Must be set before start(): perform() reads it as soon as the worker gets there, and
        // while it is false the task runs straight through.
        std::atomic<bool> waitForRelease { false };
    };

    class LoggingTask : public vq::BackgroundTask
    {
    public:
        explicit LoggingTask (TaskLog& l) : vq::BackgroundTask ("test task"), log (l) {}
        // Runs before the base class destructor, so the count rises even if the worker is still
        // inside perform().
        ~LoggingTask() override { ++log.deleted; }

        void perform() override
        {
            // A busy task can be deleted while this runs, and then its subclass part is gone:
            // take the log once, before that can happen, and touch no member afterwards.
            auto& l = log;
            l.performOnWorker = ! onMessageThread();
            l.inPerform = true;
            // Deliberately deaf to threadShouldExit: only a message can release it.
            while (l.waitForRelease && ! l.release)
                juce::Thread::sleep (1);
            // Counted after the wait loop, so 1 means that the body ran to its end, while
            // inPerform means only that it was entered.
            ++l.performed;
        }

        void afterPerform() override { ++log.afterPerformed; }

        void finished() override
        {
            log.finishedOnMessageThread = onMessageThread();
            ++log.finished;
        }

        TaskLog& log;
    };
}

TEST (BackgroundTask, PerformsOnWorkerThenFinishesOnMessageThreadAndDeletesItself)
{
    TaskLog log;
    (new LoggingTask (log))->start();

    // The destructor is the last thing to write to the log, so once deleted is 1 the other fields
    // are final and can be read without a race.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.deleted == 1; }, 5000));
    EXPECT_EQ (log.performed, 1);
    EXPECT_EQ (log.afterPerformed, 1);
    EXPECT_EQ (log.finished, 1);
    EXPECT_TRUE (log.performOnWorker);
    EXPECT_TRUE (log.finishedOnMessageThread);
}

TEST (BackgroundTask, DeletingABusyTaskWaitsForItsWorkerWithoutRunningMessages)
{
    // With a stop time-out and without one: the destructor asks the worker to stop and waits,
    // and no message of the program runs inside it.
    for (const int timeoutSeconds : { 10, 0 })
    {
        SCOPED_TRACE (timeoutSeconds);
        TaskLog log;
        // Set before start() so that the worker cannot slip through perform() before the test
        // deletes the task.
        log.waitForRelease = true;
        auto* task = new LoggingTask (log);
        task->stopTimeoutSeconds = timeoutSeconds;
        task->start();
        // Without this wait the task could be deleted before its worker had entered perform(), and
        // the busy case would not be tested.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return log.inPerform.load(); }, 2000));

        std::atomic<bool> delivered { false };
        // Queued ahead of the deletion. It can run only if somebody dispatches messages, which
        // makes it a probe for a message loop inside the destructor.
        juce::MessageManager::callAsync ([&] { delivered = true; });
        // This thread is about to block in delete, so another one has to end perform(). The 200 ms
        // let the destructor begin its wait first.
        std::thread releaser ([&] { juce::Thread::sleep (200); log.release = true; });

        delete task;
        // The releaser writes to log, so it has to end before this pass of the loop destroys log.
        releaser.join();

        // Has to be checked before messages are pumped again, as the next pump delivers the
        // message legitimately.
        EXPECT_FALSE (delivered);
        EXPECT_EQ (log.performed, 1);

        // A task deleted while busy reports no completion; the message waits for the loop.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return delivered.load(); }, 2000));
        EXPECT_EQ (log.afterPerformed, 0);
        EXPECT_EQ (log.finished, 0);
        EXPECT_EQ (log.deleted, 1);
    }
}

TEST (LambdaThread, StartOnARunningThreadKeepsItsBodyAndStartsNothing)
{
    std::atomic<int> firstRuns { 0 }, secondRuns { 0 };
    juce::WaitableEvent proceed;

    vq::LambdaThread thread ("lambda");
    EXPECT_FALSE (thread.hasFunction());

    // The body stays in wait() until proceed is signalled, so the calls below meet a running
    // thread. The 5000 ms bound lets the thread end even if no signal comes.
    thread.start ([&] { ++firstRuns; proceed.wait (5000); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return firstRuns == 1; }, 2000));

    // Both calls come while the first body is running and must be dropped, not queued: secondRuns
    // is still 0 after the thread has ended.
    thread.start ([&] { ++secondRuns; });
    thread.setFunction ([&] { ++secondRuns; });
    proceed.signal();
    ASSERT_TRUE (thread.waitForThreadToExit (2000));

    EXPECT_EQ (firstRuns, 1);
    EXPECT_EQ (secondRuns, 0);

    // Stopped, it takes a new body, and runs nothing when it has none.
    thread.start ([&] { ++secondRuns; });
    ASSERT_TRUE (thread.waitForThreadToExit (2000));
    // Exactly 1 also shows that neither of the two bodies offered earlier was kept for this run.
    EXPECT_EQ (secondRuns, 1);

    thread.setFunction (nullptr);
    EXPECT_FALSE (thread.hasFunction());
    thread.start (nullptr);
    EXPECT_TRUE (thread.waitForThreadToExit (2000));
}

TEST (LambdaThreadLauncher, FinishedThreadIsDeletedOnTheMessageThread)
{
    vq::LambdaThreadLauncher launcher;
    std::atomic<int> ran { 0 };
    std::atomic<int> captureDestroyedOn { 0 };
    juce::WaitableEvent go;

    {
        // The inner block drops the test's own share at its end. The copies held by the body are
        // then the last owners, so the witness dies where the body does.
        auto witness = std::make_shared<DestructionWitness> (captureDestroyedOn);
        launcher.launch ({ [&ran, &go, witness] { go.wait (5000); ++ran; }, "quick", 1000 });
    }
    // The body is still waiting for go, so the thread cannot have finished and the count is
    // certain.
    EXPECT_EQ (launcher.getNumThreads(), 1);
    go.signal();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return launcher.getNumThreads() == 0; }, 5000));
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (captureDestroyedOn, 2); // the captured state goes with the body, on the worker
}

TEST (LambdaThreadLauncher, LaunchesFromManyThreadsAndDrains)
{
    vq::LambdaThreadLauncher launcher;
    std::atomic<int> ran { 0 };

    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back ([&]
        {
            for (int n = 0; n < 8; ++n)
                launcher.launch ({ [&ran] { ++ran; }, "burst", 1000 });
        });
    for (auto& t : callers)
        t.join();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return launcher.getNumThreads() == 0; }, 10000));
    // Four callers with eight launches each: 4 * 8 = 32.
    EXPECT_EQ (ran, 32);
}

TEST (LambdaThreadLauncher, DestructionStopsRunningThreadsWithinTheirTimeout)
{
    // These flags are declared outside the block below, because the body refers to them until the
    // launcher's destructor has stopped it.
    std::atomic<bool> sawExit { false };
    std::atomic<int> captureDestroyedOn { 0 };
    std::atomic<bool> started { false };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        vq::LambdaThreadLauncher launcher;
        auto witness = std::make_shared<DestructionWitness> (captureDestroyedOn);

        launcher.launch ({ [&, witness]
        {
            started = true;
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
            sawExit = true;
        }, "long", 2000 });
        // Leaves the body as the only owner, so that captureDestroyedOn changes when the body is
        // destroyed and not when this block ends.
        witness.reset();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return started.load(); }, 2000));
        EXPECT_EQ (launcher.getNumThreads(), 1);
    }
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (sawExit);
    // Either thread may destroy the captured state; what counts is that it is gone once the
    // launcher is.
    EXPECT_NE (captureDestroyedOn, 0);
    // The body's time-out is 2000 ms. Staying below it means the thread left on request, not
    // because the wait ran out.
    EXPECT_LT (elapsed, 2000.0);

    // The stopped thread posts no completion to the launcher that is gone.
    zor::test::pumpMessagesFor (50);
}

TEST (LambdaThreadLauncher, RemoveIgnoresUnknownThreads)
{
    vq::LambdaThreadLauncher launcher, other;
    std::atomic<bool> release { false };
    launcher.launch ({ [&] { while (! release) juce::Thread::sleep (1); }, "held", 1000 });

    // Built directly with another owner and never passed to launch(), so launcher does not hold
    // it. It is on the stack, so removeThread() must not delete it either.
    vq::LambdaThreadLauncher::LaunchedThread stranger ({ [] {}, "stranger", 100 }, other);
    launcher.removeThread (&stranger);
    launcher.removeThread (nullptr);
    EXPECT_EQ (launcher.getNumThreads(), 1);

    release = true;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return launcher.getNumThreads() == 0; }, 5000));
}

TEST (LambdaThreadLauncher, ProcessWideInstanceRunsLaunches)
{
    auto& launcher = vq::LambdaThreadLauncher::getInstance();
    EXPECT_EQ (&launcher, &vq::LambdaThreadLauncher::getInstance());

    std::atomic<bool> ran { false };
    launcher.launch ({ [&] { ran = true; }, "shared", 1000 });
    // The body refers to the local ran, so the test must not return before it has run. The
    // instance is shared, so the count covers launches made elsewhere too.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ran && launcher.getNumThreads() == 0; }, 5000));
}
