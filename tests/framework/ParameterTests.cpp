/*
 * Checks how parameters turn plain values into display text, normalised positions and XML, and
 * back again. Display text is checked through a table handed to one free function, while the
 * parameter kinds are driven through their setters, whose bool result tells whether the stored
 * value changed. An engine-backed continuous parameter gets its range from the effect that adopts
 * it, so those tests build an effect, add a group and then the parameter, and work on the
 * parameter the effect hands back. Expected numbers are written out by hand rather than computed,
 * so that a wrong formula cannot confirm itself.
 */
#include <gtest/gtest.h>

#include "framework/model/Effect.h"
#include "framework/model/Parameter.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
    // Lies outside 0..1, so it can match neither end position. It is also what an engine parameter
    // reports before an effect has adopted it.
    constexpr float noNormalised = -1.0f;
    // NaN compares unequal even to itself, so the tests that pass it to a setter check that the
    // old value is still there.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    struct TextCase
    {
        const char* unit;
        float value;
        // Decides the texts at the ends of the Q units whatever the value is: "Qxl" reads
        // "L-Shelf" at 0 and "HPF" at 1. In the "dB" rows the plain value decides instead, so
        // -999.9 at position 0 still prints as a number.
        float normalised;
        // Does more than append the unit, because the scaling depends on it too: 1500 Hz reads
        // "1.50 kHz" with it and "1500" without, and a "%LR" value loses its side letter.
        bool withUnit;
        const char* expected;
    };

    // Expected texts worked out by hand from the display rules; ties in the fixed-decimal
    // forms follow the exact binary value of the float (3.25 is exact and rounds to even,
    // 0.05f lies just above 0.05).
    const TextCase textCases[] = {
        { "Hz", 1500.0f, noNormalised, true, "1.50 kHz" },
        { "Hz", 1500.0f, noNormalised, false, "1500" },
        { "Hz", 440.0f, noNormalised, true, "440 Hz" },
        { "Hz", 12345.0f, noNormalised, true, "12.3 kHz" },
        { "Hz", 5.5f, noNormalised, true, "5.50 Hz" },
        { "Hz", 0.0f, noNormalised, true, "0.0 Hz" },
        { "s", 0.0123f, noNormalised, true, "12.3 ms" },
        { "s", 1.5f, noNormalised, true, "1.50 s" },
        { "s", 0.005f, noNormalised, true, "5.00 ms" },
        { "s", 0.25f, noNormalised, true, "250 ms" },
        { "s", 0.0123f, noNormalised, false, "0.012" },
        { "Qs", 0.5f, 0.0f, true, "Shelf" },
        { "Qs", 0.707f, 0.4f, true, "0.71" },
        { "Qs", 0.125f, noNormalised, true, "0.12" },
        { "Qxl", 0.5f, 0.0f, true, "L-Shelf" },
        { "Qxl", 9.0f, 1.0f, true, "HPF" },
        { "Qxl", 1.25f, 0.5f, true, "1.25" },
        { "Qxh", 0.5f, 0.0f, false, "H-Shelf" },
        { "Qxh", 9.0f, 1.0f, false, "LPF" },
        { "Qxh", notANumber, notANumber, false, "nan" },
        { "dB", -1000.0f, 0.0f, true, "-oo" },
        { "dB", -1200.0f, 0.0f, false, "-oo" },
        { "dB", -999.9f, 0.0f, true, "-999.9 dB" },
        { "dB", 3.25f, 0.5f, true, "3.2 dB" },
        { "dB", 0.05f, 0.5f, true, "0.1 dB" },
        { "dB", -6.0f, 0.5f, false, "-6.0" },
        { "dB-off", -1000.0f, 0.0f, true, "Off" },
        { "dB-off", -12.5f, 0.2f, true, "-12.5 dB" },
        { "dB-2digit", 3.456f, 0.5f, true, "3.5 dB" },
        { "dB-2digit", -0.256f, 0.5f, true, "-0.26 dB" },
        { "dB-2digit", -1000.0f, 0.0f, true, "-oo" },
        { "dB-3digit", 3.456f, 0.5f, true, "3.46 dB" },
        { "dB-3digit", -0.5f, 0.5f, false, "-0.500" },
        { "dB-clip", 0.5f, 1.0f, true, "Off" },
        { "dB-clip", 0.0f, 0.9f, true, "0.0 dB" },
        { "dB-clip", -3.25f, 0.5f, false, "-3.2" },
        { "dB-clip", -1000.0f, 0.0f, true, "-1000.0 dB" },
        { "+%", 5.0f, noNormalised, false, "+5 %" },
        { "+%", -5.0f, noNormalised, true, "-5 %" },
        { "+%", 0.0f, noNormalised, true, "Original" },
        { "+%", 2.5f, noNormalised, true, "+2 %" },
        { "+%", 0.4f, noNormalised, true, "+0 %" },
        { "%LR", -25.0f, noNormalised, true, "L 25.0" },
        { "%LR", 25.0f, noNormalised, true, "R 25.0" },
        { "%LR", 0.0f, noNormalised, true, "0" },
        { "%LR", -25.0f, noNormalised, false, "25.0" },
        { "slks-ratio", 4.0f, noNormalised, true, "4.0:1" },
        { "slks-ratio", 10.0f, noNormalised, true, "10.0:1" },
        { "slks-ratio", 10.5f, noNormalised, true, "Limit" },
        { "ratio-limit", 4.0f, noNormalised, true, "4.0:1" },
        { "ratio-limit", 20.0f, noNormalised, true, "Limit" },
        { "ratio-limit", 20.99f, noNormalised, true, "Limit" },
        { "ratio-limit", 21.0f, noNormalised, true, "-33.3:1" },
        { "ratio-limit", 30.0f, noNormalised, true, "-3.3:1" },
        { "volts", 1.25f, noNormalised, true, "1.2 V" },
        { "volts", 1.25f, noNormalised, false, "1.2" },
        { "%", 50.0f, noNormalised, true, "50.0 %" },
        { "ms", 120.0f, noNormalised, true, "120 ms" },
        { "", 3.0f, noNormalised, true, "3.00" },
        { "", -0.125f, noNormalised, true, "-0.125" },
        { "", 1500.0f, noNormalised, true, "1500" },
        // Rounding at the edges of the decimal ranges: the range is chosen before rounding.
        { "Hz", 999.9f, noNormalised, true, "1000 Hz" },
        { "Hz", 9999.0f, noNormalised, true, "10.00 kHz" },
        { "s", 0.9999f, noNormalised, true, "1000 ms" },
        { "s", 0.00999f, noNormalised, true, "9.99 ms" },
        { "", 99.96f, noNormalised, true, "100.0" },
        { "", 0.9996f, noNormalised, true, "1.000" },
        { "dB-2digit", 9.96f, 0.5f, true, "10.0 dB" },
        { "", 100.5f, noNormalised, true, "100" },
        { "", 101.5f, noNormalised, true, "102" },
        { "", -0.0f, noNormalised, true, "0.0" },
        { "dB-3digit", std::numeric_limits<float>::infinity(), 1.0f, true, "inf dB" },
    };
}

