// The professional slider: reset click, fine drag, snap ranges, inversion, double-click and
// wheel steps, driven by synthetic mouse events on a slider outside any window.

#include "widgets/ProSlider.h"

#include "WidgetTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    /** A 100 by 100 rotary knob over 0..1 (250 pixels for the whole range by default). */
    struct Knob
    {
        // Tests pass options only for what they change, such as the inversion; the slider sits in
        // no parent and no window.
        explicit Knob (vq::ProSlider::Options options = {}) : slider ("knob", options)
        {
            slider.setBounds (0, 0, 100, 100);
            // Logs the value at each notification. Tests prepare values with dontSendNotification,
            // which keeps the preparation out of this list.
            slider.onValueChange = [this] { changes.add (slider.getValue()); };
        }

        /** Drags upwards by the given pixel distances from the centre, one step each. */
        void dragUp (std::initializer_list<float> pixels, int mods)
        {
            // Each distance counts from this press point, not from the step before, and y falls as
            // the mouse goes up. With 250 pixels for the range, 25 pixels are 0.1. The button
            // stays down until `release` is called.
            const juce::Point<float> from (50.0f, 50.0f);
            slider.mouseDown (mouseEventFor (slider, from, juce::ModifierKeys (mods), from, false));
            for (auto p : pixels)
                slider.mouseDrag (mouseEventFor (slider, from.translated (0.0f, -p), juce::ModifierKeys (mods), from, true));
        }

        // Takes the distance of the last drag step, so the mouse comes up where it was. Zero
        // reports a click without movement, which is what the reset click needs.
        void release (float pixels, int mods)
        {
            const juce::Point<float> from (50.0f, 50.0f);
            slider.mouseUp (mouseEventFor (slider, from.translated (0.0f, -pixels), juce::ModifierKeys (mods), from, pixels != 0.0f));
        }

        void wheel (float deltaY)
        {
            // JUCE's slider ignores a wheel event with the same time as the one before, so every
            // call moves the clock on by 100 ms. Being static, the clock also runs on from one
            // knob to the next.
            static juce::int64 ms = 1000;
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            slider.mouseWheelMove (mouseEventFor (slider, { 50.0f, 50.0f }, {}, { 50.0f, 50.0f }, false, 0,
                                                  juce::Time (ms += 100)), details);
        }

        vq::ProSlider slider;
        juce::Array<double> changes;
    };
}

TEST (ProSlider, BuiltFromItsOptions)
{
    // Declared before the slider, which only refers to it, so it is destroyed after the slider.
    juce::LookAndFeel_V4 look;
    vq::ProSlider::Options options;
    options.minimum = -12.0;
    options.maximum = 12.0;
    options.interval = 0.5;
    options.sliderStyle = juce::Slider::LinearHorizontal;
    options.textBoxPosition = juce::Slider::TextBoxBelow;
    options.textBoxReadOnly = false;
    options.textBoxWidth = 40;
    options.textBoxHeight = 12;
    options.lookAndFeel = &look;
    options.colours[juce::Slider::thumbColourId] = juce::Colours::red;
    options.properties.set ("role", "gain");
    options.dragSensitivity = 400;

    vq::ProSlider slider ("in_level", options);
    EXPECT_EQ (slider.getName(), "in_level");
    EXPECT_EQ (slider.getRange(), juce::Range<double> (-12.0, 12.0));
    EXPECT_EQ (slider.getInterval(), 0.5);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    // The option says read-only while the slider is asked for editable, so false has to come out
    // as true.
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 40);
    EXPECT_EQ (&slider.getLookAndFeel(), &look);
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colours::red);
    EXPECT_EQ (slider.getProperties()["role"].toString(), "gain");
    EXPECT_EQ (slider.getHitAreaKind(), vq::SettableHitArea::askLookAndFeel);
    EXPECT_FALSE (slider.isDefaultValueEnabled());
    EXPECT_FALSE (slider.getVelocityBasedMode());

    // A shift drag uses ten times the option's sensitivity.
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The style is now rotary because there the pixel sensitivity scales the drag; a linear slider
    // would follow the mouse position instead.
    slider.setBounds (0, 0, 100, 100);
    slider.mouseDown (mouseEventFor (slider, { 50, 50 }, juce::ModifierKeys (leftButton | shift), { 50, 50 }, false));
    slider.mouseDrag (mouseEventFor (slider, { 50, 40 }, juce::ModifierKeys (leftButton | shift), { 50, 50 }, true));
    // 400 times 10, read before the button comes up while the shift drag is still going on.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 4000);
    slider.mouseUp (mouseEventFor (slider, { 50, 40 }, juce::ModifierKeys (leftButton | shift), { 50, 50 }, true));
    slider.setLookAndFeel (nullptr);
}

