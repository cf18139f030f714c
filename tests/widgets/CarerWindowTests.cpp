// Carers under a real display: pointer events injected at the window's peer reach the widget
// first and its mouse listeners after it, as the carers rely on. Skipped without an X display.
// Nothing here moves the display's shared pointer.

#include "editor/ParameterSliderCarer.h"
#include "widgets/ProSlider.h"

#include "CoreFixture.h"
#include "support/TestSupport.h"

namespace
{
    using namespace zor::test;

    struct CarerWindow
    {
        explicit CarerWindow (vq::PluginCore& core)
            : knob ("knob", {}),
              switchCarer (core, vq::ParamHandle ("mid_power"), button),
              knobCarer (core, vq::ParamHandle ("in_level"), knob)
        {
            button.setClickingTogglesState (true);
            window.setBounds (1000, 800, 300, 200);
            window.addAndMakeVisible (button);
            window.addAndMakeVisible (knob);
            button.setBounds (10, 10, 60, 30);
            knob.setBounds (150, 50, 100, 100);
            switchCarer.refresh();
            knobCarer.refresh();
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 3000);
        }

        ~CarerWindow() { window.removeFromDesktop(); }

        void pointer (juce::Point<float> at, int buttons)
        {
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                time += 20);
        }

        void wheel (juce::Point<float> at)
        {
            juce::MouseWheelDetails details {};
            details.deltaY = 0.1f;
            window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time += 20, details);
        }

        juce::int64 time = juce::Time::currentTimeMillis();
        juce::Component window;
        juce::ToggleButton button { "switch" };
        vq::ProSlider knob;
        vq::ParameterSwitchCarer switchCarer;
        vq::ParameterSliderCarer knobCarer;
    };

    class CarerWindowTest : public ProductCoreTest {};
}

TEST_F (CarerWindowTest, InjectedClickAndWheelEachMakeOneUndoStep)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    CarerWindow w (*core);
    ASSERT_NE (w.window.getPeer(), nullptr);
    const bool initially = parameter ("mid_power").getBoolValue();
    const juce::Point<float> onSwitch (40.0f, 25.0f), onKnob (200.0f, 100.0f), outside (100.0f, 180.0f);

    // A click: the value changes inside the press's gesture, one step on the release.
    w.pointer (onSwitch, 0);
    w.pointer (onSwitch, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (w.switchCarer.isGestureOpen());
    w.pointer (onSwitch, 0);
    EXPECT_FALSE (w.switchCarer.isGestureOpen());
    EXPECT_EQ (parameter ("mid_power").getBoolValue(), ! initially);
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoDescription(), "Mid Power");

    // Wheel notches on the knob, then the pointer leaves it: the step is recorded at once.
    const float before = parameter ("in_level").getNormalisedValue();
    w.pointer (onKnob, 0);
    w.wheel (onKnob);
    w.wheel (onKnob);
    EXPECT_NE (parameter ("in_level").getNormalisedValue(), before);
    EXPECT_TRUE (w.knobCarer.isWheelPending());
    EXPECT_EQ (undoSteps(), 2);
    w.pointer (outside, 0);
    EXPECT_FALSE (w.knobCarer.isWheelPending());
    EXPECT_EQ (undoSteps(), 3);
    EXPECT_EQ (lastUndoDescription(), "In Level");
}
