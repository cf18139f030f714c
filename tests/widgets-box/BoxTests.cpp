// Box archives: how entries become frames, animation and typefaces, enciphered entries, damaged
// data, verification against descriptors, preloading and sweeping.

#include "widgets/box/Box.h"
#include "widgets/box/BoxContentCheck.h"
#include "widgets/box/BoxFile.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstring>

#include "BoxTestSupport.h"
#include "support/TestSupport.h"

using zor::test::BoxEntry;
using zor::test::pngOf;
using zor::test::writeBox;

namespace
{
    juce::Colour colourOf (const ScaledImage& image)
    {
        // One pixel is enough because the frames are solid. A null image gives the default
        // transparent colour, which matches none of the opaque colours expected here.
        return image.isNull() ? juce::Colour() : image.getImage().getPixelAt (0, 0);
    }

    /** Frames numbered 0 .. n - 1, each 4 x 4 pixels of its own grey. */
    std::vector<BoxEntry> numberedFrames (int n)
    {
        std::vector<BoxEntry> entries;

        // Level i / n keeps the greys distinct: for n = 2 they are 0 and 0.5.
        for (int i = 0; i < n; ++i)
            entries.push_back ({ juce::String (i) + ".png", pngOf (4, 4, juce::Colour::greyLevel ((float) i / (float) n)) });

        return entries;
    }

    /** Threads of this process named "box preload" (Linux names them after the JUCE thread). */
    int countPreloadThreads()
    {
        int count = 0;

        // The comm text ends with a newline, hence the trim. A thread that ends between the
        // listing and the read yields no matching name and is not counted.
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == "box preload")
                ++count;

        return count;
    }
}

TEST (BoxArchive, KeysScalesAndOrderFollowTheEntryNames)
{
    // Several entries collide on purpose: K with K@2x, 1 with 01, and the two faces. writeBox
    // enciphers only E.PNG.RC4 here, because its suffix test ignores case; K.rc4.png ends in .png
    // and goes in as it is.
    const auto file = writeBox ("fixtures/keys.box", {
        { "K.png", pngOf (20, 10, juce::Colours::red) },
        { "K@2x.png", pngOf (40, 20, juce::Colours::green) },
        { "plain.png", pngOf (6, 3, juce::Colours::blue) },
        { "2.png", pngOf (2, 2, juce::Colours::white) },
        { "10.png", pngOf (2, 2, juce::Colours::yellow) },
        { "1.png", pngOf (2, 2, juce::Colours::cyan) },
        { "01.png", pngOf (2, 2, juce::Colours::magenta) },
        { "sub/inner.png", pngOf (2, 2, juce::Colours::orange) },
        { "K.rc4.png", pngOf (3, 3, juce::Colours::pink) },
        { "E.PNG.RC4", pngOf (5, 5, juce::Colours::olive) },
        { "face.typeface", zor::test::typefaceStreamOf ("First") },
        { "face.typeface", zor::test::typefaceStreamOf ("Second") },
        { "notes.txt", juce::MemoryBlock ("text", 4) },
    });

    const vq::box::Box box (file);

    // The later double-scale entry wins the key.
    const auto& k = box.getImage ("K");
    EXPECT_EQ (k.getScale(), 2);
    // 40 x 20 pixels at scale 2 give 20 x 10 logical units. K.png has that size too, so the scale
    // and the colour are what tell the two entries apart.
    EXPECT_EQ (k.getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_EQ (colourOf (k), juce::Colours::green);
    EXPECT_EQ (k.getImage().getProperties()->getWithDefault ("file_name", {}).toString(), "K@2x.png");

    // A frame without a scale suffix is a 1x frame of its pixel size.
    const auto& plain = box.getImage ("plain");
    EXPECT_EQ (plain.getScale(), 1);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 6, 3));

    // 1, 2, 10 in number order; "01" replaced "1".
    ASSERT_EQ (box.getNumAnimationFrames(), 3);
    EXPECT_EQ (colourOf (box.getAnimationFrame (0)), juce::Colours::magenta);
    EXPECT_EQ (colourOf (box.getAnimationFrame (1)), juce::Colours::white);
    EXPECT_EQ (colourOf (box.getAnimationFrame (2)), juce::Colours::yellow);
    EXPECT_TRUE (box.getAnimationFrame (-1).isNull());
    EXPECT_TRUE (box.getAnimationFrame (3).isNull());

    // Names are used whole; ".rc4" counts only at the very end, in any case.
    EXPECT_EQ (colourOf (box.getImage ("sub/inner")), juce::Colours::orange);
    EXPECT_TRUE (box.getImage ("inner").isNull());
    EXPECT_EQ (colourOf (box.getImage ("K.rc4")), juce::Colours::pink);
    EXPECT_EQ (colourOf (box.getImage ("E")), juce::Colours::olive);
    EXPECT_TRUE (box.getImage ("notes").isNull());

    // The first typeface of a key wins.
    auto face = box.getTypeface ("face");
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "First");
    // Asking again must return the same object, not a second typeface parsed from the entry.
    EXPECT_EQ (box.getTypeface ("face"), face);
    EXPECT_EQ (box.getTypeface ("missing"), nullptr);
    EXPECT_EQ (box.getFont ("face", 12.0f).getTypefacePtr(), face);

    EXPECT_TRUE (box.getHitTestImage().isNull());
}