TEST (ParameterValueText, EveryUnitFollowsItsDisplayRule)
{
    // Unscaled values get three decimals below 1, two below 10, one below 100 and none from there
    // on. 9999 Hz is first scaled to 9.999, which picks two decimals, and then rounds to "10.00
    // kHz". The failure message repeats the inputs because all rows fail on the same source line.
    for (const auto& c : textCases)
        EXPECT_EQ (vq::continuousValueText (c.unit, c.value, c.normalised, c.withUnit), juce::String (c.expected))
            << "unit \"" << c.unit << "\" value " << c.value << " withUnit " << c.withUnit;
}

TEST (ParameterValueText, FloatParameterHasNoNormalisedPositionForShelfTexts)
{
    // A plain float parameter reports no normalised value, so even 0 never reads "Shelf".
    vq::FloatParameter q (-1, "q", "Q", "Qs", {}, 0.0f);
    // The "Qs" form has two fixed decimals, so zero prints as "0.00" and not as the "0.0" of the
    // forms that choose their decimals by size.
    EXPECT_EQ (q.getValueText (true), "0.00");

    // The minus infinity text depends on the plain value alone, so it also works for a parameter
    // without a position.
    vq::FloatParameter level (-1, "level", "Level", "dB", {}, -1000.0f);
    EXPECT_EQ (level.getValueText (true), "-oo");
    EXPECT_EQ (level.getValueText (false), "-oo");
}

