#pragma once

// Conversion of a TrueType or OpenType font file into JUCE's serialised custom-typeface stream
// (the format juce::CustomTypeface reads back), so that a program can carry its typefaces as
// plain bytes and never ask the operating system for one.

#include <juce_graphics/juce_graphics.h>

namespace zor::tools
{
    /** Reads the font file and returns its glyphs (Latin text, Western and Central European
        letters, typographic punctuation and a few symbols) as a custom-typeface stream named
        familyName with the style styleName (only its bold and italic words survive in the
        stream). Empty when the file cannot be read or is no usable font. */
    juce::MemoryBlock makeTypefaceStream (const juce::File& ttfFile, const juce::String& familyName, const juce::String& styleName);

    /** The same, named and styled as the font names itself. */
    juce::MemoryBlock makeTypefaceStream (const juce::File& ttfFile);
}