TEST (BoxArchive, AnEnciphered_hit_testMaskIsDecodedWhenTheBoxIsBuilt)
{
    juce::Image mask (juce::Image::ARGB, 40, 20, true);
    // At scale 2, pixel (10, 5) belongs to logical point (5, 2), which covers x 10 to 11 and y 4
    // to 5. It is not the top-left pixel of that block, so a hit test that sampled only (10, 4)
    // would miss it. Point (6, 2) starts at x 12 and stays clear.
    mask.setPixelAt (10, 5, juce::Colours::white);
    juce::MemoryBlock png;
    {
        juce::MemoryOutputStream out (png, false);
        juce::PNGImageFormat().writeImageToStream (mask, out);
    }

    const vq::box::Box box (writeBox ("fixtures/mask.box", { { "_hit_test@2x.png.rc4", png } }));
    const auto& hit = box.getHitTestImage();
    ASSERT_FALSE (hit.isNull());
    EXPECT_EQ (hit.getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_TRUE (hit.hitTest (5, 2));
    EXPECT_FALSE (hit.hitTest (6, 2));
}

TEST (BoxArchive, MissingEmptyAndForeignFilesGiveEmptyBoxes)
{
    const auto foreign = zor::test::boxTestFolder().getChildFile ("fixtures/foreign.box");
    // The fixtures folder may not exist yet when this test runs first or alone, and the text file
    // is written without writeBox, which would create it.
    foreign.getParentDirectory().createDirectory();
    foreign.replaceWithText ("not a zip at all");

    // Three ways to have no archive: no path at all, a path with no file, and a file that is no
    // zip. Each must act as an empty box without failing.
    for (const auto& file : { juce::File(), zor::test::boxTestFolder().getChildFile ("fixtures/none.box"), foreign })
    {
        const vq::box::Box box (file);
        EXPECT_EQ (box.getNumAnimationFrames(), 0);
        EXPECT_TRUE (box.getImage ("bg").isNull());
        EXPECT_TRUE (box.getHitTestImage().isNull());
        EXPECT_EQ (box.getTypeface ("x"), nullptr);
        // With no frames to decode, the request must not leave the box preloading; the check
        // follows at once, with no wait.
        box.preloadFrames (vq::box::Box::preloadNow);
        EXPECT_FALSE (box.isPreloading());
    }
}

// Each damaged entry is packed next to an intact one and must come out empty without spoiling its
// neighbour. The deep content check must refuse all five boxes, while verification refuses only
// those marked in the table.
TEST (BoxArchive, DamagedEntriesGiveEmptyImagesAndTypefacesAndFailTheContentCheck)
{
    auto png = pngOf (8, 8, juce::Colours::red);
    auto brokenCrc = png;
    // The signature takes 8 bytes and the IHDR chunk 25, so byte 40 is the last type letter of the
    // chunk after it (33 + 4 + 3). The chunk's CRC covers the type and no longer matches.
    static_cast<char*> (brokenCrc.getData())[40] ^= 0x55;

    // Intact chunks around image data that is no zlib stream: only the decoder can tell.
    auto brokenData = png;
    {
        auto* bytes = static_cast<std::uint8_t*> (brokenData.getData());
        // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data
        // and 4 of CRC, which is why the loop needs 12 bytes left and steps by 12 + length.
        size_t pos = 8;

        while (pos + 12 <= brokenData.getSize())
        {
            const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);

            if (std::memcmp (bytes + pos + 4, "IDAT", 4) == 0)
            {
                // The first byte becomes 0xa5. Its low four bits are 5, where a zlib header needs
                // 8 for deflate, so decoding fails right at the start.
                for (size_t i = 0; i < length; ++i)
                    bytes[pos + 8 + i] = (std::uint8_t) (0xa5 ^ i);

                // The CRC over type and data, as PNG stores it.
                const auto crc = (juce::uint32) ::crc32 (0, bytes + pos + 4, (uInt) (length + 4));
                // PNG stores the CRC with its high byte first: b = 0 takes bits 24 to 31 and b = 3
                // the lowest eight.
                for (int b = 0; b < 4; ++b)
                    bytes[pos + 8 + length + (size_t) b] = (std::uint8_t) (crc >> (24 - 8 * b));
            }

            pos += 12 + length;
        }
    }

    auto typeface = zor::test::typefaceStreamOf ("Face");
    auto cutTypeface = juce::MemoryBlock (typeface.getData(), typeface.getSize() / 2);
    auto noiseTypeface = juce::MemoryBlock (typeface.getSize());
    // A fixed pattern (11, 48, 85 and so on) keeps the noise the same in every run. The block is
    // not cleared on creation, so every byte has to be set.
    for (size_t i = 0; i < noiseTypeface.getSize(); ++i)
        noiseTypeface[i] = (char) (i * 37 + 11);

    const struct { const char* name; juce::MemoryBlock bytes; const char* reported; bool failsVerification; } cases[] = {
        { "crc.png", brokenCrc, "crc.png", true },
        { "data.png", brokenData, "data.png", false },
        { "short@2x.png", juce::MemoryBlock (png.getData(), 30), "short@2x.png", true },
        { "cut.typeface", cutTypeface, "cut.typeface", true },
        { "noise.typeface.rc4", noiseTypeface, "noise.typeface.rc4", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto relative = juce::String ("fixtures/damaged-") + c.name + ".box";
        const auto file = writeBox (relative, { { "ok.png", png }, { c.name, c.bytes } });
        const vq::box::Box box (file);
        const auto key = juce::String (c.name).upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);

        EXPECT_FALSE (box.getImage ("ok").isNull());
        EXPECT_TRUE (box.getImage (key).isNull());
        EXPECT_EQ (box.getTypeface (key), nullptr);

        const auto check = vq::box::checkBoxContents (file, true);
        EXPECT_TRUE (check.failed());
        EXPECT_TRUE (check.getErrorMessage().contains (c.reported)) << check.getErrorMessage();

        // Same bytes, so the digest matches: the content check still refuses the box (image
        // data that is wrong under intact CRCs only shows in the deep check).
        const auto verdict = vq::box::verifyBoxFile (&zor::test::describe (relative));
        EXPECT_EQ (verdict.failed(), c.failsVerification);

        if (c.failsVerification)
        {
            EXPECT_TRUE (verdict.getErrorMessage().contains (c.reported)) << verdict.getErrorMessage();
        }
    }

    // A box whose zip bytes were damaged on the way.
    auto zip = writeBox ("fixtures/flipped.box", { { "ok.png", png } });
    juce::MemoryBlock bytes;
    zip.loadFileAsData (bytes);
    // Entries are stored uncompressed, so the PNG starts after the 30-byte local header and the 6
    // letters of "ok.png". Byte 50 is thus byte 14 of the PNG, the D of "IHDR", which turns into a
    // small d.
    static_cast<char*> (bytes.getData())[50] ^= 0x20;
    zip.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (vq::box::checkBoxContents (zip).getErrorMessage().contains ("ok.png"));
    const vq::box::Box flipped (zip);
    EXPECT_TRUE (flipped.getImage ("ok").isNull());
}

