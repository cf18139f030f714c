// The realtime guard of the tests themselves: it must see what it is meant to catch, on the
// thread it watches only.

#include "support/AllocationCounter.h"
#include "support/RealtimeGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using zor::test::RealtimeScope;
using Kind = zor::test::RealtimeScope::Kind;

TEST (RealtimeGuard, SeesAllocationsLocksWaitsAndSleepsOfItsThreadOnly)
{
   #if defined(__has_feature)
    #if __has_feature(realtime_sanitizer)
     GTEST_SKIP() << "under RealtimeSanitizer a violation aborts the process";
    #endif
   #endif

    std::mutex mutex;
    juce::CriticalSection section;
    juce::WaitableEvent event;

    RealtimeScope scope (RealtimeScope::OnViolation::record);
    EXPECT_EQ (scope.violations(), 0u);

    // Through volatile pointers, so that the optimiser cannot drop the pairs.
    static int* volatile sinkInt = nullptr;
    sinkInt = new int (1);
    delete sinkInt;
    EXPECT_GE (scope.violations (Kind::allocation), 1u);
    EXPECT_GE (scope.violations (Kind::deallocation), 1u);

    // Another thread's allocations are not this scope's business.
    const auto before = scope.violations (Kind::allocation);
    scope.end();
    std::thread ([] { auto p = std::make_unique<double[]> (64); (void) p; }).join();
    EXPECT_EQ (scope.violations (Kind::allocation), before);

    if (! RealtimeScope::interposesCalls())
        return; // sanitizer builds watch operator new and delete only

    RealtimeScope blocking (RealtimeScope::OnViolation::record);
    static void* volatile sink = nullptr;
    sink = std::malloc (16);
    std::free (sink);
    { const std::lock_guard<std::mutex> guard (mutex); }
    { const juce::ScopedLock sl (section); }
    event.wait (1);
    juce::Thread::sleep (1);
    blocking.end();

    EXPECT_GE (blocking.violations (Kind::allocation), 1u);
    EXPECT_GE (blocking.violations (Kind::deallocation), 1u);
    EXPECT_GE (blocking.violations (Kind::lock), 2u);
    EXPECT_GE (blocking.violations (Kind::wait), 1u);
    EXPECT_GE (blocking.violations (Kind::sleep), 1u);
    EXPECT_NE (blocking.describe().find ("lock: pthread_mutex_lock"), std::string::npos) << blocking.describe();
}

TEST (RealtimeGuard, AtomicsAndStackWorkPassAndAllocationCounterStillCounts)
{
    std::atomic<int> value { 0 };
    float buffer[64] {};

    {
        RealtimeScope scope;
        for (int i = 0; i < 64; ++i)
        {
            buffer[i] = (float) i * 0.5f;
            value.fetch_add (1);
        }
        EXPECT_EQ (scope.violations(), 0u);
    }

    zor::test::AllocationCounter::Scope counter;
    static int* volatile sink = nullptr;
    sink = new int (3);
    delete sink;
    EXPECT_EQ (counter.count(), 1u);
    EXPECT_EQ (value.load(), 64);
    EXPECT_EQ (buffer[63], 31.5f);
}
