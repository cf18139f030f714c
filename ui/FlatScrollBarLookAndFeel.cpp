/*
 * Paints a scroll bar as two filled shapes, the track over the whole bar and the thumb inset
 * within it, and answers the size questions JUCE asks when laying the bar out. The minimum thumb
 * size adds back the insets that drawing takes off, so the two must change together. Fields and
 * colours are read afresh on each call, so a bar needs a repaint after they change.
 */
#include "ui/FlatScrollBarLookAndFeel.h"

#include "widgets/ComponentContainer.h"

namespace trel
{
    namespace
    {
        // Indices into thumbInsets; the order must match that field's.
        enum Inset { top, left, bottom, right };

        void fillRounded (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area, const std::array<float, 4>& radii)
        {
            fillRectangleWithRoundedCorners (g, colour, area, radii[0], radii[1], radii[2], radii[3]);
        }
    }

    bool FlatScrollBarLookAndFeel::areScrollbarButtonsVisible() { return buttonsVisible; }

    // Draws nothing, so with buttonsVisible set the buttons take up room but stay blank.
    void FlatScrollBarLookAndFeel::drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) {}

    void FlatScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                  bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
    {
        // The track colour counts only if set on the bar or in this look and feel; otherwise the
        // background colour is used.
        const bool trackSpecified = bar.isColourSpecified (juce::ScrollBar::trackColourId) || isColourSpecified (juce::ScrollBar::trackColourId);
        const auto track = bar.findColour (trackSpecified ? juce::ScrollBar::trackColourId : juce::ScrollBar::backgroundColourId);
        fillRounded (g, track, juce::Rectangle<int> (x, y, width, height).toFloat(), cornerRadii);

        // A disabled bar shows its track without a thumb.
        if (! bar.isEnabled())
            return;

        auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);

        // Pressed wins over hovered, as both can be true at once.
        if (mouseDown)
            thumb = thumb.overlaidWith (bar.findColour (thumbPressedOverlayColourId));
        else if (mouseOver)
            thumb = thumb.overlaidWith (bar.findColour (thumbHoverOverlayColourId));

        const auto& in = thumbInsets;
        // thumbStart and thumbSize run along the bar's axis. A vertical bar at x 0, 12 wide, with
        // insets of 2 and a thumb of 30 at 40 gives x 2, y 42, 8 x 26.
        const auto area = vertical ? juce::Rectangle<int> (x + in[left], thumbStart + in[top], width - in[left] - in[right],
                                                           thumbSize - in[top] - in[bottom])
                                   : juce::Rectangle<int> (thumbStart + in[left], y + in[top], thumbSize - in[left] - in[right],
                                                           height - in[top] - in[bottom]);
        fillRounded (g, thumb, area.toFloat(), cornerRadii);
    }

    juce::ImageEffectFilter* FlatScrollBarLookAndFeel::getScrollbarEffect() { return nullptr; }

    int FlatScrollBarLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
    {
        const auto& in = thumbInsets;

        // The visible thumb is at least 10 long and no shorter than it is thick: 12 wide with
        // insets of 2 gives 2 + 2 + 10 = 14.
        if (bar.isVertical())
            return in[top] + in[bottom] + juce::jmax (10, bar.getWidth() - in[left] - in[right]);

        return in[left] + in[right] + juce::jmax (10, bar.getHeight() - in[top] - in[bottom]);
    }

    int FlatScrollBarLookAndFeel::getDefaultScrollbarWidth() { return defaultWidth; }

    int FlatScrollBarLookAndFeel::getScrollbarButtonSize (juce::ScrollBar& bar)
    {
        // Makes the buttons square.
        return bar.isVertical() ? bar.getWidth() : bar.getHeight();
    }
}
