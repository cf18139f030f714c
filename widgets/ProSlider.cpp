/*
 * Adds gestures to juce::Slider by preparing state before the base class handles a mouse event.
 * The constructor applies the options once; each value drag then refreshes the snap suspension and
 * the sensitivity, and the base class turns the movement into a value through the proportion
 * overrides and snapValue. Wheel steps note their start value first, because snapValue needs it.
 * Unbounded pointer movement starts in startedDragging and is ended in both stoppedDragging and
 * mouseUp.
 */
#include "ProSlider.h"

namespace vq
{
    namespace
    {
        // Masked out of an event's flags so that the keyboard modifiers alone are left to compare.
        constexpr int mouseButtonFlags = juce::ModifierKeys::leftButtonModifier
                                       | juce::ModifierKeys::rightButtonModifier
                                       | juce::ModifierKeys::middleButtonModifier;
    }

    bool ProSlider::SnapRange::contains (double value) const noexcept
    {
        // Compared in single precision, as the values reach the engine.
        const auto v = (float) value;
        // A bound of 0.1 and a value that was once the float 0.1f differ slightly as doubles but
        // are equal here, so an included bound still matches.
        const auto lower = (float) lowerBound;
        const auto upper = (float) upperBound;
        return (v > lower && v < upper) || (lowerBoundIncluded && v == lower) || (upperBoundIncluded && v == upper);
    }

    ProSlider::ProSlider (const juce::String& name, const Options& options)
        : juce::Slider (name),
          snapSuspendingModifiers (options.snapSuspendingModifiers),
          resetModifiers (options.resetModifiers),
          fineDragModifiers (options.fineDragModifiers),
          baseDragSensitivity (getMouseDragSensitivity()),
          unboundedDrag (options.unboundedDrag),
          restorePointer (options.restorePointer),
          inverted (options.inverted)
    {
        // The false argument stops modifier keys from swapping the slider into velocity mode,
        // which would clash with the reset, fine-drag and snap-suspending keys.
        setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::ctrlAltCommandModifiers);

        for (int i = options.properties.size(); --i >= 0;)
            getProperties().set (options.properties.getName (i), *options.properties.getVarPointerAt (i));

        setRange (options.minimum, options.maximum, options.interval);
        setSliderStyle (options.sliderStyle);
        setIncDecButtonsMode (options.incDecButtonsMode);
        setSliderSnapsToMousePosition (options.snapsToMousePosition);
        setTextBoxStyle (options.textBoxPosition, options.textBoxReadOnly, options.textBoxWidth, options.textBoxHeight);

        if (options.lookAndFeel != nullptr)
            setLookAndFeel (options.lookAndFeel);

        for (const auto& [id, colour] : options.colours)
            setColour (id, colour);

