#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zor::tools
{
    /** Converts a TrueType or OpenType file into JUCE's serialised custom-typeface stream (the
        form juce::CustomTypeface reads), under the given family and style names, with the glyphs
        of Latin text, Western and Central European letters, typographic punctuation and a few
        symbols. An empty block when the file cannot be read or is no usable font. */
    juce::MemoryBlock makeTypefaceStream (const juce::File& ttfFile, const juce::String& familyName, const juce::String& styleName);
}
