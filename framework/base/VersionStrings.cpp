#include "framework/base/VersionStrings.h"

namespace vq
{
    namespace
    {
        juce::StringArray versionComponents (const juce::String& text)
        {
            const auto release = text.upToFirstOccurrenceOf ("-", false, false);
            juce::StringArray components;
            if (release.isNotEmpty())
                components.addTokens (release, ".", "");
            return components;
        }
    }

    int compareVersionStrings (const juce::String& a, const juce::String& b)
    {
        const auto first = versionComponents (a);
        const auto second = versionComponents (b);
        const int positions = juce::jmax (first.size(), second.size());

        for (int n = 0; n < positions; ++n)
        {
            // StringArray answers an empty text past its end, which reads as 0.
            const int x = first[n].getIntValue();
            const int y = second[n].getIntValue();

            if (x != y)
                return x > y ? 1 : -1;
        }

        return 0;
    }

    CompareVersionStringsTest::CompareVersionStringsTest()
        : juce::UnitTest ("Compare version strings")
    {
    }

    void CompareVersionStringsTest::runTest()
    {
        struct Case { const char* a; const char* b; int expected; };
        const Case cases[] = {
            { "1.0.0", "1.0.0", 0 },    { "2.0.0", "1.0.0", 1 },   { "1.0.0", "2.0.0", -1 },
            { "1.0", "1.0.0", 0 },      { "2.0", "1.15.1", 1 },    { "1.15.1", "2.0", -1 },
            { "2.0.11", "1.15", 1 },    { "1.15", "2.0.11", -1 },  { "3.2.5.1", "3.2.5", 1 },
            { "", "0.0.0", 0 },
        };

        beginTest ("Compare version strings");

        for (const auto& c : cases)
            expectEquals (compareVersionStrings (c.a, c.b), c.expected,
                          juce::String (c.a) + " vs " + juce::String (c.b));
    }

    static CompareVersionStringsTest compareVersionStringsTest;
}
