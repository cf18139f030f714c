/*
 * Shows one frame of a box's animation, chosen through setFrame, which repaints only on a real
 * change. Painting and hit testing both read the box, held by reference, so it must outlive the
 * component.
 */
#include "widgets/box/SpriteComponent.h"

#include "widgets/box/BoxLookAndFeels.h"

namespace vq
{
    void AbstractSpriteComponent::setFrame (int index)
    {
        if (index >= 0 && index < getNumFrames() && index != currentFrame)
        {
            currentFrame = index;
            repaint();
        }
    }
}

namespace vq::box
{
    SpriteComponent::SpriteComponent (const Box& boxToUse, std::optional<Box::PreloadFrames> preloadMode)
        : box (boxToUse)
    {
        if (preloadMode.has_value())
            box.preloadFrames (*preloadMode);

        // Without a mask the size stays zero until the owner sets it.
        if (const auto& mask = box.getHitTestImage(); ! mask.isNull())
            setSize (mask.getWidth(), mask.getHeight());

        // Set on the component itself, so the lookup in paint works under any look-and-feel.
        setColour (disabledColourId, juce::Colours::black.withAlpha (0.5f));
    }

    SpriteComponent::SpriteComponent (const Box& boxToUse, Box::PreloadFrames preloadMode)
        : SpriteComponent (boxToUse, std::optional<Box::PreloadFrames> (preloadMode))
    {
    }

    int SpriteComponent::getNumFrames()
    {
        return box.getNumAnimationFrames();
    }

    void SpriteComponent::paint (juce::Graphics& g)
    {
        const int n = getNumFrames();

        // Covers a box without animation frames, where currentFrame still has its initial 0.
        if (n <= 0 || currentFrame >= n)
            return;

        const auto& image = box.getAnimationFrame (currentFrame);
        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (isEnabled() ? 1.0f : findColour (disabledColourId, false).getFloatAlpha());
        image.draw (g, 0, 0);
    }

    bool SpriteComponent::hitTest (int x, int y)
    {
        const auto& mask = box.getHitTestImage();
        return mask.isNull() || mask.hitTest (x, y);
    }
}
