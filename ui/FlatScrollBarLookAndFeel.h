#pragma once

// A flat scroll bar: a track, a thumb inset from it, optional rounded corners, no buttons.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace trel
{
    /** Scroll bars drawn flat: the track in the bar's track (or background) colour, the thumb
        in thumbColourId, lightened by the two overlay colours while hovered or pressed. The
        owner sets the fields and colours. */
    class FlatScrollBarLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        enum ColourIds
        {
            thumbHoverOverlayColourId = 0x0fed0010,
            thumbPressedOverlayColourId = 0x0fed0011
        };

        FlatScrollBarLookAndFeel() = default;

        int defaultWidth = 12;
        /** The thumb's distance from the track's edges: top, left, bottom, right. */
        std::array<int, 4> thumbInsets { 0, 0, 0, 0 };
        bool buttonsVisible = false;
        /** Corner radii: top left, top right, bottom left, bottom right. */
        std::array<float, 4> cornerRadii { 0.0f, 0.0f, 0.0f, 0.0f };

        bool areScrollbarButtonsVisible() override;
        void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                                  bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
        juce::ImageEffectFilter* getScrollbarEffect() override;
        int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
        int getDefaultScrollbarWidth() override;
        int getScrollbarButtonSize (juce::ScrollBar&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatScrollBarLookAndFeel)
    };
}
