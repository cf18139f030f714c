/*
 * Forwards JUCE's mouse callbacks to std::function members, so that an owner can react to the
 * mouse without writing a subclass. Callbacks that carry just the event share one helper, while
 * wheel and magnify carry an extra argument and test their own member. A component does not own
 * its mouse listeners, so remove this object from the component before destroying it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace trel
{
    /** A mouse listener whose callbacks call function members; each does nothing while unset. */
    class LambdaMouseListener : public juce::MouseListener
    {
    public:
        std::function<void (const juce::MouseEvent&)> onMouseMove, onMouseEnter, onMouseExit, onMouseDown,
            onMouseDrag, onMouseUp, onMouseDoubleClick;
        std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onMouseWheelMove;
        std::function<void (const juce::MouseEvent&, float scaleFactor)> onMouseMagnify;

        void mouseMove (const juce::MouseEvent& e) override { call_ (onMouseMove, e); }
        void mouseEnter (const juce::MouseEvent& e) override { call_ (onMouseEnter, e); }
        void mouseExit (const juce::MouseEvent& e) override { call_ (onMouseExit, e); }
        void mouseDown (const juce::MouseEvent& e) override { call_ (onMouseDown, e); }
        void mouseDrag (const juce::MouseEvent& e) override { call_ (onMouseDrag, e); }
        void mouseUp (const juce::MouseEvent& e) override { call_ (onMouseUp, e); }
        void mouseDoubleClick (const juce::MouseEvent& e) override { call_ (onMouseDoubleClick, e); }

        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
        {
            /* Tested here because call_ passes on nothing but the event. */
            if (onMouseWheelMove)
                onMouseWheelMove (e, wheel);
        }

        void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override
        {
            if (onMouseMagnify)
                onMouseMagnify (e, scaleFactor);
        }

    private:
        static void call_ (const std::function<void (const juce::MouseEvent&)>& f, const juce::MouseEvent& e)
        {
            /* Calling an empty std::function would throw std::bad_function_call. */
            if (f)
                f (e);
        }
    };
}
