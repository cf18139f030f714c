// Previous and next, loading after the unsaved-changes question, SAVE, SAVE AS and the name
// dialog, in simple and in bank mode, over the real user database.

#include "ToolbarTestSupport.h"

using zor::test::ToolbarFixture;

namespace
{
    // The tests share one pattern: fill the database, build the bar, script the answers, click,
    // then check. Each click takes its answers from the front of the queues in dialogs, so names
    // and answers are set before the click. The records asked and nameRequests grow through a
    // whole test, so a later check either clears them first or counts the earlier entries too.
    class ToolbarPresets : public ToolbarFixture
    {
    protected:
        /** Loads the first bank's preset of that name (the source then names it). */
        void loadNamed (const juce::String& name)
        {
            // The comparison is exact, so "warm" and "WARM" are different presets here. The loop
            // goes on after a match: with the same name twice, the later slot would end up loaded.
            auto& m = *manager();
            for (int i = 0; i < m.getNumPresetsInBank (0); ++i)
                if (m.getPresetName (0, i) == name)
                    ASSERT_TRUE (core->loadPreset (m, 0, i).wasOk());
            // Catches a name that is not in the bank, as nothing was loaded then. A failed ASSERT
            // leaves only this helper, and the calling test runs on.
            ASSERT_EQ (sourceName(), name);
        }

        static ZorsEditor::Options bankOptions()
        {
            // Starts from productOptions, so undo and redo at the right and import and export stay
            // on, and bank mode is the one difference from the other tests.
            auto options = productOptions();
            options.bankMode = true;
            return options;
        }

        void setPreference (int id, const juce::var& value) { prefs()->set (id, value, 0, true); }
    };
}

TEST_F (ToolbarPresets, NextAndPreviousWalkTheNamesWithWrap)
{
    // Bank order differs from name order on purpose.
    useBank ({ "Bravo", "Charlie", "", "alpha" });
    makeToolbar();

    struct Case { const char* from; bool next; const char* expected; };
    // The names sit in slots 0, 1 and 3. In name order, case ignored, the slots run 3, 0, 1, so
    // next from "Charlie" wraps to slot 3 and previous from "alpha" wraps to slot 1. The empty
    // slot 2 is never a stop.
    const std::vector<Case> cases {
        { "alpha", true, "Bravo" },
        { "Bravo", true, "Charlie" },
        { "Charlie", true, "alpha" },
        { "alpha", false, "Charlie" },
        { "Charlie", false, "Bravo" },
    };

    for (const auto& c : cases)
    {
        // Loads the starting preset anew, so no case depends on where the one before it ended.
        loadNamed (c.from);
        click (c.next ? "loadNextPresetButton" : "loadPreviousPresetButton");
        EXPECT_EQ (sourceName(), c.expected) << c.from << (c.next ? " next" : " previous");
    }

    // Without a match (also a match but for case) next starts at the first, previous at the last.
    for (const auto* unmatched : { "", "elsewhere", "BRAVO" })
    {
        // Changes only what the core names as its source; no preset is loaded. If "BRAVO" did
        // match "Bravo", next would give "Charlie" and previous "alpha". The start at "alpha" also
        // tells name order from slot order, which would begin with "Bravo".
        core->setPresetSource ({}, unmatched, {}, true);
        click ("loadNextPresetButton");
        EXPECT_EQ (sourceName(), "alpha") << unmatched;
        // The click above loaded "alpha", so the unmatched source has to be set again before
        // previous is tried.
        core->setPresetSource ({}, unmatched, {}, true);
        click ("loadPreviousPresetButton");
        EXPECT_EQ (sourceName(), "Charlie") << unmatched;
    }

    // Leaves one bank without presets, so there is no first or last entry to fall back on.
    useBank ({});
    core->setPresetSource ({}, "gone", {}, true);
    click ("loadNextPresetButton");
    EXPECT_EQ (sourceName(), "gone") << "an empty map does nothing";
    // The record is not cleared in this test, so this covers every click since its start: stepping
    // away from an unchanged state asks nothing.
    EXPECT_TRUE (dialogs.asked.empty());
}

