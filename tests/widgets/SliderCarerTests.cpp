// The slider carer and the slider linker on the product's real core, with real ProSlider knobs
// driven by synthetic events: one gesture per drag, one undo step per release, one per wheel
// burst (1.5 s after the last notch, at once on exit or press), discrete steps and the reset,
// and the four link modes measured from the values at the start of the drag.

#include "editor/ParameterSliderCarer.h"
#include "widgets/ProSlider.h"

#include "CoreFixture.h"
#include "WidgetTestSupport.h"
#include "support/TestSupport.h"

namespace
{
    using namespace zor::test;

    struct GestureCounter : public vq::PluginCore::Listener
    {
        explicit GestureCounter (vq::PluginCore& c) : core (c) { core.addListener (this); }
        ~GestureCounter() override { core.removeListener (this); }

        void parameterGestureBegan (vq::PluginCore*, const vq::ParamHandle& h) override { ++began[h.name]; }
        void parameterGestureEnded (vq::PluginCore*, const vq::ParamHandle& h) override { ++ended[h.name]; }
        void parameterChanged (vq::PluginCore*, const vq::ParamHandle& h) override { ++changed[h.name]; }

        vq::PluginCore& core;
        std::map<juce::String, int> began, ended, changed;
    };

    /** A knob over 0..1 bound to a parameter, refreshed. */
    struct CaredKnob
    {
        CaredKnob (vq::PluginCore& core, const juce::String& id)
            : slider ("knob", {}), carer (core, vq::ParamHandle (id), slider)
        {
            slider.setBounds (0, 0, 100, 100);
            carer.refresh();
        }

        juce::MouseEvent event (int mods = 0, juce::Time time = juce::Time::getCurrentTime())
        {
            const juce::Point<float> centre (50.0f, 50.0f);
            return mouseEventFor (slider, centre, juce::ModifierKeys (mods), centre, false, mods != 0 ? 1 : 0, time);
        }

        /** A wheel notch, to the slider and then to its mouse listener, as JUCE delivers it. */
        void wheelNotch()
        {
            static juce::int64 ms = 5000;
            juce::MouseWheelDetails details {};
            details.deltaY = 0.1f;
            const auto e = event (0, juce::Time (ms += 50));
            slider.mouseWheelMove (e, details);
            carer.mouseWheelMove (e, details);
        }

        /** The release as the carer hears it after the slider. */
        void release (int mods = leftButton) { carer.mouseUp (event (mods)); }

        vq::ProSlider slider;
        vq::ParameterSliderCarer carer;
    };

    /** Moves the slider through the values within one drag, as a mouse drag would. */
    std::vector<float> dragThroughValues (juce::Slider& dragged, std::initializer_list<double> values, const vq::Parameter& watched)
    {
        std::vector<float> seen;
        juce::Slider::ScopedDragNotification drag (dragged);

        for (auto v : values)
        {
            dragged.setValue (v, juce::sendNotificationSync);
            seen.push_back (watched.getNormalisedValue());
        }

        return seen;
    }

    class SliderCarerTest : public ProductCoreTest {};
}

TEST_F (SliderCarerTest, DragIsOneGestureAndEveryReleaseOneStep)
{
    CaredKnob knob (*core, "in_level");
    EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), parameter ("in_level").getNormalisedValue());
    EXPECT_EQ (knob.slider.getInterval(), 0.0);

    GestureCounter counter (*core);
    dragThrough (knob.slider, { 50.0f, 50.0f }, { { 50.0f, 40.0f }, { 50.0f, 20.0f } }, juce::ModifierKeys (leftButton));
    knob.release();

    EXPECT_NE (knob.slider.getValue(), 0.5);
    EXPECT_FLOAT_EQ (parameter ("in_level").getNormalisedValue(), (float) knob.slider.getValue());
    EXPECT_EQ (counter.began["in_level"], 1);
    EXPECT_EQ (counter.ended["in_level"], 1);
    EXPECT_EQ (counter.changed["in_level"], 2);
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoDescription(), "In Level");

    // A click without movement still records a step.
    clickOn (knob.slider, { 50.0f, 50.0f }, juce::ModifierKeys (leftButton));
    knob.release();
    EXPECT_EQ (undoSteps(), 3);
}

