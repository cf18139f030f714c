#include "PluginWidgetCarers.h"

#include "framework/model/Parameter.h"

namespace vq
{
    namespace
    {
        bool isBooleanKind (int typeCode) noexcept
        {
            return typeCode == Parameter::boolType || typeCode == Parameter::engineBoolType;
        }

        bool isDiscreteKind (int typeCode) noexcept
        {
            return typeCode >= Parameter::discreteType && typeCode <= Parameter::engineListType;
        }
    }

    //==============================================================================
    PluginWidgetCarer::PluginWidgetCarer (PluginCore& coreToCareFor)
        : core (coreToCareFor)
    {
        core.addListener (this);
    }

    PluginWidgetCarer::~PluginWidgetCarer()
    {
        core.removeListener (this);
    }

    void PluginWidgetCarer::refresh()
    {
        updateWidget();
    }

    //==============================================================================
    SingleParameterWidgetCarer::SingleParameterWidgetCarer (PluginCore& coreToCareFor, const ParamHandle& handleToCareFor)
        : PluginWidgetCarer (coreToCareFor), handle (handleToCareFor)
    {
    }

    Parameter* SingleParameterWidgetCarer::getParameter() const
    {
        if (isInert())
            return nullptr;

        auto* setup = core.getSetup();
        return setup != nullptr ? setup->getParameter (handle) : nullptr;
    }

    void SingleParameterWidgetCarer::coreStateChanged (PluginCore*, PluginSetup::Domain)
    {
        if (getParameter() != nullptr)
            refresh();
    }

    void SingleParameterWidgetCarer::parameterChanged (PluginCore*, const ParamHandle& changed)
    {
        if (handle.matches (changed))
            refresh();
    }

    void SingleParameterWidgetCarer::parameterRangeChanged (PluginCore*, const ParamHandle& changed)
    {
        if (handle.matches (changed))
            refresh();
    }

    void SingleParameterWidgetCarer::reconfigure()
    {
        refresh();
    }

    void SingleParameterWidgetCarer::beginGesture_()
    {
        if (! isInert())
            core.beginParameterGesture (handle, true);
    }

    void SingleParameterWidgetCarer::endGesture_()
    {
        if (! isInert())
            core.endParameterGesture (handle, true);
    }

    void SingleParameterWidgetCarer::recordUndoStep_()
    {
        if (isInert() || core.recordsUndoOnGestureEnd() || core.undoSuspendCount > 0)
            return;

        auto* parameter = getParameter();
        core.recordUndoStep (parameter != nullptr ? parameter->getLabel() : juce::String());
    }

    //==============================================================================
    ParameterDisplayCarer::ParameterDisplayCarer (PluginCore& coreToCareFor, const ParamHandle& handleToCareFor, juce::Label& labelToCareFor)
        : SingleParameterWidgetCarer (coreToCareFor, handleToCareFor), label (labelToCareFor)
    {
    }

    void ParameterDisplayCarer::updateWidget()
    {
        if (auto* parameter = getParameter())
            label.setText (parameter->getValueText (withUnit), juce::dontSendNotification);
    }

    void ParameterDisplayCarer::parameterGestureBegan (PluginCore*, const ParamHandle& changed)
    {
        if (! handle.matches (changed))
            return;

        ++gestureCount;

        if (visibleOnlyWhileChanging)
            applyVisibility_();
    }

    void ParameterDisplayCarer::parameterGestureEnded (PluginCore*, const ParamHandle& changed)
    {
        if (! handle.matches (changed))
            return;

        // Not held at zero: an end without a begin is remembered until a begin balances it.
        --gestureCount;

        if (visibleOnlyWhileChanging)
            applyVisibility_();
    }

    void ParameterDisplayCarer::setVisibleOnlyWhileChanging (bool shouldBeVisibleOnlyWhileChanging)
    {
        visibleOnlyWhileChanging = shouldBeVisibleOnlyWhileChanging;

        if (visibleOnlyWhileChanging)
            applyVisibility_();
    }

    void ParameterDisplayCarer::applyVisibility_()
    {
        const bool visible = gestureCount > 0;
        label.setVisible (visible);

        if (visible)
            label.toFront (false);
    }