TEST (ProSlider, CommandClickResetsSynchronouslyAndOnlyWithExactlyTheResetKeys)
{
    // `moved` is the drag distance in pixels before the release. Each refused case departs from
    // the plain command-click in its keys, button, movement, default or enabled state.
    struct Case { const char* what; int mods; float moved; bool hasDefault; bool enabled; bool resets; };
    const Case cases[] = {
        { "command-click", leftButton | command, 0.0f, true, true, true },
        { "command + shift click", leftButton | command | shift, 0.0f, true, true, false },
        { "command + alt click", leftButton | command | alt, 0.0f, true, true, false },
        { "plain click", leftButton, 0.0f, true, true, false },
        { "command + right click", rightButton | command, 0.0f, true, true, false },
        { "command-drag", leftButton | command, 10.0f, true, true, false },
        { "no default", leftButton | command, 0.0f, false, true, false },
        { "disabled", leftButton | command, 0.0f, true, false, false },
    };

    for (const auto& c : cases)
    {
        Knob knob;
        // The start value differs from the default of 0.5, so a reset shows.
        knob.slider.setValue (0.2, juce::dontSendNotification);
        knob.slider.setDefaultValue (0.5);
        knob.slider.setDefaultValueEnabled (c.hasDefault);
        knob.slider.setEnabled (c.enabled);

        knob.dragUp ({ c.moved }, c.mods);
        // The comparison uses the value just before the release, not 0.2, because a refused case
        // may still move the knob: the command-drag of 10 pixels takes it to 0.24, and the release
        // must leave it there.
        const auto beforeRelease = knob.slider.getValue();
        knob.release (c.moved, c.mods);

        // Synchronous: the value and its notification are there when mouseUp returns.
        if (c.resets)
        {
            EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.5) << c.what;
            // A reset must reach listeners as well as change the value, so an empty list fails
            // before its last entry is read.
            ASSERT_FALSE (knob.changes.isEmpty()) << c.what;
            EXPECT_DOUBLE_EQ (knob.changes.getLast(), 0.5) << c.what;
        }
        else
        {
            EXPECT_DOUBLE_EQ (knob.slider.getValue(), beforeRelease) << c.what;
        }
    }

    Knob moved;
    moved.slider.setValue (0.2, juce::dontSendNotification);
    moved.slider.setDefaultValue (0.5);
    // 25 of 250 pixels add 0.1 to 0.2. The result of 0.3 is neither the start value nor the
    // default.
    moved.dragUp ({ 25.0f }, leftButton | command);   // command-drag moves the value
    moved.release (25.0f, leftButton | command);
    EXPECT_NEAR (moved.slider.getValue(), 0.3, 1e-9);
}

TEST (ProSlider, ShiftDragIsTenTimesFinerUntilShiftIsReleased)
{
    Knob plain;
    plain.dragUp ({ 25.0f }, leftButton);
    EXPECT_NEAR (plain.slider.getValue(), 0.1, 1e-9);
    plain.release (25.0f, leftButton);

    Knob fine;
    // The same 25 pixels now count against 2500, which gives 0.01 instead of 0.1.
    fine.dragUp ({ 25.0f }, leftButton | shift);
    EXPECT_EQ (fine.slider.getMouseDragSensitivity(), 2500);
    EXPECT_NEAR (fine.slider.getValue(), 0.01, 1e-9);

    // Shift released: the next step uses the plain sensitivity again.
    const juce::Point<float> from (50.0f, 50.0f);
    // The whole 50 pixels from the press point are measured again at the plain sensitivity: 50 /
    // 250 = 0.2. Adding only the last 25 pixels to the fine value would give 0.11.
    fine.slider.mouseDrag (mouseEventFor (fine.slider, from.translated (0, -50), juce::ModifierKeys (leftButton), from, true));
    EXPECT_EQ (fine.slider.getMouseDragSensitivity(), 250);
    EXPECT_NEAR (fine.slider.getValue(), 0.2, 1e-9);
    fine.release (50.0f, leftButton);
}

TEST (ProSlider, DisabledSliderIgnoresDrags)
{
    Knob knob;
    knob.slider.setEnabled (false);
    knob.dragUp ({ 25.0f }, leftButton);
    knob.release (25.0f, leftButton);
    EXPECT_EQ (knob.slider.getValue(), 0.0);
}

