/*
 * Applies an options record to a text button once, at construction, and combines JUCE's hit test
 * with the settable area.
 */
#include "RichTextButton.h"

namespace vq
{
    RichTextButton::RichTextButton (const juce::String& name, const Options& options)
        : LeftClickOnly<juce::TextButton> (name)
    {
        // JUCE's constructor also uses the name as the label, so it is cleared.
        setButtonText ({});

        for (int i = options.properties.size(); --i >= 0;)
            getProperties().set (options.properties.getName (i), *options.properties.getVarPointerAt (i));

        setClickingTogglesState (options.clickingTogglesState);
        setRadioGroupId (options.radioGroupId, juce::sendNotification);

        if (options.lookAndFeel != nullptr)
            setLookAndFeel (options.lookAndFeel);

        // Colours set on the button itself take precedence over its look and feel's.
        for (const auto& [id, colour] : options.colours)
            setColour (id, colour);

        setWantsKeyboardFocus (options.wantsKeyboardFocus);
    }

    bool RichTextButton::hitTest (int x, int y)
    {
        return juce::Component::hitTest (x, y) && hitTestArea (x, y);
    }
}
