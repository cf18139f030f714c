/*
 * Keeps a slider and one parameter in step, and lets several such sliders move together. A user's
 * change goes from sliderValueChanged to the core, and updateWidget shows the parameter's value on
 * the slider. A drag is bracketed by a gesture, while undo steps come from the mouse release or
 * from a pending wheel flag that the timer, a press or the mouse leaving flushes. The linker is a
 * further listener on the same sliders: it captures start values when a drag begins, computes the
 * others from them at each change, and closes their gestures when the drag ends or the link is
 * found off.
 */
#include "ParameterSliderCarer.h"

#include "widgets/ProSlider.h"
#include "framework/model/Parameter.h"

namespace vq
{
    ParameterSliderCarer::ParameterSliderCarer (PluginCore& coreToCareFor, const ParamHandle& handleToCareFor, juce::Slider& sliderToCareFor)
        : SingleParameterWidgetCarer (coreToCareFor, handleToCareFor), slider (sliderToCareFor)
    {
        deriveSliderSettings_();
        slider.addListener (this);
        // With false, only the slider's own mouse events arrive here, not those of its child
        // components.
        slider.addMouseListener (this, false);
    }

    ParameterSliderCarer::~ParameterSliderCarer()
    {
        slider.removeMouseListener (this);
        slider.removeListener (this);
        stopTimer();
    }

    void ParameterSliderCarer::parameterRangeChanged (PluginCore* changedCore, const ParamHandle& changed)
    {
        SingleParameterWidgetCarer::parameterRangeChanged (changedCore, changed);

        if (handle.matches (changed))
            deriveSliderSettings_();
    }

    void ParameterSliderCarer::reconfigure()
    {
        refresh();
        deriveSliderSettings_();
    }

    void ParameterSliderCarer::deriveSliderSettings_()
    {
        auto* proSlider = dynamic_cast<ProSlider*> (&slider);

        if (isInert())
        {
            // An inert carer keeps the slider's limits but drops its step, so no stops remain from
            // a parameter it showed before.
            slider.setRange (slider.getMinimum(), slider.getMaximum(), 0.0);

            if (proSlider != nullptr)
                proSlider->setDefaultValueEnabled (false);

            return;
        }

        auto* parameter = getParameter();

        if (parameter == nullptr)
            return;

        const int type = parameter->getTypeCode();
        const double minimum = slider.getMinimum(), maximum = slider.getMaximum();

        // Takes in every type code between the two bounds, so the order of the codes matters. A
        // code that neither branch covers leaves the range as it was.
        if (type >= Parameter::boolType && type <= Parameter::engineListType)
        {
            // A kind with a single value would make the step a division by zero: keep it
            // continuous instead.
            const int steps = parameter->getNumValues() - 1;
            // The step divides the range into one interval fewer than there are values: 5 values
            // over 0..1 give 4 intervals of 0.25, so the slider stops at 0, 0.25, 0.5, 0.75 and 1.
            slider.setRange (minimum, maximum, steps > 0 ? (maximum - minimum) / steps : 0.0);
        }
        else if (type == Parameter::engineContinuousType || type == Parameter::floatType)
        {
            slider.setRange (minimum, maximum, 0.0);
        }

        if (proSlider != nullptr)
            proSlider->setDefaultValue ((double) parameter->getDefaultNormalisedValue());
    }

    void ParameterSliderCarer::updateWidget()
    {
        // Set without notification; otherwise showing a value would call sliderValueChanged and
        // write it back to the core, and a linker on this slider would take it for a user's move.
        if (auto* parameter = getParameter())
            slider.setValue ((double) parameter->getNormalisedValue(), juce::dontSendNotification);
    }

    void ParameterSliderCarer::sliderValueChanged (juce::Slider*)
    {
        if (! isInert())
            core.setParameterNormalisedValue (handle, (float) slider.getValue(), true, nullptr);
    }

    void ParameterSliderCarer::sliderDragStarted (juce::Slider*)
    {
        beginGesture_();
    }

    void ParameterSliderCarer::sliderDragEnded (juce::Slider*)
    {
        endGesture_();
    }

    void ParameterSliderCarer::mouseUp (const juce::MouseEvent&)
    {
        recordUndoStep_();
    }

    void ParameterSliderCarer::mouseDown (const juce::MouseEvent&)
    {
        // Records a waiting wheel burst before the press changes anything, so the burst and the
        // drag that follows become separate undo steps.
        flushWheel_();
    }

    void ParameterSliderCarer::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
    {
        if (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f)
            return;

        wheelPending = true;
        // Starting a running timer again restarts its countdown, so the step is recorded only once
        // the wheel has rested for the full delay.
        startTimer (wheelUndoDelayMs);
    }

    void ParameterSliderCarer::mouseExit (const juce::MouseEvent&)
    {
        flushWheel_();
    }

    void ParameterSliderCarer::timerCallback()
    {
        flushWheel_();
    }

    void ParameterSliderCarer::flushWheel_()
    {
        // Press, exit and timer all end up here; the flag lets only the first of them after a
        // burst record a step.
        if (! wheelPending)
            return;

        stopTimer();
        recordUndoStep_();
        wheelPending = false;
    }

