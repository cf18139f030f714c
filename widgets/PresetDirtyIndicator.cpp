/*
 * Draws a filled circle whose square is worked out anew from the current size and justification at
 * each paint, so no geometry is cached and a resize needs no extra handling.
 */
#include "PresetDirtyIndicator.h"

namespace vq
{
    namespace
    {
        /** Whether findColour (id, true) would find the colour anywhere, so that an unset one
            falls back to black without JUCE's assertion for a colour nobody set. */
        bool isColourSpecifiedAlongParents (const juce::Component& component, int colourId)
        {
            // Each level is checked for its own colour and for that of its look and feel before
            // moving up to the parent.
            for (auto* c = &component; c != nullptr; c = c->getParentComponent())
                if (c->isColourSpecified (colourId) || c->getLookAndFeel().isColourSpecified (colourId))
                    return true;

            return false;
        }
    }

    PresetDirtyIndicator::PresetDirtyIndicator (const juce::String& componentName)
        : juce::Component (componentName)
    {
    }

    void PresetDirtyIndicator::setJustification (int flags)
    {
        justification = flags;
        repaint();
    }

    juce::Rectangle<float> PresetDirtyIndicator::getDotArea() const
    {
        // In a 30 x 10 component d is 10, so x becomes 10 when centred, 20 when right-justified
        // and 0 otherwise.
        const auto d = juce::jmin (getWidth(), getHeight());
        auto x = 0, y = 0;

        // Centring wins if both flags are set; integer halving keeps the dot on whole pixels.
        if ((justification & juce::Justification::horizontallyCentred) != 0)
            x += (getWidth() - d) / 2;
        else if ((justification & juce::Justification::right) != 0)
            x += getWidth() - d;

        if ((justification & juce::Justification::verticallyCentred) != 0)
            y += (getHeight() - d) / 2;
        else if ((justification & juce::Justification::bottom) != 0)
            y += getHeight() - d;

        return { (float) x, (float) y, (float) d, (float) d };
    }

    void PresetDirtyIndicator::paint (juce::Graphics& g)
    {
        g.setColour (isColourSpecifiedAlongParents (*this, dirtyIndicatorColourId)
                         ? findColour (dirtyIndicatorColourId, true)
                         : juce::Colours::black);
        g.fillEllipse (getDotArea());
    }
}