TEST (ProSlider, CentredSnapRangeHoldsADragUnlessAltIsHeld)
{
    Knob knob;
    // The second argument is the full width, so the range runs from 0.475 to 0.525.
    knob.slider.addCentredSnapRange (0.5, 0.05);
    // Starts outside the range: 10 pixels are 0.04 and lead to 0.49, while 20 pixels are 0.08 and
    // lead to 0.53.
    knob.slider.setValue (0.45, juce::dontSendNotification);

    // 0.49, 0.50 and 0.51 all stick at 0.5; 0.53 leaves the range.
    for (const auto& [pixels, expected] : { std::pair<float, double> { 10.0f, 0.5 }, { 12.5f, 0.5 }, { 15.0f, 0.5 }, { 20.0f, 0.53 } })
    {
        knob.dragUp ({ pixels }, leftButton);
        EXPECT_NEAR (knob.slider.getValue(), expected, 1e-9) << pixels;
        knob.release (pixels, leftButton);
        // Every drag has to start from 0.45 again, or its distance would add to the result of the
        // one before.
        knob.slider.setValue (0.45, juce::dontSendNotification);
    }

    knob.changes.clear();
    knob.dragUp ({ 10.0f, 12.5f, 15.0f }, leftButton | alt);
    // Three entries show that each step was a change of its own, with none held at 0.5.
    ASSERT_EQ (knob.changes.size(), 3);
    EXPECT_NEAR (knob.changes[0], 0.49, 1e-9);
    EXPECT_NEAR (knob.changes[1], 0.50, 1e-9);
    EXPECT_NEAR (knob.changes[2], 0.51, 1e-9);
    knob.release (15.0f, leftButton | alt);

    // Without alt again, the same drag sticks at every step.
    knob.slider.setValue (0.45, juce::dontSendNotification);
    knob.changes.clear();
    knob.dragUp ({ 10.0f, 12.5f, 15.0f }, leftButton);
    // One entry for three steps: the first step snaps to 0.5, and the next two give 0.5 again,
    // which is no change to report.
    EXPECT_EQ (knob.changes, juce::Array<double> ({ 0.5 }));
    knob.release (15.0f, leftButton);
}

TEST (ProSlider, SnapRangeBoundsAndFirstMatchWins)
{
    Knob knob;
    const double twelveThirteenths = 12.0 / 13.0;
    // The arguments are the target, then each bound preceded by whether it is included. This range
    // takes 12/13 up to but not including 1.0; the next one takes values above 0.2 up to and
    // including 0.3.
    knob.slider.addSnapRange (twelveThirteenths, true, twelveThirteenths, false, 1.0);
    knob.slider.addSnapRange (0.25, false, 0.2, true, 0.3);
    knob.slider.addSnapRange (0.9, true, 0.28, true, 0.3);   // overlaps the one before: never used there

    const std::pair<double, double> cases[] = {
        { twelveThirteenths, twelveThirteenths },
        { twelveThirteenths + 1e-9, twelveThirteenths },
        { 0.95, twelveThirteenths },
        { 0.99999, twelveThirteenths },
        { 1.0, 1.0 },                         // excluded upper bound
        { 0.2, 0.2 },                         // excluded lower bound
        { 0.2000001, 0.25 },
        { 0.3, 0.25 },                        // included, and the first range wins
        { 0.123456789012345, 0.123456789012345 },   // no match: unrounded
    };

    for (const auto& [attempt, expected] : cases)
    {
        // Compared exactly, since a match returns the target itself and a miss returns the
        // attempted value untouched. Both drag modes must agree.
        EXPECT_EQ (knob.slider.snapValue (attempt, juce::Slider::notDragging), expected) << attempt;
        EXPECT_EQ (knob.slider.snapValue (attempt, juce::Slider::absoluteDrag), expected) << attempt;
    }

    // With no ranges added, the value comes back unchanged.
    vq::ProSlider bare ("bare", {});
    EXPECT_EQ (bare.snapValue (0.123456789012345, juce::Slider::absoluteDrag), 0.123456789012345);
}

TEST (ProSlider, WheelStepsLeaveTheSnapRangeTheyStartIn)
{
    Knob knob;
    knob.slider.addCentredSnapRange (0.5, 0.05);   // 0.475 .. 0.525
    knob.slider.setValue (0.5, juce::dontSendNotification);

    // Each notch moves 0.15 * 0.05 = 0.0075 of the range: smaller than the way out.
    knob.wheel (0.05f);
    // 0.5075 is still inside the range, so snapping this step would pull it back to 0.5 and the
    // wheel could never get out.
    EXPECT_NEAR (knob.slider.getValue(), 0.5075, 1e-6);
    knob.wheel (0.05f);
    knob.wheel (0.05f);
    knob.wheel (0.05f);
    // Four notches from 0.5 make 0.03. The third, at 0.5225, was still inside; the fourth is past
    // 0.525.
    EXPECT_NEAR (knob.slider.getValue(), 0.53, 1e-6);

    // Coming from outside, a step into the range lands on the target.
    knob.slider.setValue (0.47, juce::dontSendNotification);
    // 0.47 + 0.0075 = 0.4775, just inside the lower bound of 0.475, so this step does snap.
    knob.wheel (0.05f);
    EXPECT_EQ (knob.slider.getValue(), 0.5);

    // Drags still snap after wheel steps.
    knob.slider.setValue (0.45, juce::dontSendNotification);
    // The drag reaches 0.49, which must snap: the exception for wheel steps must not carry over to
    // drags.
    knob.dragUp ({ 10.0f }, leftButton);
    EXPECT_EQ (knob.slider.getValue(), 0.5);
    knob.release (10.0f, leftButton);
}

