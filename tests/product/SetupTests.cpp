// The product setup and its document: round trip, version checks and migration, refused
// documents that leave the setup untouched, preset loads that keep "power", scribble ids and
// the engine side.

#include "dsp/TPublicEffect.h"
#include "product/Setup.h"

#include "ProductTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // A Setup needs the product's resources even without a core. They are a member here, so they
    // exist before the test body makes its first setup and outlive its last one.
    class SetupTest : public ::testing::Test
    {
    protected:
        zor::test::ScopedProductResources resources;

        // The resources are created in a constructor, where a fatal assertion cannot be used.
        // Checked here, a failure skips the test body and shows why they could not be loaded.
        void SetUp() override { ASSERT_NE (resources.get(), nullptr) << vq::PluginResources::getInitialisationError(); }

        // The text of the document is how these tests compare whole setups: two are alike when
        // they save the same text.
        static juce::String documentText (::Setup& setup)
        {
            std::unique_ptr<juce::XmlElement> xml (setup.saveState());
            return xml->toString();
        }

        // A new tree on each call, owned by the caller, which may damage it without touching the
        // setup.
        static std::unique_ptr<juce::XmlElement> document (::Setup& setup)
        {
            return std::unique_ptr<juce::XmlElement> (setup.saveState());
        }

        // Expects a document with an "effect" and its "parameters", as saveState writes it, and
        // looks the parameter up by its "name" attribute. The element returned still belongs to
        // the document; an unknown name gives null.
        static juce::XmlElement* parameterElement (juce::XmlElement& doc, const juce::String& id)
        {
            auto* list = doc.getChildByName ("effect")->getChildByName ("parameters");
            for (auto* p : list->getChildIterator())
                if (p->getStringAttribute ("name") == id)
                    return p;
            return nullptr;
        }

        /** A setup moved away from its defaults, with two notes and another tempo. */
        static void alter (::Setup& setup)
        {
            // The parameters cover the three kinds of value: numbers, a stepped choice and
            // switches. In a fresh setup the two notes get the ids 1 and 2, so the next id is 3;
            // the tests below count on that.
            setup.getParameter ("in_level")->setValue (-4.5f);
            setup.getParameter ("tvx_low_boost")->setValue (3.25f);
            setup.getParameter ("high_cut")->setIntValue (3);
            setup.getParameter ("mid_power")->setBoolValue (false);
            setup.getParameter ("link_in_out")->setBoolValue (true);
            setup.setBpm (97.5f);
            setup.addScribble ("kick <&> \"snare\"", { 120, -30 }, 14.5f);
            setup.addScribble ("second", { 7, 8 }, 22.0f);
        }
    };
}

TEST_F (SetupTest, SavedDocumentLoadsIntoAFreshSetupUnchanged)
{
    ::Setup source;
    alter (source);
    // With note 1 gone and a third one added the ids are 2 and 3. A load that numbered the notes
    // afresh would give 1 and 2.
    source.removeScribble (1);
    source.addScribble ("third", { 1, 2 }, 9.0f);

    const auto doc = document (source);
    EXPECT_EQ (doc->getTagName(), "setup");
    EXPECT_EQ (doc->getIntAttribute ("version"), 2);
    EXPECT_DOUBLE_EQ (doc->getDoubleAttribute ("setup_bpm"), 97.5);
    ASSERT_EQ (doc->getNumChildElements(), 2);
    // The order of the two children is part of the format checked here: notes first, then the
    // effect.
    EXPECT_EQ (doc->getChildElement (0)->getTagName(), "scribbles");
    EXPECT_EQ (doc->getChildElement (1)->getTagName(), "effect");
    EXPECT_EQ (doc->getChildElement (1)->getStringAttribute ("id"), "WQ_ZOR_TVX");
    // All 26 parameters are written, not just the five that alter() touches, so a document does
    // not depend on the defaults of the program that loads it.
    EXPECT_EQ (doc->getChildElement (1)->getChildByName ("parameters")->getNumChildElements(), 26);

    ::Setup copy;
    ASSERT_TRUE (copy.loadState (*doc, vq::PluginSetup::hostState).wasOk());

    // Equal text shows that nothing was lost on the way. The getters below then check that the
    // values also arrived in the setup under the right parameter and type.
    EXPECT_EQ (documentText (copy), doc->toString());
    EXPECT_FLOAT_EQ (copy.getBpm(), 97.5f);
    EXPECT_FLOAT_EQ (copy.getParameter ("tvx_low_boost")->getValue(), 3.25f);
    EXPECT_EQ (copy.getParameter ("high_cut")->getIntValue(), 3);
    EXPECT_TRUE (copy.getParameter ("link_in_out")->getBoolValue());
    EXPECT_EQ (copy.getScribbleIds(), (juce::Array<int> { 2, 3 }));

    const auto* note = copy.getScribble (2);
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->text, "second");
    EXPECT_EQ (note->x, 7);
    EXPECT_EQ (note->y, 8);
    EXPECT_FLOAT_EQ (note->height, 22.0f);
    // The loaded notes end at id 3, so the copy goes on with 4 just as the source would.
    EXPECT_EQ (copy.addScribble ("next", {}, 1.0f), 4);
}

