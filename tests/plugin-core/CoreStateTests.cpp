// State domains: the core's attributes per domain, legacy forms, refused blocks, the undo
// history and the load nesting the listeners see.

#include <gtest/gtest.h>

#include "CoreTestProduct.h"
#include "support/TestSupport.h"

using namespace zor::test;

namespace
{
    // Goes through JUCE's own writer, so the block gets the layout a saved session has: a magic
    // number, a length, the XML text and a closing zero. The length counts only the text.
    juce::MemoryBlock toBinary (const juce::XmlElement& state)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    juce::Result load (vq::PluginCore& core, const juce::MemoryBlock& block, vq::PluginSetup::Domain domain)
    {
        return core.setStateFromMemory (block.getData(), (int) block.getSize(), domain);
    }

    // Flattens the callbacks into one list of strings, so a test can check their order by joining
    // it. Domains are logged by number: presetContent gives "state 1" and undoSnapshot gives
    // "state 2".
    struct Recorder : vq::PluginCore::Listener
    {
        void coreStateChanged (vq::PluginCore*, vq::PluginSetup::Domain d) override { events.add ("state " + juce::String ((int) d)); }
        void stateLoadingChanged (vq::PluginCore*, bool idle) override { events.add (idle ? "idle" : "loading"); }
        void dirtyStateChanged (vq::PluginCore*) override { events.add ("dirty"); }
        void undoHistoryChanged (vq::PluginCore*) override { events.add ("undo"); }
        void presetSourceChanged (vq::PluginCore*) override { events.add ("source"); }
        juce::StringArray events;
    };

    /** What a refused load must leave exactly as it was. */
    struct CoreSnapshot
    {
        // Serialises at once, so the snapshot stays fixed while the core moves on. The host domain
        // is used because it carries the dirty flag, the preset source and the tempo along with
        // the setup's own content.
        explicit CoreSnapshot (vq::PluginCore& core)
        {
            std::unique_ptr<juce::XmlElement> state (core.createStateXml (vq::PluginSetup::hostState));
            text = state->toString();
            snapshots = core.undoHistory.getNumSnapshots();
            index = core.undoHistory.index;
        }

        // The history is compared by its size and position; the content of its entries is not
        // looked at.
        bool operator== (const CoreSnapshot& o) const { return text == o.text && snapshots == o.snapshots && index == o.index; }

        juce::String text;
        int snapshots, index;
    };
}

// One core is written in three domains, after a source and a dirty flag are set, so an attribute
// missing from a domain is missing by rule and not because there was nothing to write.
TEST (PluginCoreState, EachDomainWritesItsOwnCoreAttributes)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    core.setPresetSource ("Bank", "Preset", "42", false);
    core.setStateDirty (true, false);

    const juce::StringArray hostAttributes { "setup_dirty", "source_bank_name", "source_preset_name", "source_preset_id", "core_bpm", "bpm_source" };

    std::unique_ptr<juce::XmlElement> host (core.createStateXml (vq::PluginSetup::hostState));
    std::unique_ptr<juce::XmlElement> preset (core.createStateXml (vq::PluginSetup::presetContent));
    std::unique_ptr<juce::XmlElement> undo (core.createStateXml (vq::PluginSetup::undoSnapshot));

    // The setup's own attributes come first, then the core's in the table's order.
    const int first = host->getNumAttributes() - hostAttributes.size();
    // CountingSetup writes version and setup_bpm, so with the six names listed here the element
    // has eight attributes and the comparison starts at 8 - 6 = 2. Adding an attribute to the
    // core's table means adding it to the list at the same place.
    for (int i = 0; i < hostAttributes.size(); ++i)
        EXPECT_EQ (host->getAttributeName (first + i), hostAttributes[i]);

    EXPECT_EQ (host->getIntAttribute ("setup_dirty"), 1);
    EXPECT_EQ (host->getStringAttribute ("source_preset_id"), "42");
    // No tempo has been set, so this is the value a new core starts with.
    EXPECT_EQ (host->getDoubleAttribute ("core_bpm"), 120.0);

    for (const auto& name : hostAttributes)
        EXPECT_FALSE (preset->hasAttribute (name)) << name;

    EXPECT_TRUE (undo->hasAttribute ("core_bpm"));
    EXPECT_TRUE (undo->hasAttribute ("bpm_source"));
    EXPECT_FALSE (undo->hasAttribute ("setup_dirty"));
    EXPECT_FALSE (undo->hasAttribute ("source_preset_name"));
}

