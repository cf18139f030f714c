// Parameter carers on the product's real core: the gesture and the single undo step of every
// switch click and keyboard toggle, undo and redo buttons following the history, value labels
// following gestures, host changes reaching the widgets without gestures, and the history's cap.

#include "editor/PluginWidgetCarers.h"

#include "CoreFixture.h"
#include "WidgetTestSupport.h"
#include "support/TestSupport.h"

namespace
{
    using namespace zor::test;

    /** What the core tells its listeners about gestures and values, in order. */
    struct CoreEventLog : public vq::PluginCore::Listener
    {
        explicit CoreEventLog (vq::PluginCore& c) : core (c) { core.addListener (this); }
        ~CoreEventLog() override { core.removeListener (this); }

        void parameterGestureBegan (vq::PluginCore*, const vq::ParamHandle& h) override { events.add ("begin " + h.name); }
        void parameterGestureEnded (vq::PluginCore*, const vq::ParamHandle& h) override { events.add ("end " + h.name); }
        void parameterChanged (vq::PluginCore*, const vq::ParamHandle& h) override { events.add ("value " + h.name); }

        vq::PluginCore& core;
        juce::StringArray events;
    };

    /** A press and a release on the button as JUCE delivers them: the button handles each
        event before its mouse listeners, and a release over a toggle button toggles it. */
    void pressAndRelease (juce::Button& button, juce::MouseListener& carer, bool releasedOver)
    {
        const auto at = button.getLocalBounds().getCentre().toFloat();
        const auto e = mouseEventFor (button, at, juce::ModifierKeys (leftButton), at, false);
        juce::Component& component = button;
        component.mouseDown (e);
        carer.mouseDown (e);

        if (releasedOver && button.isEnabled())
            button.setToggleState (! button.getToggleState(), juce::sendNotification);

        component.mouseUp (e);
        carer.mouseUp (e);
    }

    void clickButton (juce::Button& button)
    {
        button.triggerClick();
        pumpMessagesFor (30);
    }

    /** A switch on "mid_power" and undo and redo buttons, each with its carer, refreshed. */
    struct SwitchPanel
    {
        explicit SwitchPanel (vq::PluginCore& core, const juce::String& id = "mid_power")
            : switchCarer (core, vq::ParamHandle (id), button),
              undoCarer (core, undo, 0),
              redoCarer (core, redo, 1)
        {
            button.setClickingTogglesState (true);
            button.setSize (40, 20);
            switchCarer.refresh();
            undoCarer.refresh();
            redoCarer.refresh();
        }

        juce::ToggleButton button { "switch" };
        juce::TextButton undo { "undo" }, redo { "redo" };
        vq::ParameterSwitchCarer switchCarer;
        vq::UndoRedoButtonCarer undoCarer, redoCarer;
    };

    class SwitchCarerTest : public ProductCoreTest {};
}