TEST_F (SetupTest, NumbersTooLongForAnyTypeReadAsTheirDefaults)
{
    // Digits that overflow every integer type, in a number, an exponent and an id: the
    // document loads with the defaults for them (no arithmetic runs over the text's length).
    ::Setup source;
    alter (source);
    auto doc = document (source);
    // The exponent alone is too long for an integer, so a parser that adds it up digit by digit
    // would overflow.
    const juce::String huge ("1333333333E33333333333333333333333333333333");
    doc->setAttribute ("setup_bpm", huge);
    // Only the first note gets the long height. It merely has to survive the load; the tempo is
    // checked by its value.
    doc->getChildByName ("scribbles")->getChildElement (0)->setAttribute ("height", huge);

    ::Setup copy;
    ASSERT_TRUE (copy.loadState (*doc, vq::PluginSetup::hostState).wasOk());
    // The default of 120 and not the 97.5 that alter() had put into the document.
    EXPECT_FLOAT_EQ (copy.getBpm(), 120.0f);

    doc->setAttribute ("version", "99999999999999999999999999");
    // A version cannot fall back to a default: the document is refused. The long tempo and height
    // are still in it, but they loaded a moment ago, so the version is the only new reason.
    EXPECT_FALSE (copy.loadState (*doc, vq::PluginSetup::hostState).wasOk());
}

TEST_F (SetupTest, VersionOneDocumentsAreMigrated)
{
    struct Case
    {
        const char* clipper;  // user_value of the old switch; nullptr: attribute missing
        bool hasClipper;
        float expectedClipLevel;
    };

    // The old switch counts as on from 0.5 upwards and then becomes a level of -0.5. Below that,
    // or with no value at all, it is off and becomes 1.0.
    const Case cases[] = {
        { "0", true, 1.0f },
        { "0.49", true, 1.0f },
        { "1", true, -0.5f },
        { "0.5", true, -0.5f },
        { nullptr, true, 1.0f },
        { nullptr, false, -3.0f },  // no old switch: the saved level stays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.clipper != nullptr ? c.clipper : "(none)") + (c.hasClipper ? "" : " without clipper"));
        ::Setup source;
        // A level that none of the converted cases expects. Seeing -3 where a switch was present
        // would mean that the migration did not run.
        source.getParameter ("clip_level")->setValue (-3.0f);
        auto doc = document (source);
        // The rest of the document stays as version 2 writes it; the number alone decides that the
        // migration runs.
        doc->setAttribute ("version", 1);

        if (c.hasClipper)
        {
            // Old documents had the switch in place of the level.
            auto* level = parameterElement (*doc, "clip_level");
            // The element is renamed where it stands, so the list keeps its length and order. The
            // value goes first, which leaves the attribute missing in the case without one.
            level->setAttribute ("name", "clipper");
            level->removeAttribute ("user_value");
            if (c.clipper != nullptr)
                level->setAttribute ("user_value", c.clipper);
        }

        ::Setup target;
        ASSERT_TRUE (target.loadState (*doc, vq::PluginSetup::presetContent).wasOk());
        EXPECT_FLOAT_EQ (target.getParameter ("clip_level")->getValue(), c.expectedClipLevel);

        // Among the expected levels only 1.0 is above zero. It stands for a clipper that is
        // switched off, so it must also be shown as such.
        if (c.expectedClipLevel > 0.0f)
        {
            EXPECT_EQ (target.getParameter ("clip_level")->getValueText (true), "Off");
        }

        // Once loaded, the setup writes the current version, so a document is migrated once and
        // not each time it is loaded again.
        EXPECT_EQ (document (target)->getIntAttribute ("version"), 2);
        EXPECT_EQ (doc->getIntAttribute ("version"), 1) << "the caller's document is not changed";
    }
}

