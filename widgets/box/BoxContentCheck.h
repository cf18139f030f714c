#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace vq::box
{
    /** Largest zip entry a box may hold once unpacked; larger ones count as damaged. */
    inline constexpr std::int64_t maxBoxEntryBytes = 64 * 1024 * 1024;

    /** Largest frame side in pixels; larger declared images count as damaged. */
    inline constexpr int maxFramePixels = 8192;

    /** Reads every entry of a box archive and checks it: the zip's directory, each entry's
        unpacked size and CRC, each ".png" frame (signature, chunk CRCs, header, size) and each
        ".typeface" stream (a complete, well-formed serialised typeface). Enciphered ".rc4" entries
        are deciphered first. The first damage found is reported with the entry's name.

        The CRCs catch any damage to stored bytes. A deep check also unpacks each frame's image
        data and checks its rows, which catches image data that is wrong under intact CRCs (such
        a frame would decode to an empty image); it costs about as much as decoding every frame,
        so verification at start-up leaves it out. */
    juce::Result checkBoxContents (const juce::File& boxFile, bool deep = false);

    /** The same check on an archive already in memory. */
    juce::Result checkBoxContents (const juce::MemoryBlock& archive, bool deep = false);

    /** True when the name ends with ".rc4", in any letter case. */
    bool isEnciphered (const juce::String& entryName);

    /** The entry name without one trailing ".rc4". */
    juce::String withoutCipherSuffix (const juce::String& entryName);

    /** Reads a whole zip entry, deciphering ".rc4" entries. False, with an empty block, when the
        entry cannot be read whole or is larger than maxBoxEntryBytes. */
    bool readEntryBytes (juce::ZipFile& zip, int index, juce::MemoryBlock& bytes);

    /** Checks a PNG file's structure: signature, chunk lengths and CRCs, an IHDR first with a
        size of 1 to maxFramePixels pixels a side, IDAT data and a final IEND. */
    juce::Result checkPngBytes (const void* data, size_t size);

    /** The pixel size declared by a PNG header, or false when the bytes have no sane header. */
    bool readPngSize (const void* data, size_t size, int& width, int& height);

    /** Decodes a PNG into a premultiplied ARGB image; a null image when the bytes are no PNG,
        its size is not sane or its image data is damaged. Errors are handled inside libpng,
        whatever the bytes: JUCE's own PNG reader, built over the system's libpng, crashes on
        damaged image data. */
    juce::Image decodePngImage (const void* data, size_t size);

    /** Checks a serialised typeface stream (the gzip-packed form that juce::CustomTypeface
        writes and reads) without building the typeface: every field present and sane, no glyph
        twice, and nothing after the kerning table. */
    juce::Result checkTypefaceBytes (const void* data, size_t size);
}
