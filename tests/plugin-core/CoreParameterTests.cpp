// Parameter values, gestures with their host automations, host values arriving on any thread,
// and the order in which the core's listeners are called.

#include <gtest/gtest.h>

#include "CoreTestProduct.h"
#include "support/NullProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/TestSupport.h"

#include <thread>

using namespace zor::test;

namespace
{
    /** Records the host's view of gestures on the processor's parameters. */
    struct HostView : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.add ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

        juce::Array<std::pair<int, float>> changes;
        int begins = 0, ends = 0;
    };

    // Turns each notification into a short string and appends it in call order, so a test can
    // compare a whole sequence with one joined line. An extra is written after the name: a value
    // change of in_level with the extra "carer" becomes "value in_level carer". Range changes
    // leave their extra out.
    struct ValueRecorder : vq::PluginCore::Listener
    {
        void parameterValueChanged (vq::PluginCore*, const vq::ParamHandle& h, const juce::var* extra) override
        {
            events.add ("value " + h.name + (extra != nullptr ? " " + extra->toString() : juce::String()));
        }
        void parameterRangeValueChanged (vq::PluginCore*, const vq::ParamHandle& h, const juce::var*) override { events.add ("range " + h.name); }
        void dirtyStateChanged (vq::PluginCore*) override { events.add ("dirty"); }
        void parameterGestureBegan (vq::PluginCore*, const vq::ParamHandle& h) override { events.add ("began " + h.name); }
        void parameterGestureEnded (vq::PluginCore*, const vq::ParamHandle& h) override { events.add ("ended " + h.name); }
        void undoHistoryChanged (vq::PluginCore*) override { events.add ("undo"); }
        juce::StringArray events;
    };

    // A hosted core with one automation on in_level and a listener on each side: the recorder
    // hears the core, the view hears what the host would. Tests compare the two values of the
    // parameter, the one the automation holds and the one in the core's setup, because during a
    // gesture they may differ.
    struct Automated
    {
        Automated (const vq::PluginCore::Settings& settings = stereoSettings()) : hosted (settings)
        {
            // The fixture keeps a plain pointer for its checks and does not delete the automation
            // after handing it to the core, so the pointer is only good while the core lives.
            automation = new TestAutomation (*hosted.core, "in_level");
            hosted.core->addAutomation (automation);
            hosted.core->addListener (&host);
            hosted.core->addListener (&recorder);
            // The qualified call picks JUCE's own listener list. The plain addListener above takes
            // the core's listener type instead.
            hosted.core->juce::AudioProcessor::addListener (&view);
        }

        ~Automated()
        {
            // The listeners must be taken off here in the body. Members are destroyed in reverse
            // order, so view, recorder and host go before hosted, and the core would be left with
            // pointers to dead objects while it shuts down.
            hosted.core->juce::AudioProcessor::removeListener (&view);
            hosted.core->removeListener (&recorder);
            hosted.core->removeListener (&host);
        }

        // Reads the setup, not the automation, so a host value that was stored but not applied
        // shows up as a difference.
        float setupValue() const { return hosted.core->getSetup()->getParameterNormalisedValue ("in_level"); }

        HostedCore hosted;
        TestAutomation* automation = nullptr;
        vq::PluginCore::Listener host;
        ValueRecorder recorder;
        HostView view;
    };
}