TEST_F (SetupTest, RefusedDocumentsLeaveTheSetupExactlyAsItWas)
{
    using Mutation = std::function<void (juce::XmlElement&)>;

    // Each mutation breaks one thing in a valid document, so the error named beside it can have no
    // other cause.
    struct Case
    {
        const char* what;
        Mutation mutate;
        const char* error;
    };

    // Versions 1 and 2 can be loaded. A missing version gives the same message as 0 and -4, and 3
    // is the first one that is too new.
    const Case cases[] = {
        { "wrong tag", [] (juce::XmlElement& d) { d.setTagName ("preset"); },
          "Wrong tag: \"setup\" expected, got \"preset\" instead" },
        { "version 0", [] (juce::XmlElement& d) { d.setAttribute ("version", 0); },
          "The preset has been created with a version too old to be loaded" },
        { "version missing", [] (juce::XmlElement& d) { d.removeAttribute ("version"); },
          "The preset has been created with a version too old to be loaded" },
        { "version -4", [] (juce::XmlElement& d) { d.setAttribute ("version", -4); },
          "The preset has been created with a version too old to be loaded" },
        { "version 3", [] (juce::XmlElement& d) { d.setAttribute ("version", 3); },
          "The preset has been created with a newer version and cannot be loaded" },
        { "no effect", [] (juce::XmlElement& d) { d.removeChildElement (d.getChildByName ("effect"), true); },
          "The preset seems to be malformed" },
        { "other effect", [] (juce::XmlElement& d) { d.getChildByName ("effect")->setAttribute ("id", "WQ_OTHER"); },
          "This is not a preset for TVX" },
        { "parameter without name", [] (juce::XmlElement& d) {
              // The new element goes to the end of the list, so the valid parameters are all met
              // before the broken one. It has a value, so only the name is missing.
              d.getChildByName ("effect")->getChildByName ("parameters")->createNewChildElement ("parameter")->setAttribute ("user_value", 1);
          },
          "Parameter is missing its \"name\" attribute, which is required" },
        { "parameter without value", [] (juce::XmlElement& d) { parameterElement (d, "low_cut")->removeAttribute ("user_value"); },
          "missing \"user_value\" attribute" },
    };

    // The refused documents differ from the target in parameters, tempo and notes, and every
    // broken part comes after the changed values, so a half-done load would show.
    ::Setup other;
    // Each value differs from what alter() gives the target: the input level is 9 against -4.5 and
    // the tempo 140 against 97.5.
    other.getParameter ("in_level")->setValue (9.0f);
    other.getParameter ("tvx_bandwidth")->setValue (2.0f);
    other.setBpm (140.0f);
    other.addScribble ("from the refused document", { 5, 5 }, 30.0f);
    other.addScribble ("another", { 6, 6 }, 31.0f);
    // The third note is one more than the target has, so notes taken over from here would show in
    // both the ids and the next id.
    other.addScribble ("and another", { 6, 6 }, 31.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::Setup target;
        alter (target);
        const auto before = documentText (target);

        // A mutation cannot be undone, so each case breaks a document of its own.
        auto doc = document (other);
        c.mutate (*doc);

        // The three domains use the same target one after another. The text saved before the first
        // load must hold after each of them, so even a small change cannot get past unnoticed.
        for (auto domain : { vq::PluginSetup::hostState, vq::PluginSetup::presetContent, vq::PluginSetup::undoSnapshot })
        {
            const auto result = target.loadState (*doc, domain);
            EXPECT_TRUE (result.failed());
            EXPECT_EQ (result.getErrorMessage(), c.error);
            EXPECT_EQ (documentText (target), before);
            EXPECT_EQ (target.getScribbleIds(), (juce::Array<int> { 1, 2 }));
            // Three notes from the refused document would have moved the next id to 4.
            EXPECT_EQ (target.getNextScribbleId(), 3);
        }
    }
}

TEST_F (SetupTest, PresetContentKeepsPowerWhileOtherDomainsSetIt)
{
    ::Setup source;
    // A fresh setup has "power" on, so the document has to carry the opposite to show whether it
    // was taken over.
    source.getParameter ("power")->setBoolValue (false);
    source.getParameter ("out_level")->setValue (2.0f);
    const auto doc = document (source);

    for (auto domain : { vq::PluginSetup::hostState, vq::PluginSetup::presetContent, vq::PluginSetup::undoSnapshot })
    {
        ::Setup target;
        ASSERT_TRUE (target.loadState (*doc, domain).wasOk());
        // Only preset content leaves "power" on as the fresh target had it; a host state and an
        // undo step switch it off. Loading a preset therefore does not turn a bypassed effect on,
        // or a running one off.
        EXPECT_EQ (target.getParameter ("power")->getBoolValue(), domain == vq::PluginSetup::presetContent);
        // The output level arrives in all three domains, so "power" is left out by itself and not
        // together with the rest of the parameters.
        EXPECT_FLOAT_EQ (target.getParameter ("out_level")->getValue(), 2.0f);
    }
}

