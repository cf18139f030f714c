#include "framework/assets/ArchiveChecks.h"

#include <cmath>
#include <cstring>
#include <set>

namespace vq
{
    namespace
    {
        /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no zero byte. */
        bool isStrictUtf8 (const juce::uint8* text, size_t length)
        {
            for (size_t i = 0; i < length;)
            {
                const auto lead = text[i];

                if (lead == 0)
                    return false;

                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                size_t extra = 0;
                juce::uint32 value = 0, lowest = 0;

                if ((lead & 0xe0) == 0xc0)      { extra = 1; value = lead & 0x1fu; lowest = 0x80; }
                else if ((lead & 0xf0) == 0xe0) { extra = 2; value = lead & 0x0fu; lowest = 0x800; }
                else if ((lead & 0xf8) == 0xf0) { extra = 3; value = lead & 0x07u; lowest = 0x10000; }
                else                            return false;

                if (length - i <= extra)
                    return false;

                for (size_t k = 1; k <= extra; ++k)
                {
                    if ((text[i + k] & 0xc0) != 0x80)
                        return false;

                    value = (value << 6) | (text[i + k] & 0x3fu);
                }

                if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                    return false;

                i += extra + 1;
            }

            return true;
        }

        juce::uint32 le16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
        juce::uint32 le32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }

        juce::Result zipFault (const juce::String& what) { return juce::Result::fail ("Damaged archive: " + what); }

        /** Reads the typeface stream's fields, each only when it lies inside the data. */
        class StreamCursor
        {
        public:
            StreamCursor (const juce::uint8* d, size_t n) : data (d), size (n) {}

            bool atEnd() const noexcept { return position == size; }

            bool byte (juce::uint8& out)
            {
                if (position >= size)
                    return false;

                out = data[position++];
                return true;
            }

            bool int32 (juce::int32& out)
            {
                if (size - position < 4)
                    return false;

                out = (juce::int32) juce::ByteOrder::littleEndianInt (data + position);
                position += 4;
                return true;
            }

            bool number (float& out, float limit)
            {
                juce::int32 bits = 0;

                if (! int32 (bits))
                    return false;

                std::memcpy (&out, &bits, sizeof (out));
                return std::isfinite (out) && std::abs (out) <= limit;
            }

            /** A character as CustomTypeface writes it: UTF-16, a surrogate pair above U+FFFF. */
            bool character (juce::juce_wchar& out)
            {
                if (size - position < 2)
                    return false;

                auto unit = juce::ByteOrder::littleEndianShort (data + position);
                position += 2;

                if (unit >= 0xdc00 && unit <= 0xdfff)
                    return false;

                if (unit >= 0xd800 && unit <= 0xdbff)
                {
                    if (size - position < 2)
                        return false;

                    const auto low = juce::ByteOrder::littleEndianShort (data + position);
                    position += 2;

                    if (low < 0xdc00 || low > 0xdfff)
                        return false;

                    out = (juce::juce_wchar) (0x10000 + (((juce::uint32) unit - 0xd800) << 10) + ((juce::uint32) low - 0xdc00));
                    return true;
                }

                out = (juce::juce_wchar) unit;
                return true;
            }

            /** A zero-terminated UTF-8 text of at most maxBytes bytes before its terminator. */
            bool text (size_t maxBytes)
            {
                const auto start = position;

                while (position < size && data[position] != 0)
                    if (++position - start > maxBytes)
                        return false;

                if (position >= size || ! isStrictUtf8 (data + start, position - start))
                    return false;

                ++position;
                return true;
            }

        private:
            const juce::uint8* data;
            size_t size, position = 0;
        };

        constexpr size_t maxTypefaceBytes = 16 * 1024 * 1024;
        constexpr int maxGlyphs = 32767;
        constexpr int maxOutlineCommands = 65536;
        constexpr int maxKerningPairs = 1000000;
        constexpr float maxGlyphExtent = 64.0f;