TEST (ProSlider, InvertedSliderRunsFromMaximumToMinimum)
{
    vq::ProSlider::Options options;
    options.inverted = true;
    Knob knob (options);

    knob.slider.setValue (0.0, juce::dontSendNotification);
    // The proportion is one minus the usual one, and the conversion back has to mirror it, so 0.25
    // and 0.75 map to each other.
    EXPECT_DOUBLE_EQ (knob.slider.valueToProportionOfLength (0.0), 1.0);
    EXPECT_DOUBLE_EQ (knob.slider.valueToProportionOfLength (0.25), 0.75);
    EXPECT_DOUBLE_EQ (knob.slider.proportionOfLengthToValue (0.0), 1.0);
    EXPECT_DOUBLE_EQ (knob.slider.proportionOfLengthToValue (0.75), 0.25);

    // Dragging up moves the thumb towards the minimum end, so the value falls.
    knob.slider.setValue (0.5, juce::dontSendNotification);
    // The value 0.5 lies at proportion 0.5; 25 pixels raise that to 0.6, which stands for the
    // value 0.4.
    knob.dragUp ({ 25.0f }, leftButton);
    EXPECT_NEAR (knob.slider.getValue(), 0.4, 1e-9);
    knob.release (25.0f, leftButton);

    // Snapping is unchanged by the inversion.
    knob.slider.addCentredSnapRange (0.5, 0.1);
    // The range is 0.45 to 0.55 in values, not in proportions, so 0.52 falls inside.
    EXPECT_EQ (knob.slider.snapValue (0.52, juce::Slider::absoluteDrag), 0.5);
}

TEST (ProSlider, DoubleClickResetsOnlyWhenTurnedOn)
{
    Knob knob;
    knob.slider.setDefaultValue (0.5);
    knob.slider.setValue (0.2, juce::dontSendNotification);

    const auto doubleClick = [&] (int mods)
    {
        // The message loop runs briefly after the event, so a reset delivered later would be seen
        // too before the value is checked.
        knob.slider.mouseDoubleClick (mouseEventFor (knob.slider, { 50, 50 }, juce::ModifierKeys (mods), { 50, 50 }, false, 2));
        pumpMessagesFor (50);
    };

    // Double-click resets are off until a test asks for them, even though a default value is set.
    doubleClick (leftButton);
    EXPECT_EQ (knob.slider.getValue(), 0.2);

    knob.slider.setDoubleClickResets (true);
    // Once they are on, a modifier key or the right button still rules the reset out.
    doubleClick (leftButton | ctrl);
    EXPECT_EQ (knob.slider.getValue(), 0.2);
    doubleClick (rightButton);
    EXPECT_EQ (knob.slider.getValue(), 0.2);

    doubleClick (leftButton);
    EXPECT_EQ (knob.slider.getValue(), 0.5);
}

TEST (ProSlider, HitTestTakesTheComponentThenTheArea)
{
    vq::ProSlider slider ("knob", {});
    slider.setBounds (0, 0, 40, 40);
    slider.setHitAreaCircle (20.0f, 20.0f, 10.0f);
    // (20, 29) is 9 pixels from the centre and inside the radius of 10; (1, 1) is about 27 away.
    EXPECT_TRUE (slider.hitTest (20, 29));
    EXPECT_FALSE (slider.hitTest (1, 1));

    slider.setHitAreaWholeBounds();
    EXPECT_TRUE (slider.hitTest (1, 1));
    // The area still covers the whole bounds, so a refusal at the centre can only come from the
    // component itself.
    slider.setInterceptsMouseClicks (false, false);
    EXPECT_FALSE (slider.hitTest (20, 20));
}

TEST (ProSlider, RightDragWithoutADragContainerIsAnOrdinaryDrag)
{
    Knob knob;
    // A JUCE drag needs a container among the parents, and this knob has no parent. The right drag
    // therefore moves the value as a left one would: 25 / 250 = 0.1.
    knob.slider.setDragAndDrop (true, "knob description");
    knob.dragUp ({ 25.0f }, rightButton);
    EXPECT_NEAR (knob.slider.getValue(), 0.1, 1e-9);
    knob.release (25.0f, rightButton);
}
