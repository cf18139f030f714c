#pragma once

#include "widgets/box/Box.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vq::box
{
    /** Colour id whose alpha is the opacity of a disabled box widget (black, alpha 0.5, unless a
        component sets its own). */
    inline constexpr int disabledColourId = 0x2000a000;

    /** Base of the look-and-feels that draw widgets from a box. When destroyed it can have the box
        forget the frames nobody holds any more: sweep delay below 0 never, 0 at once, above 0
        after that many seconds. */
    class LookAndFeelBase : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeelBase (const Box& box, int sweepDelaySeconds);
        ~LookAndFeelBase() override;

        /** True where the box's hit-test mask is opaque at the logical point, or everywhere when
            the box has no mask. */
        virtual bool hitTestSprite (juce::Component& component, int x, int y);

        const Box& getBox() const noexcept { return box; }

    protected:
        const Box& box;
        int sweepDelaySeconds;
    };

    /** Base of the look-and-feels of widgets that do not move (knobs, switches). */
    class StationaryWidgetLookAndFeelBase : public LookAndFeelBase
    {
    public:
        using LookAndFeelBase::LookAndFeelBase;
    };

    /** Draws a rotary slider as one frame of the box's animation, picked by the slider position
        (the first frame at 0, the last at 1, an equal share of the travel each). */
    class KnobLaF : public StationaryWidgetLookAndFeelBase
    {
    public:
        /** With a mode, asks the box to preload its animation in that mode. */
        KnobLaF (const Box& box, std::optional<Box::PreloadFrames> preloadMode, int sweepDelaySeconds);
        KnobLaF (const Box& box, Box::PreloadFrames preloadMode, int sweepDelaySeconds);

        /** The frame shown for a slider position from 0 to 1 among numFrames frames. */
        static int getFrameIndex (int numFrames, float sliderPosition) noexcept;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    /** Draws a button from up to eight still images of the box: normal, over, pressed and
        disabled, for the toggled-on and the toggled-off state. The type names the image pair:
        0 on/off, 1 off/on, 2 up/down, 3 down/up, 4 left/right, 5 right/left, 6 in/out, 7 out/in
        (the first word is shown while the button is on); any other type shows nothing. */
    class SwitchLaF : public StationaryWidgetLookAndFeelBase
    {
    public:
        SwitchLaF (const Box& box, int type, int sweepDelaySeconds);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        /** One state's images. */
        struct Images
        {
            ScaledImage normal, over, pressed, disabled;
        };

        const Images& getOnImages() const noexcept { return onImages; }
        const Images& getOffImages() const noexcept { return offImages; }

    private:
        Images loadImages_ (const juce::String& word) const;

        Images offImages, onImages;
    };
}