        // Only the base figure is stored; mouseDrag passes it to JUCE, multiplied when dragging
        // finely.
        if (options.dragSensitivity > 0)
            baseDragSensitivity = options.dragSensitivity;
    }

    ProSlider::~ProSlider() = default;

    void ProSlider::setDefaultValue (double value)
    {
        defaultValue = value;
        hasDefault = true;
    }

    void ProSlider::setDefaultValueEnabled (bool enabled)
    {
        // The stored value survives switching off. Switching on before any setDefaultValue call
        // makes 0.0 the reset value.
        hasDefault = enabled;
    }

    void ProSlider::addSnapRange (double target, bool lowerBoundIncluded, double lowerBound, bool upperBoundIncluded, double upperBound)
    {
        // Order of adding matters where ranges overlap, because snapValue takes the first match.
        snapRanges.add ({ target, lowerBoundIncluded, lowerBound, upperBoundIncluded, upperBound });
    }

    void ProSlider::addCentredSnapRange (double target, double width)
    {
        // A target of 0 with width 0.2 covers -0.1 to 0.1; width 0 catches the target alone.
        addSnapRange (target, true, target - width * 0.5, true, target + width * 0.5);
    }

    void ProSlider::setDragAndDrop (bool enabled, const juce::String& description, const juce::Image& image)
    {
        dragAndDropEnabled = enabled;
        dragDescription = description;
        dragImage = image;
    }

    juce::MouseInputSource* ProSlider::firstMouseSource_()
    {
        return juce::Desktop::getInstance().getMouseSource (0);
    }

    //==============================================================================
    void ProSlider::mouseUp (const juce::MouseEvent& e)
    {
        if (isEnabled())
        {
            // The reset modifiers are matched exactly, so command + shift is no reset click
            // (JUCE's command modifier is ctrl on Linux).
            if (hasDefault && e.mouseWasClicked() && e.mods.isLeftButtonDown()
                && (e.mods.getRawFlags() & ~mouseButtonFlags) == resetModifiers.getRawFlags())
                setValue (defaultValue, juce::sendNotificationSync);

            // Done for every release on an enabled slider, dragged or not, so the pointer does not
            // stay hidden.
            if (unboundedDrag)
                if (auto* source = firstMouseSource_())
                    source->enableUnboundedMouseMovement (false, false);
        }

        juce::Slider::mouseUp (e);
    }

    void ProSlider::mouseDrag (const juce::MouseEvent& e)
    {
        if (! isEnabled())
            return;

        // A menu-style drag (right, or ctrl + left: our rule, not JUCE's) hands a description
        // to the drag container instead of moving the value.
        if (dragAndDropEnabled && (e.mods.isRightButtonDown() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown())))
        {
            // With no drag container among the parents, the event falls through and is treated as
            // an ordinary drag.
            if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            {
                container->startDragging (juce::var (dragDescription), this, juce::ScaledImage (dragImage, 1.0), false);
                return;
            }
        }

        // Worked out again on each drag event, so pressing or releasing the key mid-drag takes
        // effect at once. Any one of the flags is enough, unlike the exact match for a reset.
        snapSuspended = (e.mods.getRawFlags() & snapSuspendingModifiers) != 0;

        // More pixels for the full range means finer movement: a base of 250 becomes 2500 with a
        // fine-drag key held.
        const auto sensitivity = baseDragSensitivity * ((e.mods.getRawFlags() & fineDragModifiers) != 0 ? 10 : 1);

        if (sensitivity != getMouseDragSensitivity())
            setMouseDragSensitivity (sensitivity);

        juce::Slider::mouseDrag (e);
    }

    void ProSlider::mouseDoubleClick (const juce::MouseEvent& e)
    {
        // Listeners hear this reset asynchronously, whereas the click reset in mouseUp notifies
        // them before it returns.
        if (isEnabled() && doubleClickResets && hasDefault && e.mods.isLeftButtonDown() && ! e.mods.isCtrlDown())
            setValue (defaultValue, juce::sendNotificationAsync);

        juce::Slider::mouseDoubleClick (e);
    }

    void ProSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        // The flag is restored on leaving the scope, so snapValue sees it only while the base
        // class handles this step.
        const juce::ScopedValueSetter<bool> stepping (wheelStepping, true);
        wheelStartValue = getValue();
        juce::Slider::mouseWheelMove (e, wheel);
    }

    bool ProSlider::hitTest (int x, int y)
    {
        // The custom area can only narrow what JUCE's own test accepts.
        return juce::Component::hitTest (x, y) && hitTestArea (x, y);
    }

    //==============================================================================
    void ProSlider::startedDragging()
    {
        if (! unboundedDrag)
            return;

        if (auto* source = firstMouseSource_())
        {
            source->enableUnboundedMouseMovement (true, false);
            // Kept relative to the slider, so the pointer returns to the same spot on it even if
            // the slider has moved meanwhile.
            dragStartPosition = getLocalPoint (nullptr, source->getScreenPosition());
        }
    }

    void ProSlider::stoppedDragging()
    {
        if (! unboundedDrag)
            return;

        if (auto* source = firstMouseSource_())
        {
            // Unbounded movement ends before the pointer is placed, so the restored position is
            // the last one set.
            source->enableUnboundedMouseMovement (false, false);

            // Only a slider in a window on screen has a pointer to put back.
            if (restorePointer && getPeer() != nullptr)
                source->setScreenPosition (localPointToGlobal (dragStartPosition));
        }
    }

    double ProSlider::proportionOfLengthToValue (double proportion)
    {
        // Must mirror valueToProportionOfLength exactly. On an inverted linear 0 to 1 slider,
        // proportion 0.25 gives value 0.75, and 0.75 maps back to 0.25.
        return juce::Slider::proportionOfLengthToValue (inverted ? 1.0 - proportion : proportion);
    }

    double ProSlider::valueToProportionOfLength (double value)
    {
        const auto proportion = juce::Slider::valueToProportionOfLength (value);
        return inverted ? 1.0 - proportion : proportion;
    }

    double ProSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
    {
        if (snapRanges.isEmpty())
            return attemptedValue;

        // Outside a drag the flag is ignored, as it may be left over from the last one.
        if (dragMode != juce::Slider::notDragging && snapSuspended)
            return attemptedValue;

        // With a range of -0.1 to 0.1 around 0, a drag to 0.05 gives 0, but a wheel step from 0 to
        // 0.05 stays at 0.05.
        for (const auto& range : snapRanges)
        {
            // JUCE snaps wheel steps too: a step smaller than the way out would stay caught in
            // the range it started in, so that range lets a wheel step go.
            if (wheelStepping && range.contains (wheelStartValue))
                continue;

            if (range.contains (attemptedValue))
                return range.target;
        }

        return attemptedValue;
    }
}