// Each case loads into a core that already has a source and a dirty flag. An attribute the state
// lacks must therefore fall back to its default; leaving the old "Before" or "1" in place would
// fail the case.
TEST (PluginCoreState, HostStateReadsCurrentAndLegacyAttributes)
{
    // The edit is applied to a bare state, and the remaining fields are what the core must report
    // after loading it.
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        bool dirty;
        const char* presetName;
        const char* presetId;
        float bpm;
        int bpmSource;
    };

    const Case cases[] = {
        { "current", [] (juce::XmlElement& x) {
              // 97.5 has an exact binary form, so the tempo can be compared for equality after its
              // trip through the attribute.
              x.setAttribute ("setup_dirty", 1); x.setAttribute ("source_preset_name", "P");
              x.setAttribute ("source_preset_id", "7"); x.setAttribute ("core_bpm", 97.5); x.setAttribute ("bpm_source", 2); },
          true, "P", "7", 97.5f, 2 },
        { "legacy", [] (juce::XmlElement& x) {
              // Only the old names are present here. There is no old name for the tempo in this
              // case, so it ends at 120 and its source at 0.
              x.setAttribute ("_statedirty", 1); x.setAttribute ("_statename", "Old"); x.setAttribute ("_stateId", "9"); },
          true, "Old", "9", 120.0f, 0 },
        { "current wins over legacy", [] (juce::XmlElement& x) {
              // The current flag is 0 and the old one 1, and the result must be clean: the
              // presence of the current attribute decides, not whether its value is set.
              x.setAttribute ("setup_dirty", 0); x.setAttribute ("_statedirty", 1);
              x.setAttribute ("source_preset_name", "New"); x.setAttribute ("_statename", "Old"); },
          false, "New", "", 120.0f, 0 },
        { "bpm source 5 becomes 0", [] (juce::XmlElement& x) { x.setAttribute ("bpm_source", 5); }, false, "", "", 120.0f, 0 },
        { "no attributes", [] (juce::XmlElement&) {}, false, "", "", 120.0f, 0 },
    };

    for (const auto& c : cases)
    {
        HostedCore hosted;
        auto& core = *hosted.core;
        core.setPresetSource ("Bank", "Before", "1", false);
        core.setStateDirty (true, false);

        // A domain-1 state carries none of the core's attributes.
        std::unique_ptr<juce::XmlElement> state (core.createStateXml (vq::PluginSetup::presetContent));
        // The only core attributes in the state are therefore those the case adds.
        c.edit (*state);

        ASSERT_TRUE (core.setState (*state, vq::PluginSetup::hostState).wasOk()) << c.name;
        EXPECT_EQ (core.isStateDirty(), c.dirty) << c.name;
        // No case supplies a bank name, so the "Bank" set above must be cleared every time.
        EXPECT_EQ (core.getSetup()->getSourceBankName(), "") << c.name;
        EXPECT_EQ (core.getSetup()->getSourcePresetName(), c.presetName) << c.name;
        EXPECT_EQ (core.getSetup()->getSourcePresetId(), c.presetId) << c.name;
        EXPECT_EQ (core.getCoreBpm(), c.bpm) << c.name;
        // A source of 5 is replaced by 0 and the load still succeeds, unlike a bad tempo, which
        // refuses the whole state.
        EXPECT_EQ (core.getBpmSource(), c.bpmSource) << c.name;
        // A host load starts the history afresh: what was there is replaced by a single entry
        // describing the load.
        EXPECT_EQ (core.undoHistory.getNumSnapshots(), 1) << c.name;
        EXPECT_EQ (core.undoHistory.descriptions[0], "State loaded from host") << c.name;
        // The entry must be taken after the tempo attributes are applied. In the case with source
        // 5 it holds the corrected 0, not the number that was read.
        EXPECT_EQ (core.undoHistory.snapshots[0]->getIntAttribute ("bpm_source"), c.bpmSource) << c.name;
    }
}