TEST_F (ToolbarPresets, ASinglePresetReloadsAfterTheUnsavedChangesQuestion)
{
    // With one named slot, next and previous both wrap round to the preset that is already loaded,
    // so either button acts as a reload.
    useBank ({ "", "only" });
    makeToolbar();
    loadNamed ("only");
    // Read right after loading, so it is the value the preset holds and the one a reload must
    // bring back.
    const float stored = parameter ("mid_level");

    setParameter ("mid_level", 0.95f);
    // The script's default answer is yes, so the refusal has to be queued; with an empty queue the
    // load would go ahead.
    dialogs.answers = { false };
    click ("loadNextPresetButton");
    EXPECT_EQ (dialogs.questionTexts(),
               juce::StringArray ("Unsaved changes: Loading a new preset will discard unsaved changes. Continue?"));
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.95f) << "No keeps the changes";

    dialogs.answers = { true };
    // Uses the other button on purpose: the changes are still there after No, so the question
    // comes again, and Yes puts the stored value back.
    click ("loadPreviousPresetButton");
    EXPECT_FLOAT_EQ (parameter ("mid_level"), stored);
    EXPECT_FALSE (core->isStateDirty());

    // Without the preference nothing is asked.
    setPreference (vq::PluginResources::confirmLosingChangesId, false);
    setParameter ("mid_level", 0.95f);
    // Drops the two questions recorded above, so that the check for an empty record concerns the
    // next click alone.
    dialogs.asked.clear();
    click ("loadNextPresetButton");
    EXPECT_TRUE (dialogs.asked.empty());
    // The stored value shows that the load did take place without a question, and was not just
    // skipped.
    EXPECT_FLOAT_EQ (parameter ("mid_level"), stored);
}

TEST_F (ToolbarPresets, BankModeStepsByIdAcrossBanks)
{
    useBank ({ "", "b0" });
    // Empty slots lie inside bank 1 and at the front of banks 0 and 2, so each step below that
    // leaves a bank or a run of presets has to pass over some.
    addBank (1, { "a", "b", "", "", "e" }, "Second");
    addBank (2, { "", "x" }, "Third");
    makeToolbar (bankOptions());

    auto& m = *manager();
    // Loading "b" from bank 1, slot 1 gives the core a source to step from. Next then passes slots
    // 2 and 3 to "e" in slot 4, goes to "x" in slot 1 of bank 2, and wraps to "b0" in slot 1 of
    // bank 0.
    ASSERT_TRUE (core->loadPreset (m, 1, 1).wasOk());
    click ("loadNextPresetButton");
    EXPECT_EQ (sourceName(), "e");
    click ("loadNextPresetButton");
    EXPECT_EQ (sourceName(), "x");
    click ("loadNextPresetButton");
    EXPECT_EQ (sourceName(), "b0") << "from the last bank to the first";
    click ("loadPreviousPresetButton");
    EXPECT_EQ (sourceName(), "x");

    // Without a source id (the initial preset, say) the buttons do nothing.
    core->setPresetSource ({}, "Initial Preset", {}, true);
    // This differs from simple mode, where a source without a match starts at the first or the
    // last name.
    click ("loadNextPresetButton");
    click ("loadPreviousPresetButton");
    EXPECT_EQ (sourceName(), "Initial Preset");
}

TEST_F (ToolbarPresets, NameDialogTextsLimitAndReservedName)
{
    useBank ({ "kept" });
    makeToolbar();
    // Clears the source name, so the dialog has no name to offer and must make up its initial
    // text.
    core->setPresetSource ({}, {}, {}, true);
    const int before = manager()->getNumPresetsInBank (0);

    // The reserved name in any case is refused with a message, a blank entry silently; both
    // ask again. Then a 63-character name is taken; text beyond that is never stored.
    const auto long63 = juce::String::repeatedString ("n", 63);
    // One entry for each time the dialog asks. The script hands over all 64 characters of the last
    // one, so the 63 stored below show that the limit holds even when no text field stopped the
    // typing.
    dialogs.names = { juce::String ("iNiTiAl pReSeT"), juce::String ("   "), long63 + "z" };
    click ("saveAsButton");

    // Two refused names and one accepted make three requests. A different count ends the test
    // here, before front() could be called on an empty list.
    ASSERT_EQ (dialogs.nameRequests.size(), 3u);
    const auto& request = dialogs.nameRequests.front();
    EXPECT_EQ (request.title, "New preset");
    EXPECT_EQ (request.message, "Enter the name for the new preset");
    EXPECT_EQ (request.fieldName, "name");
    EXPECT_EQ (request.maxLength, 63);
    EXPECT_EQ (request.okText, "OK");
    EXPECT_EQ (request.cancelText, "Cancel");
    EXPECT_TRUE (request.initialText.isNotEmpty()) << "a date and time for a state without a name";
    EXPECT_EQ (dialogs.messageTexts(), juce::StringArray ("Reserved name: \"iNiTiAl pReSeT\" is a reserved name and it cannot be "
                                                          "used for a regular preset"));

    ASSERT_EQ (manager()->getNumPresetsInBank (0), before + 1);
    // The new preset is appended, so its slot is the old count: with one preset before, slot 1.
    EXPECT_EQ (manager()->getPresetName (0, before), long63);
    EXPECT_EQ (sourceName(), long63);
    EXPECT_FALSE (core->isStateDirty());

    // Cancel stops without a change.
    dialogs.names = { std::nullopt };
    click ("saveAsButton");
    EXPECT_EQ (manager()->getNumPresetsInBank (0), before + 1);
}