TEST (PluginCoreParameters, AChangeMarksTheStateOnceAndTellsListenersWithTheExtra)
{
    Automated a;
    auto& core = *a.hosted.core;
    auto& engine = core.getCountingSetup()->engine;
    const juce::var extra ("carer");

    // Pushes are counted from here on, so those made while the core was built do not matter. The
    // test then adds four: two changes, one repeated value and one range call.
    const int pushes = engine.parameterPushes.load();
    core.setParameterNormalisedValue ("in_level", 0.6f, true, &extra);
    core.setParameterNormalisedValue ("in_level", 0.7f, true);
    // "dirty" comes before the first value and only once, since the second change finds the state
    // already dirty. The extra belongs to the call that passed it and does not stick to the next
    // one.
    EXPECT_EQ (a.recorder.events.joinIntoString (","), "dirty,value in_level carer,value in_level");
    EXPECT_EQ (engine.parameterPushes.load(), pushes + 2);

    // The same value again is pushed to the engine once more but changes nothing else.
    a.recorder.events.clear();
    core.setParameterNormalisedValue ("in_level", 0.7f, true);
    EXPECT_EQ (engine.parameterPushes.load(), pushes + 3);
    EXPECT_TRUE (a.recorder.events.isEmpty());

    // The range setter of these kinds answers "unchanged".
    core.setParameterRangeValue ("in_level", 3, true);
    EXPECT_TRUE (a.recorder.events.isEmpty());
    EXPECT_EQ (engine.parameterPushes.load(), pushes + 4);

    // Outside a gesture the host hears nothing back.
    EXPECT_TRUE (a.view.changes.isEmpty());
}

TEST (PluginCoreParameters, PresetIndependentAndVolatileChangesLeaveTheStateClean)
{
    struct Case { const char* name; std::function<void (vq::PluginCore&)> change; bool dirty; };
    const Case cases[] = {
        { "preset-independent", [] (vq::PluginCore& c) { c.setParameterBoolValue ("power", false, true); }, false },
        { "not persistent", [] (vq::PluginCore& c) { c.setParameterIntValue ("link", 1, true); }, false },
        { "ordinary", [] (vq::PluginCore& c) { c.setParameterNormalisedValue ("in_level", 0.2f, true); }, true },
        { "unknown parameter", [] (vq::PluginCore& c) { c.setParameterNormalisedValue ("nothing", 0.2f, true); }, false },
    };

    for (const auto& c : cases)
    {
        // A new core for each case, so that a state made dirty by one row cannot leak into the
        // next.
        HostedCore hosted;
        ValueRecorder recorder;
        hosted.core->addListener (&recorder);
        c.change (*hosted.core);
        EXPECT_EQ (hosted.core->isStateDirty(), c.dirty) << c.name;
        // The flag and the notification are checked separately, so a core that changes one without
        // the other fails.
        EXPECT_EQ (recorder.events.contains ("dirty"), c.dirty) << c.name;
        hosted.core->removeListener (&recorder);
    }

    // A core that counts preset-independent changes as modifications.
    struct CountingCore : TestCore
    {
        // Turns round the first row of the table: the same change of power now has to mark the
        // state.
        bool ignoresPresetIndependentChanges() override { return false; }
    };

    // Nothing here deletes core directly. The processor it returns for the host goes into owner,
    // so core may be used only while owner lives.
    auto* core = new CountingCore();
    core->markConstructionComplete();
    std::unique_ptr<juce::AudioProcessor> owner (core->getProcessorForHost());
    core->setParameterBoolValue ("power", false, true);
    EXPECT_TRUE (core->isStateDirty());
}

