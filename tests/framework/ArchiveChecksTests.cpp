// The checks that stand between the skin and sprite archives and JUCE's readers: the zip
// directory and entry sizes, and serialised typefaces; and the order in which the skin loader
// applies them (digest first).

#include "framework/assets/ArchiveChecks.h"
#include "framework/assets/StuffRepository.h"

#include <gtest/gtest.h>

#include <functional>

#include "ArchiveFixture.h"
#include "support/TestSupport.h"

using zor::test::ArchiveEntry;
using zor::test::textBytes;

namespace
{
    using Patch = std::function<void (juce::MemoryBlock&)>;

    juce::uint8* at (juce::MemoryBlock& b, size_t offset) { return static_cast<juce::uint8*> (b.getData()) + offset; }

    // Stores the low byte first, as zip fields are laid out: 3 becomes 03 00. Writing single bytes
    // also works at odd offsets. Nothing checks the offset, so it must lie inside the block.
    void put16 (juce::MemoryBlock& b, size_t offset, juce::uint32 v) { *at (b, offset) = (juce::uint8) v; *at (b, offset + 1) = (juce::uint8) (v >> 8); }
    void put32 (juce::MemoryBlock& b, size_t offset, juce::uint32 v) { put16 (b, offset, v & 0xffff); put16 (b, offset + 2, v >> 16); }

    /** Where the first directory record starts, as the end record says. */
    size_t directoryStart (juce::MemoryBlock& b) { return juce::ByteOrder::littleEndianInt (at (b, b.getSize() - 22 + 16)); }

    /** A typeface stream written field by field, packed as CustomTypeface packs it. */
    juce::MemoryBlock packTypeface (const std::function<void (juce::OutputStream&)>& write)
    {
        juce::MemoryOutputStream out;
        {
            // The inner scope matters: the packer writes its last packed bytes when it is
            // destroyed, so reading the block earlier would give a truncated stream.
            juce::GZIPCompressorOutputStream packer (out);
            write (packer);
        }
        return out.getMemoryBlock();
    }

    /** The fields of a sound typeface with one glyph, up to the kerning pairs. */
    void writeHead (juce::OutputStream& out, int glyphCount = 1)
    {
        // The order and width of these fields must match what CustomTypeface reads, since the
        // stream has no tags to find a field by. writeString also adds the closing zero byte.
        out.writeString ("Test");
        out.writeBool (false);
        out.writeBool (false);
        out.writeFloat (0.8f);
        out.writeShort (' ');
        // The count is written as given and is not tied to later writeGlyph calls, which lets a
        // case promise two glyphs and supply one.
        out.writeInt (glyphCount);
    }

    void writeGlyph (juce::OutputStream& out, juce::juce_wchar character = 'A', float width = 0.6f)
    {
        // Writes a single 16-bit unit with no surrogate handling, so 0xdc01 arrives in the stream
        // as half of a pair.
        out.writeShort ((short) character);
        out.writeFloat (width);
        juce::Path square;
        square.addRectangle (0.1f, -0.7f, 0.4f, 0.7f);
        // Writes the outline's end marker too, so the next glyph or the kerning count can follow
        // directly.
        square.writePathToStream (out);
    }

    /** Counts the entries the loader files. */
    struct CountingRepository : public vq::StuffRepository
    {
        int entries = 0;

        void addEntry (const juce::String& name, const juce::String& path, juce::InputStream& stream) override
        {
            // Counted before the base class looks at the entry, so one that it then leaves out
            // still adds to the total.
            ++entries;
            vq::StuffRepository::addEntry (name, path, stream);
        }
    };
}