TEST (PluginCoreState, HostStateRoundTripsThroughTheProcessorInterface)
{
    HostedCore source;
    source.core->setParameterNormalisedValue ("in_level", 0.75f, false);
    source.core->setPresetSource ("B", "Loud", "12", false);
    juce::MemoryBlock block;
    source.processor->getStateInformation (block);

    HostedCore target;
    target.processor->setStateInformation (block.getData(), (int) block.getSize());   // message thread: at once

    // The value has been through text, so a difference of a few units in the last place is
    // allowed.
    EXPECT_FLOAT_EQ (target.core->getSetup()->getParameterNormalisedValue ("in_level"), 0.75f);
    // The flag comes from the block: a state without setup_dirty loads as clean, as the table of
    // cases above shows.
    EXPECT_TRUE (target.core->isStateDirty());
    EXPECT_EQ (target.core->getSetup()->getSourcePresetName(), "Loud");
    EXPECT_EQ (target.core->getSetup()->getSourceBankName(), "B");
}

// A block with nothing to load counts as success, which keeps it apart from a refused one. The
// listener and the stateLoaded counter both have to stay untouched.
TEST (PluginCoreState, EmptyAndNoDataBlocksChangeNothingAndTellNobody)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    Recorder recorder;
    core.addListener (&recorder);

    EXPECT_TRUE (core.setStateFromMemory (nullptr, 0, vq::PluginSetup::hostState).wasOk());
    // The marker only has to open the block. The size passed is that of the whole array, 31 bytes
    // with the closing zero, and what comes after the marker is ignored.
    const char noData[] = "VQ_NODATA and whatever follows";
    EXPECT_TRUE (core.setStateFromMemory (noData, (int) sizeof (noData), vq::PluginSetup::hostState).wasOk());
    EXPECT_TRUE (recorder.events.isEmpty());
    EXPECT_EQ (core.statesLoaded, 0);

    // The recorder is declared after the core and so destroyed before it; removing it first keeps
    // the core from holding a pointer to a dead listener.
    core.removeListener (&recorder);
}

