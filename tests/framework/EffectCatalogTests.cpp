/*
 * Checks how effects are made from catalogue definitions, how their values pass through XML, and
 * how look-ups by class id, group, name and global index answer. Most tests hand the definition
 * from makeDefinition() to a catalogue and work on the clones that createEffect() returns, so each
 * starts from the default values. The XML tests save a clone with createXml() and load the result,
 * or hand-written text, into a fresh one with loadFromXml(). A definition belongs to one
 * catalogue: the tests make a new one for each and never delete it themselves.
 */
#include <gtest/gtest.h>

#include "framework/model/Effect.h"
#include "framework/model/PluginCatalog.h"

#include <memory>

namespace
{
    /** A small definition on the program equaliser's table: a preset-independent switch, two
        levels, a list and a parameter that is never saved. */
    vq::PluginCatalog::CatalogEffect* makeDefinition (const juce::String& classId = "FX", int indexBase = 0,
                                                      const juce::String& group = {})
    {
        // indexBase is added to each parameter's own index to give its global index: with a base
        // of 100, out_level, which has index 1, is found at 101.
        auto* e = new vq::PluginCatalog::CatalogEffect (classId, "Effect", indexBase, 419, group);

        // The index -1 keeps a parameter out of the global index table, so it is reached by name
        // or position only. The switch starts on, which lets the load tests tell a restored off
        // from an untouched on.
        auto* power = vq::makeEngineBoolParameter (-1, "power", "Power", 10000, true, "Off", "On", {});
        power->presetIndependent = true;
        e->addParameter (power, {});
        // Both levels start at 0 and are held between -15 and 15; the tests on damaged states rely
        // on these limits.
        e->addParameter (vq::makeEngineContinuousParameter (0, "in_level", "In Level", 1, "dB", {}, 0.0f), {});
        e->addParameter (vq::makeEngineContinuousParameter (1, "out_level", "Out Level", 2, "dB", {}, 0.0f), {});

        // The values equal the positions in the list, so the integer value 2 stands for the third
        // entry, "500".
        vq::ListParameter::Entries entries;
        entries.add ("200", 0.0f);
        entries.add ("300", 1.0f);
        entries.add ("500", 2.0f);
        e->addParameter (vq::makeEngineListParameter (-1, "freq", "Freq", 6, 0, entries, {}), {});

        auto* scratch = vq::makeBoolParameter (-1, "scratch", "Scratch", false, "off", "on", {});
        // Keeps scratch out of the saved XML, and so a load has nothing to set it from.
        scratch->persistent = false;
        e->addParameter (scratch, {});
        return e;
    }

    std::unique_ptr<juce::XmlElement> xml (const char* text)
    {
        auto element = juce::parseXML (text);
        // A failed EXPECT does not leave the function, so null can still be returned and the
        // caller has to check for it.
        EXPECT_NE (element, nullptr) << text;
        return element;
    }
}

TEST (EffectXml, WritesPersistentParametersInOrder)
{
    vq::PluginCatalog catalog ({});
    catalog.addEffect (makeDefinition());
    auto effect = catalog.createEffect ("FX");
    effect->findParameter ("in_level")->setValue (-3.5f);

    std::unique_ptr<juce::XmlElement> element (effect->createXml());
    EXPECT_EQ (element->getTagName(), "effect");
    EXPECT_EQ (element->getStringAttribute ("id"), "FX");

    auto* list = element->getChildByName ("parameters");
    ASSERT_NE (list, nullptr);
    juce::StringArray names;

    for (auto* child : list->getChildIterator())
        names.add (child->getStringAttribute ("name"));

    // scratch, the fifth parameter, is absent because it is not persistent; the others keep the
    // order in which they were added.
    EXPECT_EQ (names.joinIntoString (","), "power,in_level,out_level,freq");
    // Child 1 is in_level, as power is child 0. The value -3.5 is exact in a float, so comparing
    // it as a double is sound.
    EXPECT_DOUBLE_EQ (list->getChildElement (1)->getDoubleAttribute ("user_value"), -3.5);
}

