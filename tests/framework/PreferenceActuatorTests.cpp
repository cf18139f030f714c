/*
 * Checks how TPublicEffectDiscretePreferenceActuator passes one preference of a PreferencesSet on
 * to one parameter of an effect. Each test wraps a RecordingModel in a TPublicEffect, so a value
 * travels from the set through the actuator and the effect into a vector of Call records, which is
 * compared with the calls expected. The preferences have to be declared before a value is set or
 * loaded, and the model receives nothing until refresh or a notified change. The tests cover that
 * order, the conversion of odd values to whole numbers, and a file whose stored value is unusable.
 */
#include <gtest/gtest.h>

#include "dsp/TPublicEffect.h"
#include "framework/model/PreferencesSet.h"
#include "framework/model/TPublicEffectDiscretePreferenceActuator.h"
#include "support/TestSupport.h"

#include <limits>
#include <vector>

namespace
{
    constexpr int oversamplingId = 1;
    constexpr int calibrationId = 2;
    constexpr int oversamplingParameter = 24;

    struct Call
    {
        int index;
        int queryOnly;
        float value;
        // Comparing floats exactly is fine here, because the values expected are whole numbers
        // that a float holds without rounding, or the same cast of the largest int on both sides.
        bool operator== (const Call& other) const { return index == other.index && queryOnly == other.queryOnly && value == other.value; }
    };

    /** A model that only records the parameter calls it receives. */
    class RecordingModel : public TEffect
    {
    public:
        explicit RecordingModel (std::vector<Call>& log) : calls (log) {}

        void reset() override {}
        float setNormalisedParameter (int, int, float normalised) override { return normalised; }
        float setParameter (int index, int queryOnly, float plain) override
        {
            calls.push_back ({ index, queryOnly, plain });
            return 0.0f;
        }
        void process (SampleBlock*, SampleBlock*, int) override {}

        // A reference to the vector of the test, which has to outlive the model. The tests
        // therefore declare the vector before the effect, so that it is destroyed after it.
        std::vector<Call>& calls;
    };

    void declare (vq::PreferencesSet& set)
    {
        set.addPreference (oversamplingId, "oversamplingEnabled", 0, false);
        set.addPreference (calibrationId, "meterCalibration", 986000, false);
    }

    // Lets GoogleTest print a readable call, such as (24, 0, 1), when a comparison fails.
    std::ostream& operator<< (std::ostream& out, const Call& c)
    {
        return out << "(" << c.index << ", " << c.queryOnly << ", " << c.value << ")";
    }
}

TEST (DiscretePreferenceActuator, RefreshSendsTheStoredValueAndEveryChangeFollowsAtOnce)
{
    std::vector<Call> calls;
    TPublicEffect effect (new RecordingModel (calls));
    vq::PreferencesSet set;
    declare (set);
    // Stored without notification and before the actuator exists, so the 1 can reach the model
    // through refresh alone.
    set.set (oversamplingId, 1, 0, false);

    {
        // The inner scope ends the actuator's life while set, effect and log live on, which makes
        // the check after the block possible.
        TPublicEffectDiscretePreferenceActuator actuator (set, oversamplingId, &effect, oversamplingParameter);
        EXPECT_TRUE (calls.empty());                     // nothing before the first refresh

        actuator.refresh();
        set.set (oversamplingId, 0, 0, true);
        set.set (oversamplingId, true, 0, true);          // a switch writes bools into the int preference
        set.set (calibrationId, 900000, 0, true);         // another preference: not ours
        set.set (oversamplingId, 2, 0, false);            // not told: nothing applied

        const std::vector<Call> expected { { 24, 0, 1.0f }, { 24, 0, 0.0f }, { 24, 0, 1.0f } };
        EXPECT_EQ (calls, expected);
    }

    calls.clear();
    set.set (oversamplingId, 1, 0, true);                 // the actuator has left the set
    EXPECT_TRUE (calls.empty());
}

TEST (DiscretePreferenceActuator, ValuesThatAreNoWholeNumberNeverReachTheModelAsSuch)
{
    struct Case { juce::var value; float sent; };
    // Fractions are cut towards zero (1.9 gives 1, -0.5 gives 0), while 2 to the power of 40 does
    // not fit an int and is held at the largest one.
    const Case cases[] = {
        { 1.9, 1.0f },                                    // whole part only
        { -0.5, 0.0f },
        { "1", 1.0f },                                    // a numeric text
        { "on", 0.0f },                                   // no number: the default
        { juce::var(), 0.0f },
        { juce::var (juce::Array<juce::var> { 1, 2 }), 0.0f },
        { (juce::int64) 1 << 40, (float) std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        std::vector<Call> calls;
        TPublicEffect effect (new RecordingModel (calls));
        vq::PreferencesSet set;
        declare (set);
        set.set (oversamplingId, c.value, 0, false);

        TPublicEffectDiscretePreferenceActuator actuator (set, oversamplingId, &effect, oversamplingParameter);
        actuator.refresh();
        // Has to be an ASSERT: with an empty log, the next line would read calls[0] out of bounds.
        ASSERT_EQ (calls.size(), 1u) << c.value.toString();
        EXPECT_EQ (calls[0], (Call { 24, 0, c.sent })) << c.value.toString();
    }
}

TEST (DiscretePreferenceActuator, ABrokenPreferencesFileSendsTheDefault)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    // Once the XML entities are resolved the value is "yes" in quotes, a proper JSON string but no
    // number, so the declared default 0 has to stay.
    const char* content = "<PROPERTIES><VALUE name=\"oversamplingEnabled\" val=\"&quot;yes&quot;\"/></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithData (content, strlen (content)));

    std::vector<Call> calls;
    TPublicEffect effect (new RecordingModel (calls));
    vq::PreferencesSet set;
    declare (set);
    set.open (&file);
    set.load();

    TPublicEffectDiscretePreferenceActuator actuator (set, oversamplingId, &effect, oversamplingParameter);
    actuator.refresh();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], (Call { 24, 0, 0.0f }));
}
