// The slider's pointer handling with a real pointer: mouse events injected at the window's peer
// drive the main mouse source, so unbounded movement and the pointer warp really happen.
// Needs an X display (the test script provides Xvfb); skipped without one. The display's one
// pointer is shared by every test process, so all pointer moves of this suite live in one test.

#include "widgets/ProSlider.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct KnobWindow
    {
        explicit KnobWindow (vq::ProSlider::Options options) : slider ("knob", options)
        {
            window.setBounds (200, 200, 300, 300);
            window.addAndMakeVisible (slider);
            slider.setBounds (50, 50, 100, 100);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            zor::test::pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 3000);
            zor::test::pumpMessagesFor (200);
        }

        ~KnobWindow() { window.removeFromDesktop(); }

        /** One pointer event at a window position with the given buttons. */
        void pointer (juce::Point<float> at, int buttons)
        {
            static juce::int64 time = juce::Time::currentTimeMillis();
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                time += 20);
        }

        juce::Component window;
        vq::ProSlider slider;
    };
}

TEST (ProSliderWindow, UnboundedDragRestoresThePointerOnlyWhenAsked)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> press (100.0f, 100.0f);   // the knob's centre, in the window

    {
        vq::ProSlider::Options options;
        options.restorePointer = true;
        KnobWindow knob (options);
        ASSERT_NE (knob.window.getPeer(), nullptr);
        const auto pressOnScreen = knob.window.localPointToGlobal (press);

        juce::Desktop::setMousePosition (pressOnScreen.roundToInt());
        knob.pointer (press, 0);
        knob.pointer (press, juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE (source.isUnboundedMouseMovementEnabled());   // the pointer hides while dragging

        knob.pointer (press.translated (0.0f, -50.0f), juce::ModifierKeys::leftButtonModifier);
        EXPECT_NEAR (knob.slider.getValue(), 0.2, 1e-6);
        knob.pointer (press.translated (30.0f, -60.0f), 0);   // released elsewhere

        EXPECT_FALSE (source.isUnboundedMouseMovementEnabled());
        EXPECT_NEAR (knob.slider.getValue(), 0.2, 1e-6);   // the release only ends the drag

        zor::test::pumpMessagesFor (100);
        EXPECT_EQ (juce::Desktop::getMousePosition(), pressOnScreen.roundToInt());
    }

    {
        KnobWindow knob ({});   // restore pointer off
        const auto release = press.translated (20.0f, -40.0f);

        juce::Desktop::setMousePosition (knob.window.localPointToGlobal (press).roundToInt());
        knob.pointer (press, 0);
        knob.pointer (press, juce::ModifierKeys::leftButtonModifier);
        juce::Desktop::setMousePosition (knob.window.localPointToGlobal (release).roundToInt());
        knob.pointer (release, juce::ModifierKeys::leftButtonModifier);
        knob.pointer (release, 0);

        zor::test::pumpMessagesFor (100);
        EXPECT_EQ (juce::Desktop::getMousePosition(), knob.window.localPointToGlobal (release).roundToInt());
    }
}
