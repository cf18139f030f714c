#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** How deep arrays and objects may nest in JSON from outside: far deeper than the replies
        of the update service (two levels) or a stored preference. */
    constexpr int defaultOutsideJsonNesting = 32;

    /** The reason juce::JSON must not be given this text, or an empty text when it may.
        juce::JSON reads arrays and objects by recursion (a deep text exhausts the stack),
        gathers the digits of a number in a 64-bit integer and those of an exponent in an int
        (both overflow), reads past the end of a text that ends in a minus sign, and asserts on
        an empty member name. So the text must be well-formed UTF-8 without a zero byte, nest
        no deeper than maxNesting, close every string, and hold no minus sign without a digit
        after it, no number with more than 18 digits before its point or 4 in its exponent, and
        no empty member name. The check reads each byte once and never recurses. */
    juce::String findOutsideJsonProblem (const char* utf8, size_t numBytes, int maxNesting = defaultOutsideJsonNesting);

    /** Reads a JSON object or array from outside: juce::JSON::parse once the text passed
        findOutsideJsonProblem, else a failure naming the reason. juce::JSON writes each half of
        an escaped surrogate pair ("\uD83D\uDE00", as its own writer puts characters beyond
        U+FFFF) into its strings as bytes that are no UTF-8, so escaped pairs are read as the
        character they stand for first, and an escaped lone surrogate as U+FFFD. */
    juce::Result parseOutsideJson (const juce::String& text, juce::var& result, int maxNesting = defaultOutsideJsonNesting);

    /** Reads one JSON value of any kind from outside (juce::JSON::fromString once the text
        passed the check); void when it is refused or no JSON. */
    juce::var parseOutsideJsonValue (const juce::String& text, int maxNesting = defaultOutsideJsonNesting);
}
