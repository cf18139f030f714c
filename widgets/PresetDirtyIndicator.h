#pragma once

// The round mark that says the current state differs from the last saved preset.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** A dot of the component's smaller side, placed by its justification (top-left at first),
        in the colour dirtyIndicatorColourId. Its owner shows and hides it. */
    class PresetDirtyIndicator : public juce::Component,
                                 public juce::SettableTooltipClient
    {
    public:
        enum ColourIds
        {
            dirtyIndicatorColourId = 0x20002390   ///< the dot; looked up through the parents
        };

        explicit PresetDirtyIndicator (const juce::String& componentName);

        /** juce::Justification flags; repaints. */
        void setJustification (int flags);
        int getJustification() const noexcept { return justification; }

        /** The dot's square, from the size and the justification. */
        juce::Rectangle<float> getDotArea() const;

        void paint (juce::Graphics& g) override;

    private:
        int justification = juce::Justification::topLeft;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDirtyIndicator)
    };
}
