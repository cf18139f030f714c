// The checks outside JSON passes before JUCE's reader sees it: nesting (its reader recurses),
// numbers (it overflows), a trailing minus sign (it reads past the end), empty member names
// (it asserts) and escaped surrogates (it writes them as bytes that are no UTF-8).

#include <gtest/gtest.h>

#include "framework/base/OutsideJson.h"
#include "framework/base/TextUtilities.h"

#include <string>

namespace
{
    std::string repeated (const char* text, int times)
    {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += text;
        return s;
    }

    // A number wrapped in the given count of arrays: nested (2) is "[[1]]".
    juce::String nested (int levels)
    {
        return juce::String (repeated ("[", levels) + "1" + repeated ("]", levels));
    }
}

TEST (OutsideJson, RefusesWhatJucesReaderTakesBadly)
{
    struct Case { juce::String text; const char* problem; };   // null: read by JUCE
    // Most limits are tried from both sides. 32 arrays pass, but the same 32 inside an object make
    // 33 levels. Digits are counted as written, so a -1 padded with zeros is refused, while a long
    // fraction passes. Brackets and digits inside quoted strings, single or double, do not count.
    const Case cases[] = {
        { nested (50000), "it nests more than 32 levels deep" },
        { juce::String ("{\"a\": ") + nested (32) + "}", "it nests more than 32 levels deep" },
        { nested (32), nullptr },
        { "[\"" + juce::String (repeated ("[{", 5000)) + "\", '[[[[', \"\\\"[[\"]", nullptr },
        { "[99999999999999999999]", "it holds a number of more than 18 digits" },
        { "[-0000000000000000000001]", "it holds a number of more than 18 digits" },
        { "[999999999999999999, -999999999999999999]", nullptr },
        { "[1e99999999999]", "it holds a number with an exponent of more than 4 digits" },
        { "[1.5e-300, 2E+30, 0.000000000000000000000000000001]", nullptr },
        { "[-", "it holds a minus sign without a number" },
        { "[-]", "it holds a minus sign without a number" },
        { "[1, - 2]", "it holds a minus sign without a number" },
        { "{\"\": 1}", "it holds an empty member name" },
        { "{\"a\": \"\", \"b\": [\"\"]}", nullptr },
        { "[\"not closed]", "it holds a string that is not closed" },
        { "['not closed\\']", "it holds a string that is not closed" },
        { "", "it is empty" },
        { "[\"99999999999999999999\"]", nullptr },
    };

    for (const auto& c : cases)
    {
        // Cut to 80 characters because the deepest case alone is 100001 characters long.
        SCOPED_TRACE (c.text.substring (0, 80).toStdString());
        juce::var value;
        const auto result = vq::parseOutsideJson (c.text, value);

        if (c.problem == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            // Each accepted case has an array or object at its root, so anything else here means
            // the text was not really read.
            EXPECT_TRUE (value.isArray() || value.isObject());
        }
        else
        {
            // The message is compared whole, fixed beginning and reason together, so a change of
            // wording in the reader has to be made here too.
            EXPECT_EQ (result.getErrorMessage(), juce::String ("The JSON text is refused: ") + c.problem);
            EXPECT_TRUE (value.isVoid());
            EXPECT_TRUE (vq::parseOutsideJsonValue (c.text).isVoid());
        }
    }

    // The largest numbers let through are read exactly.
    juce::var value;
    ASSERT_TRUE (vq::parseOutsideJson ("[999999999999999999, -999999999999999999]", value).wasOk());
    // 18 nines fit a 64-bit integer, whose largest value has 19 digits. Read through a double,
    // they would round to 1000000000000000000 and fail this exact comparison.
    EXPECT_EQ ((juce::int64) value[0], 999999999999999999LL);
    EXPECT_EQ ((juce::int64) value[1], -999999999999999999LL);

    // Bytes that are no UTF-8 (or a zero byte) never reach JUCE.
    EXPECT_EQ (vq::findOutsideJsonProblem ("[\"\xff\"]", 5), "it is not well-formed UTF-8 text");
    // The length 4 takes in the zero byte; with 3 the text would be a plain, valid "[1]".
    EXPECT_EQ (vq::findOutsideJsonProblem ("[1]\0", 4), "it is not well-formed UTF-8 text");
}

TEST (OutsideJson, EscapedSurrogatesReadAsTheCharactersTheyStandFor)
{
    const auto c = [] (juce::juce_wchar w) { return juce::String::charToString (w); };
    const auto fffd = c (0xfffd);

    // JUCE's writer puts characters beyond U+FFFF as escaped pairs.
    const auto written = juce::JSON::toString (juce::var (juce::String::fromUTF8 ("a\xf0\x9f\x8e\xb9z")));
    // Makes sure that the first case below really contains an escaped pair; if the writer put out
    // the character itself, that case would pass without testing anything.
    ASSERT_TRUE (written.containsIgnoreCase ("\\ud83c\\udfb9")) << written;

    struct Case { juce::String text; juce::String expected; };
    // A high half followed by a low half forms one character: D83D and DE00 give 0x10000 + 0x3D *
    // 0x400 + 0x200 = U+1F600. A half without its partner becomes one U+FFFD, so a pair in the
    // wrong order gives two. In the last case the backslash itself is escaped, and uD800 stays
    // ordinary text.
    const Case cases[] = {
        { "[" + written + "]", juce::String::fromUTF8 ("a\xf0\x9f\x8e\xb9z") },
        { "['\\uD83D\\uDE00']", c (0x1f600) },
        { "[\"\\uDBFF\\uDFFF\"]", c (0x10ffff) },
        { "[\"x\\uD800y\"]", "x" + fffd + "y" },
        { "[\"\\uD800\"]", fffd },
        { "[\"\\uDE00\\uD83D\"]", fffd + fffd },
        { "[\"\\uD83D\\u0041\"]", fffd + "A" },
        { "[\"\\uD83DAuDE00\"]", fffd + "AuDE00" },
        { "[\"\\\\uD800\"]", "\\uD800" },
    };

    for (const auto& k : cases)
    {
        juce::var value;
        const auto result = vq::parseOutsideJson (k.text, value);
        ASSERT_TRUE (result.wasOk()) << k.text << ": " << result.getErrorMessage();
        const auto text = value[0].toString();
        EXPECT_EQ (text, k.expected) << k.text;
        EXPECT_TRUE (vq::isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8())) << k.text;
        // The short form, which returns the value directly, must repair surrogates in the same
        // way.
        EXPECT_EQ (vq::parseOutsideJsonValue (k.text)[0].toString(), k.expected) << k.text;
    }
}
