/*
 * Checks how a plug-in setup passes its parameters, bus layout, sample rate and tempo on to its
 * engine. TestSetup supplies a small set of parameters and hands the base class a RecordingEngine,
 * which stores what it is given instead of processing audio. A test changes the setup, calls a
 * base-class method such as prepareEngine or applyParameterToEngine, and then reads the recorded
 * values back. Each setup owns its effect and engine, so nothing recorded carries over from one
 * setup to the next.
 */
#include <gtest/gtest.h>

#include "framework/model/Effect.h"
#include "framework/model/PluginSetup.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    struct Push
    {
        juce::String name;
        int engineIndex;
        float value;
    };

    /** Records what reaches the engine. */
    class RecordingEngine : public vq::PluginSetup::Engine
    {
    public:
        void process (float**, const float**, int) override {}
        void prepare (int inputs, int outputs, float rate) override { preparedInputs = inputs; preparedOutputs = outputs; preparedRate = rate; }
        void setSidechainChannels (int count) override { sidechain = count; }
        void setTempo (float) override {}
        int getLatencySamples (int) override { return 0; }
        // Appends in call order, so tests can check sequence as well as content. The return value
        // is a fixed 0 and carries no information about the parameter.
        float setParameter (const vq::ParamHandle& handle, int engineIndex, float value) override
        {
            pushes.push_back ({ handle.name, engineIndex, value });
            return 0.0f;
        }
        void decayMeters (int) override {}

        // Starting at -1 keeps "never called" distinct from a genuine count of 0, which several
        // tests expect.
        int preparedInputs = -1, preparedOutputs = -1, sidechain = -1;
        float preparedRate = -1.0f;
        std::vector<Push> pushes;
    };

    class TestSetup : public vq::PluginSetup
    {
    public:
        // Covers both kinds of parameter: "power", "in_level" and "freq" carry an engine index
        // (10000, 1 and 6), while "link" and "trim" have none and so must never show up in the
        // recorded pushes.
        TestSetup()
        {
            effect.addGroup ({}, {});
            effect.addParameter (vq::makeEngineBoolParameter (-1, "power", "Power", 10000, true, "Off", "On", {}), {});
            effect.addParameter (vq::makeBoolParameter (-1, "link", "Link", false, "OFF", "ON", {}), {});
            effect.addParameter (vq::makeEngineContinuousParameter (-1, "in_level", "In Level", 1, "dB", {}, 0.0f), {});

            vq::ListParameter::Entries entries;
            entries.add ("a", 0.0f);
            entries.add ("b", 1.0f);
            entries.add ("c", 2.0f);
            effect.addParameter (vq::makeEngineListParameter (-1, "freq", "Freq", 6, 0, entries, {}), {});
            effect.addParameter (new vq::FloatParameter (-1, "trim", "Trim", "dB", {}, 0.0f), {});
        }

        vq::Parameter* getParameter (const vq::ParamHandle& handle) override { return effect.findParameter (handle.name); }
        juce::XmlElement* saveState() override { return effect.createXml(); }
        // Preset content skips the parameters marked as preset independent; any other domain loads
        // with no flags. The state goes straight into the effect, so loading by itself pushes
        // nothing to the engine.
        juce::Result loadState (const juce::XmlElement& state, Domain domain) override
        {
            return effect.loadFromXml (state, domain == presetContent ? vq::Effect::skipPresetIndependent : 0);
        }
        // The engine is a member, so the pointer is valid only as long as this setup lives.
        Engine* getEngine() override { return &engine; }

        vq::Effect effect { "FX", "FX", 419, {} };
        RecordingEngine engine;
    };
}

TEST (ParamHandle, MatchesOnlyOnEqualIndexAndNonEmptyName)
{
    // A handle built from a name alone has index 0, so it equals the explicit (0, name) form.
    EXPECT_TRUE (vq::ParamHandle ("in_level").matches (vq::ParamHandle (0, "in_level")));
    EXPECT_FALSE (vq::ParamHandle (1, "in_level").matches (vq::ParamHandle (2, "in_level")));
    EXPECT_FALSE (vq::ParamHandle ("in_level").matches (vq::ParamHandle ("out_level")));
    // Two default handles are identical yet do not match, because an empty name identifies no
    // parameter.
    EXPECT_FALSE (vq::ParamHandle().matches (vq::ParamHandle()));
    EXPECT_EQ (vq::ParamHandle ("x").index, 0);
}