TEST_F (SwitchCarerTest, ClickIsOneGestureAndOneUndoStepAndUndoRedoFollowTheHistory)
{
    SwitchPanel panel (*core);
    const bool initially = parameter ("mid_power").getBoolValue();

    // A fresh history: one snapshot, nothing to undo or redo.
    ASSERT_EQ (undoSteps(), 1);
    EXPECT_EQ (panel.button.getToggleState(), initially);
    EXPECT_FALSE (panel.undo.isEnabled());
    EXPECT_FALSE (panel.redo.isEnabled());

    CoreEventLog log (*core);
    pressAndRelease (panel.button, panel.switchCarer, true);

    EXPECT_EQ (parameter ("mid_power").getBoolValue(), ! initially);
    EXPECT_EQ (log.events, juce::StringArray ({ "begin mid_power", "value mid_power", "end mid_power" }));
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoDescription(), "Mid Power");
    EXPECT_TRUE (panel.undo.isEnabled());
    EXPECT_FALSE (panel.redo.isEnabled());

    // Released outside: no change, but the gesture still ends in a step.
    log.events.clear();
    pressAndRelease (panel.button, panel.switchCarer, false);
    EXPECT_EQ (parameter ("mid_power").getBoolValue(), ! initially);
    EXPECT_EQ (log.events, juce::StringArray ({ "begin mid_power", "end mid_power" }));
    EXPECT_EQ (undoSteps(), 3);

    // Undo twice back to the start, then redo once; the switch follows every snapshot.
    clickButton (panel.undo);
    EXPECT_EQ (core->undoHistory.index, 1);
    EXPECT_TRUE (panel.undo.isEnabled());
    EXPECT_TRUE (panel.redo.isEnabled());

    clickButton (panel.undo);
    EXPECT_EQ (core->undoHistory.index, 0);
    EXPECT_EQ (parameter ("mid_power").getBoolValue(), initially);
    EXPECT_EQ (panel.button.getToggleState(), initially);
    EXPECT_FALSE (panel.undo.isEnabled());
    EXPECT_TRUE (panel.redo.isEnabled());

    clickButton (panel.undo);   // nothing before the first snapshot
    EXPECT_EQ (core->undoHistory.index, 0);

    clickButton (panel.redo);
    EXPECT_EQ (core->undoHistory.index, 1);
    EXPECT_EQ (panel.button.getToggleState(), ! initially);
    EXPECT_TRUE (panel.undo.isEnabled());
    EXPECT_TRUE (panel.redo.isEnabled());
    EXPECT_EQ (undoSteps(), 3);   // moving through the history records nothing
}

TEST_F (SwitchCarerTest, KeyboardToggleGetsTheGestureAndUndoStepOfAClick)
{
    SwitchPanel panel (*core);
    const bool initially = parameter ("mid_power").getBoolValue();
    CoreEventLog log (*core);

    ASSERT_TRUE (static_cast<juce::Component&> (panel.button).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return parameter ("mid_power").getBoolValue() != initially; }, 2000));

    EXPECT_EQ (log.events, juce::StringArray ({ "begin mid_power", "value mid_power", "end mid_power" }));
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (lastUndoDescription(), "Mid Power");
    EXPECT_TRUE (panel.undo.isEnabled());

    // A toggle from code that notifies counts the same; one that does not is only a refresh.
    panel.button.setToggleState (initially, juce::sendNotification);
    EXPECT_EQ (undoSteps(), 3);
    panel.button.setToggleState (! initially, juce::dontSendNotification);
    EXPECT_EQ (undoSteps(), 3);
    EXPECT_EQ (parameter ("mid_power").getBoolValue(), initially);
}

TEST_F (SwitchCarerTest, DisabledSwitchAndUnsuitableParametersChangeAndRecordNothing)
{
    {
        SwitchPanel panel (*core);
        panel.button.setEnabled (false);
        CoreEventLog log (*core);
        pressAndRelease (panel.button, panel.switchCarer, true);
        EXPECT_TRUE (log.events.isEmpty());
        EXPECT_EQ (undoSteps(), 1);
    }

    // A list of four values and a continuous level: never shown, never changed.
    for (const auto* id : { "tvx_low_freq", "in_level" })
    {
        SCOPED_TRACE (id);
        SwitchPanel panel (*core, id);
        panel.button.setToggleState (true, juce::dontSendNotification);
        const float before = parameter (id).getNormalisedValue();
        CoreEventLog log (*core);

        panel.switchCarer.refresh();
        EXPECT_TRUE (panel.button.getToggleState());
        panel.button.setToggleState (false, juce::sendNotification);
        EXPECT_EQ (parameter (id).getNormalisedValue(), before);
        EXPECT_TRUE (log.events.isEmpty());
        EXPECT_EQ (undoSteps(), 1);
    }

}

