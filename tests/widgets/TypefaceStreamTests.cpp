// The typeface converter: a DejaVu font becomes a custom-typeface stream that JUCE reads back
// with the given name, its bold flag and real glyphs; anything else gives nothing.

#include "tools/typefaces/TypefaceStream.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::File dejaVuFolder ("/usr/share/fonts/truetype/dejavu");
}

TEST (TypefaceStream, ConvertsAFontAndReadsBack)
{
    const auto font = dejaVuFolder.getChildFile ("DejaVuSans-Bold.ttf");
    ASSERT_TRUE (font.existsAsFile());

    const auto stream = zor::tools::makeTypefaceStream (font, "Panel Bold", "Bold");
    ASSERT_GT (stream.getSize(), 1000u);

    juce::MemoryInputStream in (stream, false);
    juce::CustomTypeface typeface (in);
    EXPECT_EQ (typeface.getName(), "Panel Bold");
    EXPECT_EQ (typeface.getStyle(), "Bold");
    EXPECT_GT (typeface.getStringWidth ("Zor"), 0.5f);

    juce::Path glyph;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac")), glyphs, offsets);   // e acute, euro
    ASSERT_EQ (glyphs.size(), 2);
    EXPECT_TRUE (typeface.getOutlineForGlyph (glyphs[0], glyph));
    EXPECT_FALSE (glyph.isEmpty());
    EXPECT_TRUE (typeface.getOutlineForGlyph (glyphs[1], glyph));
    EXPECT_FALSE (glyph.isEmpty());

    // The same input gives the same bytes.
    EXPECT_EQ (zor::tools::makeTypefaceStream (font, "Panel Bold", "Bold"), stream);

    // A style without the word Bold keeps the flag off.
    const auto semibold = zor::tools::makeTypefaceStream (font, "Panel Semibold", "Semibold");
    juce::MemoryInputStream semiboldIn (semibold, false);
    EXPECT_EQ (juce::CustomTypeface (semiboldIn).getStyle(), "Regular");
}

TEST (TypefaceStream, RefusesWhatIsNoFont)
{
    zor::test::TempFolder folder;
    const auto text = folder.getChildFile ("not-a-font.ttf");
    ASSERT_TRUE (text.replaceWithText ("this is no font"));

    EXPECT_EQ (zor::tools::makeTypefaceStream (text, "X", "Regular").getSize(), 0u);
    EXPECT_EQ (zor::tools::makeTypefaceStream (folder.getChildFile ("missing.ttf"), "X", "Regular").getSize(), 0u);
    EXPECT_EQ (zor::tools::makeTypefaceStream (folder.getFile(), "X", "Regular").getSize(), 0u);
}