// Starts from one good archive and damages one aspect at a time, so a refusal can be put down to
// that patch alone.
TEST (ZipDirectoryCheck, PassesOurArchivesAndRefusesDamagedDirectories)
{
    const auto original = zor::test::zipBytes ({ { "fonts/A.bin", zor::test::typefaceBytes ("A") },
                                                 { "layout/points.txt", textBytes ("a: 1, 2\n") } });
    ASSERT_TRUE (vq::checkZipDirectory (original.getData(), original.getSize()).wasOk());
    // An archive without entries is just the 22-byte end record, and having nothing in it does not
    // count as damage.
    const auto empty = zor::test::zipBytes ({});
    EXPECT_TRUE (vq::checkZipDirectory (empty.getData(), empty.getSize()).wasOk());

    struct Case { const char* what; Patch patch; };
    // Offsets from the end count back over the 22-byte end record, which works because the archive
    // has no comment. Offsets from directoryStart fall in the first entry's record, whose name
    // begins at byte 46. The comment case sets a length of 4 and appends 4 bytes, so it agrees
    // with itself and is still refused. The count case raises both counters to 3, so they match
    // each other but not the two records present. directoryStart reads the end record, so it has
    // to run while that is intact.
    const Case cases[] = {
        { "cut short", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 30); } },
        { "a comment after the end record", [] (juce::MemoryBlock& b) { put16 (b, b.getSize() - 2, 4); b.append ("abcd", 4); } },
        { "more entries declared than recorded", [] (juce::MemoryBlock& b) { put16 (b, b.getSize() - 22 + 8, 3); put16 (b, b.getSize() - 22 + 10, 3); } },
        { "directory offset past the end", [] (juce::MemoryBlock& b) { put32 (b, b.getSize() - 22 + 16, 0x7fffffff); } },
        { "declared unpacked size of 4 GB", [] (juce::MemoryBlock& b) { put32 (b, directoryStart (b) + 24, 0xfffffff0u); } },
        { "declared packed size past the data", [] (juce::MemoryBlock& b) { put32 (b, directoryStart (b) + 20, 0x00ffffffu); } },
        { "name length past the directory", [] (juce::MemoryBlock& b) { put16 (b, directoryStart (b) + 28, 0xffff); } },
        { "name that is no UTF-8", [] (juce::MemoryBlock& b) { *at (b, directoryStart (b) + 46) = 0xc0; } },
        { "name with a zero byte", [] (juce::MemoryBlock& b) { *at (b, directoryStart (b) + 47) = 0; } },
        { "local header offset past the directory", [] (juce::MemoryBlock& b) { put32 (b, directoryStart (b) + 42, 0x7ffffff0u); } },
        { "local header that is none", [] (juce::MemoryBlock& b) { *at (b, 0) = 'X'; } },
        { "encrypted entry", [] (juce::MemoryBlock& b) { put16 (b, directoryStart (b) + 8, 1); } },
        { "unknown packing method", [] (juce::MemoryBlock& b) { put16 (b, directoryStart (b) + 10, 12); } },
    };

    for (auto& c : cases)
    {
        // A fresh copy for each case keeps one patch from leaking into the next.
        auto damaged = original;
        c.patch (damaged);
        const auto result = vq::checkZipDirectory (damaged.getData(), damaged.getSize());
        EXPECT_TRUE (result.failed()) << c.what;
        // The prefix shows that the refusal came with the checker's own message. Both checks use
        // EXPECT, so one failing case does not hide those after it.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Damaged archive: ")) << c.what;
    }

    // The points text has 8 bytes and fits under a cap of 10, so it is the typeface entry that
    // goes over it.
    EXPECT_TRUE (vq::checkZipDirectory (original.getData(), original.getSize(), 10).failed()) << "entries above the cap";
    EXPECT_TRUE (vq::checkZipDirectory (nullptr, 0).failed());
}

// Reads one entry whose size is known to the byte, first as written and then with a directory that
// gives a false size.
TEST (ZipEntryRead, IsCappedBeforeAllocationAndHoldsExactlyTheDeclaredBytes)
{
    juce::MemoryBlock payload;
    // Appends one byte of the counter per turn; on a little-endian machine that is the low byte,
    // so the content repeats 0 to 255 and reaches 5000 bytes.
    for (int i = 0; i < 5000; ++i)
        payload.append (&i, 1);

    auto zipped = zor::test::zipBytes ({ { "data.bin", payload } });

    {
        // Passing false makes the stream use the block in place, and the zip reader refers to the
        // stream, so both must stay alive until the last read.
        juce::MemoryInputStream stream (zipped, false);
        juce::ZipFile zip (stream);
        juce::MemoryBlock read;
        ASSERT_TRUE (vq::readZipEntry (zip, 0, read).wasOk());
        EXPECT_TRUE (read == payload);
        // The cap is one byte below the entry's 5000, the closest value that must fail. The next
        // line expects the same answer from the directory record alone, without unpacking.
        EXPECT_TRUE (vq::readZipEntry (zip, 0, read, 4999).failed()) << "the cap";
        EXPECT_TRUE (vq::checkZipEntrySize (*zip.getEntry (0), 4999).failed());
        // The archive's single entry has index 0, so 1 is the first index out of range.
        EXPECT_TRUE (vq::readZipEntry (zip, 1, read).failed()) << "no such entry";
    }

    // The directory's size is what JUCE trusts: data that unpacks to more or less is refused.
    for (juce::uint32 declared : { 4000u, 6000u })
    {
        auto patched = zipped;
        // Only the directory's size changes; the packed data still yields 5000 bytes, 1000 more
        // than the first value and 1000 fewer than the second.
        put32 (patched, directoryStart (patched) + 24, declared);
        juce::MemoryInputStream stream (patched, false);
        juce::ZipFile zip (stream);
        juce::MemoryBlock read;
        EXPECT_TRUE (vq::readZipEntry (zip, 0, read).failed()) << declared;
    }
}

