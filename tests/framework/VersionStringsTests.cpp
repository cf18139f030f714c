// Dotted version ordering, used to compare the installed version with the running one.

#include "framework/base/VersionStrings.h"

#include <gtest/gtest.h>

TEST (CompareVersionStrings, OrdersComponentsNumerically)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "1.0.0", "1.0.0", 0 },    { "2.0.0", "1.0.0", 1 },   { "1.0.0", "2.0.0", -1 },
        { "1.0", "1.0.0", 0 },      { "2.0", "1.15.1", 1 },    { "1.15.1", "2.0", -1 },
        { "2.0.11", "1.15", 1 },    { "1.15", "2.0.11", -1 },  { "3.2.5.1", "3.2.5", 1 },
        { "", "0.0.0", 0 },         { "", "", 0 },             { "", "0.0.1", -1 },
        { "1.10", "1.9", 1 },       // numbers, not text
        { "1.0.3-beta2", "1.0.3", 0 }, { "1.0.4-rc1", "1.0.3", 1 }, // pre-release suffix ignored
        { "1.x", "1.0", 0 },        // non-numeric component reads 0
        { "1..2", "1.0.2", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::compareVersionStrings (c.a, c.b), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
}

TEST (CompareVersionStrings, JuceUnitTestIsRegisteredAndPasses)
{
    juce::UnitTest* registered = nullptr;
    for (auto* test : juce::UnitTest::getAllTests())
        if (test->getName() == "Compare version strings")
            registered = test;
    ASSERT_NE (registered, nullptr);

    juce::UnitTestRunner runner;
    runner.setAssertOnFailure (false);
    runner.runTests ({ registered });

    ASSERT_EQ (runner.getNumResults(), 1);
    EXPECT_EQ (runner.getResult (0)->failures, 0);
    EXPECT_GE (runner.getResult (0)->passes, 10);
}