TEST_F (SwitchCarerTest, HostChangesReachSwitchAndLabelWithoutGestureOrStep)
{
    SwitchPanel panel (*core);
    juce::Label label;
    vq::ParameterDisplayCarer display (*core, vq::ParamHandle ("in_level"), label);
    display.refresh();
    EXPECT_TRUE (label.getText().endsWith (" dB")) << label.getText();

    auto automation = [this] (const juce::String& id) -> juce::AudioProcessorParameter*
    {
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == "ga" + id)
                return p;
        return nullptr;
    };

    CoreEventLog log (*core);
    const bool initially = panel.button.getToggleState();
    const auto textBefore = label.getText();

    automation ("mid_power")->setValueNotifyingHost (initially ? 0.0f : 1.0f);
    automation ("in_level")->setValueNotifyingHost (0.9f);

    EXPECT_EQ (panel.button.getToggleState(), ! initially);
    EXPECT_NE (label.getText(), textBefore);
    EXPECT_EQ (label.getText(), parameter ("in_level").getValueText (true));
    EXPECT_FALSE (log.events.contains ("begin mid_power"));
    EXPECT_FALSE (log.events.contains ("begin in_level"));
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (SwitchCarerTest, ValueLabelShowsWhileAnyGestureIsOpen)
{
    juce::Label label;
    juce::Component parent;
    juce::Label sibling;
    parent.addAndMakeVisible (label);
    parent.addAndMakeVisible (sibling);

    vq::ParameterDisplayCarer display (*core, vq::ParamHandle ("in_level"), label);
    display.refresh();
    display.setVisibleOnlyWhileChanging (true);
    EXPECT_FALSE (label.isVisible());

    const vq::ParamHandle level ("in_level");
    const vq::ParamHandle other ("out_level");

    // Each step: a gesture call on the core, then the count and visibility it leaves.
    struct Step { bool begin; const vq::ParamHandle* handle; int count; bool visible; };
    const Step steps[] = {
        { true,  &level, 1, true },
        { true,  &level, 2, true },    // overlapping gestures
        { false, &other, 2, true },    // another parameter's gesture is not counted
        { false, &level, 1, true },
        { false, &level, 0, false },
        { false, &level, -1, false },  // an extra end is remembered
        { true,  &level, 0, false },
        { true,  &level, 1, true },
    };

    for (const auto& step : steps)
    {
        if (step.begin)
            core->beginParameterGesture (*step.handle, true);
        else
            core->endParameterGesture (*step.handle, true);

        EXPECT_EQ (display.getGestureCount(), step.count);
        EXPECT_EQ (label.isVisible(), step.visible);
    }

    // Visible labels come to the front; turning the rule off leaves the label as it is.
    EXPECT_EQ (parent.getIndexOfChildComponent (&label), 1);
    display.setVisibleOnlyWhileChanging (false);
    core->endParameterGesture (level, true);
    EXPECT_TRUE (label.isVisible());
}

TEST_F (SwitchCarerTest, InertCarersTouchNothing)
{
    juce::ToggleButton button;
    vq::ParameterSwitchCarer carer (*core, vq::ParamHandle(), button);
    button.setToggleState (true, juce::dontSendNotification);
    carer.refresh();
    EXPECT_TRUE (button.getToggleState());

    CoreEventLog log (*core);
    pressAndRelease (button, carer, true);
    EXPECT_TRUE (log.events.isEmpty());
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (SwitchCarerTest, UndoHistoryKeepsTheLatestHundredSteps)
{
    SwitchPanel panel (*core);

    for (int i = 1; i <= 150; ++i)
        core->recordUndoStep ("step " + juce::String (i));

    const auto& history = core->undoHistory;
    EXPECT_EQ (vq::PluginCore::UndoHistory::maxSnapshots, 100);
    EXPECT_EQ (history.getNumSnapshots(), 100);
    EXPECT_EQ (history.descriptions.size(), 100);
    EXPECT_EQ (history.index, 99);
    EXPECT_EQ (history.descriptions[0], "step 51");
    EXPECT_EQ (history.descriptions[99], "step 150");
    EXPECT_TRUE (panel.undo.isEnabled());
    EXPECT_FALSE (panel.redo.isEnabled());

    // Undo walks back to the oldest kept step, and a new step after an undo drops the redo.
    for (int i = 0; i < 120; ++i)
        panel.undoCarer.buttonClicked (&panel.undo);

    EXPECT_EQ (history.index, 0);
    EXPECT_FALSE (panel.undo.isEnabled());
    core->recordUndoStep ("fresh");
    EXPECT_EQ (history.getNumSnapshots(), 2);
    EXPECT_EQ (history.index, 1);
    EXPECT_FALSE (panel.redo.isEnabled());
}
