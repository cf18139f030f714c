#pragma once

// Builds enciphered skin archives inside a test: entries from bytes, zipped, enciphered with
// the program's archive key, written to a file, with the MD5 digest the loader expects.

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

#include "framework/assets/ArchiveKey.h"
#include "framework/base/Rc4Cipher.h"

namespace zor::test
{
    struct ArchiveEntry
    {
        juce::String path;
        juce::MemoryBlock bytes;
    };

    inline juce::MemoryBlock textBytes (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** A PNG of the given pixel size filled with one colour. */
    inline juce::MemoryBlock pngBytes (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    /** A serialised custom typeface holding one square glyph for "A". */
    inline juce::MemoryBlock typefaceBytes (const juce::String& familyName)
    {
        juce::CustomTypeface typeface;
        typeface.setCharacteristics (familyName, 0.8f, false, false, ' ');
        juce::Path square;
        square.addRectangle (0.1f, -0.7f, 0.5f, 0.7f);
        typeface.addGlyph ('A', square, 0.7f);
        juce::MemoryOutputStream out;
        typeface.writeToStream (out);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock zipBytes (const std::vector<ArchiveEntry>& entries)
    {
        juce::ZipFile::Builder builder;

        for (const auto& entry : entries)
            builder.addEntry (new juce::MemoryInputStream (entry.bytes, true), 9, entry.path,
                              juce::Time (2020, 0, 1, 0, 0, 0, 0, true));

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    inline void encipher (juce::MemoryBlock& data)
    {
        const auto key = vq::getArchiveKey();
        vq::Rc4Cipher cipher (key.data(), key.size(), 0);
        cipher.process (static_cast<std::uint8_t*> (data.getData()), data.getSize());
    }

    /** Writes the (already prepared) bytes and returns their digest as the loader expects it. */
    inline juce::String writeArchive (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return juce::MD5 (bytes).toHexString();
    }

    inline juce::String writeSkinArchive (const juce::File& file, const std::vector<ArchiveEntry>& entries)
    {
        auto bytes = zipBytes (entries);
        encipher (bytes);
        return writeArchive (file, bytes);
    }
}
