#pragma once

// Binders of one widget to one parameter of the core, or to the core's undo history.

#include "plugin-core/PluginCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** A small invisible object that keeps one widget in step with something the core holds.
        It listens to the core from construction to destruction; its creator calls refresh()
        once after building it, and destroys it before the widget and before the core. Carers
        call the core with notification on and no source, and update their widgets without
        notification, so nothing loops back. Message thread only. */
    class PluginWidgetCarer : public PluginCore::Listener
    {
    public:
        explicit PluginWidgetCarer (PluginCore& core);
        ~PluginWidgetCarer() override;

        /** Brings the widget up to date (calls updateWidget). */
        void refresh() override;
        void updateWidget() override = 0;

        PluginCore& getCore() const noexcept { return core; }

    protected:
        PluginCore& core;

    private:
        JUCE_DECLARE_NON_COPYABLE (PluginWidgetCarer)
    };

    //==============================================================================
    /** A carer bound to one parameter. It looks the parameter up in the core's current setup
        on every use (a replaced setup is picked up by itself) and refreshes when the core
        reports a change of that parameter or of the whole state. A handle with an empty id
        makes it inert: it never looks up, changes or records anything.

        Every user change goes through one gesture (begin, changes, end) and ends in one undo
        step: a snapshot of the whole state named after the parameter's label, recorded only
        when the core does not record undo steps itself and undo is not suspended. */
    class SingleParameterWidgetCarer : public PluginWidgetCarer
    {
    public:
        SingleParameterWidgetCarer (PluginCore& core, const ParamHandle& handle);

        void coreStateChanged (PluginCore*, PluginSetup::Domain) override;
        void parameterChanged (PluginCore*, const ParamHandle& changed) override;
        void parameterRangeChanged (PluginCore*, const ParamHandle& changed) override;

        /** Brings the widget fully up to date; here only refresh(). */
        virtual void reconfigure();

        const ParamHandle& getHandle() const noexcept { return handle; }
        bool isInert() const noexcept { return handle.name.isEmpty(); }

        /** The bound parameter in the core's current setup; null when inert or absent. */
        Parameter* getParameter() const;

    protected:
        void beginGesture_();
        void endGesture_();
        /** Records the undo step of a change of the parameter (see the class comment). */
        void recordUndoStep_();

        const ParamHandle handle;
    };

    //==============================================================================
    /** Shows a parameter's value text (with its unit) in a label. It counts the parameter's
        open gestures from any source; with visibleOnlyWhileChanging the label shows only
        while at least one is open. */
    class ParameterDisplayCarer : public SingleParameterWidgetCarer
    {
    public:
        ParameterDisplayCarer (PluginCore& core, const ParamHandle& handle, juce::Label& label);

        void parameterGestureBegan (PluginCore*, const ParamHandle& changed) override;
        void parameterGestureEnded (PluginCore*, const ParamHandle& changed) override;
        void updateWidget() override;

        /** When on, the label is visible (and in front) exactly while a gesture is open. Turning
            it off leaves the label's visibility as it is. */
        void setVisibleOnlyWhileChanging (bool shouldBeVisibleOnlyWhileChanging);

        int getGestureCount() const noexcept { return gestureCount; }

    private:
        void applyVisibility_();

        juce::Label& label;
        bool withUnit = true;
        bool visibleOnlyWhileChanging = false;
        int gestureCount = 0;
    };

    //==============================================================================
    /** A parameter carer of a button: a press opens the gesture, the release (over the button
        or not) closes it and records the undo step. Subclasses say what a click changes. */
    class ParameterButtonCarerBase : public SingleParameterWidgetCarer,
                                     public juce::MouseListener,
                                     public juce::Button::Listener
    {
    public:
        ParameterButtonCarerBase (PluginCore& core, const ParamHandle& handle, juce::Button& button);
        ~ParameterButtonCarerBase() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        bool isGestureOpen() const noexcept { return gestureOpen; }

    protected:
        juce::Button& button;
        bool gestureOpen = false;
    };

    //==============================================================================
    /** Binds a toggle button to an on/off parameter, or to a discrete or list parameter with
        exactly two values; other parameters are neither shown nor changed. A click inside a
        mouse press changes the value within the press's gesture; a click without one (the
        keyboard, a shortcut, an accessibility client) makes its own gesture and undo step. */
    class ParameterSwitchCarer : public ParameterButtonCarerBase
    {
    public:
        ParameterSwitchCarer (PluginCore& core, const ParamHandle& handle, juce::Button& button);

        void updateWidget() override;
        void buttonClicked (juce::Button*) override;

    private:
        /** Writes on to the parameter; false when it is not a two-valued kind. */
        bool applyValue_ (bool on);

        bool inverted = false;
    };

    //==============================================================================
    /** An undo or a redo button on the core's undo history: enabled exactly while there is a
        step to go to; a click moves the history by one and applies that snapshot. */
    class UndoRedoButtonCarer : public PluginWidgetCarer,
                                public juce::Button::Listener
    {
    public:
        /** which 0 makes an undo button, anything else a redo button. */
        UndoRedoButtonCarer (PluginCore& core, juce::Button& button, int which);
        ~UndoRedoButtonCarer() override;

        void undoHistoryChanged (PluginCore*) override;
        void coreStateChanged (PluginCore*, PluginSetup::Domain) override;
        void updateWidget() override;
        void buttonClicked (juce::Button*) override;

    private:
        juce::Button& button;
        const bool isRedo;
    };
}
