/*
 * Carries a parameter's value one way, from the current setup to a sprite's frame, and leaves the
 * sprite as it is when the setup or the parameter is absent.
 */
#include "ui/ParameterSpriteCarer.h"

namespace vq
{
    ParameterSpriteCarer::ParameterSpriteCarer (PluginCore& c, const ParamHandle& h, box::SpriteComponent& s)
        : SingleParameterWidgetCarer (c, h), sprite (s)
    {
    }

    int ParameterSpriteCarer::getFrameFor (int value, int numFrames, bool invert) noexcept
    {
        // With 4 frames, value 7 is held at frame 3, and inverting then turns it into frame 0.
        int frame = value < 0 ? 0 : (value < numFrames ? value : numFrames - 1);

        if (invert)
            frame = numFrames - 1 - frame;

        return frame;
    }

    void ParameterSpriteCarer::updateWidget()
    {
        if (isInert())
            return;

        auto* setup = core.getSetup();

        if (setup == nullptr || setup->getParameter (handle) == nullptr)
            return;

        // The sprite ignores a frame outside its range (as for a box without frames).
        sprite.setFrame (getFrameFor (setup->getParameterIntValue (handle), sprite.getNumFrames(), inverted));
    }
}
