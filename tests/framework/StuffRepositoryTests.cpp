/*
 * Builds small skin archives, loads them into a repository and checks what can be looked up
 * afterwards. Most tests go through LoadedArchive, which sets the display scale, writes the
 * entries to a temporary file and loads that file with the digest it was given back. The scale
 * comes before the load because images are filed for a particular display. Tests of refused
 * archives call loadFromFile themselves, since they need a wrong digest or file contents the
 * fixture would not write. A successful load and a filled repository are separate results, so
 * tests check both where it matters.
 */
#include "framework/assets/StuffRepository.h"

#include <gtest/gtest.h>

#include "ArchiveFixture.h"
#include "support/TestSupport.h"

using zor::test::ArchiveEntry;
using zor::test::pngBytes;
using zor::test::textBytes;

namespace
{
    // The rectangle is filled, which gives the parsed drawing bounds that are not empty.
    const juce::String trashSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                                  "<rect x=\"2\" y=\"4\" width=\"12\" height=\"11\" fill=\"#bcbbb5\"/></svg>";

    /** Loads entries into a repository prepared for the given display scale. */
    struct LoadedArchive
    {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so the outcome is kept in
        // loaded and each test asserts it before looking anything up.
        LoadedArchive (const std::vector<ArchiveEntry>& entries, double displayScale = 1.0)
        {
            repository.setDisplayScale (displayScale);
            const auto digest = zor::test::writeSkinArchive (file, entries);
            loaded = repository.loadFromFile (file, digest);
        }

        // The order of these members matters: file is initialised from folder, and the folder is
        // destroyed last, after the repository that read from it.
        zor::test::TempFolder folder;
        juce::File file { folder.getChildFile ("skin.bin") };
        vq::StuffRepository repository;
        bool loaded = false;
    };

    // One pixel is enough, because the test images are made from a single colour.
    juce::Colour pixelOf (const ScaledImage& image)
    {
        return image.getImage().getPixelAt (0, 0);
    }
}

TEST (StuffRepository, FilesTheDensityDrawnForTheDisplayWhateverTheArchiveOrder)
{
    const auto red = juce::Colours::red, blue = juce::Colours::blue;
    // Both variants stand for the same image of 10 x 6 logical units. Their different colours show
    // which of them was filed.
    const ArchiveEntry oneX { "images/knob@1x.png", pngBytes (10, 6, red) };
    const ArchiveEntry twoX { "images/knob@2x.png", pngBytes (20, 12, blue) };

    struct Case { double displayScale; bool oneXFirst; int scale; juce::Colour colour; };

    // Each scale is tried with both archive orders, so a repository that simply kept the first or
    // the last variant would fail one of the two.
    for (const auto& c : { Case { 2.0, true, 2, blue }, Case { 2.0, false, 2, blue },
                           Case { 1.0, true, 1, red }, Case { 1.0, false, 1, red } })
    {
        SCOPED_TRACE (juce::String (c.displayScale) + (c.oneXFirst ? " 1x first" : " 2x first"));
        LoadedArchive archive (c.oneXFirst ? std::vector<ArchiveEntry> { oneX, twoX }
                                           : std::vector<ArchiveEntry> { twoX, oneX },
                               c.displayScale);
        ASSERT_TRUE (archive.loaded);
        ASSERT_TRUE (archive.repository.hasImage ("knob"));
        // The full name is the path with a leading slash, without the density mark and the suffix;
        // images are found by their short name too.
        ASSERT_TRUE (archive.repository.hasImage ("/images/knob"));

        const auto image = archive.repository.getImage ("knob");
        EXPECT_EQ (image.getScale(), c.scale);
        // Counts real pixels, 20 at scale 2, while getBounds() below stays at the logical 10 x 6
        // for both scales.
        EXPECT_EQ (image.getImage().getWidth(), 10 * c.scale);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 10, 6));
        EXPECT_EQ (pixelOf (image), c.colour);
    }
}

