#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** The largest entry, packed or unpacked, that the program reads from one of its archives. */
    constexpr juce::int64 maxArchiveEntryBytes = 64 * 1024 * 1024;

    /** Checks the directory of a zip archive held in memory before juce::ZipFile reads it: the
        end record and every directory record lie inside the data, every entry name is UTF-8
        of 1 to 1024 bytes without a zero byte, every entry's packed and unpacked size is at most
        maxEntryBytes, and each entry's local header and data lie inside the data. */
    juce::Result checkZipDirectory (const void* data, size_t size, juce::int64 maxEntryBytes = maxArchiveEntryBytes);

    /** Whether an entry's declared unpacked size is at most maxEntryBytes. */
    juce::Result checkZipEntrySize (const juce::ZipFile::ZipEntry& entry, juce::int64 maxEntryBytes = maxArchiveEntryBytes);

    /** Reads one entry into destination, refusing an entry declared larger than maxEntryBytes
        before anything is allocated, and one whose data does not unpack to exactly its declared
        size (never reading more than that). */
    juce::Result readZipEntry (juce::ZipFile& archive, int index, juce::MemoryBlock& destination,
                               juce::int64 maxEntryBytes = maxArchiveEntryBytes);

    /** Checks a serialised juce::CustomTypeface (the zlib-packed stream that
        CustomTypeface::writeToStream writes) before JUCE reads it: it unpacks to at most 16 MB;
        the name is UTF-8 of at most 1024 bytes; the ascent lies in (0, 1]; there are at most
        32767 glyphs, each character valid and used once, each width finite within 0 to 64, each
        outline made of known commands, at most 65536 of them, with finite coordinates within
        +/-64 and its end mark; at most 1,000,000 kerning pairs, each of a character that has a
        glyph and with a finite amount within +/-64; and nothing follows. */
    juce::Result checkTypefaceStream (const void* data, size_t size);
}
