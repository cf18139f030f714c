#pragma once

// The framework's slider: juce::Slider with the gestures of studio software on top.

#include "SettableHitArea.h"

#include <map>

namespace vq
{
    /** A slider built from one options record: a click with the reset modifiers returns it to
        its default, a drag with the fine modifiers is ten times finer, the pointer hides while
        dragging (and may come back where the drag began), values snap to ranges (unless the
        snap-suspending modifiers are held), the direction can be inverted, and a right-drag may
        start a drag-and-drop of a description text. */
    class ProSlider : public juce::Slider,
                      public SettableHitArea
    {
    public:
        /** How a slider is built. */
        struct Options
        {
            double minimum = 0.0, maximum = 1.0, interval = 0.0;
            juce::Slider::SliderStyle sliderStyle = juce::Slider::RotaryVerticalDrag;
            juce::Slider::IncDecButtonMode incDecButtonsMode = juce::Slider::incDecButtonsNotDraggable;
            bool unboundedDrag = true;            ///< hides the pointer; a drag may run past the screen edge
            bool restorePointer = false;          ///< puts the pointer back where the drag began
            bool snapsToMousePosition = false;
            bool inverted = false;                ///< runs from maximum to minimum
            juce::ModifierKeys resetModifiers { juce::ModifierKeys::commandModifier };
            int snapSuspendingModifiers = juce::ModifierKeys::altModifier;
            int fineDragModifiers = juce::ModifierKeys::shiftModifier;
            int dragSensitivity = 0;              ///< pixels for the whole range; 0 or less keeps JUCE's
            juce::Slider::TextEntryBoxPosition textBoxPosition = juce::Slider::NoTextBox;
            bool textBoxReadOnly = true;
            int textBoxWidth = 0, textBoxHeight = 0;
            juce::LookAndFeel* lookAndFeel = nullptr;   ///< not owned; null inherits
            std::map<int, juce::Colour> colours;
            juce::NamedValueSet properties;             ///< copied into the component properties
        };

        ProSlider (const juce::String& name, const Options& options);
        ~ProSlider() override;

        /** The value a reset click returns to; also switches the reset on. */
        void setDefaultValue (double value);
        /** Switches the reset click on or off. */
        void setDefaultValueEnabled (bool enabled);
        double getDefaultValue() const noexcept       { return defaultValue; }
        bool isDefaultValueEnabled() const noexcept   { return hasDefault; }

        /** Values in the range snap to the target (bounds included as asked). */
        void addSnapRange (double target, bool lowerBoundIncluded, double lowerBound, bool upperBoundIncluded, double upperBound);
        /** Values within width / 2 of the target, bounds included, snap to it. */
        void addCentredSnapRange (double target, double width);

        /** Whether a left double-click (without ctrl) resets; off unless turned on. */
        void setDoubleClickResets (bool shouldReset) noexcept   { doubleClickResets = shouldReset; }

        /** Right-drag (or ctrl + left drag) starts a drag-and-drop of the description. */
        void setDragAndDrop (bool enabled, const juce::String& description, const juce::Image& image = {});

        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        bool hitTest (int x, int y) override;

        void startedDragging() override;
        void stoppedDragging() override;
        double proportionOfLengthToValue (double proportion) override;
        double valueToProportionOfLength (double value) override;
        double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    private:
        struct SnapRange
        {
            double target;
            bool lowerBoundIncluded;
            double lowerBound;
            bool upperBoundIncluded;
            double upperBound;

            bool contains (double value) const noexcept;
        };

        static juce::MouseInputSource* firstMouseSource_();

        juce::Array<SnapRange> snapRanges;
        bool snapSuspended = false;
        int snapSuspendingModifiers;
        double defaultValue = 0.0;
        bool hasDefault = false;
        bool doubleClickResets = false;
        juce::ModifierKeys resetModifiers;
        int fineDragModifiers;
        int baseDragSensitivity;
        bool unboundedDrag, restorePointer;
        juce::Point<float> dragStartPosition;
        bool inverted;
        bool dragAndDropEnabled = false;
        juce::String dragDescription;
        juce::Image dragImage;

        // A wheel step in progress and the value it started from: a step must be able to
        // leave the snap range it starts in.
        bool wheelStepping = false;
        double wheelStartValue = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProSlider)
    };
}
