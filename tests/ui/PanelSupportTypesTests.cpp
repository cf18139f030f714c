// The panel's small generic types: hit-testing through a sprite's mask, painting by a function,
// the lambda core listener, and the carer that shows a parameter as a sprite frame.

#include "ui/ParameterSpriteCarer.h"
#include "ui/PanelBoxFiles.h"
#include "ui/WithBoxHitTest.h"
#include "ui/WithLambdaPaint.h"
#include "widgets/ProSlider.h"
#include "widgets/RichTextButton.h"

#include "UiTestSupport.h"
#include "widgets/WidgetTestSupport.h"

using namespace zor::test;

namespace
{
    /** Points of the component's area where the box's mask is opaque and where it is clear. */
    std::pair<std::vector<juce::Point<int>>, std::vector<juce::Point<int>>> maskPoints (vq::box::LookAndFeelBase& look,
                                                                                         juce::Component& c)
    {
        // Samples every third pixel in both directions, so a detail narrower than that can fall
        // between the points.
        std::vector<juce::Point<int>> opaque, clear;
        for (int y = 0; y < c.getHeight(); y += 3)
            for (int x = 0; x < c.getWidth(); x += 3)
                (look.hitTestSprite (c, x, y) ? opaque : clear).push_back ({ x, y });
        return { opaque, clear };
    }

    /** A component that paints itself red. */
    struct RedComponent : juce::Component
    {
        // Opaque red over the whole area, so whatever is painted before it disappears.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    };

    // Takes a new snapshot at each call, so changes to the component show. (5, 5) is the middle of
    // the 10 by 10 components used here, and alpha 0 means that nothing was painted.
    juce::Colour centrePixel (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (5, 5);
    }
}

TEST (PanelSupportTypes, BoxHitTestFollowsTheMaskOnlyWithABoxLook)
{
    useBuildSharedData();
    useBuildBoxes();

    vq::ProSlider::Options options;
    vq::box::WithBoxHitTest<vq::ProSlider> knob ("in_level", options);
    // The three points tried next are the first pixel, the middle and the last pixel of this size.
    knob.setBounds (0, 0, 175, 125);

    // A plain look: clickable everywhere.
    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (87, 62), juce::Point<int> (174, 124) })
        EXPECT_TRUE (knob.hitTest (p.x, p.y));

    auto& knobLook = PanelBoxFiles::getKnobLookAndFeel ("in_level");
    knob.setLookAndFeel (&knobLook);
    // The expected points come from the look itself at the knob's present size, so the knob needs
    // its bounds before this call.
    const auto [opaque, clear] = maskPoints (knobLook, knob);
    // An empty list would let the loops below pass without checking anything, and front() is taken
    // from this one later.
    ASSERT_FALSE (opaque.empty());
    ASSERT_FALSE (clear.empty());
    for (const auto& p : opaque)
        EXPECT_TRUE (knob.hitTest (p.x, p.y)) << p.toString();
    for (const auto& p : clear)
        EXPECT_FALSE (knob.hitTest (p.x, p.y)) << p.toString();

    // The widget's own refusal wins over the mask.
    knob.setInterceptsMouseClicks (false, false);
    // The same point was a hit a moment ago; only the click setting has changed.
    EXPECT_FALSE (knob.hitTest (opaque.front().x, opaque.front().y));
    knob.setLookAndFeel (nullptr);

    // The same for a switch and its lever.
    vq::RichTextButton::Options buttonOptions;
    auto& switchLook = PanelBoxFiles::getSwitchLookAndFeel ("mid_power");
    // The button gets its look through the options, whereas the knob had it set afterwards.
    buttonOptions.lookAndFeel = &switchLook;
    vq::box::WithBoxHitTest<vq::RichTextButton> button ("mid_power", buttonOptions);
    button.setBounds (0, 0, 90, 60);
    const auto [lever, around] = maskPoints (switchLook, button);
    ASSERT_FALSE (lever.empty());
    ASSERT_FALSE (around.empty());
    EXPECT_TRUE (button.hitTest (lever.front().x, lever.front().y));
    EXPECT_FALSE (button.hitTest (around.front().x, around.front().y));
    button.setLookAndFeel (nullptr);
}