// Verdicts last for the whole run, so each failing case uses a path of its own; good.box would
// otherwise answer with the verdict it already has. The copies have the same bytes as good.box, so
// its size and MD5 describe them too.
TEST (BoxVerification, ComparesSizeAndDigestOnceAndKeepsTheFirstVerdict)
{
    const auto file = writeBox ("verify/good.box", numberedFrames (2));
    const auto& exact = zor::test::describe ("verify/good.box");
    const juce::String md5 (exact.md5);

    EXPECT_EQ (vq::box::getBoxFile (&exact), file);
    EXPECT_EQ (vq::box::getBoxFile (nullptr), juce::File());
    EXPECT_FALSE (vq::box::isBoxFileValid (nullptr));

    // Upper-case digits pass; a wrong digit or a size one off fails.
    const auto& upper = zor::test::describeAs ("verify/good.box", exact.size, md5.toUpperCase());
    EXPECT_TRUE (vq::box::isBoxFileValid (&upper));

    // Keeps 31 of the 32 digits and changes the last: a final 0 becomes 1, anything else becomes
    // 0. The length and the alphabet stay right, so only the value can fail.
    const auto otherDigit = md5.substring (0, 31) + (md5.getLastCharacter() == '0' ? "1" : "0");
    writeBox ("verify/digit.box", numberedFrames (2));
    EXPECT_FALSE (vq::box::isBoxFileValid (&zor::test::describeAs ("verify/digit.box", exact.size, otherDigit)));

    writeBox ("verify/size.box", numberedFrames (2));
    const auto sizeVerdict = vq::box::verifyBoxFile (&zor::test::describeAs ("verify/size.box", exact.size + 1, md5));
    EXPECT_TRUE (sizeVerdict.failed());
    // The message must name the size, which shows that this comparison failed and not the digest.
    EXPECT_TRUE (sizeVerdict.getErrorMessage().contains ("size"));

    EXPECT_FALSE (vq::box::isBoxFileValid (&zor::test::describeAs ("verify/absent.box", 10, md5)));

    // Later damage or repair of a checked file does not change its verdict in this run.
    file.replaceWithText (juce::String::repeatedString ("x", exact.size));
    // Only upper was verified so far. That exact passes now shows that the verdict is not tied to
    // the address of one descriptor.
    EXPECT_TRUE (vq::box::isBoxFileValid (&exact));

    const auto repaired = zor::test::boxTestFolder().getChildFile ("verify/absent.box");
    file.copyFileTo (repaired);
    EXPECT_FALSE (vq::box::isBoxFileValid (&zor::test::describeAs ("verify/absent.box", 10, md5)));
}

