#pragma once

// Text buttons that answer the left mouse button only, and the framework's text button built
// from an options record.

#include "SettableHitArea.h"

#include <functional>
#include <map>

namespace vq
{
    /** A button that reacts to the left mouse button only; a right-button release calls the
        right-click callback when one is set. */
    template <typename ButtonType>
    class LeftClickOnly : public ButtonType
    {
    public:
        using ButtonType::ButtonType;

        /** Called with the event when the right button is released over the button. */
        void setRightClickCallback (std::function<void (const juce::MouseEvent&)> callback)
        {
            rightClickCallback = std::move (callback);
        }

        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.mods.isLeftButtonDown())
                ButtonType::mouseDown (e);
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            if (e.mods.isLeftButtonDown())
                ButtonType::mouseDrag (e);
        }

        void mouseUp (const juce::MouseEvent& e) override
        {
            if (e.mods.isLeftButtonDown())
                ButtonType::mouseUp (e);
            else if (e.mods.isRightButtonDown() && rightClickCallback)
                rightClickCallback (e);
        }

        void focusGained (juce::Component::FocusChangeType cause) override
        {
            // Focus that came with another mouse button leaves the button's look alone.
            const auto mods = juce::ModifierKeys::currentModifiers;

            if (! mods.isAnyMouseButtonDown() || mods.isLeftButtonDown())
                ButtonType::focusGained (cause);
        }

    private:
        std::function<void (const juce::MouseEvent&)> rightClickCallback;
    };

    /** The framework's text button: built from one options record; its component name is not
        shown (the text starts empty); it answers the left button only and has a hit area. */
    class RichTextButton : public LeftClickOnly<juce::TextButton>,
                           public SettableHitArea
    {
    public:
        /** How a button is built. */
        struct Options
        {
            bool clickingTogglesState = false;
            juce::LookAndFeel* lookAndFeel = nullptr;   ///< not owned; null inherits
            int radioGroupId = 0;
            std::map<int, juce::Colour> colours;
            juce::NamedValueSet properties;             ///< copied into the component properties
            bool wantsKeyboardFocus = true;
        };

        RichTextButton (const juce::String& name, const Options& options);

        bool hitTest (int x, int y) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RichTextButton)
    };
}