TEST_F (ToolbarPresets, SaveOverwritesTheCurrentPresetOrFallsBackToSaveAs)
{
    useBank ({ "Warm" });
    makeToolbar();
    loadNamed ("Warm");
    setParameter ("mid_level", 0.8f);

    click ("saveButton");
    EXPECT_TRUE (dialogs.asked.empty() && dialogs.nameRequests.empty()) << "SAVE asks nothing";
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 1);
    // Loading again reads the value back from the database. Had SAVE only cleared the unsaved
    // mark, the old content would return here.
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 0).wasOk());
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.8f);

    // The map finds the source name in any case: SAVE then stores under the source's spelling.
    core->setPresetSource ({}, "WARM", {}, true);
    click ("saveButton");
    EXPECT_TRUE (dialogs.nameRequests.empty());
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 1);
    // The one slot now carries the new spelling: it was overwritten in place and renamed, with no
    // second preset added.
    EXPECT_EQ (manager()->getPresetName (0, 0), "WARM");

    // A source the map does not hold makes SAVE a SAVE AS.
    core->setPresetSource ({}, "elsewhere", {}, true);
    dialogs.names = { juce::String ("Cold") };
    click ("saveButton");
    ASSERT_EQ (dialogs.nameRequests.size(), 1u);
    // The unmatched source name is offered as the initial text, where a source without a name gets
    // a date and time.
    EXPECT_EQ (dialogs.nameRequests[0].initialText, "elsewhere");
    EXPECT_EQ (manager()->getPresetName (0, 1), "Cold");
    EXPECT_EQ (sourceName(), "Cold");
}

TEST_F (ToolbarPresets, SaveOfOneOfTwoNamesThatDifferInCaseKeepsTheOther)
{
    // A database that already holds such names: the map keeps one entry (the later slot).
    useBank ({ "warm", "WARM" });
    makeToolbar();
    ASSERT_EQ (toolbar->getPresetNameMap().size(), 1u);
    juce::MemoryBlock other;
    // Keeps the content of slot 1 as it is before the save, to compare with afterwards.
    ASSERT_TRUE (manager()->getPresetContent (0, 1, other));

    // Loads slot 0, because the helper compares exactly, while the shared map entry points to slot
    // 1. A SAVE that followed the map alone would overwrite slot 1.
    loadNamed ("warm");
    // Makes the state differ from what slot 1 holds; otherwise a save into the wrong slot could
    // leave the same bytes there.
    setParameter ("mid_level", 0.85f);
    click ("saveButton");
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (manager()->getPresetName (0, 0), "warm");
    EXPECT_EQ (manager()->getPresetName (0, 1), "WARM");
    juce::MemoryBlock kept;
    ASSERT_TRUE (manager()->getPresetContent (0, 1, kept));
    EXPECT_EQ (kept, other) << "the other preset is not overwritten";
}

TEST_F (ToolbarPresets, SaveAsOverAnExistingNameAsksOnlyWhileConfirmationIsOn)
{
    useBank ({ "Warm", "Bright" });
    makeToolbar();
    loadNamed ("Bright");
    setParameter ("mid_level", 0.7f);

    // "Warm" is the name of slot 0 while "Bright" from slot 1 is loaded, so the save would replace
    // a preset other than the current one.
    dialogs.names = { juce::String ("Warm") };
    dialogs.answers = { false };
    click ("saveAsButton");
    EXPECT_EQ (dialogs.questionTexts(),
               juce::StringArray ("Overwriting preset: You are overwriting \"Warm\", its previous content will be lost. Continue?"));
    EXPECT_TRUE (core->isStateDirty()) << "No saves nothing";

    // The first click used up both queues, so the name and the answer are scripted again.
    dialogs.names = { juce::String ("Warm") };
    dialogs.answers = { true };
    click ("saveAsButton");
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 2) << "overwritten in place";
    EXPECT_EQ (sourceName(), "Warm");
    EXPECT_FALSE (core->isStateDirty());

    setPreference (vq::PluginResources::confirmOverwritingPresetId, false);
    setParameter ("mid_level", 0.3f);
    // Two overwrite questions are on record by now; they are cleared so that an empty record
    // proves this save asked nothing.
    dialogs.asked.clear();
    dialogs.names = { juce::String ("Bright") };
    click ("saveAsButton");
    EXPECT_TRUE (dialogs.asked.empty());
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 2);
    EXPECT_EQ (sourceName(), "Bright");
}