TEST (PluginSetup, PrepareClampsTheRateAndCountsChannels)
{
    struct Case { float rate; float expected; };
    // Rates outside the range move to the nearest limit, so 8000 becomes 11025 and 250000 becomes
    // 192000. Zero and NaN instead fall back to 44100; a plain clamp would turn 0 into 11025.
    const Case cases[] = { { 0.0f, 44100.0f }, { 8000.0f, 11025.0f }, { 48000.0f, 48000.0f },
                           { 250000.0f, 192000.0f }, { std::numeric_limits<float>::quiet_NaN(), 44100.0f } };

    for (const auto& c : cases)
    {
        TestSetup setup;
        setup.sampleRate = c.rate;
        setup.inputBuses.add (juce::AudioChannelSet::stereo());
        setup.outputBuses.add (juce::AudioChannelSet::mono());
        setup.prepareEngine();
        EXPECT_FLOAT_EQ (setup.engine.preparedRate, c.expected) << c.rate;
        EXPECT_EQ (setup.engine.preparedInputs, 2);
        EXPECT_EQ (setup.engine.preparedOutputs, 1);
        // A sidechain needs a second input bus, and here there is just one.
        EXPECT_EQ (setup.engine.sidechain, 0);
    }
}

TEST (PluginSetup, SidechainCountIsBoundedBySecondBusAndMaximum)
{
    struct Case { int buses; int maximum; int expected; };
    // The expected count is the smaller of the second bus's channels and the maximum: a stereo
    // second bus gives 1 with a maximum of 1, and 2 with a maximum of 4. With fewer than two buses
    // it is 0.
    const Case cases[] = { { 0, 2, 0 }, { 1, 2, 0 }, { 2, 0, 0 }, { 2, 1, 1 }, { 2, 4, 2 } };

    for (const auto& c : cases)
    {
        TestSetup setup;
        setup.maxSidechainChannels = c.maximum;

        for (int i = 0; i < c.buses; ++i)
            setup.inputBuses.add (juce::AudioChannelSet::stereo());

        setup.prepareEngine();
        EXPECT_EQ (setup.engine.sidechain, c.expected) << c.buses << " buses, max " << c.maximum;
        // The main input count comes from the first bus alone, so adding a second stereo bus
        // leaves it at 2 rather than 4.
        EXPECT_EQ (setup.engine.preparedInputs, c.buses > 0 ? 2 : 0);
        EXPECT_EQ (setup.engine.preparedOutputs, 0);
    }
}

TEST (PluginSetup, PushesOnlyEngineBoundKindsWithTheirEngineValues)
{
    TestSetup setup;
    setup.getParameter ({ "power" })->setBoolValue (false);
    setup.getParameter ({ "link" })->setBoolValue (true);
    setup.getParameter ({ "in_level" })->setValue (40.0f);   // beyond the model's 15 dB
    setup.getParameter ({ "freq" })->setIntValue (2);
    setup.getParameter ({ "trim" })->setValue (std::numeric_limits<float>::quiet_NaN());

    // Six names go in and three pushes come out: "link" and "trim" have no engine index, and
    // "unknown" finds no parameter and is ignored.
    for (const char* name : { "power", "link", "in_level", "freq", "trim", "unknown" })
        setup.applyParameterToEngine (vq::ParamHandle (name));

    // Must be an ASSERT, since the lines below index into the vector and would read past its end
    // if a push were missing.
    ASSERT_EQ (setup.engine.pushes.size(), 3u);
    EXPECT_EQ (setup.engine.pushes[0].name, "power");
    EXPECT_EQ (setup.engine.pushes[0].engineIndex, 10000);
    EXPECT_FLOAT_EQ (setup.engine.pushes[0].value, 0.0f);
    EXPECT_EQ (setup.engine.pushes[1].name, "in_level");
    EXPECT_EQ (setup.engine.pushes[1].engineIndex, 1);
    EXPECT_FLOAT_EQ (setup.engine.pushes[1].value, 15.0f);
    EXPECT_EQ (setup.engine.pushes[2].name, "freq");
    EXPECT_EQ (setup.engine.pushes[2].engineIndex, 6);
    // List parameters send the value of the chosen entry; index 2 selects "c", whose value is 2.
    EXPECT_FLOAT_EQ (setup.engine.pushes[2].value, 2.0f);
}

