/*
 * Orders two dotted version texts by turning each into a list of components and comparing them
 * numerically from the left. The first unequal pair decides the answer, so later components matter
 * only while the earlier ones tie. The unit test below runs a table of cases through the same
 * function.
 */
#include "framework/base/VersionStrings.h"
#include "framework/base/TextUtilities.h"

#include <limits>

namespace vq
{
    namespace
    {
        /** The number a version component starts with (0 without digits), as juce::String
            reads it but without its overflow: a run of more than nine digits reads as the
            largest int. */
        int leadingNumber (const juce::String& component)
        {
            // Without a leading digit the substring is empty, parseBoundedInt refuses it and the
            // answer is 0. Nine digits stay below the largest int, so the cast at the end loses
            // nothing; two components with longer runs both read as that int and tie.
            const auto text = component.trimStart();
            int digits = 0;
            while (digits < text.length() && juce::CharacterFunctions::isDigit (text[digits]))
                ++digits;

            juce::int64 value = 0;
            if (digits > 9 || ! parseBoundedInt (text.substring (0, digits), 0, std::numeric_limits<int>::max(), value))
                return digits > 9 ? std::numeric_limits<int>::max() : 0;

            return (int) value;
        }
    }

    namespace
    {
        juce::StringArray versionComponents (const juce::String& text)
        {
            // A text without "-" comes back whole, so "2.0-rc1" and "2.0" both give the components
            // 2 and 0.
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
            const auto x = leadingNumber (first[n]);
            const auto y = leadingNumber (second[n]);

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

    // Constructing a juce::UnitTest adds it to JUCE's list of tests, which is all this object is
    // for.
    static CompareVersionStringsTest compareVersionStringsTest;
}
