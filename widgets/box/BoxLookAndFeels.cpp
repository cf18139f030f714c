/*
 * Draws knobs and switches from a box's images. A knob maps its slider position to an animation
 * frame at each paint, while a switch loads its images at construction and only selects among them
 * when painting. Both hold the box by reference, so it must outlive them: even the base destructor
 * uses it, to run or schedule the sweep of frames.
 */
#include "widgets/box/BoxLookAndFeels.h"

namespace vq::box
{
    namespace
    {
        // Looks at the component's own colour first, then at its look-and-feel; passing false
        // leaves parent components out.
        float disabledOpacity (const juce::Component& component)
        {
            return component.findColour (disabledColourId, false).getFloatAlpha();
        }
    }

    LookAndFeelBase::LookAndFeelBase (const Box& boxToUse, int sweepDelay)
        : box (boxToUse), sweepDelaySeconds (sweepDelay)
    {
        // Registers the fallback that disabledOpacity finds; JUCE asserts when a look-and-feel is
        // asked for a colour id it does not have.
        setColour (disabledColourId, juce::Colours::black.withAlpha (0.5f));
    }

    LookAndFeelBase::~LookAndFeelBase()
    {
        if (sweepDelaySeconds < 0 || ! box.hasFrames())
            return;

        auto& timer = box.getSweepTimer();

        // Zero sweeps inside the destructor. A positive delay needs JUCE's message loop, so it is
        // dropped when no message manager exists, as late in shutdown. Starting a timer that
        // already runs restarts its countdown.
        if (sweepDelaySeconds == 0)
            timer.timerCallback();
        else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            timer.startTimer (sweepDelaySeconds * 1000);
    }

    bool LookAndFeelBase::hitTestSprite (juce::Component&, int x, int y)
    {
        const auto& mask = box.getHitTestImage();
        return mask.isNull() || mask.hitTest (x, y);
    }

    KnobLaF::KnobLaF (const Box& boxToUse, std::optional<Box::PreloadFrames> preloadMode, int sweepDelay)
        : StationaryWidgetLookAndFeelBase (boxToUse, sweepDelay)
    {
        if (preloadMode.has_value())
            box.preloadFrames (*preloadMode);
    }

    KnobLaF::KnobLaF (const Box& boxToUse, Box::PreloadFrames preloadMode, int sweepDelay)
        : KnobLaF (boxToUse, std::optional<Box::PreloadFrames> (preloadMode), sweepDelay)
    {
    }

    int KnobLaF::getFrameIndex (int numFrames, float sliderPosition) noexcept
    {
        if (numFrames == 1)
            return 0;

        // Adding 0.5 before truncation rounds to the nearest frame: with 5 frames, 0.6 gives 4 *
        // 0.6 + 0.5 = 2.9, so frame 2, and 1.0 gives 4.5, so frame 4. The end frames each cover
        // half the travel of an inner one.
        return (int) ((float) (numFrames - 1) * sliderPosition + 0.5f);
    }

    void KnobLaF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float, juce::Slider& slider)
    {
        const auto& image = box.getAnimationFrame (getFrameIndex (box.getNumAnimationFrames(), sliderPos));

        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (slider.isEnabled() ? 1.0f : disabledOpacity (slider));
        image.draw (g, 0, 0);
    }

    SwitchLaF::SwitchLaF (const Box& boxToUse, int type, int sweepDelay)
        : StationaryWidgetLookAndFeelBase (boxToUse, sweepDelay)
    {
        static const char* const words[8][2] = {
            { "on", "off" }, { "off", "on" }, { "up", "down" }, { "down", "up" },
            { "left", "right" }, { "right", "left" }, { "in", "out" }, { "out", "in" },
        };

        if (type < 0 || type > 7)
            return;

        onImages = loadImages_ (words[type][0]);
        offImages = loadImages_ (words[type][1]);
    }

    SwitchLaF::Images SwitchLaF::loadImages_ (const juce::String& word) const
    {
        auto first = [this] (std::initializer_list<juce::String> keys) -> ScaledImage
        {
            for (const auto& key : keys)
                if (const auto& image = box.getImage (key); ! image.isNull())
                    return image;

            return {};
        };

        Images images;
        images.normal = box.getImage (word);
        images.over = first ({ word + "_over", word + "-over" });

        // Over falls back to normal, and pressed then falls back to over, so this must run before
        // pressed is resolved. A box with only "on" shows it in all three states.
        if (images.over.isNull())
            images.over = images.normal;

        images.pressed = first ({ word + "_pressed", word + "-pressed", "mid" });

        if (images.pressed.isNull())
            images.pressed = images.over;

        // Stays null when no key matches, which tells drawButtonBackground to dim the normal image
        // instead.
        images.disabled = first ({ word + "_disabled", word + "-disabled", "disabled" });
        return images;
    }

    void SwitchLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto& images = button.getToggleState() ? onImages : offImages;

        if (button.isEnabled())
        {
            g.setOpacity (1.0f);
            (down ? images.pressed : highlighted ? images.over : images.normal).draw (g, 0, 0);
        }
        else if (! images.disabled.isNull())
        {
            g.setOpacity (1.0f);
            images.disabled.draw (g, 0, 0);
        }
        else
        {
            g.setOpacity (disabledOpacity (button));
            images.normal.draw (g, 0, 0);
        }
    }
}
