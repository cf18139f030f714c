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

    /** Orders blocks byte by byte as unsigned values; a proper prefix sorts first. -1, 0 or 1. */
    int compareBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b);
}