TEST (PluginCoreParameters, GesturesBracketTheHostsGestureAndCountOnce)
{
    Automated a (stereoSettings().withUndoOnGestureEnd (true));
    auto& core = *a.hosted.core;

    core.beginParameterGesture ("in_level", true);
    core.beginParameterGesture ("in_level", true);   // joins the open gesture
    // A second begin does not nest: the count stays at 1 and the host hears one begin.
    EXPECT_EQ (a.automation->gestureCount.load(), 1);
    EXPECT_EQ (a.view.begins, 1);

    // The host follows the user's movement; its value is stored but not applied back.
    core.setParameterNormalisedValue ("in_level", 0.4f, true);
    ASSERT_FALSE (a.view.changes.isEmpty());
    EXPECT_FLOAT_EQ (a.automation->getValue(), 0.4f);
    a.automation->setValue (0.9f);
    EXPECT_FLOAT_EQ (a.automation->getValue(), 0.9f);
    // The two values now differ, 0.9 in the automation and 0.4 in the setup, and stay so until the
    // host sends its next value after the gesture.
    EXPECT_FLOAT_EQ (a.setupValue(), 0.4f) << "a host value during a gesture is not applied";
    EXPECT_EQ (a.automation->applied, 0);

    // One end closes the gesture although begin was called twice.
    core.endParameterGesture ("in_level", true);
    EXPECT_EQ (a.automation->gestureCount.load(), 0);
    EXPECT_EQ (a.view.ends, 1);
    // The state at the start and the one recorded by the gesture's end. The entry carries the
    // parameter's display name, not its identifier.
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 2);
    EXPECT_EQ (core.undoHistory.descriptions[1], "In Level");

    // Right after the gesture the next host value is applied even when it is unchanged, once.
    a.automation->setValue (0.9f);
    // The automation already held 0.9 from during the gesture, so a plain comparison would drop
    // this call and leave the setup at 0.4. The exception holds for one call; the next 0.9 is
    // ignored as unchanged.
    EXPECT_EQ (a.automation->applied, 1);
    EXPECT_FLOAT_EQ (a.setupValue(), 0.9f);
    a.automation->setValue (0.9f);
    EXPECT_EQ (a.automation->applied, 1);

    // Ending again changes no count but still records and tells.
    a.recorder.events.clear();
    core.endParameterGesture ("in_level", true);
    EXPECT_EQ (a.automation->gestureCount.load(), 0);
    EXPECT_EQ (a.view.ends, 1);
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 3);
    // The snapshot is taken before listeners hear of the end, so a listener that looks at the
    // history in that call already finds the new entry.
    EXPECT_EQ (a.recorder.events.joinIntoString (","), "undo,ended in_level");
}

TEST (PluginCoreParameters, AGestureWithoutAutomationStillTellsAndRecords)
{
    HostedCore hosted (stereoSettings().withUndoOnGestureEnd (true));
    ValueRecorder recorder;
    hosted.core->addListener (&recorder);

    hosted.core->beginParameterGesture ("power", true);
    hosted.core->endParameterGesture ("power", true);
    // With false the began and ended calls fall away, but the snapshot is still recorded, which is
    // why a lone "undo" closes the expected sequence.
    hosted.core->beginParameterGesture ("power", false);
    hosted.core->endParameterGesture ("power", false);

    EXPECT_EQ (recorder.events.joinIntoString (","), "began power,undo,ended power,undo");
    // One entry per gesture after the default state, even though power was not changed in between:
    // ending a gesture records without comparing values.
    EXPECT_EQ (hosted.core->undoHistory.descriptions.joinIntoString (","), "Default state,Power,Power");
    hosted.core->removeListener (&recorder);

    // The product's setting leaves recording to the widget carers.
    HostedCore product (stereoSettings().withUndoOnGestureEnd (false));
    EXPECT_FALSE (product.core->recordsUndoOnGestureEnd());
    product.core->beginParameterGesture ("power", false);
    product.core->endParameterGesture ("power", false);
    EXPECT_EQ (product.core->undoHistory.getNumSnapshots(), 1);
}

TEST (PluginCoreParameters, HostValuesFromAnotherThreadArriveOnceWithTheLatestValue)
{
    Automated a;

    std::thread host ([&]
    {
        RealtimeScope realtime;   // hosts automate from the audio thread
        a.automation->setValue (0.2f);
        a.automation->setValue (0.3f);
        a.automation->setValue (0.35f);
    });
    // Joining first makes the counters fit to read here, and since no messages are pumped
    // meanwhile, all three values are still waiting.
    host.join();

    EXPECT_EQ (a.automation->applied, 0) << "nothing runs on the host's thread";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return a.automation->applied > 0; }));
    // Keeps pumping after the first application to catch a late second one. Three values sent
    // before the message thread ran must give one application, with 0.35, not three.
    pumpMessagesFor (60);
    EXPECT_EQ (a.automation->applied, 1);
    EXPECT_TRUE (a.automation->lastChanged);
    EXPECT_FLOAT_EQ (a.setupValue(), 0.35f);

    // On the message thread a change applies at once; the same value does nothing.
    a.automation->setValue (0.5f);
    // The second application: the change from 0.35 to 0.5 is made inside setValue, without
    // pumping. The repeat below leaves the count at 2.
    EXPECT_EQ (a.automation->applied, 2);
    a.automation->setValue (0.5f);
    EXPECT_EQ (a.automation->applied, 2);
}

