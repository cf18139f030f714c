/*
 * Reads box entries and judges whether archives, PNGs and serialised typefaces are sound before
 * other code parses them. readEntryBytes unpacks an entry and deciphers it if its name says so;
 * checkPngBytes looks at header, chunk bounds and CRCs, and decodePngImage turns the bytes into
 * premultiplied ARGB pixels through libpng. checkBoxContents runs over a whole archive: it parses
 * the zip directory itself to get the CRCs, compares that with what juce::ZipFile found, and then
 * checks the entries one by one according to their type. The checks keep no state between calls
 * and report the first problem they meet.
 */
#include "widgets/box/BoxContentCheck.h"

#include "framework/assets/ArchiveKey.h"
#include "framework/base/Rc4Cipher.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace vq::box
{
    namespace
    {
        // Zip and typeface data are little-endian, PNG is big-endian: the bytes 01 02 read as
        // 0x0201 here. None of these readers checks bounds, so callers first make sure that the
        // bytes exist.
        std::uint32_t readLE16 (const std::uint8_t* p) noexcept { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8); }
        std::uint32_t readLE32 (const std::uint8_t* p) noexcept { return readLE16 (p) | (readLE16 (p + 2) << 16); }
        std::uint32_t readBE32 (const std::uint8_t* p) noexcept
        {
            return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
        }

        // The CRC-32 that zip and PNG both use. zlib counts in uInt, so long data goes in pieces
        // of at most 2^30 bytes, each continuing the previous CRC.
        std::uint32_t crcOf (const void* data, size_t size) noexcept
        {
            auto crc = ::crc32 (0L, Z_NULL, 0);
            auto* bytes = static_cast<const Bytef*> (data);

            while (size > 0)
            {
                const auto n = (uInt) std::min<size_t> (size, 1u << 30);
                crc = ::crc32 (crc, bytes, n);
                bytes += n;
                size -= n;
            }

            return (std::uint32_t) crc;
        }

        // One file as the central directory declares it; size is the unpacked length.
        // juce::ZipFile gives out no CRC, hence this separate reading.
        struct DirectoryEntry
        {
            juce::String name;
            std::uint32_t crc = 0;
            std::uint32_t size = 0;
        };

        /** The zip's central directory, found as juce::ZipFile finds it. */
        bool readDirectory (const juce::MemoryBlock& archive, std::vector<DirectoryEntry>& entries)
        {
            auto* data = static_cast<const std::uint8_t*> (archive.getData());
            const auto size = archive.getSize();

            if (size < 22)
                return false;

            // The end record has 22 bytes plus a comment of at most 65535, so it cannot begin
            // earlier. For 100000 bytes the search stops at 34443, for 1000 bytes at 0.
            const size_t lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;

            // Goes backwards from size - 22 down to lowest, both included. end drops by one
            // between the test and the body, so it starts one higher and does not wrap inside the
            // loop at 0.
            for (size_t end = size - 22 + 1; end-- > lowest;)
            {
                if (readLE32 (data + end) != 0x06054b50)
                    continue;

                const auto count = readLE16 (data + end + 10);
                size_t pos = readLE32 (data + end + 16);

                for (std::uint32_t i = 0; i < count; ++i)
                {
                    if (pos + 46 > end || readLE32 (data + pos) != 0x02014b50)
                        return false;

                    const auto nameLength = readLE16 (data + pos + 28);

                    if (pos + 46 + nameLength > end)
                        return false;

                    DirectoryEntry entry;
                    entry.crc = readLE32 (data + pos + 16);
                    entry.size = readLE32 (data + pos + 24);
                    entry.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + pos + 46), (int) nameLength);
                    entries.push_back (entry);

                    // Skips the fixed part, the name, the extra field and the comment. A name of
                    // 10 bytes with neither of the others moves pos by 56.
                    pos += 46 + nameLength + readLE16 (data + pos + 30) + readLE16 (data + pos + 32);
                }

                return true;
            }

            return false;
        }

        juce::Result damaged (const juce::String& entryName, const juce::String& what)
        {
            return juce::Result::fail ("entry \"" + entryName + "\": " + what);
        }

        /** Reads a serialised typeface's fields in the order juce::CustomTypeface reads them. */
        class TypefaceReader
        {
        public:
            TypefaceReader (const juce::MemoryBlock& bytes)
                : data (static_cast<const std::uint8_t*> (bytes.getData())), size (bytes.getSize()) {}

            // Returns an empty string for a sound typeface, otherwise the first problem. The
            // fields follow one another without offsets, so each read has to move pos exactly past
            // its field for the next to make sense.
            juce::String check()
            {
                size_t nameEnd = pos;

                while (nameEnd < size && data[nameEnd] != 0)
                    ++nameEnd;

                if (nameEnd >= size)
                    return "no typeface name";

                pos = nameEnd + 1;

                if (! skip (2))
                    return "no style flags";

                float ascent = 0;

                if (! readFloat (ascent) || ! (ascent > 0.0f && ascent <= 1.0f))
                    return "no sane ascent";

                juce::juce_wchar c = 0;

                if (! readChar (c))
                    return "no default character";

                std::int32_t numGlyphs = 0;

                // A glyph takes at least 7 bytes: 2 for the character, 4 for the width and 1 for
                // the path's end mark. With 70 bytes left, a count above 10 is refused before the
                // loop starts.
                if (! readInt (numGlyphs) || numGlyphs < 0 || (size_t) numGlyphs > (size - pos) / 7)
                    return "no sane glyph count";

                std::set<juce::juce_wchar> seen;

                for (std::int32_t i = 0; i < numGlyphs; ++i)
                {
                    float width = 0;

                    if (! readChar (c) || ! seen.insert (c).second)
                        return "glyph " + juce::String (i) + " has a bad or repeated character";

                    if (! readFloat (width) || ! checkPath())
                        return "glyph " + juce::String (i) + " is damaged";
                }

                std::int32_t numPairs = 0;

                // The same bound for pairs of at least 8 bytes: two characters of 2 and a float of
                // 4.
                if (! readInt (numPairs) || numPairs < 0 || (size_t) numPairs > (size - pos) / 8)
                    return "no sane kerning table";

                for (std::int32_t i = 0; i < numPairs; ++i)
                {
                    juce::juce_wchar first = 0, second = 0;
                    float amount = 0;

                    if (! readChar (first) || ! readChar (second) || ! readFloat (amount))
                        return "kerning pair " + juce::String (i) + " is damaged";
                }

                if (pos != size)
                    return "unexpected bytes after the kerning table";

                return {};
            }

        private:
            // pos never passes size, so size - pos cannot wrap; comparing this way also avoids the
            // overflow that pos + n could have.
            bool skip (size_t n) noexcept
            {
                if (size - pos < n)
                    return false;

                pos += n;
                return true;
            }

            bool readInt (std::int32_t& value) noexcept
            {
                if (size - pos < 4)
                    return false;

                value = (std::int32_t) readLE32 (data + pos);
                pos += 4;
                return true;
            }

            bool readFloat (float& value) noexcept
            {
                std::int32_t bits = 0;

                if (! readInt (bits))
                    return false;

                // memcpy takes over the bit pattern without breaking the aliasing rules. Infinity,
                // NaN and magnitudes from a million up count as damage.
                std::memcpy (&value, &bits, sizeof (value));
                return std::isfinite (value) && std::abs (value) < 1.0e6f;
            }

            // Reads one UTF-16 character: 2 bytes, or 4 for a surrogate pair. Half a pair, or
            // halves in the wrong order, fail.
            bool readChar (juce::juce_wchar& c) noexcept
            {
                if (size - pos < 2)
                    return false;

                auto n = readLE16 (data + pos);
                pos += 2;

                if (n >= 0xdc00 && n <= 0xdfff)
                    return false;

                if (n >= 0xd800 && n <= 0xdbff)
                {
                    if (size - pos < 2)
                        return false;

                    const auto next = readLE16 (data + pos);
                    pos += 2;

                    if (next < 0xdc00 || next > 0xdfff)
                        return false;

                    // Each half carries 10 bits: 0xd83d and 0xde00 give 0x3d << 10 | 0x200 =
                    // 0xf600, plus 0x10000 = 0x1f600.
                    n = 0x10000 + (((n - 0xd800) << 10) | (next - 0xdc00));
                }

                c = (juce::juce_wchar) n;
                return true;
            }

            // Walks the path's drawing commands, each a letter followed by a fixed number of
            // floats, and succeeds only at 'e'. Unknown letters fail, because the length of what
            // follows them is unknown.
            bool checkPath() noexcept
            {
                while (pos < size)
                {
                    const auto op = data[pos++];
                    int floats = 0;

                    switch (op)
                    {
                        case 'm': case 'l': floats = 2; break;
                        case 'q': floats = 4; break;
                        case 'b': floats = 6; break;
                        case 'c': case 'n': case 'z': break;
                        case 'e': return true;
                        default: return false;
                    }

                    for (int i = 0; i < floats; ++i)
                    {
                        float v = 0;

                        if (! readFloat (v))
                            return false;
                    }
                }

                return false;
            }

            const std::uint8_t* data;
            size_t size;
            size_t pos = 0;
        };
    }

    bool isEnciphered (const juce::String& entryName)
    {
        return entryName.endsWithIgnoreCase (".rc4");
    }

    // Takes off one suffix only: "a.png.rc4" becomes "a.png", and the type tests then work on the
    // plain extension.
    juce::String withoutCipherSuffix (const juce::String& entryName)
    {
        return isEnciphered (entryName) ? entryName.dropLastCharacters (4) : entryName;
    }

    namespace
    {
        // Gives the entry as the zip holds it, unpacked but still enciphered. On failure bytes is
        // left empty, so no caller sees half an entry.
        bool readStoredEntryBytes (juce::ZipFile& zip, int index, juce::MemoryBlock& bytes)
        {
            bytes.reset();
            const auto* entry = zip.getEntry (index);

            if (entry == nullptr || entry->uncompressedSize < 0 || entry->uncompressedSize > maxBoxEntryBytes)
                return false;

            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

            if (in == nullptr)
                return false;

            const auto expected = (size_t) entry->uncompressedSize;

            // Reading is capped at the declared size, so a stream that unpacks to more cannot fill
            // memory, and one that gives less fails. An empty entry succeeds without a read.
            if (expected > 0 && (size_t) in->readIntoMemoryBlock (bytes, (ssize_t) expected) != expected)
            {
                bytes.reset();
                return false;
            }

            return true;
        }

        // Works in place. The cipher is set up anew for each entry, so entries can be read in any
        // order.
        void decipher (juce::MemoryBlock& bytes)
        {
            if (bytes.isEmpty())
                return;

            const auto key = getArchiveKey();
            Rc4Cipher cipher (key.data(), key.size(), 0);
            cipher.process (static_cast<std::uint8_t*> (bytes.getData()), bytes.getSize());
        }
    }

    bool readEntryBytes (juce::ZipFile& zip, int index, juce::MemoryBlock& bytes)
    {
        if (! readStoredEntryBytes (zip, index, bytes))
            return false;

        if (isEnciphered (zip.getEntry (index)->filename))
            decipher (bytes);

        return true;
    }

    bool readPngSize (const void* data, size_t size, int& width, int& height)
    {
        static const std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        auto* bytes = static_cast<const std::uint8_t*> (data);

        // 33 bytes are the signature plus a whole IHDR chunk: 4 length, 4 type, 13 data and 4 CRC.
        // The width therefore lies at 8 + 4 + 4 = 16.
        if (size < 8 + 25 || std::memcmp (bytes, signature, 8) != 0
             || readBE32 (bytes + 8) != 13 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
            return false;

        const auto w = readBE32 (bytes + 16);
        const auto h = readBE32 (bytes + 20);

        // Compared while unsigned, so that a value such as 0x80000000 is refused instead of
        // turning negative in the cast.
        if (w < 1 || h < 1 || w > (std::uint32_t) maxFramePixels || h > (std::uint32_t) maxFramePixels)
            return false;

        width = (int) w;
        height = (int) h;
        return true;
    }

    juce::Result checkPngBytes (const void* data, size_t size)
    {
        int width = 0, height = 0;

        if (! readPngSize (data, size, width, height))
            return juce::Result::fail ("no PNG image of a sane size");

        auto* bytes = static_cast<const std::uint8_t*> (data);
        // Starts right after the signature, so IHDR passes the same length and CRC tests as the
        // other chunks.
        size_t pos = 8;
        bool hasData = false;

        while (pos + 12 <= size)
        {
            const auto length = readBE32 (bytes + pos);

            // Subtracting keeps the comparison from overflowing, and the loop condition ensures
            // that at least 12 bytes remain. With size 100 and pos 33 a chunk may hold 55 bytes.
            if (length > size - pos - 12)
                return juce::Result::fail ("PNG chunk runs past the end");

            // A chunk's CRC covers its type and data but not its length field, hence the 4 extra
            // bytes from pos + 4.
            if (crcOf (bytes + pos + 4, length + 4) != readBE32 (bytes + pos + 8 + length))
                return juce::Result::fail ("PNG chunk CRC mismatch");

            const bool isEnd = std::memcmp (bytes + pos + 4, "IEND", 4) == 0;
            hasData = hasData || std::memcmp (bytes + pos + 4, "IDAT", 4) == 0;
            pos += 12 + length;

            if (isEnd)
            {
                if (! hasData)
                    return juce::Result::fail ("PNG without image data");

                return pos == size ? juce::Result::ok() : juce::Result::fail ("bytes after the PNG end");
            }
        }

        return juce::Result::fail ("PNG cut short");
    }

    juce::Image decodePngImage (const void* data, size_t size)
    {
        int width = 0, height = 0;

        if (! readPngSize (data, size, width, height))
            return {};

        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&png, data, size) == 0)
            return {};

        png.format = PNG_FORMAT_BGRA; // the byte order of juce::PixelARGB on little-endian machines
        static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexB == 0, "pixel layout");

        // A software image has plain memory that libpng can write to row by row. It is not
        // cleared, because a successful read fills it whole and a failed one is thrown away.
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // libpng's own idea of the size has to agree, as it writes that many rows into a buffer
        // made for width and height.
        if (png.width != (png_uint_32) width || png.height != (png_uint_32) height
             || png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        // libpng delivers straight alpha, while juce::PixelARGB holds colours multiplied by it:
        // red 255 at alpha 128 becomes about half, and at alpha 0 the colours become 0.
        for (int y = 0; y < height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

            for (int x = 0; x < width; ++x)
                line[x].premultiply();
        }

        return image;
    }

    juce::Result checkTypefaceBytes (const void* data, size_t size)
    {
        juce::MemoryBlock unpacked;
        {
            juce::MemoryInputStream packed (data, size, false);
            juce::GZIPDecompressorInputStream in (packed);

            // The limit is tested before each read, so unpacked can pass it by at most one buffer,
            // 16384 bytes.
            while (! in.isExhausted() && unpacked.getSize() <= (size_t) maxBoxEntryBytes)
            {
                char buffer[16384];
                const auto n = in.read (buffer, sizeof (buffer));

                if (n <= 0)
                    break;

                unpacked.append (buffer, (size_t) n);
            }

            // A stream not exhausted by now went over the limit or stopped giving bytes.
            if (! in.isExhausted() || unpacked.isEmpty())
                return juce::Result::fail ("typeface stream does not unpack");
        }

        const auto problem = TypefaceReader (unpacked).check();
        return problem.isEmpty() ? juce::Result::ok() : juce::Result::fail ("typeface stream: " + problem);
    }

    namespace
    {
        /** Inflates the image data of a PNG whose chunks are intact and checks that it holds
            exactly the rows its header declares, each with a valid filter byte. */
        bool checkPngImageData (const void* data, size_t size)
        {
            // The header offsets and chunk lengths are not tested against size here, so
            // checkPngBytes must have accepted the same bytes before.
            auto* bytes = static_cast<const std::uint8_t*> (data);
            const auto width = readBE32 (bytes + 16), height = readBE32 (bytes + 20);
            const int bitDepth = bytes[24], colourType = bytes[25], interlace = bytes[28];
            const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 3 ? 1 : colourType == 4 ? 2 : colourType == 6 ? 4 : 0;
            const bool depthOk = bitDepth == 8 || bitDepth == 16 || ((colourType == 0 || colourType == 3) && (bitDepth == 1 || bitDepth == 2 || bitDepth == 4));

            if (channels == 0 || ! depthOk || bytes[26] != 0 || bytes[27] != 0 || interlace > 1)
                return false;

            z_stream z {};

            if (inflateInit (&z) != Z_OK)
                return false;

            // Rounded up to whole bytes: 10 pixels of 1 bit take 17 / 8 = 2, and 100 RGBA pixels
            // of 8 bits take 400.
            const size_t rowBytes = ((size_t) width * (size_t) channels * (size_t) bitDepth + 7) / 8;
            // produced counts the unpacked bytes and rowStart is the offset of the next filter
            // byte: 0, 401, 802 for rows of 400 bytes.
            std::uint64_t produced = 0, rowStart = 0;
            bool filtersOk = true, ended = false;
            std::uint8_t out[32768];

            // The IDAT chunks together hold one zlib stream, so z lives across them and other
            // chunks are stepped over.
            for (size_t pos = 8; pos + 12 <= size && ! ended && filtersOk;)
            {
                const auto length = readBE32 (bytes + pos);

                if (std::memcmp (bytes + pos + 4, "IDAT", 4) == 0)
                {
                    z.next_in = const_cast<Bytef*> (bytes + pos + 8);
                    z.avail_in = length;

                    while (z.avail_in > 0 && ! ended && filtersOk)
                    {
                        z.next_out = out;
                        z.avail_out = sizeof (out);
                        const int result = inflate (&z, Z_NO_FLUSH);

                        if (result != Z_OK && result != Z_STREAM_END)
                        {
                            filtersOk = false;
                            break;
                        }

                        const auto n = sizeof (out) - z.avail_out;

                        // Without interlacing every row starts with its filter byte (0 to 4).
                        if (interlace == 0)
                            for (size_t i = 0; i < n; ++i, ++produced)
                                if (produced == rowStart)
                                {
                                    filtersOk = filtersOk && out[i] <= 4;
                                    rowStart += rowBytes + 1;
                                }

                        if (interlace != 0)
                            produced += n;

                        ended = result == Z_STREAM_END;
                    }
                }

                pos += 12 + length;
            }

            // Reached on failure too, since the loops leave through flags instead of returning,
            // and so zlib's state is released.
            inflateEnd (&z);
            // 50 rows of 400 bytes must give 50 * 401 = 20050. Interlaced data is laid out in
            // passes with other row lengths, so for it only reaching the stream's end without an
            // error counts.
            const auto expected = (std::uint64_t) height * (rowBytes + 1);
            return filtersOk && ended && (interlace != 0 || produced == expected);
        }
    }

    juce::Result checkBoxContents (const juce::MemoryBlock& archive, bool deep)
    {
        std::vector<DirectoryEntry> directory;

        if (! readDirectory (archive, directory) || directory.empty())
            return juce::Result::fail ("no zip archive, or its directory is damaged");

        // Reads the caller's archive without a copy, so that has to outlive zip; zip owns and
        // deletes the stream.
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);

        // Both readings must list the same entries in the same order, because directory[i]
        // supplies the CRC and size for zip entry i.
        if ((size_t) zip.getNumEntries() != directory.size())
            return juce::Result::fail ("zip directory damaged");

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto name = zip.getEntry (i)->filename;

            if (name != directory[(size_t) i].name)
                return juce::Result::fail ("zip directory damaged");

            juce::MemoryBlock bytes;

            if (! readStoredEntryBytes (zip, i, bytes) || bytes.getSize() != directory[(size_t) i].size)
                return damaged (name, "cannot be read whole");

            // The stored CRC covers the bytes as stored, before any deciphering.
            if (crcOf (bytes.getData(), bytes.getSize()) != directory[(size_t) i].crc)
                return damaged (name, "CRC mismatch");

            if (isEnciphered (name))
                decipher (bytes);

            const auto plainName = withoutCipherSuffix (name);

            if (plainName.endsWithIgnoreCase (".png"))
            {
                const auto result = checkPngBytes (bytes.getData(), bytes.getSize());

                if (result.failed())
                    return damaged (name, result.getErrorMessage());

                // Costs an inflate of each image, so it is done on request; it relies on the chunk
                // test just above.
                if (deep && ! checkPngImageData (bytes.getData(), bytes.getSize()))
                    return damaged (name, "PNG image data is damaged");
            }
            else if (plainName.endsWithIgnoreCase (".typeface"))
            {
                const auto result = checkTypefaceBytes (bytes.getData(), bytes.getSize());

                if (result.failed())
                    return damaged (name, result.getErrorMessage());
            }
        }

        return juce::Result::ok();
    }

    // Loads the file whole and judges the copy in memory.
    juce::Result checkBoxContents (const juce::File& boxFile, bool deep)
    {
        juce::MemoryBlock archive;

        if (! boxFile.existsAsFile() || ! boxFile.loadFileAsData (archive))
            return juce::Result::fail ("cannot read " + boxFile.getFullPathName());

        return checkBoxContents (archive, deep);
    }
}
