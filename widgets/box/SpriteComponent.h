#pragma once

#include "widgets/box/Box.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vq
{
    /** A component that shows one of a number of frames, chosen by the program. */
    class AbstractSpriteComponent : public juce::Component
    {
    public:
        /** Shows the frame at index; ignored when out of range or already shown. */
        void setFrame (int index);

        int getCurrentFrame() const noexcept { return currentFrame; }

        virtual int getNumFrames() = 0;

    protected:
        int currentFrame = 0;
    };
}

namespace vq::box
{
    /** A light or other sprite: shows one animation frame of a box, clickable only where the
        box's hit-test mask is opaque (everywhere without a mask). */
    class SpriteComponent : public AbstractSpriteComponent
    {
    public:
        /** With a mode, asks the box to preload its animation in that mode. A box with a mask
            sizes the component to the mask. */
        SpriteComponent (const Box& box, std::optional<Box::PreloadFrames> preloadMode);
        SpriteComponent (const Box& box, Box::PreloadFrames preloadMode);

        int getNumFrames() override;
        void paint (juce::Graphics&) override;
        bool hitTest (int x, int y) override;

        const Box& getBox() const noexcept { return box; }

    private:
        const Box& box;
    };
}