TEST (PluginCoreParameters, HostValuesAreAppliedOnTheRenderingThreadOffline)
{
    Automated a;
    a.hosted.core->setNonRealtime (true);
    std::thread host ([&] { a.automation->setValue (0.25f); });
    host.join();
    // Checked before any message is pumped, so the value must have been applied inside setValue on
    // the other thread.
    EXPECT_GE (a.automation->applied, 1);
    EXPECT_FLOAT_EQ (a.setupValue(), 0.25f);
    // Lets messages that may still be queued run while the fixture is alive.
    pumpMessagesFor (60);
}

TEST (PluginCoreParameters, OfflineTheFirstBlockRendersWithTheHostInputItBrought)
{
    // The orders in which a wrapper hands over a block's parameters and tells that it renders
    // offline (LV2's run() reads its freewheel port after the parameters, VST3's process()
    // sets the mode after the parameter changes; a host may also set the mode beforehand), and
    // a host state handed over before the block (JUCE's LV2 hosting restores one when it
    // prepares), which the later value overrides and which overrides an earlier one.
    enum class Order { modeFirst, parametersFirst, parametersFirstInAGesture, stateThenParameters, parametersThenState };
    struct Case { const char* what; Order order; };
    const Case cases[] = {
        { "offline mode, then the value", Order::modeFirst },
        { "the value, then offline mode", Order::parametersFirst },
        { "the value during a gesture, then offline mode", Order::parametersFirstInAGesture },
        { "a host state, the value, then offline mode", Order::stateThenParameters },
        { "the value, a host state, then offline mode", Order::parametersThenState },
    };

    for (const auto& c : cases)
    {
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE (juce::String (c.what) + ", round " + juce::String (round));
            Automated a;
            auto* processor = a.hosted.processor;
            auto& core = *a.hosted.core;
            processor->setPlayConfigDetails (2, 2, 48000.0, 64);
            processor->prepareToPlay (48000.0, 64);
            const float before = a.setupValue();
            // Runs from 0.20 to 0.27 over the rounds, well away from the 0.85 in the saved state,
            // so the final value tells which input won.
            const float value = 0.2f + 0.01f * (float) round;
            const bool withState = c.order == Order::stateThenParameters || c.order == Order::parametersThenState;
            const bool inGesture = c.order == Order::parametersFirstInAGesture;

            // A state that holds another value.
            juce::MemoryBlock state;
            constexpr float stateValue = 0.85f;
            // Sets 0.85 just long enough to save it, then puts the old value back. The short pump
            // afterwards lets messages caused by this run before the counters below are read.
            core.setParameterNormalisedValue ("in_level", stateValue, false);
            processor->getStateInformation (state);
            core.setParameterNormalisedValue ("in_level", before, false);
            pumpMessagesFor (5);

            // Opened before the rendering thread starts, so the host's value arrives while the
            // gesture is already open.
            if (inGesture)
                core.beginParameterGesture ("in_level", false);

            const int statesBefore = core.statesLoaded;
            auto& engine = core.getCountingSetup()->engine;
            const int pushes = engine.parameterPushes.load();
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            juce::MidiBuffer midi;

            // The host's rendering thread; the message thread does not run meanwhile.
            std::thread host ([&]
            {
                if (c.order == Order::modeFirst)
                    processor->setNonRealtime (true);

                if (c.order == Order::stateThenParameters)
                    processor->setStateInformation (state.getData(), (int) state.getSize());

                a.automation->setValue (value);

                if (c.order == Order::parametersThenState)
                    processor->setStateInformation (state.getData(), (int) state.getSize());

                // In these orders setValue ran while the core was still in realtime mode, so the
                // value may be waiting for the message thread. That thread is blocked in join, so
                // the value has to be applied on this thread before the block renders.
                if (c.order != Order::modeFirst)
                    processor->setNonRealtime (true);

                processor->processBlock (buffer, midi);
            });
            host.join();

            // The later input wins, and an open gesture keeps both out. In round 3 the value is
            // 0.23: the state handed over last gives 0.85, the gesture leaves the old value, and
            // the other orders give 0.23.
            const float expected = inGesture ? before : c.order == Order::parametersThenState ? stateValue : value;
            EXPECT_FLOAT_EQ (a.setupValue(), expected);
            EXPECT_EQ (core.statesLoaded - statesBefore, withState ? 1 : 0);

            if (inGesture)
            {
                // Compares the push count the engine noted before its last block with the one read
                // before the thread started. Equal means the block rendered without the host's
                // value.
                EXPECT_EQ (engine.pushesBeforeLastBlock.load(), pushes) << "nothing applies while a gesture is open";
                core.endParameterGesture ("in_level", false);
            }
            else
            {
                // Only "more than before" is asked, because a state and a value may each push, so
                // the exact number depends on the order.
                EXPECT_GT (core.getCountingSetup()->engine.pushesBeforeLastBlock.load(), pushes)
                    << "the input reached the engine before the block rendered";
            }

            // Nothing is applied once more later on the message thread.
            const int applied = a.automation->applied;
            pumpMessagesFor (60);
            EXPECT_EQ (a.automation->applied, applied);
            EXPECT_FLOAT_EQ (a.setupValue(), expected);
            processor->releaseResources();
        }
    }
}

