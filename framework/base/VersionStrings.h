#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** Compares dotted version texts component by component as integers: 1 when a is newer,
        0 when equal, -1 when older. A pre-release suffix after "-" is ignored, a missing
        component counts 0 and a non-numeric one reads as 0. */
    int compareVersionStrings (const juce::String& a, const juce::String& b);

    /** JUCE unit test of compareVersionStrings, registered as "Compare version strings". */
    class CompareVersionStringsTest : public juce::UnitTest
    {
    public:
        CompareVersionStringsTest();
        void runTest() override;
    };
}
