// The test harness itself: message pumping, temporary folders, the sandboxed home and the
// allocation counter that the realtime tests rely on.

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST (Harness, PumpRunsPostedMessagesUntilConditionHolds)
{
    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync ([&] { delivered = true; });
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return delivered.load(); }, 2000));
}

TEST (Harness, PumpGivesUpAfterTimeout)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (zor::test::pumpMessagesUntil ([] { return false; }, 50));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 45.0);
}

TEST (Harness, TempFolderIsFreshAndRemoved)
{
    juce::File kept;
    {
        zor::test::TempFolder folder;
        kept = folder.getFile();
        EXPECT_TRUE (kept.isDirectory());
        EXPECT_TRUE (folder.getChildFile ("a/b.txt").create().wasOk());
    }
    EXPECT_FALSE (kept.exists());
}

TEST (Harness, HomeIsSandboxed)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/zor-test-home-")) << home.getFullPathName();
}

TEST (Harness, AllocationCounterSeesOnlyItsThread)
{
    zor::test::AllocationCounter::Scope scope;
    EXPECT_EQ (scope.count(), 0u);

    std::thread other ([] { std::vector<int> v (100); (void) v; });
    other.join();
    const auto afterOther = scope.count();

    auto p = std::make_unique<int> (3);
    EXPECT_EQ (scope.count(), afterOther + 1);
}
