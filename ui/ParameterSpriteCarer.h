#pragma once

#include "editor/PluginWidgetCarers.h"
#include "widgets/box/SpriteComponent.h"

namespace vq
{
    /** Shows a parameter's integer value as the frame of a sprite (a light): values below 0
        show the first frame, values past the last frame the last one; inverted counts the
        frames from the end. The sprite only shows; it changes nothing. */
    class ParameterSpriteCarer : public SingleParameterWidgetCarer
    {
    public:
        ParameterSpriteCarer (PluginCore& core, const ParamHandle& handle, box::SpriteComponent& sprite);

        /** The frame shown for a value among numFrames frames (-1 when there are none). */
        static int getFrameFor (int value, int numFrames, bool inverted) noexcept;

        void updateWidget() override;

        bool inverted = false;

    private:
        box::SpriteComponent& sprite;
    };
}