// The donor and the target hold different values, 0.1 and 0.9, so even a partly applied block
// would show up in the snapshot.
TEST (PluginCoreState, RefusedBlocksSayWhyAndLeaveTheStateAlone)
{
    HostedCore donor;
    donor.core->setParameterNormalisedValue ("in_level", 0.1f, false);
    juce::MemoryBlock valid;
    donor.core->getStateInformation (valid);

    // Builds the binary layout by hand, so that text JUCE would never write can be put behind a
    // proper header. The declared length is the caller's and leaves out the header and the closing
    // zero: 22 for the 22 characters of the "not xml" case, in a block of 8 + 22 + 1 = 31 bytes.
    const auto withHeader = [] (const juce::String& text, int declaredLength)
    {
        juce::MemoryOutputStream out;
        // The stream writes little-endian, giving the bytes 56 43 32 21, which the "too short"
        // case holds with no length after them.
        out.writeInt (0x21324356);
        out.writeInt (declaredLength);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // Starts from a fresh copy of the donor's valid state, so the one edit is the only reason for
    // a refusal.
    const auto edited = [&] (std::function<void (juce::XmlElement&)> edit)
    {
        std::unique_ptr<juce::XmlElement> state (donor.core->createStateXml (vq::PluginSetup::hostState));
        edit (*state);
        return toBinary (*state);
    };

    // The tags are balanced, so only the depth can be objected to. The text has 5000 * 3 + 5000 *
    // 4 = 35000 characters, all single bytes, which is why its length in characters can serve as
    // the declared length.
    juce::String deep;
    for (int i = 0; i < 5000; ++i) deep << "<a>";
    for (int i = 0; i < 5000; ++i) deep << "</a>";

    juce::MemoryBlock invalidUtf8 = withHeader ("<setup version=\"2\" x=\"\"/>", 25);
    // Index 8 skips the header, and 18 further on is the space before x, so the lead byte is
    // followed by a plain letter. The refusal must name the damaged text, not the XML.
    static_cast<char*> (invalidUtf8.getData())[8 + 18] = (char) 0xc3;   // a lead byte with no continuation

    struct Case { const char* name; juce::MemoryBlock block; const char* text; };
    // The texts are matched as beginnings, so a message may go on with details. The truncated case
    // keeps the full declared length in front of half the bytes.
    const Case cases[] = {
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2), "The state data is truncated" },
        { "no header", juce::MemoryBlock ("<setup version=\"2\"/>", 20), "The state data is not a saved state" },
        { "too short", juce::MemoryBlock ("\x56\x43\x32\x21", 4), "The state data is not a saved state" },
        { "not xml", withHeader ("this is not xml at all", 22), "The state data is not valid XML" },
        { "broken xml", withHeader ("<setup version=\"2\"><effect></setup>", 35), "The state data is not valid XML" },
        { "tag cut short", withHeader ("<setup version=\"2\"><effect ", 27), "The state data is not valid XML" },
        { "invalid text", invalidUtf8, "The state data holds damaged text" },
        { "nested too deeply", withHeader (deep, deep.length()), "The state data is nested too deeply" },
        { "foreign encoding", withHeader ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><setup version=\"2\"/>", 63),
          "The state data uses an unsupported text encoding" },
        { "invalid element name", withHeader ("<setup version=\"2\"><1x/></setup>", 31),
          "The state data holds an element with an invalid name" },
        { "invalid attribute name", withHeader ("<setup version=\"2\" -x=\"1\"/>", 27),
          "The state data holds an attribute with an invalid name" },
        { "text beside elements", withHeader ("<setup version=\"2\">words<effect/></setup>", 41),
          "The state data holds text beside elements" },
        { "wrong version", edited ([] (juce::XmlElement& x) { x.setAttribute ("version", 1); }),
          "The preset has been created with a version too old to be loaded" },
        { "wrong tag", edited ([] (juce::XmlElement& x) { x.setTagName ("other"); }), "Not a setup" },
        { "tempo out of range", edited ([] (juce::XmlElement& x) { x.setAttribute ("core_bpm", "1e30"); }),
          "The state's tempo \"core_bpm\" is out of range" },
        { "tempo not a number", edited ([] (juce::XmlElement& x) { x.setAttribute ("core_bpm", "fast"); }),
          "The state's tempo \"core_bpm\" is out of range" },
        { "negative tempo", edited ([] (juce::XmlElement& x) { x.setAttribute ("core_bpm", -5); }),
          "The state's tempo \"core_bpm\" is out of range" },
    };

    HostedCore hosted;
    auto& core = *hosted.core;
    core.setParameterNormalisedValue ("in_level", 0.9f, false);
    core.setPresetSource ("Bank", "Kept", "3", false);
    // Gives the history a second entry, so a refusal that reset it to one would be noticed.
    core.recordUndoStep ("step");
    const CoreSnapshot before (core);

    // All cases run on the same core against the same snapshot, so nothing may build up from one
    // refusal to the next.
    for (const auto& c : cases)
    {
        const auto result = load (core, c.block, vq::PluginSetup::hostState);
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.text)) << c.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (CoreSnapshot (core) == before) << c.name;
        EXPECT_TRUE (core.isStateDirty()) << c.name;
    }

    // The valid block is taken.
    EXPECT_TRUE (load (core, valid, vq::PluginSetup::hostState).wasOk());
    // Shows that the donor's block was good to begin with and that the core can still load after a
    // run of refusals.
    EXPECT_FLOAT_EQ (core.getSetup()->getParameterNormalisedValue ("in_level"), 0.1f);
}

TEST (PluginCoreState, UndoHistoryDropsUndoneStepsWhenANewOneIsRecorded)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    auto& history = core.undoHistory;
    ASSERT_EQ (history.getNumSnapshots(), 1);

    for (const auto* step : { "one", "two", "three" })
        core.recordUndoStep (step);

    // The default state is at index 0, so three steps put the newest at 3.
    ASSERT_EQ (history.index, 3);
    EXPECT_FALSE (history.canRedo());

    // Undo one step, as the undo control does.
    --history.index;
    // Loading an undo snapshot does not move the index; the caller moves it first and then loads
    // the entry it points to.
    ASSERT_TRUE (core.setState (*history.snapshots[history.index], vq::PluginSetup::undoSnapshot).wasOk());
    EXPECT_EQ (history.index, 2);
    EXPECT_TRUE (history.canRedo());

    // Recorded at index 2, this drops "three" from index 3 and takes its place, so the count stays
    // at 4 and there is nothing left to redo.
    core.recordUndoStep ("new");
    EXPECT_EQ (history.getNumSnapshots(), 4);
    EXPECT_EQ (history.index, 3);
    EXPECT_EQ (history.descriptions.joinIntoString (","), "Default state,one,two,new");
    EXPECT_FALSE (history.canRedo());

    // From index 0 there is nothing to undo.
    history.index = 0;
    EXPECT_FALSE (history.canUndo());
}