        bool readOutline (StreamCursor& in)
        {
            for (int commands = 0; commands <= maxOutlineCommands; ++commands)
            {
                juce::uint8 command = 0;

                if (! in.byte (command))
                    return false;

                int coordinates = 0;

                switch (command)
                {
                    case 'e': return true;
                    case 'm': case 'l': coordinates = 2; break;
                    case 'q': coordinates = 4; break;
                    case 'b': coordinates = 6; break;
                    case 'c': case 'n': case 'z': break;
                    default: return false;
                }

                for (int i = 0; i < coordinates; ++i)
                {
                    float value = 0;

                    if (! in.number (value, maxGlyphExtent))
                        return false;
                }
            }

            return false;
        }
    }

    //==============================================================================
    juce::Result checkZipDirectory (const void* data, size_t size, juce::int64 maxEntryBytes)
    {
        constexpr size_t endRecordSize = 22, directoryRecordSize = 46, localHeaderSize = 30;
        const auto* bytes = static_cast<const juce::uint8*> (data);

        // Our archives carry no archive comment, so the end record closes the data.
        if (bytes == nullptr || size < endRecordSize)
            return zipFault ("too short to be a zip archive");

        const auto* end = bytes + size - endRecordSize;

        if (le32 (end) != 0x06054b50u || le16 (end + 20) != 0)
            return zipFault ("no end record where the archive ends");

        const auto entries = le16 (end + 10);
        const auto directorySize = (size_t) le32 (end + 12);
        const auto directoryStart = (size_t) le32 (end + 16);
        const auto endPosition = size - endRecordSize;

        if (le16 (end + 4) != 0 || le16 (end + 6) != 0 || le16 (end + 8) != entries)
            return zipFault ("archives in several parts are not read");

        if (directoryStart > endPosition || directorySize != endPosition - directoryStart)
            return zipFault ("the directory does not lie before the end record");

        size_t position = directoryStart;

        for (juce::uint32 i = 0; i < entries; ++i)
        {
            if (endPosition - position < directoryRecordSize || le32 (bytes + position) != 0x02014b50u)
                return zipFault ("directory record " + juce::String ((int) i) + " is cut short");

            const auto* record = bytes + position;
            const auto flags = le16 (record + 8);
            const auto method = le16 (record + 10);
            const auto packed = (juce::int64) le32 (record + 20);
            const auto unpacked = (juce::int64) le32 (record + 24);
            const auto nameLength = (size_t) le16 (record + 28);
            const auto recordLength = directoryRecordSize + nameLength + le16 (record + 30) + le16 (record + 32);
            const auto localHeader = (size_t) le32 (record + 42);

            if (endPosition - position < recordLength)
                return zipFault ("directory record " + juce::String ((int) i) + " runs past the directory");

            if (nameLength == 0 || nameLength > 1024 || ! isStrictUtf8 (record + directoryRecordSize, nameLength))
                return zipFault ("entry " + juce::String ((int) i) + " has no valid name");

            const auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (record + directoryRecordSize), (int) nameLength);

            if ((flags & 1) != 0 || (method != 0 && method != 8) || (method == 0 && packed != unpacked))
                return zipFault ("\"" + name + "\" is stored in a way that is not read");

            if (packed > maxEntryBytes || unpacked > maxEntryBytes)
                return zipFault ("\"" + name + "\" is larger than " + juce::String (maxEntryBytes) + " bytes");

            if (localHeader > directoryStart || directoryStart - localHeader < localHeaderSize
                || le32 (bytes + localHeader) != 0x04034b50u)
                return zipFault ("\"" + name + "\" has no local header");

            const auto dataStart = localHeader + localHeaderSize + le16 (bytes + localHeader + 26) + le16 (bytes + localHeader + 28);

            if (dataStart > directoryStart || (juce::int64) (directoryStart - dataStart) < packed)
                return zipFault ("the data of \"" + name + "\" runs past the archive");

            position += recordLength;
        }

        if (position != endPosition)
            return zipFault ("the directory holds more than its entries");

        return juce::Result::ok();
    }

    juce::Result checkZipEntrySize (const juce::ZipFile::ZipEntry& entry, juce::int64 maxEntryBytes)
    {
        if (entry.uncompressedSize < 0 || entry.uncompressedSize > maxEntryBytes)
            return zipFault ("\"" + entry.filename + "\" is larger than " + juce::String (maxEntryBytes) + " bytes");

        return juce::Result::ok();
    }

    juce::Result readZipEntry (juce::ZipFile& archive, int index, juce::MemoryBlock& destination, juce::int64 maxEntryBytes)
    {
        const auto* entry = archive.getEntry (index);

        if (entry == nullptr)
            return zipFault ("no entry " + juce::String (index));

        if (const auto sizeCheck = checkZipEntrySize (*entry, maxEntryBytes); sizeCheck.failed())
            return sizeCheck;

        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));

        if (stream == nullptr)
            return zipFault ("\"" + entry->filename + "\" cannot be read");

        const auto declared = (size_t) entry->uncompressedSize;
        destination.setSize (declared);
        size_t got = 0;

        // One byte more than declared is asked for, to find data that goes on past its size.
        while (got <= declared)
        {
            char spare = 0;
            const auto wanted = (int) juce::jmin ((size_t) 65536, declared - got);
            auto* target = wanted > 0 ? static_cast<char*> (destination.getData()) + got : &spare;
            const auto read = stream->read (target, juce::jmax (1, wanted));

            if (read <= 0)
                break;

            if (wanted == 0)
                return zipFault ("\"" + entry->filename + "\" holds more than its declared size");

            got += (size_t) read;
        }

        if (got != declared)
        {
            destination.reset();
            return zipFault ("\"" + entry->filename + "\" holds less than its declared size");
        }

        return juce::Result::ok();
    }

    //==============================================================================
    juce::Result checkTypefaceStream (const void* data, size_t size)
    {
        auto fault = [] (const juce::String& what) { return juce::Result::fail ("Damaged typeface: " + what); };

        if (data == nullptr || size == 0)
            return fault ("no data");

        juce::MemoryBlock unpacked;

        {
            juce::MemoryInputStream packed (data, size, false);
            juce::GZIPDecompressorInputStream unzipper (packed);
            juce::HeapBlock<char> buffer (65536);

            for (;;)
            {
                const auto read = unzipper.read (buffer, 65536);

                if (read <= 0)
                    break;

                if (unpacked.getSize() + (size_t) read > maxTypefaceBytes)
                    return fault ("it unpacks to more than " + juce::String ((int) maxTypefaceBytes) + " bytes");

                unpacked.append (buffer, (size_t) read);
            }
        }

        StreamCursor in (static_cast<const juce::uint8*> (unpacked.getData()), unpacked.getSize());
        juce::uint8 bold = 0, italic = 0;
        float ascent = 0;
        juce::juce_wchar defaultCharacter = 0;
        juce::int32 glyphCount = 0;

        if (! in.text (1024))
            return fault ("no valid name");

        if (! in.byte (bold) || ! in.byte (italic) || ! in.number (ascent, 1.0f) || ascent <= 0.0f)
            return fault ("no valid ascent");

        if (! in.character (defaultCharacter))
            return fault ("no valid default character");

        if (! in.int32 (glyphCount) || glyphCount < 0 || glyphCount > maxGlyphs)
            return fault ("the glyph count is not within 0 to " + juce::String (maxGlyphs));

        std::set<juce::juce_wchar> characters;

        for (int i = 0; i < glyphCount; ++i)
        {
            juce::juce_wchar character = 0;
            float width = 0;

            if (! in.character (character) || ! characters.insert (character).second)
                return fault ("glyph " + juce::String (i) + " has no valid character of its own");

            if (! in.number (width, maxGlyphExtent) || width < 0.0f)
                return fault ("glyph " + juce::String (i) + " has no valid width");

            if (! readOutline (in))
                return fault ("the outline of glyph " + juce::String (i) + " is damaged or too large");
        }

        juce::int32 pairCount = 0;

        if (! in.int32 (pairCount) || pairCount < 0 || pairCount > maxKerningPairs)
            return fault ("the kerning pair count is not within 0 to " + juce::String (maxKerningPairs));

        for (int i = 0; i < pairCount; ++i)
        {
            juce::juce_wchar first = 0, second = 0;
            float amount = 0;

            if (! in.character (first) || characters.count (first) == 0 || ! in.character (second)
                || ! in.number (amount, maxGlyphExtent))
                return fault ("kerning pair " + juce::String (i) + " is damaged");
        }

        if (! in.atEnd())
            return fault ("data follows the kerning pairs");

        return juce::Result::ok();
    }
}