    //==============================================================================
    CaredSlidersLinker::~CaredSlidersLinker()
    {
        for (auto& entry : entries)
            entry.carer->getSlider().removeListener (this);
    }

    void CaredSlidersLinker::setLinkParameter (PluginCore* core, const ParamHandle& handle)
    {
        linkCore = core;
        linkHandle = handle;
    }

    void CaredSlidersLinker::addCaredSlider (ParameterSliderCarer* carer)
    {
        if (carer == nullptr)
            return;

        for (const auto& entry : entries)
            if (entry.carer == carer)
                return;

        carer->getSlider().addListener (this);
        // The -1 is only a placeholder: startLinkedDrag_ captures the real value before a link
        // mode uses it.
        entries.push_back ({ carer, -1.0f });
    }

    bool CaredSlidersLinker::isActive() const
    {
        if (linkCore == nullptr || linkHandle.name.isEmpty())
            return false;

        // The parameter is looked up afresh on each call, so a link switched off during a drag is
        // noticed at the next value change.
        auto* setup = linkCore->getSetup();
        auto* parameter = setup != nullptr ? setup->getParameter (linkHandle) : nullptr;
        return parameter != nullptr && parameter->getBoolValue();
    }

    int CaredSlidersLinker::findEntry_ (juce::Slider* slider) const
    {
        for (int i = (int) entries.size(); --i >= 0;)
            if (&entries[(size_t) i].carer->getSlider() == slider)
                return i;

        return -1;
    }

    bool CaredSlidersLinker::differs_ (const Entry& a, const Entry& b) const
    {
        // Compares parameters, not entries: two sliders on the leader's parameter count as the
        // same, so the linker opens no gesture of its own on it.
        return a.carer->getHandle() != b.carer->getHandle();
    }

    void CaredSlidersLinker::startLinkedDrag_ (juce::Slider* slider)
    {
        const int found = findEntry_ (slider);

        if (found < 0)
            return;

        const auto& leader = entries[(size_t) found];

        for (auto& entry : entries)
        {
            auto* parameter = entry.carer->getParameter();
            // The leader's value is captured too, since modes 2 and 3 measure its change from
            // here.
            entry.startValue = parameter != nullptr ? parameter->getNormalisedValue() : 0.0f;

            if (differs_ (entry, leader) && ! entry.carer->isInert())
                entry.carer->getCore().beginParameterGesture (entry.carer->getHandle(), true);
        }

        draggedIndex = found;
    }

    void CaredSlidersLinker::endLinkedDrag_()
    {
        if (draggedIndex < 0)
            return;

        const auto leader = entries[(size_t) draggedIndex];

        for (auto& entry : entries)
        {
            entry.startValue = -1.0f;

            if (differs_ (entry, leader) && ! entry.carer->isInert())
                entry.carer->getCore().endParameterGesture (entry.carer->getHandle(), true);
        }

        draggedIndex = -1;
    }

    void CaredSlidersLinker::sliderDragStarted (juce::Slider* slider)
    {
        if (draggedIndex < 0 && isActive())
            startLinkedDrag_ (slider);
    }

    void CaredSlidersLinker::sliderValueChanged (juce::Slider* slider)
    {
        if (! isActive())
        {
            // The link went off during a drag: close the others' gestures now. The later drag end
            // then finds no leader and does nothing.
            endLinkedDrag_();
            return;
        }

        if (draggedIndex < 0)
        {
            // Reached when the link came on after the drag had started, or when no drag start was
            // seen; start values are then those of this moment. The index stays negative if the
            // slider is not linked.
            startLinkedDrag_ (slider);

            if (draggedIndex < 0)
                return;
        }

        const auto& leader = entries[(size_t) draggedIndex];
        const float v = (float) leader.carer->getSlider().getValue();
        const float d = v - leader.startValue;

        for (int i = 0; i < (int) entries.size(); ++i)
        {
            if (i == draggedIndex)
                continue;

            const auto& entry = entries[(size_t) i];
            float x;

            // With the leader moved from 0.4 to 0.6 (d = 0.2) and another slider that started at
            // 0.7, mode 0 gives 0.6, mode 1 gives 0.4, mode 2 gives 0.9 and mode 3 gives 0.5.
            switch (mode)
            {
                case 0:  x = v; break;
                case 1:  x = 1.0f - v; break;
                case 2:  x = entry.startValue + d; break;
                case 3:  x = entry.startValue - d; break;
                default: x = entry.startValue; break;
            }

            // Only the result is limited, never the start value, so offsets survive the end stops:
            // from 0.9 a change of 0.3 gives 1.0, and when the leader returns to a change of 0.05
            // it gives 0.95.
            x = juce::jlimit (0.0f, 1.0f, x);

            if (! entry.carer->isInert())
                entry.carer->getCore().setParameterNormalisedValue (entry.carer->getHandle(), x, true, nullptr);
        }
    }

    void CaredSlidersLinker::sliderDragEnded (juce::Slider*)
    {
        endLinkedDrag_();
    }
}