TEST (PluginSetup, LoadedDamagedStateSendsOnlyFiniteInRangeValues)
{
    TestSetup setup;
    const auto state = juce::parseXML (R"(<effect id="FX"><parameters>
        <parameter name="power" user_value="nan"/>
        <parameter name="in_level" user_value="-1e38"/>
        <parameter name="freq" user_value="inf"/>
        <parameter name="unknown" user_value="3"/>
    </parameters></effect>)");
    ASSERT_NE (state, nullptr);
    ASSERT_TRUE (setup.loadState (*state, vq::PluginSetup::hostState).wasOk());

    // The push order follows this loop, which the indices below rely on. Exactly three pushes in
    // total also shows that the load sent none.
    for (auto* name : { "power", "in_level", "freq" })
        setup.parameterValueSet (vq::ParamHandle (name), vq::PluginSetup::valueChanged);

    ASSERT_EQ (setup.engine.pushes.size(), 3u);
    EXPECT_FLOAT_EQ (setup.engine.pushes[0].value, 1.0f);      // bad number: the default (on)
    EXPECT_FLOAT_EQ (setup.engine.pushes[1].value, -15.0f);    // clamped to the model's range
    EXPECT_FLOAT_EQ (setup.engine.pushes[2].value, 0.0f);      // bad number: the default entry
}

TEST (PluginSetup, ValueSetPassesFlagsThroughAndAccessorsReadTheParameter)
{
    TestSetup setup;
    // The flags come back unchanged, and the call still pushes the value once.
    EXPECT_EQ (setup.parameterValueSet ({ "in_level" }, 0x0101), 0x0101);
    EXPECT_EQ (setup.engine.pushes.size(), 1u);

    setup.getParameter ({ "in_level" })->setValue (-7.5f);
    EXPECT_FLOAT_EQ (setup.getParameterValue ({ "in_level" }), -7.5f);
    // The range is -15 to 15 dB, so -7.5 maps to (-7.5 + 15) / 30 = 0.25, and the default of 0 dB
    // to 0.5.
    EXPECT_FLOAT_EQ (setup.getParameterNormalisedValue ({ "in_level" }), 0.25f);
    EXPECT_FLOAT_EQ (setup.getParameterDefaultNormalisedValue ({ "in_level" }), 0.5f);
    EXPECT_TRUE (setup.getParameterBoolValue ({ "power" }));
    EXPECT_EQ (setup.getParameterIntValue ({ "freq" }), 0);
    EXPECT_EQ (setup.getParameterDisplayName ({ "in_level" }), "In Level");
    // An unknown handle yields an empty name rather than failing.
    EXPECT_EQ (setup.getParameterDisplayName ({ "nothing" }), "");
}

TEST (PluginSetup, TempoAndSourceTextsReportChanges)
{
    TestSetup setup;
    EXPECT_FLOAT_EQ (setup.getBpm(), 120.0f);
    // The result tells whether the tempo changed, so setting the current value again returns
    // false.
    EXPECT_FALSE (setup.setBpm (120.0f));
    EXPECT_TRUE (setup.setBpm (98.5f));
    // Rejected tempos also return false and leave the last good value, 98.5, in place.
    EXPECT_FALSE (setup.setBpm (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (setup.setBpm (-5.0f));
    EXPECT_FLOAT_EQ (setup.getBpm(), 98.5f);

    EXPECT_TRUE (setup.setSourcePresetName ("Warm"));
    EXPECT_FALSE (setup.setSourcePresetName ("Warm"));
    EXPECT_EQ (setup.getSourcePresetName(), "Warm");
    EXPECT_TRUE (setup.getSourceBankName().isEmpty());
    EXPECT_TRUE (setup.canBeRetired (0.0f));
}