TEST (StuffRepository, RescalesAnOtherDensityAndKeepsAnUndeclaredOne)
{
    LoadedArchive archive ({ { "images/solo@1x.png", pngBytes (7, 5, juce::Colours::green) },
                             { "images/plain.png", pngBytes (9, 4, juce::Colours::green) } },
                           2.0);
    ASSERT_TRUE (archive.loaded);

    // Only the 1x variant exists: doubled to 14 x 10 pixels, still 7 x 5 logical.
    const auto solo = archive.repository.getImage ("solo");
    EXPECT_EQ (solo.getScale(), 2);
    EXPECT_EQ (solo.getImage().getBounds(), juce::Rectangle<int> (0, 0, 14, 10));
    EXPECT_EQ (solo.getBounds(), juce::Rectangle<int> (0, 0, 7, 5));
    // The original ends at pixel (6, 4), so colour at (7, 5) shows that the picture itself was
    // enlarged and not just its canvas.
    EXPECT_EQ (solo.getImage().getPixelAt (7, 5), juce::Colours::green);

    // No density in the name: taken as drawn for this display, pixels unchanged.
    const auto plain = archive.repository.getImage ("plain");
    EXPECT_EQ (plain.getScale(), 2);
    EXPECT_EQ (plain.getImage().getBounds(), juce::Rectangle<int> (0, 0, 9, 4));
    // Half of 9 is 4.5, and the whole-number bounds drop the fraction.
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 4, 2));
    EXPECT_FLOAT_EQ (plain.getFloatHeight(), 2.0f);
}

TEST (StuffRepository, FindsFontsUnderTheirShortAndFullNames)
{
    // The second entry lies in the fonts folder without being a font, so the folder alone must not
    // decide what is filed.
    LoadedArchive archive ({ { "fonts/Title.bin", zor::test::typefaceBytes ("Title Face") },
                             { "fonts/readme.txt", textBytes ("not a font") } });
    ASSERT_TRUE (archive.loaded);

    const auto shortName = archive.repository.getTypeface ("Title");
    const auto fullName = archive.repository.getTypeface ("/fonts/Title");
    ASSERT_NE (shortName, nullptr);
    // Both names lead to the same typeface object, not to two copies of it.
    EXPECT_EQ (shortName, fullName);
    EXPECT_EQ (shortName->getName(), "Title Face");

    juce::Path outline;
    // The character code serves as the glyph number, which is how JUCE's custom typefaces number
    // their glyphs.
    EXPECT_TRUE (shortName->getOutlineForGlyph ('A', outline));
    EXPECT_FALSE (outline.isEmpty());

    EXPECT_EQ (archive.repository.getTypeface ("readme"), nullptr);
    EXPECT_EQ (archive.repository.getTypeface ("Missing"), nullptr);
}

TEST (StuffRepository, LoadsTrueTypeFontsFromTheArchive)
{
    // A real font file from the system. Where it is not installed the test is skipped, not failed.
    const juce::File dejaVu ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

    if (! dejaVu.existsAsFile())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";

    juce::MemoryBlock ttf;
    ASSERT_TRUE (dejaVu.loadFileAsData (ttf));
    LoadedArchive archive ({ { "fonts/Body.ttf", ttf } });
    ASSERT_TRUE (archive.loaded);

    const auto typeface = archive.repository.getTypeface ("Body");
    ASSERT_NE (typeface, nullptr);
    EXPECT_GT (juce::Font (typeface).getStringWidthFloat ("Hello"), 0.0f);
}

