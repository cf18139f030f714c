#pragma once

// Boxes made inside the tests: zips of PNG frames, typeface streams and enciphered entries,
// written below the suite's box folder.

#include "widgets/box/BoxFile.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zor::test
{
    /** The box folder of this test process (below the sandbox home), set once. */
    juce::File boxTestFolder();

    /** A solid PNG of w x h pixels. */
    juce::MemoryBlock pngOf (int width, int height, juce::Colour colour);

    /** A small serialised typeface named as given, with glyphs for "A" and "B". */
    juce::MemoryBlock typefaceStreamOf (const juce::String& name);

    struct BoxEntry
    {
        juce::String name;        ///< entries ending with ".rc4" are enciphered on the way in
        juce::MemoryBlock bytes;
    };

    /** Writes a box below the box folder (stored entries, fixed time stamp) and returns it. */
    juce::File writeBox (const juce::String& relativePath, const std::vector<BoxEntry>& entries);

    /** A descriptor for the file at that relative path as it is now (the strings live until exit). */
    const vq::box::BoxFileDescriptor& describe (const juce::String& relativePath);

    /** The same path with a given size and digest. */
    const vq::box::BoxFileDescriptor& describeAs (const juce::String& relativePath, int size, const juce::String& md5);
}