//==============================================================================
TEST (BoolParameter, ThresholdAtOneHalfAndChangeResults)
{
    vq::BoolParameter p (-1, "sw", "Switch", false, "Off", "On", {});
    // The switch starts off and 0.49 keeps it off. The false result means "nothing changed", not
    // "refused".
    EXPECT_FALSE (p.setValue (0.49f));
    EXPECT_FALSE (p.getBoolValue());
    EXPECT_TRUE (p.setValue (0.5f));
    EXPECT_TRUE (p.getBoolValue());
    // 0.7 is on, which the switch already is, so no change is reported; 0.3 then turns it off.
    EXPECT_FALSE (p.setNormalisedValue (0.7f));
    EXPECT_TRUE (p.setNormalisedValue (0.3f));
    // A negative integer counts as on. The call before left the switch off, so this one is a
    // change.
    EXPECT_TRUE (p.setIntValue (-3));
    EXPECT_EQ (p.getValueText (false), "On");
    EXPECT_EQ (p.getNumValues(), 2);
    EXPECT_EQ (p.getTypeCode(), 4);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_TRUE (p.hasNormalisedValue());
}

TEST (DiscreteParameter, NormalisedValuesPickRoundedIndices)
{
    vq::DiscreteParameter five (-1, "d", "D", 0, { "a", "b", "c", "d", "e" }, {});
    EXPECT_TRUE (five.setNormalisedValue (0.3f));   // int (4 * 0.3 + 0.5) = 1
    EXPECT_EQ (five.getIntValue(), 1);
    // The position is derived from the index, not kept as asked: index 1 of 0..4 gives 1 / 4 =
    // 0.25, although 0.3 was set.
    EXPECT_FLOAT_EQ (five.getNormalisedValue(), 0.25f);
    EXPECT_EQ (five.getValueText (true), "b");
    EXPECT_FALSE (five.setValue (1.4f));            // int (1.9) = 1: unchanged
    // int (1.5 + 0.5) = 2, so a half goes up to the next index.
    EXPECT_TRUE (five.setValue (1.5f));
    EXPECT_EQ (five.getIntValue(), 2);

    // With a single entry the highest index is 0 and index / highest index would divide by zero.
    // The position is fixed at the middle instead, and no setter can report a change.
    vq::DiscreteParameter one (-1, "o", "O", 0, { "only" }, {});
    EXPECT_FALSE (one.setNormalisedValue (0.9f));
    EXPECT_EQ (one.getIntValue(), 0);
    EXPECT_FLOAT_EQ (one.getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (one.getDefaultNormalisedValue(), 0.5f);
}

TEST (DiscreteParameter, IndicesStayInsideTheListAndNaNIsRefused)
{
    // Starts at index 2, so that being limited to either end of the list counts as a change.
    vq::DiscreteParameter p (-1, "d", "D", 2, { "a", "b", "c", "d", "e" }, {});
    EXPECT_TRUE (p.setIntValue (7));
    EXPECT_EQ (p.getIntValue(), 4);
    EXPECT_TRUE (p.setValue (-3.0f));
    EXPECT_EQ (p.getIntValue(), 0);
    // The limit has to act before the conversion to int, since C++ leaves converting a float
    // beyond int's range undefined.
    EXPECT_TRUE (p.setValue (1.0e30f));
    EXPECT_EQ (p.getIntValue(), 4);
    EXPECT_FALSE (p.setValue (notANumber));
    EXPECT_FALSE (p.setNormalisedValue (notANumber));
    EXPECT_EQ (p.getIntValue(), 4);

    // Filled beforehand to show that an index outside the list clears the text instead of leaving
    // the caller's old content in it.
    juce::String text = "stale";
    p.getValueTextFor (9, text);
    EXPECT_TRUE (text.isEmpty());
}

TEST (ListParameter, NearestEntryWithTieRules)
{
    // The lists live as long as the local table, because it is initialised directly from braces. A
    // Case returned from a function would refer to lists that are gone.
    struct Case { std::initializer_list<float> values; float asked; int expected; };
    // In { 0, 1, 3 } the value 2 is as far from 1 as from 3, so the higher index 2 wins. With
    // three equal entries the tie includes entry 0, which wins.
    const Case cases[] = {
        { { 0, 1, 2 }, 1.5f, 2 },       // tie between 1 and 2: the higher index wins
        { { 0, 1, 2 }, 0.5f, 0 },       // tie involving entry 0: entry 0 wins
        { { 0, 1, 3 }, 2.0f, 2 },
        { { 5, 5, 5 }, 5.0f, 0 },
        { { 0, 1, 2 }, 99.0f, 2 },
        { { 0, 1, 2 }, -99.0f, 0 },
        { { 7 }, 100.0f, 0 },
    };

    for (const auto& c : cases)
    {
        juce::Array<float> values (c.values);
        juce::StringArray names;

        for (int i = 0; i < values.size(); ++i)
            names.add (juce::String (i));

        // The default is the last index, so cases expecting an earlier entry must really move. The
        // setter's result is not checked, because some cases end where they started.
        vq::ListParameter p (-1, "l", "L", values.size() - 1, names, values, {});
        p.setValue (c.asked);
        EXPECT_EQ (p.getIntValue(), c.expected) << "asked " << c.asked;
        // The plain value is that of the chosen entry, not the one asked for: 99 reads back as 2.
        EXPECT_FLOAT_EQ (p.getValue(), values[c.expected]);
    }
}

TEST (EngineListParameter, SplitsEntriesIntoNamesAndValues)
{
    vq::ListParameter::Entries entries;
    entries.add ("OFF", 0.0f);
    entries.add ("50", 10.0f);
    entries.add ("80", 20.0f);
    // The factory function returns a raw pointer that the caller has to own. 23 is the engine
    // index and 1 the index of the default entry, "50".
    std::unique_ptr<vq::EngineListParameter> p (vq::makeEngineListParameter (-1, "low_cut", "Low Cut", 23, 1, entries, {}));

    EXPECT_EQ (p->getTypeCode(), 9);
    EXPECT_EQ (p->getEngineIndex(), 23);
    EXPECT_EQ (p->getValueText (true), "50");
    EXPECT_FLOAT_EQ (p->getValue(), 10.0f);
    EXPECT_FLOAT_EQ (p->getDefaultValue(), 10.0f);
    // Index 1 of 0..2 gives 1 / 2. Unlike the continuous kind, a list knows its positions without
    // belonging to an effect.
    EXPECT_FLOAT_EQ (p->getDefaultNormalisedValue(), 0.5f);
    // 16 is 6 away from 10 and 4 away from 20, so the entry at index 2 is taken.
    EXPECT_TRUE (p->setValue (16.0f));
    EXPECT_EQ (p->getIntValue(), 2);
}

//==============================================================================
namespace
{
    /** An effect on the program equaliser's model table; index 1 runs linearly -15..15 dB. */
    struct EqualiserEffect
    {
        EqualiserEffect()
        {
            effect.addGroup ({}, {});
            // The effect takes ownership of the new parameter. Its default of 0 dB lies in the
            // middle of -15..15, at position 0.5.
            effect.addParameter (vq::makeEngineContinuousParameter (-1, "in_level", "In Level", 1, "dB", {}, 0.0f), {});
        }

        vq::Parameter& level() { return *effect.getParameter (0); }

        // Initialised before the constructor body runs, so the group and the parameter can be
        // added there.
        vq::Effect effect { "EQ", "EQ", 419, {} };
    };
}

TEST (EngineContinuousParameter, AdoptionComputesTheNormalisedDefault)
{
    std::unique_ptr<vq::EngineContinuousParameter> loose (vq::makeEngineContinuousParameter (-1, "in_level", "In", 1, "dB", {}, 7.5f));
    // No effect means no model table and no range to compute a position from, so both positions
    // read -1.
    EXPECT_FLOAT_EQ (loose->getNormalisedValue(), -1.0f);
    EXPECT_FLOAT_EQ (loose->getDefaultNormalisedValue(), -1.0f);

    vq::Effect effect ("EQ", "EQ", 419, {});
    effect.addGroup ({}, {});
    // Ownership passes to the effect and `loose` is null from here on, so the parameter is reached
    // through the effect.
    effect.addParameter (loose.release(), {});
    auto& p = *effect.getParameter (0);
    EXPECT_EQ (p.getOwner(), &effect);
    // (7.5 + 15) / 30 = 0.75. The current position is filled in at the same moment as the default
    // one.
    EXPECT_FLOAT_EQ (p.getDefaultNormalisedValue(), 0.75f);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.75f);
    EXPECT_FLOAT_EQ (p.getValue(), 7.5f);
}