TEST_F (SliderCarerTest, WheelBurstRecordsOneStepAfterTheDelay)
{
    CaredKnob knob (*core, "in_level");
    GestureCounter counter (*core);

    for (int i = 0; i < 3; ++i)
        knob.wheelNotch();

    const auto lastNotch = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (counter.changed["in_level"], 3);
    EXPECT_EQ (counter.began["in_level"], 3);   // each notch is a gesture of its own
    EXPECT_EQ (counter.ended["in_level"], 3);
    EXPECT_TRUE (knob.carer.isWheelPending());
    EXPECT_EQ (undoSteps(), 1);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return undoSteps() == 2; }, 6000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - lastNotch, 1450.0);
    EXPECT_EQ (lastUndoDescription(), "In Level");
    EXPECT_FALSE (knob.carer.isWheelPending());

    // A zero movement is no movement.
    juce::MouseWheelDetails still {};
    knob.carer.mouseWheelMove (knob.event(), still);
    EXPECT_FALSE (knob.carer.isWheelPending());
}

TEST_F (SliderCarerTest, LeavingOrPressingTheKnobRecordsTheWheelStepAtOnce)
{
    CaredKnob knob (*core, "in_level");

    knob.wheelNotch();
    knob.wheelNotch();
    knob.carer.mouseExit (knob.event());
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_FALSE (knob.carer.isWheelPending());

    knob.wheelNotch();
    knob.carer.mouseDown (knob.event (leftButton));
    EXPECT_EQ (undoSteps(), 3);

    // No late step follows once the burst was recorded.
    pumpMessagesFor (1700);
    EXPECT_EQ (undoSteps(), 3);
}

TEST_F (SliderCarerTest, DiscreteParameterStepsAndResetReturnsToTheDefault)
{
    CaredKnob knob (*core, "tvx_low_freq");   // four values
    EXPECT_NEAR (knob.slider.getInterval(), 1.0 / 3.0, 1e-12);
    EXPECT_TRUE (knob.slider.isDefaultValueEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getDefaultValue(), (double) parameter ("tvx_low_freq").getDefaultNormalisedValue());

    core->setParameterIntValue (vq::ParamHandle ("tvx_low_freq"), 3, true);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 1.0);
    EXPECT_EQ (undoSteps(), 1);

    // The reset click (command, which is ctrl here) and the step on its release.
    clickOn (knob.slider, { 50.0f, 50.0f }, juce::ModifierKeys (leftButton | command));
    knob.release (leftButton | command);
    EXPECT_EQ (parameter ("tvx_low_freq").getIntValue(), 0);
    EXPECT_EQ (undoSteps(), 2);

    // An inert carer keeps the slider continuous and without reset, and records nothing.
    vq::ProSlider plain ("plain", {});
    vq::ParameterSliderCarer inert (*core, vq::ParamHandle(), plain);
    EXPECT_FALSE (plain.isDefaultValueEnabled());
    GestureCounter counter (*core);
    dragThroughValues (plain, { 0.3 }, parameter ("in_level"));
    inert.mouseUp (knob.event (leftButton));
    EXPECT_TRUE (counter.began.empty());
    EXPECT_TRUE (counter.changed.empty());
    EXPECT_EQ (undoSteps(), 2);
}

//==============================================================================
namespace
{
    /** In and out level knobs joined by "link_in_out". */
    class LinkerTest : public ProductCoreTest
    {
    protected:
        void SetUp() override
        {
            ProductCoreTest::SetUp();
            in = std::make_unique<CaredKnob> (*core, "in_level");
            out = std::make_unique<CaredKnob> (*core, "out_level");
            linker = std::make_unique<vq::CaredSlidersLinker>();
            linker->setLinkParameter (core, vq::ParamHandle ("link_in_out"));
            linker->addCaredSlider (&in->carer);
            linker->addCaredSlider (&out->carer);
            linker->addCaredSlider (&in->carer);   // ignored
            setLink (true);
        }

        void TearDown() override
        {
            linker.reset();
            out.reset();
            in.reset();
            ProductCoreTest::TearDown();
        }

        void setLink (bool on) { core->setParameterBoolValue (vq::ParamHandle ("link_in_out"), on, true); }

        void setStart (float inValue, float outValue)
        {
            core->setParameterNormalisedValue (vq::ParamHandle ("in_level"), inValue, true);
            core->setParameterNormalisedValue (vq::ParamHandle ("out_level"), outValue, true);
        }

        std::unique_ptr<CaredKnob> in, out;
        std::unique_ptr<vq::CaredSlidersLinker> linker;
    };
}

