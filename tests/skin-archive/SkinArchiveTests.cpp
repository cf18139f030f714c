#include "framework/assets/StuffRepository.h"

#include "SkinArchiveDigest.h"

#include <gtest/gtest.h>

namespace
{
    juce::File builtArchive()
    {
        return juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX/box_main.bin");
    }
}

TEST (SkinArchive, LoadsFromTheBuildTreeWithTheDigestTheBuildRecorded)
{
    vq::StuffRepository repository;
    ASSERT_TRUE (builtArchive().existsAsFile()) << builtArchive().getFullPathName();
    EXPECT_TRUE (repository.loadFromFile (builtArchive(), zor::buildconfig::skinArchiveMd5));

    vq::StuffRepository other;
    EXPECT_FALSE (other.loadFromFile (builtArchive(), "00000000000000000000000000000000"));
}

TEST (SkinArchive, OffersEveryTypefaceAndDrawingTheInterfaceAsksFor)
{
    vq::StuffRepository repository;
    ASSERT_TRUE (repository.loadFromFile (builtArchive(), zor::buildconfig::skinArchiveMd5));

    for (const auto* name : { "Myriad Pro Regular", "Myriad Pro Semibold" })
    {
        SCOPED_TRACE (name);
        const auto typeface = repository.getTypeface (name);
        ASSERT_NE (typeface, nullptr);
        EXPECT_GT (typeface->getAscent(), 0.5f);
        EXPECT_LT (typeface->getAscent(), 1.0f);

        // Text of the interface renders with real outlines, including the non-ASCII symbols.
        const juce::Font font (typeface);
        EXPECT_GT (font.withHeight (18.0f).getStringWidthFloat (juce::String::fromUTF8 ("PRESETS ÄÖÜ äöü")), 60.0f);

        for (const juce::juce_wchar c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0xe9, (juce::juce_wchar) 0x2026, (juce::juce_wchar) 0x221e })
        {
            juce::Path outline;
            typeface->getOutlineForGlyph ((int) c, outline);
            EXPECT_FALSE (outline.isEmpty()) << (int) c;
        }
    }

    // The semibold face is the heavier one.
    juce::Path regular, semibold;
    repository.getTypeface ("Myriad Pro Regular")->getOutlineForGlyph ('l', regular);
    repository.getTypeface ("Myriad Pro Semibold")->getOutlineForGlyph ('l', semibold);
    EXPECT_GT (semibold.getBounds().getWidth(), regular.getBounds().getWidth());

    auto* trash = repository.getDrawable ("/vector/trash");
    ASSERT_NE (trash, nullptr);
    EXPECT_FALSE (trash->getDrawableBounds().isEmpty());
    EXPECT_NE (trash->createCopy(), nullptr); // the preset overlay's buttons take copies
}