    //==============================================================================
    ParameterButtonCarerBase::ParameterButtonCarerBase (PluginCore& coreToCareFor, const ParamHandle& handleToCareFor,
                                                        juce::Button& buttonToCareFor)
        : SingleParameterWidgetCarer (coreToCareFor, handleToCareFor), button (buttonToCareFor)
    {
        button.addListener (this);
        button.addMouseListener (this, false);
    }

    ParameterButtonCarerBase::~ParameterButtonCarerBase()
    {
        button.removeMouseListener (this);
        button.removeListener (this);
    }

    void ParameterButtonCarerBase::mouseDown (const juce::MouseEvent&)
    {
        if (! button.isEnabled() || isInert())
            return;

        beginGesture_();
        gestureOpen = true;
    }

    void ParameterButtonCarerBase::mouseUp (const juce::MouseEvent&)
    {
        if (! gestureOpen)
            return;

        gestureOpen = false;

        if (isInert())
            return;

        // The button handled its own release (and any click) before its mouse listeners.
        endGesture_();
        recordUndoStep_();
    }

    //==============================================================================
    ParameterSwitchCarer::ParameterSwitchCarer (PluginCore& coreToCareFor, const ParamHandle& handleToCareFor,
                                                juce::Button& buttonToCareFor)
        : ParameterButtonCarerBase (coreToCareFor, handleToCareFor, buttonToCareFor)
    {
    }

    void ParameterSwitchCarer::updateWidget()
    {
        auto* parameter = getParameter();

        if (parameter == nullptr)
            return;

        const int type = parameter->getTypeCode();
        bool on = false;

        if (isBooleanKind (type))
            on = parameter->getBoolValue();
        else if (isDiscreteKind (type) && parameter->getNumValues() == 2)
            on = parameter->getIntValue() != 0;
        else
            return;

        button.setToggleState (on != inverted, juce::dontSendNotification);
    }

    bool ParameterSwitchCarer::applyValue_ (bool on)
    {
        auto* parameter = getParameter();

        if (parameter == nullptr)
            return false;

        const int type = parameter->getTypeCode();

        if (isBooleanKind (type))
            core.setParameterBoolValue (handle, on, true, nullptr);
        else if (isDiscreteKind (type) && parameter->getNumValues() == 2)
            core.setParameterIntValue (handle, on ? 1 : 0, true, nullptr);
        else
            return false;

        return true;
    }

    void ParameterSwitchCarer::buttonClicked (juce::Button*)
    {
        const bool on = button.getToggleState() != inverted;

        if (gestureOpen)
        {
            applyValue_ (on);
            return;
        }

        // A toggle without a mouse press (Return key, shortcut, accessibility): it gets the
        // gesture and the one undo step a click would have made.
        auto* parameter = getParameter();

        if (parameter == nullptr || ! (isBooleanKind (parameter->getTypeCode())
                                       || (isDiscreteKind (parameter->getTypeCode()) && parameter->getNumValues() == 2)))
            return;

        beginGesture_();
        applyValue_ (on);
        endGesture_();
        recordUndoStep_();
    }

    //==============================================================================
    UndoRedoButtonCarer::UndoRedoButtonCarer (PluginCore& coreToCareFor, juce::Button& buttonToCareFor, int which)
        : PluginWidgetCarer (coreToCareFor), button (buttonToCareFor), isRedo (which != 0)
    {
        button.addListener (this);
    }

    UndoRedoButtonCarer::~UndoRedoButtonCarer()
    {
        button.removeListener (this);
    }

    void UndoRedoButtonCarer::undoHistoryChanged (PluginCore*)
    {
        refresh();
    }

    void UndoRedoButtonCarer::coreStateChanged (PluginCore*, PluginSetup::Domain)
    {
        refresh();
    }

    void UndoRedoButtonCarer::updateWidget()
    {
        const auto& history = core.undoHistory;
        const bool enabled = isRedo ? (history.getNumSnapshots() > 0 && history.index < history.getNumSnapshots() - 1)
                                    : history.index > 0;
        button.setEnabled (enabled);
    }

    void UndoRedoButtonCarer::buttonClicked (juce::Button*)
    {
        auto& history = core.undoHistory;
        const int count = history.getNumSnapshots();

        if (isRedo)
        {
            if (count == 0 || history.index >= count - 1)
                return;

            ++history.index;
        }
        else
        {
            if (history.index < 1)
                return;

            --history.index;
        }

        if (auto* snapshot = history.snapshots[history.index])
            core.setState (*snapshot, PluginSetup::undoSnapshot);
    }
}