// Accepts streams written by CustomTypeface itself, then feeds hand-written ones that each depart
// from that layout in one place.
TEST (TypefaceStreamCheck, PassesWhatJuceWritesAndRefusesEveryDamagedField)
{
    const auto written = zor::test::typefaceBytes ("Sans");
    EXPECT_TRUE (vq::checkTypefaceStream (written.getData(), written.getSize()).wasOk());

    {
        // Kerning, and a character beyond the basic plane (a surrogate pair in the stream).
        juce::CustomTypeface typeface;
        typeface.setCharacteristics ("Wide", 0.75f, true, true, 'A');
        juce::Path p;
        p.addEllipse (0.0f, -0.5f, 0.5f, 0.5f);
        typeface.addGlyph ('A', p, 0.5f);
        typeface.addGlyph ('V', p, 0.5f);
        // In 16-bit units this is 0xd83d followed by 0xde00. It is the valid counterpart of the
        // lone low surrogate among the cases below.
        typeface.addGlyph ((juce::juce_wchar) 0x1f600, p, 0.9f);
        typeface.addKerningPair ('A', 'V', -0.1f);
        juce::MemoryOutputStream out;
        // writeToStream packs its own output, so this stream does not go through packTypeface.
        typeface.writeToStream (out);
        EXPECT_TRUE (vq::checkTypefaceStream (out.getData(), out.getDataSize()).wasOk());
    }

    using Writer = std::function<void (juce::OutputStream&)>;
    struct Case { const char* what; Writer write; };
    // Where a case goes on after the damaged field, the rest is kept well formed, so that a later
    // field is not the cause of the refusal. The billion-glyph case stops after its header,
    // leaving the count with nothing behind it. The last case packs 17 MB of zeros into a small
    // stream, so a limit on the packed size would miss it.
    const Case cases[] = {
        { "negative glyph count", [] (auto& o) { writeHead (o, -1); o.writeInt (0); } },
        { "a billion glyphs", [] (auto& o) { writeHead (o, 1000000000); } },
        { "more glyphs than the stream holds", [] (auto& o) { writeHead (o, 2); writeGlyph (o); o.writeInt (0); } },
        { "the same character twice", [] (auto& o) { writeHead (o, 2); writeGlyph (o); writeGlyph (o); o.writeInt (0); } },
        { "a lone low surrogate", [] (auto& o) { writeHead (o); writeGlyph (o, 0xdc01); o.writeInt (0); } },
        { "a width that is no number", [] (auto& o) { writeHead (o); writeGlyph (o, 'A', std::nanf ("")); o.writeInt (0); } },
        { "a huge width", [] (auto& o) { writeHead (o); writeGlyph (o, 'A', 1.0e9f); o.writeInt (0); } },
        { "a huge coordinate", [] (auto& o) {
              writeHead (o); o.writeShort ('A'); o.writeFloat (0.5f);
              // 1.0e30 is a finite float, so a test for infinity or not-a-number would let it
              // through; only a range limit catches it.
              o.writeByte ('m'); o.writeFloat (0); o.writeFloat (0); o.writeByte ('l'); o.writeFloat (1.0e30f); o.writeFloat (0);
              o.writeByte ('e'); o.writeInt (0); } },
        { "an unknown outline command", [] (auto& o) { writeHead (o); o.writeShort ('A'); o.writeFloat (0.5f); o.writeByte ('x'); o.writeByte ('e'); o.writeInt (0); } },
        { "an outline without its end", [] (auto& o) { writeHead (o); o.writeShort ('A'); o.writeFloat (0.5f); o.writeByte ('m'); o.writeFloat (0); o.writeFloat (0); } },
        { "an outline of 100000 commands", [] (auto& o) {
              writeHead (o); o.writeShort ('A'); o.writeFloat (0.5f);
              // The close command has no coordinates, so each one costs a single byte and the run
              // packs down to very little. The outline is complete, and only its length is out of
              // bounds.
              for (int i = 0; i < 100000; ++i) o.writeByte ('c');
              o.writeByte ('e'); o.writeInt (0); } },
        { "a kerning pair of a missing glyph", [] (auto& o) { writeHead (o); writeGlyph (o); o.writeInt (1); o.writeShort ('B'); o.writeShort ('A'); o.writeFloat (0.1f); } },
        { "a negative kerning pair count", [] (auto& o) { writeHead (o); writeGlyph (o); o.writeInt (-5); } },
        { "no kerning pair count", [] (auto& o) { writeHead (o); writeGlyph (o); } },
        { "bytes after the kerning pairs", [] (auto& o) { writeHead (o); writeGlyph (o); o.writeInt (0); o.writeByte (1); } },
        { "an ascent of zero", [] (auto& o) { o.writeString ("T"); o.writeBool (false); o.writeBool (false); o.writeFloat (0.0f); o.writeShort (' '); o.writeInt (0); o.writeInt (0); } },
        { "a name that is no UTF-8", [] (auto& o) { o.write ("\xff\xfe", 2); o.writeByte (0); o.writeBool (false); o.writeBool (false); o.writeFloat (0.8f); o.writeShort (' '); o.writeInt (0); o.writeInt (0); } },
        { "a name without its end", [] (auto& o) { for (int i = 0; i < 5000; ++i) o.writeByte ('n'); } },
        { "unpacking to more than 16 MB", [] (auto& o) { writeHead (o, 0); o.writeInt (0); juce::MemoryBlock zeros (17 * 1024 * 1024, true); o.write (zeros.getData(), zeros.getSize()); } },
    };

    for (auto& c : cases)
    {
        // Packed like a real typeface, so the damage shows up only after unpacking.
        const auto stream = packTypeface (c.write);
        const auto result = vq::checkTypefaceStream (stream.getData(), stream.getSize());
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Damaged typeface: ")) << c.what;
    }

    // These bytes fail at the unpacking stage, before any typeface field can be read.
    const auto notPacked = textBytes ("plain text, not a packed stream");
    EXPECT_TRUE (vq::checkTypefaceStream (notPacked.getData(), notPacked.getSize()).failed());
    EXPECT_TRUE (vq::checkTypefaceStream (nullptr, 0).failed());
}

