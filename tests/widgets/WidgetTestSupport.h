#pragma once

// Synthetic mouse events on the main mouse source, and image helpers for the widget tests.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zor::test
{
    /** A mouse event for the component at the position, with the modifiers (buttons included). */
    inline juce::MouseEvent mouseEventFor (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                           juce::Point<float> downPosition, bool dragged, int clicks = 1,
                                           juce::Time time = juce::Time::getCurrentTime())
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, time, downPosition, time,
                                 clicks, dragged);
    }

    /** A press, drags through the positions and a release, as JUCE delivers them. */
    inline void dragThrough (juce::Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> through,
                             juce::ModifierKeys mods)
    {
        component.mouseDown (mouseEventFor (component, from, mods, from, false));
        auto last = from;

        for (auto p : through)
        {
            component.mouseDrag (mouseEventFor (component, p, mods, from, true));
            last = p;
        }

        component.mouseUp (mouseEventFor (component, last, mods, from, last != from));
    }

    /** A click (press and release without movement). */
    inline void clickOn (juce::Component& component, juce::Point<float> at, juce::ModifierKeys mods)
    {
        dragThrough (component, at, {}, mods);
    }

    constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
    constexpr int rightButton = juce::ModifierKeys::rightButtonModifier;
    constexpr int middleButton = juce::ModifierKeys::middleButtonModifier;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;
    constexpr int command = juce::ModifierKeys::commandModifier;

    /** A cleared ARGB image of the size. */
    inline juce::Image clearImage (int width, int height)
    {
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }
}