TEST (EffectXml, RoundTripRestoresValuesAndPresetLoadsKeepPresetIndependentOnes)
{
    vq::PluginCatalog catalog ({});
    catalog.addEffect (makeDefinition());
    auto source = catalog.createEffect ("FX");
    // Each value saved here differs from its default, otherwise a load that did nothing would
    // pass.
    source->findParameter ("power")->setBoolValue (false);
    source->findParameter ("in_level")->setValue (6.0f);
    source->findParameter ("freq")->setIntValue (2);
    std::unique_ptr<juce::XmlElement> saved (source->createXml());

    for (const int flags : { 0, (int) vq::Effect::skipPresetIndependent })
    {
        auto target = catalog.createEffect ("FX");
        // Set away from its default of off, so that a load which reset parameters missing from the
        // XML would be noticed.
        target->findParameter ("scratch")->setBoolValue (true);
        ASSERT_TRUE (target->loadFromXml (*saved, flags).wasOk());
        EXPECT_FLOAT_EQ (target->findParameter ("in_level")->getValue(), 6.0f);
        // The range runs from -15 to 15, so 6 becomes (6 + 15) / 30 = 0.7.
        EXPECT_FLOAT_EQ (target->findParameter ("in_level")->getNormalisedValue(), 0.7f);
        EXPECT_EQ (target->findParameter ("freq")->getIntValue(), 2);
        EXPECT_TRUE (target->findParameter ("scratch")->getBoolValue());
        // A preset load leaves the switch as it was (on); any other load restores it (off).
        EXPECT_EQ (target->findParameter ("power")->getBoolValue(), flags != 0) << flags;
    }
}

TEST (EffectXml, LoadResultsForDamagedStates)
{
    // An empty error means that the load succeeds. The two levels are what the effect holds
    // afterwards, also after a failure.
    struct Case { const char* xml; const char* error; float inLevel; float outLevel; };
    // A wrong class id changes nothing, and a missing parameter list is no error. The list's tag
    // matches in any letter case; unknown parameter names and foreign tags are skipped. A
    // parameter without a name or value ends the load, but what was read before it stays: in_level
    // keeps 5 while out_level remains 0. Values out of range are clamped, so 1e9 gives 15 and -99
    // gives -15, and the text zzz reads as 0.
    const Case cases[] = {
        { R"(<effect id="OTHER"><parameters><parameter name="in_level" user_value="5"/></parameters></effect>)",
          "Mismatching class id: \"FX\" expected, got \"OTHER\" instead ", 0.0f, 0.0f },
        { R"(<effect><parameters/></effect>)", "Mismatching class id: \"FX\" expected, got \"\" instead ", 0.0f, 0.0f },
        { R"(<effect id="FX"/>)", "", 0.0f, 0.0f },
        { R"(<effect id="FX"><other/></effect>)", "", 0.0f, 0.0f },
        { R"(<effect id="FX"><Parameters><parameter name="in_level" user_value="5"/></Parameters></effect>)", "", 5.0f, 0.0f },
        { R"(<effect id="FX"><parameters><parameter name="gone" user_value="5"/><parameter name="out_level" user_value="2"/></parameters></effect>)",
          "", 0.0f, 2.0f },
        { R"(<effect id="FX"><parameters><parameter name="in_level" user_value="5"/><parameter user_value="1"/><parameter name="out_level" user_value="2"/></parameters></effect>)",
          "Parameter is missing its \"name\" attribute, which is required", 5.0f, 0.0f },
        { R"(<effect id="FX"><parameters><parameter name="in_level" user_value="5"/><parameter name="out_level"/></parameters></effect>)",
          "missing \"user_value\" attribute", 5.0f, 0.0f },
        { R"(<effect id="FX"><parameters><parameter name="in_level" user_value="1e9"/><parameter name="out_level" user_value="zzz"/></parameters></effect>)",
          "", 15.0f, 0.0f },
        { R"(<effect id="FX"><parameters><junk name="in_level" user_value="5"/><parameter name="out_level" user_value="-99"/></parameters></effect>)",
          "", 0.0f, -15.0f },
    };

    vq::PluginCatalog catalog ({});
    catalog.addEffect (makeDefinition());

    for (const auto& c : cases)
    {
        // A fresh effect for each case, as a failed load can leave values behind that would spoil
        // the next one.
        auto effect = catalog.createEffect ("FX");
        const auto element = xml (c.xml);
        ASSERT_NE (element, nullptr);
        const auto result = effect->loadFromXml (*element, 0);
        // A successful juce::Result has an empty message, so this one comparison covers both
        // success and failure.
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.error)) << c.xml;
        EXPECT_FLOAT_EQ (effect->findParameter ("in_level")->getValue(), c.inLevel) << c.xml;
        EXPECT_FLOAT_EQ (effect->findParameter ("out_level")->getValue(), c.outLevel) << c.xml;
    }
}

TEST (EffectXml, TextThatIsNotAWholeDocumentGivesNoElement)
{
    // The effect is never asked to read these: the XML reader gives nothing to load.
    for (const char* text : { "", "not xml at all", "<effect id=\"FX\"><parameters><parameter name=\"in_le",
                              "\x01\x02\x03\xff" })
        EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 (text)), nullptr) << text;
}

