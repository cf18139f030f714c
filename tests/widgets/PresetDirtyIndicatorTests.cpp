// The dirty dot: its place by justification and its colour lookup.

#include "widgets/PresetDirtyIndicator.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Renders the component into a cleared image of its own size, so pixels can be checked without
    // a window; whatever the component leaves unpainted stays transparent.
    juce::Image paintOf (juce::Component& c)
    {
        auto image = zor::test::clearImage (c.getWidth(), c.getHeight());
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }
}

TEST (PresetDirtyIndicator, DotPlacedByJustification)
{
    // The dot is as wide as the shorter side, and the justification shares out the rest. At 12 x
    // 20 the dot is 12 wide and 8 pixels are left over, so y is 0, 4 or 8 for top, centred and
    // bottom. At 30 x 10, 20 are left over, so x is 10 when centred and 20 at the right.
    struct Case { int width, height, justification; juce::Rectangle<float> dot; };
    const Case cases[] = {
        { 12, 20, juce::Justification::topLeft, { 0, 0, 12, 12 } },
        { 12, 20, juce::Justification::centred, { 0, 4, 12, 12 } },
        { 12, 20, juce::Justification::bottomRight, { 0, 8, 12, 12 } },
        { 30, 10, juce::Justification::centred, { 10, 0, 10, 10 } },
        { 30, 10, juce::Justification::right, { 20, 0, 10, 10 } },
        { 30, 10, juce::Justification::centred | juce::Justification::right, { 10, 0, 10, 10 } },   // centred wins
        { 10, 30, juce::Justification::bottom | juce::Justification::verticallyCentred, { 0, 10, 10, 10 } },
    };

    for (const auto& c : cases)
    {
        vq::PresetDirtyIndicator indicator ("presetDirtyIndicator");
        indicator.setSize (c.width, c.height);

        // The top-left case never calls the setter, so it checks the default placement.
        if (c.justification != juce::Justification::topLeft)
            indicator.setJustification (c.justification);

        EXPECT_EQ (indicator.getDotArea(), c.dot) << c.width << "x" << c.height << " " << c.justification;

        // The pixels agree: the dot's centre is painted, a point outside it is not.
        indicator.setColour (vq::PresetDirtyIndicator::dirtyIndicatorColourId, juce::Colours::red);
        const auto image = paintOf (indicator);
        const auto centre = c.dot.getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::red);

        // Tries the two opposite corners of the component.
        for (const auto& p : { juce::Point<int> (0, 0), { c.width - 1, c.height - 1 } })
        {
            // A corner within half a pixel of the dot's box is not judged. For the centred dot at
            // 12 x 20 the grown box spans y 3.5 to 16.5, so both (0, 0) and (11, 19) have to be
            // transparent.
            if (! c.dot.reduced (-0.5f).contains (p.toFloat()))
                EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
        }
    }
}

TEST (PresetDirtyIndicator, ColourFromItselfItsParentsOrBlack)
{
    vq::PresetDirtyIndicator indicator ("presetDirtyIndicator");
    EXPECT_EQ (indicator.getName(), "presetDirtyIndicator");
    EXPECT_TRUE (indicator.getTooltip().isEmpty());
    EXPECT_EQ (indicator.getJustification(), juce::Justification::topLeft);
    indicator.setSize (10, 10);

    // Nobody set the colour: black, without JUCE's complaint about an unknown colour.
    EXPECT_EQ (paintOf (indicator).getPixelAt (5, 5), juce::Colours::black);

    juce::Component parent;
    parent.addAndMakeVisible (indicator);
    parent.setColour (vq::PresetDirtyIndicator::dirtyIndicatorColourId, juce::Colours::blue);
    EXPECT_EQ (paintOf (indicator).getPixelAt (5, 5), juce::Colours::blue);

    juce::LookAndFeel_V4 look;
    look.setColour (vq::PresetDirtyIndicator::dirtyIndicatorColourId, juce::Colours::green);
    // The parent's own blue is removed so that the green can only come from the look and feel.
    parent.removeColour (vq::PresetDirtyIndicator::dirtyIndicatorColourId);
    parent.setLookAndFeel (&look);
    EXPECT_EQ (paintOf (indicator).getPixelAt (5, 5), juce::Colours::green);

    // Set while the parent's look and feel still offers green, to show that the indicator's own
    // colour comes first.
    indicator.setColour (vq::PresetDirtyIndicator::dirtyIndicatorColourId, juce::Colours::red);
    EXPECT_EQ (paintOf (indicator).getPixelAt (5, 5), juce::Colours::red);

    // `look` is declared after `parent` and so destroyed before it; the parent must let go of it
    // first.
    parent.setLookAndFeel (nullptr);
    parent.removeChildComponent (&indicator);
}