TEST (StuffRepository, ReadsNamedPointsAndRectangles)
{
    // The file name decides whether lines are read as points or as rectangles, and it is not part
    // of the key. The key is the file's folder followed by the name before the colon, so knob1 in
    // layout/points.txt becomes /layout/knob1 and a file at the root gives /origin.
    LoadedArchive archive ({
        { "layout/points.txt", textBytes ("# knob positions\n"
                                          "knob1: 10, 20   # the big one\n"
                                          "\n"
                                          "   \t\n"
                                          "knob2 :-5,7px\n"
                                          "knob2: 3, 4\n"
                                          "no colon here\n") },
        { "layout/rectangles.txt", textBytes ("meter: 1, 2, 30, 40\n"
                                              "short: 5, 6, 7   # no height\n"
                                              "blank:\n") },
        { "points.txt", textBytes ("origin: 1, 1\n") },
        { "other/Points.TXT", textBytes ("shout: 9, 9\n") } });
    ASSERT_TRUE (archive.loaded);
    const auto& repository = archive.repository;

    // The text from the # onwards and the spaces around the numbers have been dropped.
    EXPECT_EQ (repository.getPoint ("/layout/knob1"), juce::Point<int> (10, 20));
    EXPECT_EQ (repository.getPoint ("/layout/knob2"), juce::Point<int> (3, 4)); // a later line replaces
    EXPECT_EQ (repository.getPoint ("/origin"), juce::Point<int> (1, 1));
    EXPECT_EQ (repository.getPoint ("/other/shout"), juce::Point<int> (9, 9)); // suffix ignores case
    // A line without a colon files nothing, and the lines before it are still read.
    EXPECT_FALSE (repository.getPoint ("/layout/no colon here").has_value());

    EXPECT_EQ (repository.getRectangle ("/layout/meter"), juce::Rectangle<int> (1, 2, 30, 40));
    // Numbers that are not given count as zero, here the height.
    EXPECT_EQ (repository.getRectangle ("/layout/short"), juce::Rectangle<int> (5, 6, 7, 0));
    // With nothing after the colon, all four numbers are zero.
    EXPECT_EQ (repository.getRectangle ("/layout/blank"), juce::Rectangle<int>());
}

TEST (StuffRepository, FilesDrawingsAndXmlAndIgnoresUnknownKinds)
{
    LoadedArchive archive ({ { "vector/trash.svg", textBytes (trashSvg) },
                             { "vector/broken.svg", textBytes ("this is no svg") },
                             { "layouts/panel.xml", textBytes ("<panel width=\"640\"/>") },
                             { "notes/readme", textBytes ("plain text") } });
    // An entry that cannot be parsed or has no known suffix does not make the load fail; it is
    // merely left out.
    ASSERT_TRUE (archive.loaded);
    const auto& repository = archive.repository;

    ASSERT_NE (repository.getDrawable ("/vector/trash"), nullptr);
    EXPECT_FALSE (repository.getDrawable ("/vector/trash")->getDrawableBounds().isEmpty());
    // An SVG is filed twice under one name, as a drawing and as the XML it was parsed from.
    ASSERT_NE (repository.getXmlDocument ("/vector/trash"), nullptr);
    EXPECT_TRUE (repository.getXmlDocument ("/vector/trash")->hasTagName ("svg"));
    EXPECT_EQ (repository.getDrawable ("vector/trash"), nullptr); // drawings need the exact name

    EXPECT_EQ (repository.getDrawable ("/vector/broken"), nullptr);
    // Text that does not parse is filed under neither kind.
    EXPECT_EQ (repository.getXmlDocument ("/vector/broken"), nullptr);

    ASSERT_NE (repository.getXmlDocument ("/layouts/panel"), nullptr);
    EXPECT_EQ (repository.getXmlDocument ("/layouts/panel")->getIntAttribute ("width"), 640);
    EXPECT_EQ (repository.getXmlDocument ("/notes/readme"), nullptr);
}