TEST (BoxPreload, AfterFirstFrameWaitsThenDecodesEverything)
{
    const vq::box::Box box (writeBox ("fixtures/preload1.box", numberedFrames (12)));
    // 16 ARGB pixels of 4 bytes each make 64 bytes per frame.
    const auto oneFrame = (std::int64_t) 4 * 4 * 4;

    box.preloadFrames (vq::box::Box::preloadAfterFirstFrame);
    box.preloadFrames (vq::box::Box::preloadNow); // only the first request counts
    // Gives a thread that wrongly starts decoding time to show up in the byte count. The thread
    // count below expects no other box in the process to be preloading.
    juce::Thread::sleep (100);
    EXPECT_EQ (box.getDecodedBytes(), 0);
    EXPECT_EQ (countPreloadThreads(), 1);

    // Frame 5 is asked for, not frame 0: the wait ends with whichever frame is fetched first. It
    // is counted once in the 12 * 64 = 768 bytes.
    EXPECT_FALSE (box.getAnimationFrame (5).isNull());
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return ! box.isPreloading(); }, 5000));
    EXPECT_EQ (box.getDecodedBytes(), 12 * oneFrame);
}

TEST (BoxPreload, NowDecodesAtOnce)
{
    const vq::box::Box box (writeBox ("fixtures/preload0.box", numberedFrames (6)));
    // No frame is fetched here, so the whole 384 bytes must come from the preload itself.
    box.preloadFrames (vq::box::Box::preloadNow);
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return ! box.isPreloading(); }, 5000));
    EXPECT_EQ (box.getDecodedBytes(), 6 * 4 * 4 * 4);
}

