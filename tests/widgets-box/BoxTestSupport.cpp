/*
 * Builds box archives for the tests in memory and on disk, along with the descriptors used to
 * verify them. The PNG and typeface makers return byte blocks, writeBox packs such blocks into a
 * zip below one process-wide folder, and describe then reads that file back for its size and MD5.
 * A box therefore has to be written before it is described. The folder and the descriptor texts
 * are function-local statics that last until exit.
 */
#include "BoxTestSupport.h"

#include "framework/assets/ArchiveKey.h"
#include "framework/base/Rc4Cipher.h"

#include <juce_cryptography/juce_cryptography.h>

#include <deque>
#include <string>

namespace zor::test
{
    juce::File boxTestFolder()
    {
        // The initialiser runs on the first call only, so the folder exists and is registered with
        // the box code before a caller gets a path in it.
        static const juce::File folder = []
        {
            auto f = juce::File ("~").getChildFile ("boxes");
            f.createDirectory();
            vq::box::setBoxFolder (f);
            return f;
        }();
        return folder;
    }

    juce::MemoryBlock pngOf (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        juce::PNGImageFormat().writeImageToStream (image, out);
        // Flushing trims the block to the bytes written; out is still alive when bytes is
        // returned.
        out.flush();
        return bytes;
    }

    juce::MemoryBlock typefaceStreamOf (const juce::String& name)
    {
        juce::CustomTypeface typeface;
        typeface.setCharacteristics (name, "Regular", 0.8f, ' ');
        juce::Path a, b;
        a.addRectangle (0.0f, -0.7f, 0.5f, 0.7f);
        b.addEllipse (0.0f, -0.7f, 0.6f, 0.7f);
        typeface.addGlyph ('A', a, 0.6f);
        typeface.addGlyph ('B', b, 0.7f);
        typeface.addKerningPair ('A', 'B', -0.05f);

        juce::MemoryBlock bytes;
        {
            // The inner scope destroys the stream first, which cuts the block to its final size.
            juce::MemoryOutputStream out (bytes, false);
            typeface.writeToStream (out);
        }
        return bytes;
    }

    juce::File writeBox (const juce::String& relativePath, const std::vector<BoxEntry>& entries)
    {
        const auto file = boxTestFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();

        // The streams given to the builder only point into these blocks and are read in
        // writeToStream, so the blocks must stay put and outlive it.
        std::deque<juce::MemoryBlock> stored;
        juce::ZipFile::Builder builder;
        // Months count from 0, so this is 1 January. With a fixed stamp, equal entries give equal
        // archive bytes and digests.
        const juce::Time fixedTime (2026, 0, 1, 0, 0, 0, 0, true);

        for (const auto& entry : entries)
        {
            stored.push_back (entry.bytes);
            auto& bytes = stored.back();

            if (entry.name.endsWithIgnoreCase (".rc4") && ! bytes.isEmpty())
            {
                // Each entry gets a fresh cipher, so its key stream starts anew. RC4 is symmetric:
                // the same pass deciphers it.
                const auto key = vq::getArchiveKey();
                vq::Rc4Cipher cipher (key.data(), key.size(), 0);
                cipher.process (static_cast<std::uint8_t*> (bytes.getData()), bytes.getSize());
            }

            builder.addEntry (new juce::MemoryInputStream (bytes, false), 0, entry.name, fixedTime);
        }

        juce::MemoryBlock archive;
        {
            juce::MemoryOutputStream out (archive, false);
            builder.writeToStream (out, nullptr);
        }
        file.replaceWithData (archive.getData(), archive.getSize());
        return file;
    }

    const vq::box::BoxFileDescriptor& describeAs (const juce::String& relativePath, int size, const juce::String& md5)
    {
        // A deque never moves its elements when it grows at the end, so earlier c_str() pointers
        // and returned references stay valid.
        static std::deque<std::string> texts;
        static std::deque<vq::box::BoxFileDescriptor> descriptors;
        texts.push_back (relativePath.toStdString());
        const char* path = texts.back().c_str();
        texts.push_back (md5.toStdString());
        descriptors.push_back ({ path, size, texts.back().c_str() });
        return descriptors.back();
    }

    const vq::box::BoxFileDescriptor& describe (const juce::String& relativePath)
    {
        const auto file = boxTestFolder().getChildFile (relativePath);
        return describeAs (relativePath, (int) file.getSize(), juce::MD5 (file).toHexString());
    }
}