TEST (EngineContinuousParameter, ValuesAreClampedIntoTheModelRange)
{
    EqualiserEffect eq;
    auto& p = eq.level();

    struct Case { float plain; float expectedPlain; float expectedNormalised; };
    // -7.5 lies at (-7.5 + 15) / 30 = 0.25. On this table -1000 is just a value below the range
    // and ends at -15; it does not read as minus infinity.
    const Case cases[] = {
        { -7.5f, -7.5f, 0.25f },
        { 99.0f, 15.0f, 1.0f },
        { -1000.0f, -15.0f, 0.0f },
        { std::numeric_limits<float>::infinity(), 15.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        p.setValue (c.plain);
        EXPECT_FLOAT_EQ (p.getValue(), c.expectedPlain) << c.plain;
        EXPECT_FLOAT_EQ (p.getNormalisedValue(), c.expectedNormalised) << c.plain;
    }

    // Infinity is limited like any large number, but NaN has no nearest end and is refused. The
    // value stays at the 15 the last case left.
    EXPECT_FALSE (p.setValue (notANumber));
    EXPECT_FALSE (p.setNormalisedValue (notANumber));
    EXPECT_FLOAT_EQ (p.getValue(), 15.0f);

    EXPECT_TRUE (p.setNormalisedValue (0.25f));
    EXPECT_FLOAT_EQ (p.getValue(), -7.5f);
    // A position beyond 1 is limited to 1. The call before moved the parameter to 0.25, so this
    // still counts as a change.
    EXPECT_TRUE (p.setNormalisedValue (2.0f));
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (p.getValue(), 15.0f);
}

TEST (EngineContinuousParameter, ChangeNeedsMoreThanAMillionthOfTheRange)
{
    EqualiserEffect eq;
    auto& p = eq.level();
    EXPECT_FALSE (p.setNormalisedValue (0.5f));      // the default position already
    // A step of 0.0000005 is below the threshold of 0.000001, while the next one of about 0.00001
    // is above it.
    EXPECT_FALSE (p.setNormalisedValue (0.5000005f));
    EXPECT_TRUE (p.setNormalisedValue (0.50001f));
    // Writing back the value just read converts it to a position again; the tolerance keeps a
    // rounding difference on that way from counting as a change.
    EXPECT_FALSE (p.setValue (p.getValue()));
}

TEST (EngineContinuousParameter, MinusInfinityReadsWithoutUnit)
{
    // The first control of the FET compressor's table runs -48..0 dB with -1000 at the bottom.
    vq::Effect effect ("FET", "FET", 406, {});
    effect.addGroup ({}, {});
    effect.addParameter (vq::makeEngineContinuousParameter (-1, "input", "Input", 0, "dB", {}, -12.0f), {});
    auto& p = *effect.getParameter (0);

    p.setNormalisedValue (0.0f);
    // Position 0 gives the table's special bottom value, not the -48 the linear range would end
    // at.
    EXPECT_FLOAT_EQ (p.getValue(), -1000.0f);
    EXPECT_EQ (p.getValueText (true), "-oo");
    EXPECT_EQ (p.getValueText (false), "-oo");

    p.setNormalisedValue (0.5f);
    // Halfway through -48..0 dB, so the bottom value of -1000 does not bend the rest of the range.
    EXPECT_EQ (p.getValueText (true), "-24.0 dB");
}

//==============================================================================
TEST (ParameterXml, WritesNameAndPlainValue)
{
    EqualiserEffect eq;
    // -2.5 is exact in binary, so the float survives the way through text and back and can be
    // compared as a double.
    eq.level().setValue (-2.5f);
    std::unique_ptr<juce::XmlElement> xml (eq.level().createXml());
    EXPECT_EQ (xml->getTagName(), "parameter");
    EXPECT_EQ (xml->getStringAttribute ("name"), "in_level");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("user_value"), -2.5);
}