TEST (PluginCoreParameters, ValueTextIsANumberWithinTheNormalisedRange)
{
    HostedCore hosted;
    // Made on the stack and not added to the core, so it stays the test's own. It refers to the
    // core and therefore has to be declared after hosted, to be destroyed first.
    TestAutomation automation (*hosted.core, "in_level");
    struct Case { const char* text; float expected; };
    // A leading number is read and the text after it ignored, so "0.25 dB" gives 0.25. Text
    // without a number gives 0, and numbers outside the range are clamped: 7 to 1, -3 to 0.
    const Case cases[] = { { "0.25", 0.25f }, { "0.25 dB", 0.25f }, { "loud", 0.0f }, { "7", 1.0f }, { "-3", 0.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (automation.getValueForText (c.text), c.expected) << c.text;

    EXPECT_EQ (automation.getDefaultValue(), automation.getValue());
    EXPECT_TRUE (automation.isAutomatable());
    EXPECT_FALSE (automation.isMetaParameter());
}

TEST (PluginCoreListeners, CalledLastAddedFirstAndSafeAgainstRemovalDuringACall)
{
    struct Case
    {
        const char* name;
        // -1 matches no listener, so nobody removes anything in that row.
        int remover;      // which listener removes during its call
        int removed;      // which one it removes
        const char* expected;
    };

    // Listeners 0..3 are added in order, so they are called 3, 2, 1, 0.
    const Case cases[] = {
        { "none", -1, -1, "3,2,1,0" },
        { "itself", 2, 2, "3,2,1,0" },
        { "one not yet called", 2, 0, "3,2,1" },
        { "one already called", 1, 3, "3,2,1,0" },
        { "the next one", 3, 2, "3,1,0" },
    };

    for (const auto& c : cases)
    {
        HostedCore hosted;
        vq::PluginCore::LambdaListener listeners[4];
        juce::StringArray calls;

        for (int i = 0; i < 4; ++i)
        {
            listeners[i].onDirtyStateChanged = [&, i] (vq::PluginCore* core)
            {
                calls.add (juce::String (i));

                // Removal in the middle of a round must neither skip nor repeat a listener. When 3
                // removes 2, the round goes on with 1 and 0; when 1 removes 3, which was already
                // called, 0 still gets its turn.
                if (i == c.remover)
                    core->removeListener (&listeners[c.removed]);
            };
            hosted.core->addListener (&listeners[i]);
        }

        // If it were added twice, "1" would appear twice in the calls.
        hosted.core->addListener (&listeners[1]);   // already there: not added twice
        hosted.core->setStateDirty (true, true);
        EXPECT_EQ (calls.joinIntoString (","), c.expected) << c.name;

        // Some rows have already removed one of these during the call, so removing a listener that
        // is no longer there has to be harmless. The listeners are destroyed before hosted, so
        // none may stay registered.
        for (auto& l : listeners)
            hosted.core->removeListener (&l);
    }

    // A listener added during a call is not called by it.
    HostedCore hosted;
    vq::PluginCore::LambdaListener late, adder;
    int lateCalls = 0;
    late.onDirtyStateChanged = [&] (vq::PluginCore*) { ++lateCalls; };
    // Runs on both changes. The second time late is already in the list and is not added again, so
    // it is called once, not twice.
    adder.onDirtyStateChanged = [&] (vq::PluginCore* core) { core->addListener (&late); };
    hosted.core->addListener (&adder);
    hosted.core->setStateDirty (true, true);
    EXPECT_EQ (lateCalls, 0);
    // Goes back to clean so that there is a second change to announce; only this one reaches late.
    hosted.core->setStateDirty (false, true);
    EXPECT_EQ (lateCalls, 1);
    hosted.core->removeListener (&late);
    hosted.core->removeListener (&adder);
}

TEST (PluginAutomationRules, DefaultsLieInRangeEqualTheInitialValuesAndAreNotAllAlike)
{
    /** A plain host parameter with a chosen default and initial value. */
    struct Plain : juce::AudioProcessorParameter
    {
        Plain (float d, float v) : defaultValue (d), value (v) {}
        float getValue() const override { return value; }
        void setValue (float v) override { value = v; }
        float getDefaultValue() const override { return defaultValue; }
        juce::String getName (int) const override { return "p"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
        float defaultValue, value;
    };

    // Each pair is a default and an initial value. The rule on likeness breaks as soon as the
    // number of equal defaults reaches the limit: with four parameters the limit is 3, so three
    // alike fail and two pass. A single parameter has limit 0 and therefore fails.
    struct Case { const char* name; std::vector<std::pair<float, float>> parameters; bool ok; };
    const std::vector<Case> cases = {
        { "distinct", { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } }, true },
        { "3 of 4 alike (limit 3)", { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } }, false },
        { "2 of 4 alike", { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.2f, 0.2f }, { 1.0f, 1.0f } }, true },
        { "above 1", { { 1.5f, 1.5f }, { 0.0f, 0.0f } }, false },
        { "initial differs", { { 0.2f, 0.3f }, { 0.0f, 0.0f }, { 1.0f, 1.0f } }, false },
        { "a single parameter (limit 0)", { { 0.5f, 0.5f } }, false },
    };

    for (const auto& c : cases)
    {
        zor::test::NullProcessor processor;
        // The processor takes ownership of each parameter and deletes it.
        for (const auto& [d, v] : c.parameters)
            processor.addParameter (new Plain (d, v));

        EXPECT_EQ (vq::PluginAutomation::checkDefaultRules (processor).wasOk(), c.ok) << c.name;
    }

    // Twelve parameters (limit 8): eight alike break the rule, seven do not.
    for (const int alike : { 7, 8 })
    {
        zor::test::NullProcessor processor;
        // The remaining defaults are i / 40, from 0.175 or 0.2 up to 0.275. They differ from each
        // other and from 0.5, so exactly the chosen number is alike, and default and initial value
        // match so that no other rule interferes.
        for (int i = 0; i < 12; ++i)
            processor.addParameter (new Plain (i < alike ? 0.5f : (float) i / 40.0f, i < alike ? 0.5f : (float) i / 40.0f));

        EXPECT_EQ (vq::PluginAutomation::checkDefaultRules (processor).wasOk(), alike == 7) << alike;
    }
}