// Follows the loader through three stages: a wrong digest, a right digest over a damaged
// directory, and a good directory with one bad typeface. The first two must file nothing, while
// the third loses only the bad typeface.
TEST (StuffRepository, ReadsNothingBeforeTheDigestAndNothingOfADamagedDirectory)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("skin.bin");
    const std::vector<ArchiveEntry> entries { { "layout/points.txt", textBytes ("a: 1, 2\n") },
                                              { "fonts/Good.bin", zor::test::typefaceBytes ("Good") } };

    {
        SCOPED_TRACE ("digest differs: not one entry is filed");
        zor::test::writeSkinArchive (file, entries);
        CountingRepository repository;
        // The text has the form of an MD5 digest but is not this file's. The archive is otherwise
        // well formed, so the digest alone decides.
        EXPECT_FALSE (repository.loadFromFile (file, "0123456789abcdef0123456789abcdef"));
        EXPECT_EQ (repository.entries, 0);
    }
    {
        SCOPED_TRACE ("digest matches, an entry declares 4 GB");
        auto bytes = zor::test::zipBytes (entries);
        // Must come before enciphering, because directoryStart needs the plain end record. The
        // digest is taken last, over the enciphered bytes, so it matches and loading gets as far
        // as the directory check.
        put32 (bytes, directoryStart (bytes) + 24, 0xfffffff0u);
        zor::test::encipher (bytes);
        const auto digest = zor::test::writeArchive (file, bytes);
        CountingRepository repository;
        EXPECT_FALSE (repository.loadFromFile (file, digest));
        EXPECT_EQ (repository.entries, 0);
        EXPECT_TRUE (repository.isEmpty());
    }
    {
        SCOPED_TRACE ("a damaged typeface is left out, the rest is filed");
        auto entriesWithBadFont = entries;
        // The zip around this typeface is intact, so the directory check passes and the damage is
        // confined to one entry.
        entriesWithBadFont.push_back ({ "fonts/Bad.bin", packTypeface ([] (auto& o) { writeHead (o, 1000000000); }) });
        const auto digest = zor::test::writeSkinArchive (file, entriesWithBadFont);
        CountingRepository repository;
        ASSERT_TRUE (repository.loadFromFile (file, digest));
        // Two good entries plus the bad one: all three reach addEntry, and the bad typeface is
        // dropped after being counted.
        EXPECT_EQ (repository.entries, 3);
        EXPECT_NE (repository.getTypeface ("Good"), nullptr);
        EXPECT_EQ (repository.getTypeface ("Bad"), nullptr);
        // The key is made of the folder and the name on the text line; the file name points.txt is
        // not part of it.
        EXPECT_TRUE (repository.getPoint ("/layout/a").has_value());
    }
}