TEST (ParameterXml, LoadFailuresLeaveTheValueAndBadNumbersGiveTheDefault)
{
    struct Case { const char* xml; const char* error; float expected; };
    // The expected value tells which path was taken: 4 means the load failed and touched nothing,
    // 1 is the default after an unusable number, and 15 is 40 limited to the range. The tag is
    // matched without regard to case, the name with it. "3dB" is not read as 3, and 1e300, too
    // large for a float, is treated as unusable rather than limited.
    const Case cases[] = {
        { R"(<param name="in_level" user_value="3"/>)", "wrong parameter tag", 4.0f },
        { R"(<parameter name="IN_LEVEL" user_value="3"/>)", "wrong name: expected \"in_level\", got \"IN_LEVEL\"", 4.0f },
        { R"(<parameter name="in_level"/>)", "missing \"user_value\" attribute", 4.0f },
        { R"(<PARAMETER name="in_level" user_value="3"/>)", "", 3.0f },
        { R"(<parameter name="in_level" user_value=" -2.5 "/>)", "", -2.5f },
        { R"(<parameter name="in_level" user_value="40"/>)", "", 15.0f },
        { R"(<parameter name="in_level" user_value="abc"/>)", "", 1.0f },
        { R"(<parameter name="in_level" user_value="3dB"/>)", "", 1.0f },
        { R"(<parameter name="in_level" user_value=""/>)", "", 1.0f },
        { R"(<parameter name="in_level" user_value="nan"/>)", "", 1.0f },
        { R"(<parameter name="in_level" user_value="-inf"/>)", "", 1.0f },
        { R"(<parameter name="in_level" user_value="1e300"/>)", "", 1.0f },
    };

    for (const auto& c : cases)
    {
        vq::Effect effect ("EQ", "EQ", 419, {});
        effect.addGroup ({}, {});
        effect.addParameter (vq::makeEngineContinuousParameter (-1, "in_level", "In Level", 1, "dB", {}, 1.0f), {});
        auto& p = *effect.getParameter (0);
        // Differs from the default of 1 and from all numbers in the XML, so an untouched value
        // cannot be mistaken for a loaded one.
        p.setValue (4.0f);

        const auto element = juce::parseXML (c.xml);
        ASSERT_NE (element, nullptr) << c.xml;
        const auto result = p.loadFromXml (*element);
        // A successful juce::Result has an empty message, so this one comparison covers success
        // and failure.
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.error)) << c.xml;
        EXPECT_FLOAT_EQ (p.getValue(), c.expected) << c.xml;
    }
}