//==============================================================================
TEST (PluginCatalog, CreatesIndependentClonesByClassId)
{
    vq::PluginCatalog catalog ({});
    catalog.addEffect (makeDefinition());

    EXPECT_TRUE (catalog.hasEffect ("FX"));
    // Class ids are matched with their letter case, unlike the group names given to the
    // constructor.
    EXPECT_FALSE (catalog.hasEffect ("fx"));
    EXPECT_EQ (catalog.createEffect ("fx"), nullptr);
    EXPECT_EQ (catalog.createEffect ("nothing"), nullptr);

    auto a = catalog.createEffect ("FX");
    auto b = catalog.createEffect ("FX");
    a->findParameter ("in_level")->setValue (4.0f);
    EXPECT_FLOAT_EQ (b->findParameter ("in_level")->getValue(), 0.0f);
    EXPECT_EQ (a->getNumParameters(), 5);
    // The clone's parameters point to the clone, not to the definition they were copied from.
    EXPECT_EQ (a->getParameter (0)->getOwner(), a.get());
    EXPECT_EQ (a->getModelId(), 419);
    EXPECT_EQ (a->getName(), "Effect");

    // The clones share the definition's groups.
    ASSERT_EQ (a->getGroups().size(), 1);
    // Compares the pointers: it is one group object, so a change made to it through one effect
    // would show in the others.
    EXPECT_EQ (a->getGroups()[0], b->getGroups()[0]);
    // Group membership does not depend on persistence, so scratch is listed here although it is
    // never saved.
    EXPECT_EQ (a->getGroups()[0]->members.joinIntoString (","), "power,in_level,out_level,freq,scratch");

    // Made after a was changed, which shows that the change did not reach the definition either.
    auto c = catalog.createEffect ("FX");
    EXPECT_FLOAT_EQ (c->findParameter ("in_level")->getValue(), 0.0f);
}

TEST (PluginCatalog, GroupsAndGlobalIndices)
{
    vq::PluginCatalog catalog ({ "Equalisers", "equalisers", "Dynamics" });
    // The second spelling of "equalisers" is dropped as a duplicate, and an unnamed group is added
    // at the end, hence the trailing separator.
    EXPECT_EQ (catalog.getGroupNames().joinIntoString ("|"), "Equalisers|Dynamics|");

    catalog.addEffect (makeDefinition ("EQ1", 100, "Equalisers"));
    catalog.addEffect (makeDefinition ("PLAIN", 0, {}));
    EXPECT_EQ (catalog.findGroup ("Equalisers")->members.joinIntoString (","), "EQ1");
    // An effect defined without a group lands in the unnamed one, which is found by the empty
    // string.
    EXPECT_EQ (catalog.findGroup ({})->members.joinIntoString (","), "PLAIN");
    EXPECT_EQ (catalog.getClassIds().joinIntoString (","), "EQ1,PLAIN");

    // EQ1 holds global indices 100 and 101; PLAIN holds 0 and 1; -1 stays unregistered.
    EXPECT_EQ (catalog.getMaxGlobalIndex(), 101);
    // The result is a pair: first is the effect, second the parameter. An index nobody holds gives
    // a null second.
    EXPECT_EQ (catalog.findByGlobalIndex (101).second->getName(), "out_level");
    EXPECT_EQ (catalog.findByGlobalIndex (0).first->getClassId(), "PLAIN");
    EXPECT_EQ (catalog.findByGlobalIndex (-1).second, nullptr);
}

TEST (PluginCatalog, EarlierParameterWinsADuplicateGlobalIndex)
{
    // Both parameters have index 7 on a base of 0, so they compete for global index 7.
    auto* definition = new vq::PluginCatalog::CatalogEffect ("DUP", "Dup", 0, 419, {});
    definition->addParameter (vq::makeBoolParameter (7, "first", "First", false, {}, {}, {}), {});
    definition->addParameter (vq::makeBoolParameter (7, "second", "Second", false, {}, {}, {}), {});

    vq::PluginCatalog catalog ({});
    catalog.addEffect (definition);
    EXPECT_EQ (catalog.findByGlobalIndex (7).second->getName(), "first");
}

TEST (Effect, LaterParameterWithTheSameNameTakesOverTheLookup)
{
    vq::Effect effect ("E", "E", 419, {});
    effect.addGroup ({}, {});
    effect.addParameter (vq::makeBoolParameter (-1, "x", "First", false, {}, {}, {}), {});
    effect.addParameter (vq::makeBoolParameter (-1, "x", "Second", false, {}, {}, {}), {});
    EXPECT_EQ (effect.getNumParameters(), 2);
    // By name the later parameter wins, the opposite of the rule for global indices. The earlier
    // one still counts and can be reached by position only.
    EXPECT_EQ (effect.findParameter ("x")->getLabel(), "Second");
    EXPECT_EQ (effect.findParameter ("y"), nullptr);
}