TEST_F (SetupTest, ScribbleIdsFollowTheLoadedNotesAndAreNeverReused)
{
    // Four notes, two of them usable: one has no id and is skipped, and the last repeats id 7.
    // Note 3 has nothing but its id.
    auto doc = juce::parseXML (R"(<setup version="2">
        <scribbles>
          <scribble id="7" text="seven" x="70" y="71" height="12.5"/>
          <scribble text="no id, skipped"/>
          <scribble id="3"/>
          <scribble id="7" text="seven again"/>
        </scribbles>
        <effect id="WQ_ZOR_TVX"/>
      </setup>)");
    ASSERT_NE (doc, nullptr);

    ::Setup setup;
    ASSERT_TRUE (setup.loadState (*doc, vq::PluginSetup::hostState).wasOk());
    // The document has no tempo, so the setup takes the default.
    EXPECT_FLOAT_EQ (setup.getBpm(), 120.0f);
    // The ids keep the document's order; a repeated id keeps the place of its first note.
    EXPECT_EQ (setup.getScribbleIds(), (juce::Array<int> { 7, 3 }));
    // The later note replaces the content of the earlier one with the same id, although it keeps
    // that one's place in the list.
    EXPECT_EQ (setup.getScribble (7)->text, "seven again");
    // What a note leaves out reads as empty text, position 0 and height 0.
    EXPECT_EQ (setup.getScribble (3)->text, "");
    EXPECT_EQ (setup.getScribble (3)->x, 0);
    EXPECT_FLOAT_EQ (setup.getScribble (3)->height, 0.0f);

    // The largest id loaded is 7, although 3 came later in the list, so the next one is 8.
    EXPECT_EQ (setup.addScribble ("new", { 1, 1 }, 10.0f), 8);
    // An unknown id is reported with false and changes nothing.
    EXPECT_FALSE (setup.removeScribble (99));
    EXPECT_EQ (setup.getScribbleIds(), (juce::Array<int> { 7, 3, 8 }));
    EXPECT_TRUE (setup.removeScribble (8));
    // Note 8 is gone, yet its id is not given out again. The counter only moves up, so an id held
    // elsewhere cannot come to mean another note.
    EXPECT_EQ (setup.addScribble ("newer", { 1, 1 }, 10.0f), 9);

    // Loading a document without notes clears them but keeps the next id.
    auto bare = juce::parseXML (R"(<setup version="2"><effect id="WQ_ZOR_TVX"/></setup>)");
    ASSERT_TRUE (setup.loadState (*bare, vq::PluginSetup::hostState).wasOk());
    EXPECT_TRUE (setup.getScribbleIds().isEmpty());
    // Ids ended at 9 before the load. The document without notes did not set the counter back to
    // 1.
    EXPECT_EQ (setup.addScribble ("after", {}, 1.0f), 10);
}

TEST_F (SetupTest, EngineSideDrivesTheModel)
{
    ::Setup setup;
    // Null when the model is not built in. The rest of the test would then have nothing to drive,
    // so it is skipped and does not fail.
    auto* adapter = setup.getPublicEffect();
    if (adapter == nullptr)
        GTEST_SKIP() << "the equaliser model is not part of this build";

    auto& engine = *setup.getEngine();
    // The engine turns the number into a switch and returns the value it settled on: 0.49 gives 0
    // and 0.5 gives 1. The model's active state follows within the same call.
    EXPECT_FLOAT_EQ (engine.setParameter ("power", 10000, 0.49f), 0.0f);
    EXPECT_EQ (adapter->getModel()->isActive(), 0);
    EXPECT_FLOAT_EQ (engine.setParameter ("power", 10000, 0.5f), 1.0f);
    EXPECT_EQ (adapter->getModel()->isActive(), 1);

    // The model takes two sidechain channels at most, so 5 becomes 2, while 1 is passed on as it
    // is.
    engine.setSidechainChannels (5);
    EXPECT_EQ (adapter->getSidechainChannels(), 2);
    engine.setSidechainChannels (1);
    EXPECT_EQ (adapter->getSidechainChannels(), 1);

    // The oversampling preference switches the model's 2x path, which has 3 samples of latency.
    EXPECT_EQ (engine.getLatencySamples (512), 0);
    // The change travels through the message loop, so the latency does not follow at once. The
    // test runs the loop until it does, for two seconds at most.
    resources.preferences().set (Resources::oversamplingEnabledId, 1, 0, true);
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return engine.getLatencySamples (512) == 3; }, 2000));
    // Switching back checks the way down to 0 samples and also leaves the preference off for the
    // tests that come after.
    resources.preferences().set (Resources::oversamplingEnabledId, 0, 0, true);
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return engine.getLatencySamples (512) == 0; }, 2000));
}