TEST (StuffRepository, NeverFilesHiddenFilesOrFolderEntries)
{
    // Apart from the folder entry, the contents are of the same kinds that other tests file
    // successfully, so a leading dot in the file name is the reason they are left out. It counts
    // at the root as well as inside folders.
    LoadedArchive archive ({ { "vector/", {} },
                             { ".hidden.svg", textBytes (trashSvg) },
                             { "vector/.trash.svg", textBytes (trashSvg) },
                             { "images/.knob@1x.png", pngBytes (4, 4, juce::Colours::red) },
                             { "fonts/.Title.bin", zor::test::typefaceBytes ("Hidden") } });
    ASSERT_TRUE (archive.loaded);
    // Checks the kinds together, so a hidden entry filed as anything would show.
    EXPECT_TRUE (archive.repository.isEmpty());
}

TEST (StuffRepository, RejectsArchivesThatFailTheDigestOrAreNoZip)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("skin.bin");
    const std::vector<ArchiveEntry> entries { { "vector/trash.svg", textBytes (trashSvg) } };

    {
        SCOPED_TRACE ("missing file");
        vq::StuffRepository repository;
        EXPECT_FALSE (repository.loadFromFile (file, "d41d8cd98f00b204e9800998ecf8427e"));
        EXPECT_TRUE (repository.isEmpty());
    }
    {
        SCOPED_TRACE ("wrong digest, also in upper case");
        const auto digest = zor::test::writeSkinArchive (file, entries);

        // The second text is the right digest in capitals: the comparison respects case, and
        // digests must be given as writeSkinArchive returns them.
        for (const auto& expected : { juce::String ("0123456789abcdef0123456789abcdef"), digest.toUpperCase() })
        {
            vq::StuffRepository repository;
            EXPECT_FALSE (repository.loadFromFile (file, expected));
            EXPECT_TRUE (repository.isEmpty());
        }

        vq::StuffRepository repository;
        // The counterpart to the loop: the same file loads with its exact digest, so the refusals
        // above were due to the digest alone.
        EXPECT_TRUE (repository.loadFromFile (file, digest));
        EXPECT_FALSE (repository.isEmpty());
    }
    {
        SCOPED_TRACE ("a zip that was never enciphered");
        // The digest matches the file here, so the refusal has to come from a later step:
        // deciphering plain zip bytes leaves something that is no zip.
        const auto digest = zor::test::writeArchive (file, zor::test::zipBytes (entries));
        vq::StuffRepository repository;
        EXPECT_FALSE (repository.loadFromFile (file, digest));
        EXPECT_TRUE (repository.isEmpty());
    }
    {
        SCOPED_TRACE ("enciphered bytes that are no zip");
        auto bytes = textBytes ("this is not a zip archive, just some text of a decent length");
        // Works on the bytes in place. The digest is taken from the result, so this file also
        // passes the digest check and fails when it is opened as a zip.
        zor::test::encipher (bytes);
        const auto digest = zor::test::writeArchive (file, bytes);
        vq::StuffRepository repository;
        EXPECT_FALSE (repository.loadFromFile (file, digest));
    }
    {
        SCOPED_TRACE ("a valid empty zip is accepted");
        // The returned true means that the archive was sound, not that anything was filed from it.
        const auto digest = zor::test::writeSkinArchive (file, {});
        vq::StuffRepository repository;
        EXPECT_TRUE (repository.loadFromFile (file, digest));
        EXPECT_TRUE (repository.isEmpty());
    }
}

TEST (StuffRepository, FilesForThePrimaryDisplayUnlessToldOtherwise)
{
    // Without a display the primary scale is 1; the value is read once and stays.
    const auto primary = vq::StuffRepository::getPrimaryDisplayScale();
    EXPECT_GE (primary, 1.0);
    EXPECT_EQ (vq::StuffRepository::getPrimaryDisplayScale(), primary);

    vq::StuffRepository repository;
    EXPECT_EQ (repository.getDisplayScale(), primary);
    // Overrides the scale taken from the primary display, which a new repository starts with.
    repository.setDisplayScale (2.0);
    EXPECT_EQ (repository.getDisplayScale(), 2.0);
}