TEST (ParameterClone, CopiesEveryFieldButTheOwner)
{
    EqualiserEffect eq;
    auto& original = eq.level();
    // The two flags get opposite values, so a clone that mixed them up would be noticed.
    original.presetIndependent = true;
    original.persistent = false;
    original.getProperties().setValue ("colour", "red");
    original.setValue (3.0f);

    std::unique_ptr<vq::Parameter> copy (original.clone());
    // The clone belongs to no effect; the caller owns it.
    EXPECT_EQ (copy->getOwner(), nullptr);
    EXPECT_EQ (copy->getTypeCode(), 2);
    EXPECT_EQ (copy->getName(), "in_level");
    EXPECT_EQ (copy->getLabel(), "In Level");
    EXPECT_EQ (copy->getEngineIndex(), 1);
    EXPECT_TRUE (copy->presetIndependent);
    EXPECT_FALSE (copy->persistent);
    EXPECT_EQ (copy->getProperties().getValue ("colour"), "red");
    EXPECT_FLOAT_EQ (copy->getValue(), 3.0f);
    // (3 + 15) / 30 = 0.6. The position is copied along, so the clone keeps it without an owner,
    // where a newly made parameter without one reads -1.
    EXPECT_FLOAT_EQ (copy->getNormalisedValue(), 0.6f);
}
