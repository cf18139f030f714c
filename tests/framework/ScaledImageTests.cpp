#include "framework/assets/ScaledImage.h"

#include <gtest/gtest.h>

TEST (ScaledImage, ReadsTheDensityFromTheFileName)
{
    struct Case { const char* name; int scale; };

    for (const auto& c : { Case { "knob@2x.png", 2 }, Case { "images/knob@1x.png", 1 }, Case { "a@b@3x.jpg", 3 },
                           Case { "knob@2x", 2 }, Case { "knob@12x.png", 0 }, Case { "knob@2X.png", 0 },
                           Case { "knob.png", 0 }, Case { "knob@x2.png", 0 }, Case { "knob@2x@big.png", 0 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ScaledImage::getScaleFromFileName (c.name), c.scale);
    }
}

TEST (ScaledImage, BoundsAreThePixelSizeOverTheScale)
{
    const ScaledImage image (juce::Image (juce::Image::ARGB, 21, 9, true), 2);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 10, 4));
    EXPECT_EQ (image.getFloatBounds(), juce::Rectangle<float> (0.0f, 0.0f, 10.5f, 4.5f));

    const ScaledImage empty;
    EXPECT_TRUE (empty.isNull());
    EXPECT_EQ (empty.getScale(), 0);
    EXPECT_TRUE (empty.getBounds().isEmpty());
    EXPECT_FALSE (empty.hitTest (0, 0));
}

TEST (ScaledImage, HitTestLooksAtEveryPixelBehindTheLogicalPoint)
{
    juce::Image pixels (juce::Image::ARGB, 4, 4, true);
    pixels.setPixelAt (3, 1, juce::Colours::white.withAlpha ((juce::uint8) 1)); // logical (1, 0)
    const ScaledImage image (pixels, 2);

    EXPECT_TRUE (image.hitTest (1, 0));
    EXPECT_FALSE (image.hitTest (0, 0));
    EXPECT_FALSE (image.hitTest (1, 1));
    EXPECT_FALSE (image.hitTest (5, 5)); // outside
}

TEST (ScaledImage, DrawsAtLogicalCoordinates)
{
    // A 2x image of 4 x 4 pixels covers 2 x 2 logical units: drawn at (3, 1) onto a 1x canvas
    // it fills exactly (3, 1) to (5, 3).
    juce::Image pixels (juce::Image::ARGB, 4, 4, true);
    pixels.clear (pixels.getBounds(), juce::Colours::red);
    const ScaledImage image (pixels, 2);

    juce::Image canvas (juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g (canvas);
        image.draw (g, 3, 1);
    }

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 3 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ (canvas.getPixelAt (x, y).getAlpha(), inside ? 255 : 0) << x << ", " << y;
        }

    // The source-area form: the logical left half of a two-coloured image into a 1 x 2 area.
    pixels.clear ({ 2, 0, 2, 4 }, juce::Colours::blue);
    juce::Image second (juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g (second);
        image.draw (g, { 6, 6, 1, 2 }, { 0, 0, 1, 2 });
    }
    EXPECT_EQ (second.getPixelAt (6, 6), juce::Colours::red);
    EXPECT_EQ (second.getPixelAt (6, 7), juce::Colours::red);
    EXPECT_EQ (second.getPixelAt (7, 6).getAlpha(), 0);
}

TEST (ScaledImage, RescaleRoundsThePixelSizeUp)
{
    juce::Image source (juce::Image::RGB, 5, 3, true);
    source.clear (source.getBounds(), juce::Colours::yellow);

    const auto doubled = rescaleImage (source, 2.0f);
    EXPECT_EQ (doubled.getBounds(), juce::Rectangle<int> (0, 0, 10, 6));
    EXPECT_EQ (doubled.getFormat(), juce::Image::RGB);
    EXPECT_EQ (doubled.getPixelAt (5, 3), juce::Colours::yellow);

    EXPECT_EQ (rescaleImage (source, 0.5f).getBounds(), juce::Rectangle<int> (0, 0, 3, 2));
    EXPECT_FALSE (rescaleImage ({}, 2.0f).isValid());
}
