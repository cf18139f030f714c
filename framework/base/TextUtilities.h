#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** Standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks). */
    juce::String base64Encode (const juce::MemoryBlock& data);

    /** Decodes Base64 text into destination, which is emptied first. Decoding stops at the first
        "=" or the end of the text; characters outside the alphabet are not rejected (they read
        as zero bits). */
    void base64Decode (juce::MemoryBlock& destination, const juce::String& text);

    /** The same as the two-argument form, returning a new block. */
    juce::MemoryBlock base64Decode (const juce::String& text);

    /** A compact number text for parameter displays: 3 significant-ish decimals, with an
        optional " k" (kilo, from 1000) or " m" (milli, below 1) suffix to which the caller
        appends the unit. The prefix is negativePrefix for negative values, else positivePrefix. */
    juce::String valueToText (bool allowKilo, bool allowMilli, const juce::String& positivePrefix,
                              const juce::String& negativePrefix, float value);

    /** Like valueToText, with one decimal fewer. */
    juce::String valueToShortText (bool allowKilo, bool allowMilli, const juce::String& positivePrefix,
                                   const juce::String& negativePrefix, float value);

    /** A byte count with 2 decimals and a binary unit: " " (bytes), " k", " M", " G" or " T". */
    juce::String byteSizeToText (juce::int64 bytes);

    /** Outside bytes (a file, a database's row or message, a host) as text: valid UTF-8 is
        taken as it is; every byte that does not start or belong to a well-formed sequence
        (overlong forms, surrogates, code points above U+10FFFF, cut-off sequences) and every
        zero byte becomes U+FFFD, so the string never holds more or other than it was given.
        A null pointer gives an empty string. */
    juce::String textFromOutsideUtf8 (const char* data, size_t numBytes);

    /** Whether the bytes are well-formed UTF-8 without a zero byte (what textFromOutsideUtf8
        takes unchanged). */
    bool isWellFormedUtf8 (const char* data, size_t numBytes) noexcept;

    /** The same for a zero-terminated text. */
    juce::String textFromOutsideUtf8 (const char* zeroTerminated);

    /** Reads a whole number written in decimal (an optional minus sign, then digits; spaces
        around it are allowed) into result when it lies within low..high; false, with result
        untouched, for any other text or a number outside the range, however long. */
    bool parseBoundedInt (const juce::String& text, juce::int64 low, juce::int64 high, juce::int64& result);

    /** Reads a finite decimal number (as the C library reads it: sign, digits, point,
        exponent; spaces around it allowed) that fits a float; false, with result untouched,
        for anything else. Unlike juce::String's readers it never overflows, whatever the
        text holds. */
    bool parseFiniteNumber (const juce::String& text, double& result);

    /** Reads the finite number a text starts with (as juce::String's readers do: "12 kHz"
        reads 12), but through the C library, which never overflows; false, with result
        untouched, when the text starts with no number or the number is beyond a double. */
    bool parseLeadingNumber (const juce::String& text, double& result);

    /** An attribute of an outside document as a number, read as parseLeadingNumber reads it:
        fallback when it is missing or starts with no finite number. */
    double numberAttribute (const juce::XmlElement& element, const juce::String& name, double fallback);

    /** An attribute of an outside document as an int: fallback when it is missing or is not a
        whole number within the int range (parseBoundedInt). */
    int intAttribute (const juce::XmlElement& element, const juce::String& name, int fallback);

    /** Orders blocks byte by byte as unsigned values; a proper prefix sorts first. -1, 0 or 1. */
    int compareBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b);
}