TEST (BoxPreload, DestroyingTheBoxStopsAWaitingThreadPromptly)
{
    const auto file = writeBox ("fixtures/preload-stop.box", numberedFrames (3));
    // Counting relative to this value keeps the test independent of preload threads that other
    // boxes may have running.
    const int before = countPreloadThreads();

    auto box = std::make_unique<vq::box::Box> (file);
    box->preloadFrames (vq::box::Box::preloadAfterFirstFrame);
    // Lets the thread start and appear in /proc before it is counted. A thread that is still
    // waiting for the first frame already counts as preloading.
    juce::Thread::sleep (50);
    EXPECT_TRUE (box->isPreloading());
    EXPECT_EQ (countPreloadThreads(), before + 1);

    const auto start = std::chrono::steady_clock::now();
    // No frame was ever fetched, so the destructor itself has to wake the waiting thread. The
    // count afterwards is taken without a wait, so the thread must have ended by the time reset
    // returns.
    box.reset();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);

    EXPECT_LT (elapsed.count(), 200);
    EXPECT_EQ (countPreloadThreads(), before);
}

TEST (BoxSweep, DropsOnlyFramesNobodyElseHolds)
{
    auto entries = numberedFrames (3);
    entries.push_back ({ "_hit_test.png", pngOf (4, 4, juce::Colours::white) });
    const vq::box::Box box (writeBox ("fixtures/sweep.box", entries));
    const auto oneFrame = (std::int64_t) 4 * 4 * 4;

    // This has to be a copy: a reference would add no holder, and the sweep would drop frame 0 as
    // well.
    const auto held = box.getAnimationFrame (0); // a copy shares the pixels
    box.getAnimationFrame (1);
    box.getAnimationFrame (2);
    // Three frames were fetched, yet four images are counted: the mask was decoded without being
    // asked for.
    EXPECT_EQ (box.getDecodedBytes(), 4 * oneFrame);

    // The long interval keeps the timer from firing during the test, so the direct call does the
    // sweeping and must also stop the timer.
    box.getSweepTimer().startTimer (60000);
    box.sweepFrames();
    EXPECT_EQ (box.getDecodedBytes(), 2 * oneFrame); // the held frame and the mask
    EXPECT_FALSE (box.getSweepTimer().isTimerRunning());

    // A dropped frame decodes again when next asked for.
    EXPECT_FALSE (box.getAnimationFrame (2).isNull());
    EXPECT_EQ (box.getDecodedBytes(), 3 * oneFrame);
    // The two holders are held and the box's own frame 0, so the sweep left their shared pixels
    // alone.
    EXPECT_EQ (held.getImage().getReferenceCount(), 2);
}