TEST_F (ToolbarPresets, SaveAsRefusesANameThatDiffersFromAnotherOnlyInCase)
{
    useBank ({ "Warm", "Bright" });
    makeToolbar();
    loadNamed ("Bright");
    setParameter ("mid_level", 0.7f);

    // Spelled exactly "Warm", this would bring the overwrite question; in another case it is
    // refused. The queue holds just this one name, so if the dialog asks again it gets Cancel.
    dialogs.names = { juce::String ("wARM") };
    click ("saveAsButton");
    ASSERT_EQ (dialogs.messageTexts().size(), 1);
    EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Name in use: There is already a preset named \"Warm\"."));
    EXPECT_EQ (manager()->getPresetName (0, 0), "Warm");
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 2);
    EXPECT_TRUE (core->isStateDirty());
    EXPECT_EQ (toolbar->getPresetNameMap().size(), 2u);
}

TEST_F (ToolbarPresets, SavingIntoARefusingDatabaseSavesNothingAndSaysSo)
{
    useBank ({ "Warm" });
    makeToolbar();
    loadNamed ("Warm");
    setParameter ("mid_level", 0.6f);
    auto& m = *manager();
    const auto file = m.getDatabaseFile();

    // breakIt puts the database into the state that must refuse the save, and reason is a part of
    // the message that has to tell the user why.
    struct Case { const char* what; std::function<void()> breakIt; const char* button; const char* reason; };
    const std::vector<Case> cases {
        { "read-only, SAVE", [&] { m.close(); ASSERT_TRUE (m.open (false, true)); }, "saveButton", "read-only" },
        { "read-only, SAVE AS", [&] { m.close(); ASSERT_TRUE (m.open (false, true)); }, "saveAsButton", "read-only" },
        { "closed, SAVE AS", [&] { m.close(); }, "saveAsButton", "not open" },
    };

    for (const auto& c : cases)
    {
        // Each round starts from a writable database, whatever the last one did to it.
        m.close();
        ASSERT_TRUE (m.open (true, true));
        c.breakIt();
        dialogs.asked.clear();
        // SAVE on a known source needs no name and leaves this in the queue. Assigning the queue
        // anew each round keeps such a leftover from piling up.
        dialogs.names = { juce::String ("Fresh") };
        click (c.button);

        // The one change made before the loop serves all three rounds, since a refused save must
        // leave the state unsaved.
        EXPECT_TRUE (core->isStateDirty()) << c.what;
        EXPECT_EQ (sourceName(), "Warm") << c.what;
        ASSERT_EQ (dialogs.messageTexts().size(), 1) << c.what;
        EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Save error: Nothing was saved")) << c.what;
        EXPECT_TRUE (dialogs.messageTexts()[0].contains (c.reason)) << c.what << ": " << dialogs.messageTexts()[0];
    }

    // Opened writable once more to count what is really stored: a half-done SAVE AS of "Fresh"
    // would show as a second preset.
    m.close();
    ASSERT_TRUE (m.open (true, true));
    EXPECT_EQ (m.getNumPresetsInBank (0), 1) << "no slot was left behind";
    EXPECT_EQ (m.getDatabaseFile(), file);
}

TEST_F (ToolbarPresets, BankModeSaveAsAppendsToTheCurrentBank)
{
    useBank ({ "a" });
    addBank (1, { "p", "q" }, "Second");
    makeToolbar (bankOptions());
    auto& m = *manager();

    ASSERT_TRUE (core->loadPreset (m, 1, 0).wasOk());
    // The name of the loaded preset itself. In simple mode this would lead to the overwrite
    // question; here it makes a second "p" in slot 2.
    dialogs.names = { juce::String ("p") };
    click ("saveAsButton");
    ASSERT_EQ (m.getNumPresetsInBank (1), 3) << "bank mode never overwrites by name";
    EXPECT_EQ (m.getPresetName (1, 2), "p");
    EXPECT_TRUE (dialogs.asked.empty());

    // SAVE finds the preset by id.
    setParameter ("mid_level", 0.4f);
    // Two presets are named "p" by now, so a name alone could not tell them apart. The count of 3
    // shows that SAVE stored in place.
    click ("saveButton");
    EXPECT_EQ (m.getNumPresetsInBank (1), 3);
    EXPECT_FALSE (core->isStateDirty());

    // Sets a source without an id, so SAVE has no preset to overwrite and asks for a name.
    core->setPresetSource ({}, "Initial Preset", {}, true);
    dialogs.names = { juce::String ("zero") };
    click ("saveButton");
    // The first request came from the SAVE AS above, the second from this SAVE.
    ASSERT_EQ (dialogs.nameRequests.size(), 2u);
    EXPECT_FALSE (dialogs.nameRequests.back().initialText.equalsIgnoreCase ("Initial Preset"));
    // Slot 1 of bank 0, right after "a", although bank 1 was in use until the source was replaced.
    EXPECT_EQ (m.getPresetName (0, 1), "zero") << "without a current preset, bank 0";
}