TEST (PluginCoreState, AnUndoSnapshotMarksTheStateDirtyAndKeepsTheHistory)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    core.setParameterNormalisedValue ("in_level", 0.3f, false);
    // Changing the parameter may have set the flag, so it is cleared here; the true value seen
    // later can only come from the load.
    core.setStateDirty (false, false);
    Recorder recorder;
    core.addListener (&recorder);

    // This entry dates from before the level was changed, so loading it brings the default back.
    ASSERT_TRUE (core.setState (*core.undoHistory.snapshots[0], vq::PluginSetup::undoSnapshot).wasOk());

    EXPECT_TRUE (core.isStateDirty());
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 1);
    // The dirty event falls inside the loading pair and before the state event. No "undo" appears,
    // because the history was left alone.
    EXPECT_EQ (recorder.events.joinIntoString (","), "loading,dirty,state 2,idle");
    EXPECT_FLOAT_EQ (core.getSetup()->getParameterNormalisedValue ("in_level"),
                     core.getSetup()->getParameterDefaultNormalisedValue ("in_level"));
    core.removeListener (&recorder);
}

// A listener that loads another state from inside its callback must not produce a second loading
// and idle pair.
TEST (PluginCoreState, NestedLoadsReportOnlyTheOutermostLoading)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    std::unique_ptr<juce::XmlElement> state (core.createStateXml (vq::PluginSetup::presetContent));

    juce::StringArray events;
    bool nested = false;
    vq::PluginCore::LambdaListener listener;
    listener.onStateLoadingChanged = [&] (vq::PluginCore*, bool idle) { events.add (idle ? "idle" : "loading"); };
    listener.onCoreStateChanged = [&] (vq::PluginCore* c, vq::PluginSetup::Domain d)
    {
        events.add ("state " + juce::String ((int) d));

        // The inner load calls this same callback again; without the flag it would go on loading
        // without end.
        if (! nested)
        {
            nested = true;
            c->setState (*state, vq::PluginSetup::undoSnapshot);
        }
    };

    core.addListener (&listener);
    core.setState (*state, vq::PluginSetup::presetContent);
    core.removeListener (&listener);

    // The outer load is logged before the inner one starts, and idle comes only when both are
    // finished.
    EXPECT_EQ (events.joinIntoString (","), "loading,state 1,state 2,idle");
}

TEST (PluginCoreState, SuspendedUndoRecordsNothing)
{
    // With this setting, the end of a gesture records an undo step by itself, so both the
    // automatic and the explicit way of recording are tested.
    HostedCore hosted (stereoSettings().withUndoOnGestureEnd (true));
    auto& core = *hosted.core;
    Recorder recorder;
    core.addListener (&recorder);
    core.undoSuspendCount = 1;

    // While suspended, a reset still empties the history but cannot add its first entry, which
    // leaves the index at -1.
    core.resetUndoHistory ("reset");
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 0);
    EXPECT_EQ (core.undoHistory.index, -1);

    core.beginParameterGesture ("in_level", false);
    core.endParameterGesture ("in_level", false);
    core.recordUndoStep ("carer step");
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 0);
    EXPECT_FALSE (recorder.events.contains ("undo"));

    core.undoSuspendCount = 0;
    // The same call that did nothing above now records, so the count alone was holding it back.
    // The step is named after the parameter's display name, not its identifier.
    core.endParameterGesture ("in_level", false);
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 1);
    EXPECT_EQ (core.undoHistory.descriptions[0], "In Level");
    EXPECT_TRUE (recorder.events.contains ("undo"));
    core.removeListener (&recorder);
}