TEST_F (LinkerTest, ModesMoveTheOtherKnobFromItsStartValue)
{
    struct Case { int mode; float inStart, outStart; std::initializer_list<double> drag; std::vector<float> out; };
    const Case cases[] = {
        { 3, 0.5f, 0.5f, { 0.7, 1.0, 0.6 }, { 0.3f, 0.0f, 0.4f } },   // opposite change, clamped, not accumulated
        { 2, 0.5f, 0.4f, { 0.7, 1.0, 0.6 }, { 0.6f, 0.9f, 0.5f } },   // same change
        { 2, 0.5f, 0.8f, { 0.9, 0.6 },      { 1.0f, 0.9f } },
        { 1, 0.5f, 0.4f, { 0.8, 0.1 },      { 0.2f, 0.9f } },         // mirrored
        { 0, 0.5f, 0.4f, { 0.8, 0.1 },      { 0.8f, 0.1f } },         // same value
        { 5, 0.5f, 0.4f, { 0.8, 0.1 },      { 0.4f, 0.4f } },         // unknown mode: held
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " from " + juce::String (c.outStart));
        linker->setLinkMode (c.mode);
        setStart (c.inStart, c.outStart);
        EXPECT_FLOAT_EQ ((float) out->slider.getValue(), c.outStart);

        const auto seen = dragThroughValues (in->slider, c.drag, parameter ("out_level"));
        ASSERT_EQ (seen.size(), c.out.size());

        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NEAR (seen[i], c.out[i], 1e-6f) << "step " << i;

        EXPECT_NEAR ((float) out->slider.getValue(), c.out.back(), 1e-6f);   // the other knob follows its parameter
        EXPECT_FALSE (linker->isLeading());
    }
}

TEST_F (LinkerTest, LinkedDragHoldsGesturesOnTheOthersAndRecordsOneStep)
{
    linker->setLinkMode (3);
    setStart (0.5f, 0.5f);
    GestureCounter counter (*core);

    {
        juce::Slider::ScopedDragNotification drag (in->slider);
        in->slider.setValue (0.7, juce::sendNotificationSync);
        EXPECT_TRUE (linker->isLeading());
        EXPECT_EQ (counter.began["out_level"], 1);
        EXPECT_EQ (counter.ended["out_level"], 0);
    }

    EXPECT_EQ (counter.ended["out_level"], 1);
    EXPECT_EQ (counter.began["in_level"], 1);
    EXPECT_EQ (undoSteps(), 1);   // the linker records nothing
    in->release();
    ASSERT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoDescription(), "In Level");

    // Undoing the one step puts both knobs back.
    core->undoHistory.index = 0;
    core->setState (*core->undoHistory.snapshots[0], vq::PluginSetup::undoSnapshot);
    EXPECT_NEAR (parameter ("in_level").getNormalisedValue(), 0.5f, 1e-6f);
    EXPECT_NEAR (parameter ("out_level").getNormalisedValue(), 0.5f, 1e-6f);
    EXPECT_NEAR ((float) out->slider.getValue(), 0.5f, 1e-6f);
}

TEST_F (LinkerTest, LinkTurnedOffMidDragLeavesTheOthersWhereTheyAre)
{
    linker->setLinkMode (3);
    setStart (0.5f, 0.5f);
    GestureCounter counter (*core);

    {
        juce::Slider::ScopedDragNotification drag (in->slider);
        in->slider.setValue (0.7, juce::sendNotificationSync);
        EXPECT_NEAR (parameter ("out_level").getNormalisedValue(), 0.3f, 1e-6f);

        setLink (false);
        in->slider.setValue (0.9, juce::sendNotificationSync);
        EXPECT_FALSE (linker->isLeading());
        EXPECT_EQ (counter.ended["out_level"], 1);
        EXPECT_NEAR (parameter ("out_level").getNormalisedValue(), 0.3f, 1e-6f);
        EXPECT_NEAR (parameter ("in_level").getNormalisedValue(), 0.9f, 1e-6f);
    }

    EXPECT_EQ (counter.began["out_level"], 1);
    EXPECT_EQ (counter.ended["out_level"], 1);
    EXPECT_EQ (counter.ended["in_level"], 1);

    // With the link off, a drag opens nothing on the other knob and records one step.
    in->release();
    dragThroughValues (in->slider, { 0.2 }, parameter ("out_level"));
    in->release();
    EXPECT_EQ (counter.began["out_level"], 1);
    EXPECT_NEAR (parameter ("out_level").getNormalisedValue(), 0.3f, 1e-6f);
    EXPECT_EQ (undoSteps(), 3);
}
