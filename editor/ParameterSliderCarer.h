#pragma once

// The slider carer and the linker that moves several cared sliders together.

#include "PluginWidgetCarers.h"

#include <vector>

namespace vq
{
    /** Binds a slider (normally a ProSlider knob over 0..1) to one parameter's normalised value.
        A drag is one gesture and every mouse release records one undo step; a burst of wheel
        movements records one step 1.5 s after the last movement, or at once when the mouse
        leaves or presses the slider. Discrete kinds make the slider stop on their values, and
        a ProSlider's reset returns to the parameter's default. */
    class ParameterSliderCarer : public SingleParameterWidgetCarer,
                                 public juce::Slider::Listener,
                                 public juce::MouseListener,
                                 private juce::Timer
    {
    public:
        ParameterSliderCarer (PluginCore& core, const ParamHandle& handle, juce::Slider& slider);
        ~ParameterSliderCarer() override;

        void parameterRangeChanged (PluginCore*, const ParamHandle& changed) override;
        void updateWidget() override;
        /** refresh(), then the slider's step and reset value again. */
        void reconfigure() override;

        void sliderValueChanged (juce::Slider*) override;
        void sliderDragStarted (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void mouseExit (const juce::MouseEvent&) override;

        juce::Slider& getSlider() const noexcept { return slider; }
        bool isWheelPending() const noexcept { return wheelPending; }

        /** How long after the last wheel movement its undo step is recorded. */
        static constexpr int wheelUndoDelayMs = 1500;

    private:
        void timerCallback() override;
        void deriveSliderSettings_();
        void flushWheel_();

        juce::Slider& slider;
        bool wheelPending = false;
    };

    //==============================================================================
    /** Joins cared sliders: while its on/off link parameter is on, dragging one slider moves
        the others, measured from the values they had when the drag began. Modes: 0 the same
        value, 1 mirrored (1 - v), 2 the same change, 3 the opposite change; any other mode
        holds the others at their start values. Each other parameter has a gesture open for
        the length of the drag; the leading slider's carer records the single undo step.
        Borrows the carers; destroy it before them. Message thread only. */
    class CaredSlidersLinker : public juce::Slider::Listener
    {
    public:
        CaredSlidersLinker() = default;
        ~CaredSlidersLinker() override;

        void setLinkParameter (PluginCore* core, const ParamHandle& handle);
        void setLinkMode (int newMode) noexcept { mode = newMode; }
        /** Links the carer's slider; a carer linked already is ignored. */
        void addCaredSlider (ParameterSliderCarer* carer);

        /** Whether the link parameter is set and on. */
        bool isActive() const;
        bool isLeading() const noexcept { return draggedIndex >= 0; }

        void sliderDragStarted (juce::Slider*) override;
        void sliderValueChanged (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;

    private:
        struct Entry
        {
            ParameterSliderCarer* carer;
            float startValue;
        };

        int findEntry_ (juce::Slider* slider) const;
        void startLinkedDrag_ (juce::Slider* slider);
        void endLinkedDrag_();
        bool differs_ (const Entry& a, const Entry& b) const;

        PluginCore* linkCore = nullptr;
        ParamHandle linkHandle;
        std::vector<Entry> entries;
        int mode = 0;
        int draggedIndex = -1;

        JUCE_DECLARE_NON_COPYABLE (CaredSlidersLinker)
    };
}