TEST (PanelSupportTypes, LambdaPaintModesOrderTheFunctionAndTheOwnPainting)
{
    // Half transparent, so a colour underneath shows through and the painting order can be read
    // from the result.
    const auto blueHalf = [] (juce::Graphics& g) { g.fillAll (juce::Colours::blue.withAlpha (0.5f)); };

    trel::WithLambdaPaint<juce::Component> plain;
    plain.setSize (10, 10);
    EXPECT_EQ (centrePixel (plain).getAlpha(), 0);   // no function: nothing painted
    plain.paintFunction = blueHalf;
    // getPixelAt gives the colour without its alpha multiplied in, so blue reads about 255
    // although the pixel is half transparent. The tolerance covers rounding.
    EXPECT_NEAR (centrePixel (plain).getBlue(), 255, 2);
    EXPECT_NEAR (centrePixel (plain).getAlpha(), 128, 1);

    // Over a red component: mode 0 shows the function only, 1 draws it over red, 2 under red.
    const struct { int mode; juce::Colour expected; } cases[] = {
        { 0, juce::Colours::blue.withAlpha (0.5f) },
        { 1, juce::Colours::red.interpolatedWith (juce::Colours::blue, 0.5f) },
        { 2, juce::Colours::red },
    };
    // Mode 0 leaves a half transparent blue with alpha 128. Mode 1 mixes it into red, giving about
    // half of each at full alpha. In mode 2 the red is painted last and hides the blue.
    for (const auto& c : cases)
    {
        trel::WithLambdaPaint<RedComponent> red;
        red.setSize (10, 10);
        red.paintFunction = blueHalf;
        red.paintMode = c.mode;
        const auto pixel = centrePixel (red);
        EXPECT_NEAR (pixel.getRed(), c.expected.getRed(), 2) << c.mode;
        EXPECT_NEAR (pixel.getBlue(), c.expected.getBlue(), 2) << c.mode;
        EXPECT_NEAR (pixel.getAlpha(), c.expected.getAlpha(), 2) << c.mode;
    }

    // Without a function the component's own painting comes through unchanged in the default mode.
    trel::WithLambdaPaint<RedComponent> red;
    red.setSize (10, 10);
    EXPECT_EQ (centrePixel (red), juce::Colours::red);
}

TEST (PanelSupportTypes, LambdaListenerCallsOnlyTheFunctionsItHolds)
{
    // Only the state callback gets a function. The other calls find none and must return quietly,
    // with a null core as well.
    vq::PluginCore::LambdaListener listener;
    int stateChanges = 0;
    listener.onCoreStateChanged = [&stateChanges] (vq::PluginCore*, vq::PluginSetup::Domain) { ++stateChanges; };

    const vq::ParamHandle handle ("in_level");
    const juce::var value (1);
    listener.bpmChanged (nullptr);
    listener.busesLayoutChanged (nullptr);
    listener.sampleRateChanged (nullptr);
    listener.undoHistoryChanged (nullptr);
    listener.stateLoadingChanged (nullptr, true);
    listener.presetSourceChanged (nullptr);
    listener.dirtyStateChanged (nullptr);
    listener.parameterValueChanged (nullptr, handle, &value);
    listener.parameterRangeValueChanged (nullptr, handle, &value);
    listener.parameterGestureBegan (nullptr, handle);
    listener.parameterGestureEnded (nullptr, handle);
    // Still zero, so none of the calls above was passed on to the state callback.
    EXPECT_EQ (stateChanges, 0);
    listener.coreStateChanged (nullptr, vq::PluginSetup::Domain {});
    EXPECT_EQ (stateChanges, 1);
}

TEST (PanelSupportTypes, SpriteFrameIsTheValueClampedToTheFrames)
{
    // The value is clamped to 0 up to frames - 1 first and mirrored afterwards: 5 of 2 frames
    // becomes 1, and inverted 2 - 1 - 1 = 0. The middle frame of five stays 2 either way. With no
    // frames at all the result is -1, as there is no valid index.
    const struct { int value, frames; bool inverted; int expected; } cases[] = {
        { 0, 2, false, 0 }, { 1, 2, false, 1 }, { 5, 2, false, 1 }, { -3, 2, false, 0 },
        { 0, 2, true, 1 }, { 1, 2, true, 0 }, { 5, 2, true, 0 }, { -1, 2, true, 1 },
        { 2, 5, false, 2 }, { 2, 5, true, 2 }, { 0, 0, false, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vq::ParameterSpriteCarer::getFrameFor (c.value, c.frames, c.inverted), c.expected)
            << c.value << " of " << c.frames << (c.inverted ? " inverted" : "");
}

TEST_F (EditorFixture, SpriteCarerShowsItsParameterAndFollowsChanges)
{
    vq::box::SpriteComponent light (*PanelBoxFiles::getBox ("mid_power_led"), std::nullopt);
    // The frames expected below are 0 and 1, which need exactly these two.
    ASSERT_EQ (light.getNumFrames(), 2);
    const vq::ParamHandle handle ("mid_power");
    // Set before the carer exists, so the first refresh has to read the current value and cannot
    // rely on a change notice.
    core->setParameterBoolValue (handle, true, true);

    // Declared after the light, so it is destroyed first, while the component it drives still
    // exists.
    vq::ParameterSpriteCarer carer (*core, handle, light);
    carer.refresh();
    EXPECT_EQ (light.getCurrentFrame(), 1);
    core->setParameterBoolValue (handle, false, true);
    // No refresh() in between: the carer reacts to the parameter change by itself.
    EXPECT_EQ (light.getCurrentFrame(), 0);

    carer.inverted = true;
    carer.refresh();
    // The parameter is still false, whose frame 0 becomes 2 - 1 - 0 = 1 when inverted.
    EXPECT_EQ (light.getCurrentFrame(), 1);

    // Inverted, it keeps following.
    core->setParameterBoolValue (handle, true, true);
    EXPECT_EQ (light.getCurrentFrame(), 0);
}
