// The preset menu of simple mode: its items, rename, delete and the initial preset commands.

#include "ToolbarTestSupport.h"

using zor::test::ToolbarFixture;
using zor::test::menuTexts;

namespace
{
    // Unlike the main menu's tests, which inspect a menu before choosing, these fix the answer by
    // item id before the click. The menu stays in dialogs.menus afterwards, so item() can still
    // look at what was offered.
    class ToolbarPresetMenu : public ToolbarFixture
    {
    protected:
        /** Opens the menu and picks the item of that id (0: dismiss). */
        void pick (int id)
        {
            // Has to be set before the click, which shows the menu and takes its answer from here.
            dialogs.menuAnswers = { id };
            click ("openMenuButton");
        }

        const juce::PopupMenu::Item* item (const juce::String& text) const
        {
            return dialogs.menus.empty() ? nullptr : zor::test::findMenuItem (dialogs.menus.back(), text);
        }
    };
}

TEST_F (ToolbarPresetMenu, ItemsForAnEmptyBankAndForPresets)
{
    // Two slots without names: the bank isn't of size zero, yet no slot is listed and there is no
    // preset to rename or delete.
    useBank ({ "", "" });
    makeToolbar();
    core->getInitialStateFile().deleteFile();
    pick (0);

    EXPECT_EQ (menuTexts (dialogs.menus.back()), juce::StringArray ({ "Rename", "Delete", "Save as Initial Preset", "-",
                                                                       "Initial Preset", "-" }));
    EXPECT_FALSE (item ("Rename")->isEnabled);
    EXPECT_FALSE (item ("Delete")->isEnabled);
    EXPECT_FALSE (item ("Initial Preset")->isEnabled) << "its file is missing";

    // Presets by name, the current one (matched in any case) ticked; the restore item only
    // with Alt held and "default.bin" there.
    useBank ({ "b", "", "A" });
    // Creates the file whose absence greyed the item above.
    ASSERT_TRUE (core->saveStateToFile (core->getInitialStateFile(), false, {}, {}).wasOk());
    // "B" differs in case from the stored "b", which must still be ticked and count as the current
    // preset for "Rename".
    core->setPresetSource ({}, "B", {}, true);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    pick (0);

    EXPECT_EQ (menuTexts (dialogs.menus.back()),
               juce::StringArray ({ "Rename", "Delete", "Restore Initial Preset to default settings", "Save as Initial Preset",
                                    "-", "Initial Preset", "-", "A", "b" }));
    EXPECT_TRUE (item ("Rename")->isEnabled);
    EXPECT_TRUE (item ("Initial Preset")->isEnabled);
    EXPECT_TRUE (item ("b")->isTicked);
    EXPECT_FALSE (item ("A")->isTicked);
    // The id follows the slot and not the place in the menu. "A" is listed first but sits in slot
    // 2 of { "b", "", "A" }, and the empty slot 1 still counts.
    EXPECT_EQ (item ("A")->itemID, ZorsToolbar::firstPresetItem + 2);

    core->getDefaultStateFile().deleteFile();
    pick (0);
    // Alt is still held, so the missing default file alone removes the item, which is left out and
    // not greyed.
    EXPECT_EQ (item ("Restore Initial Preset to default settings"), nullptr);

    // Choosing a preset loads it.
    pick (ZorsToolbar::firstPresetItem + 2);
    EXPECT_EQ (sourceName(), "A");
}

TEST_F (ToolbarPresetMenu, RenameTextsRefusalsAndTheShownName)
{
    useBank ({ "Warm", "Bright" });
    makeToolbar();
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 0).wasOk());
    // Kept to show that a rename changes the name only; the state stays tied to the same preset.
    const auto id = sourceId();

    dialogs.names = { juce::String ("Hot") };
    pick (ZorsToolbar::renameItem);
    ASSERT_EQ (dialogs.nameRequests.size(), 1u);
    EXPECT_EQ (dialogs.nameRequests[0].title, "Rename preset");
    EXPECT_EQ (dialogs.nameRequests[0].message, "Enter a new name for the preset");
    EXPECT_EQ (dialogs.nameRequests[0].initialText, "Warm");
    EXPECT_EQ (manager()->getPresetName (0, 0), "Hot");
    EXPECT_EQ (sourceName(), "Hot");
    EXPECT_EQ (sourceId(), id);

    // The same name in another case is the same preset's; another preset's name is refused.
    dialogs.names = { juce::String ("HOT") };
    // The check for a name in use has to leave out the preset being renamed, or a change of case
    // alone would be refused.
    pick (ZorsToolbar::renameItem);
    EXPECT_EQ (manager()->getPresetName (0, 0), "HOT");

    dialogs.names = { juce::String ("bright") };
    pick (ZorsToolbar::renameItem);
    // The message quotes the stored spelling, "Bright", and not the "bright" that was typed.
    EXPECT_EQ (dialogs.messageTexts(), juce::StringArray ("Name in use: There is already a preset named \"Bright\". Names "
                                                          "that differ only in letter case count as the same."));
    EXPECT_EQ (manager()->getPresetName (0, 0), "HOT");
    EXPECT_EQ (toolbar->getPresetNameMap().size(), 2u);

    // A database that refuses: said so, and the label keeps showing what the database holds.
    manager()->close();
    // Opened this way the database can still be read but refuses changes, which brings on the
    // error path without damaging anything.
    ASSERT_TRUE (manager()->open (false, true));
    dialogs.asked.clear();
    dialogs.names = { juce::String ("Cold") };
    pick (ZorsToolbar::renameItem);
    ASSERT_EQ (dialogs.messageTexts().size(), 1);
    EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Rename error: The preset \"HOT\" keeps its name."));
    // The shown name must follow the database and not the name asked for, or it would claim a
    // rename that never happened.
    EXPECT_EQ (sourceName(), "HOT");
}

TEST_F (ToolbarPresetMenu, DeleteAsksKeepsTheStateAndMarksIt)
{
    useBank ({ "Warm", "Bright" });
    makeToolbar();
    // Slot 1 is loaded, so the deletion concerns the current preset and its effect on the loaded
    // state can be seen.
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 1).wasOk());

    dialogs.answers = { false };
    pick (ZorsToolbar::deleteItem);
    EXPECT_EQ (dialogs.questionTexts(),
               juce::StringArray ("Delete preset: You are deleting \"Bright\", its content will be lost. Continue?"));
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 2);

    dialogs.answers = { true };
    pick (ZorsToolbar::deleteItem);
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 1);
    // The sound stays loaded under its old name, but the id is gone and the state counts as
    // modified, since no stored preset holds it any longer.
    EXPECT_EQ (sourceName(), "Bright");
    EXPECT_TRUE (sourceId().isEmpty());
    EXPECT_TRUE (core->isStateDirty());
    EXPECT_TRUE (toolbar->findChild ("presetDirtyIndicator")->isVisible());

    // SAVE no longer finds it and asks for a name.
    dialogs.names = { std::nullopt };
    click ("saveButton");
    EXPECT_EQ (dialogs.nameRequests.size(), 1u);

    // A refused deletion is reported and changes nothing shown.
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 0).wasOk());
    manager()->close();
    ASSERT_TRUE (manager()->open (false, true));
    dialogs.asked.clear();
    dialogs.answers = { true };
    pick (ZorsToolbar::deleteItem);
    ASSERT_EQ (dialogs.messageTexts().size(), 1);
    EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Delete error: The preset \"Warm\" was not deleted."));
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_FALSE (sourceId().isEmpty());
}

TEST_F (ToolbarPresetMenu, InitialPresetSaveRestoreAndLoad)
{
    useBank ({ "Warm" });
    makeToolbar();
    const auto initial = core->getInitialStateFile();
    const auto defaults = core->getDefaultStateFile();
    // The restore further down copies from this file, so the test would mean nothing without it.
    ASSERT_TRUE (defaults.existsAsFile());

    setParameter ("mid_level", 0.9f);
    dialogs.answers = { true };
    pick (ZorsToolbar::saveInitialItem);
    EXPECT_EQ (dialogs.questionTexts(), juce::StringArray ("Overwriting Initial Preset: You are overwriting the Initial Preset, "
                                                           "its previous content will be lost. Continue?"));
    // Saving makes the Initial Preset the source of the current state, so the modified mark goes
    // with it.
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (sourceName(), "Initial Preset");
    EXPECT_FALSE (toolbar->findChild ("presetDirtyIndicator")->isVisible());

    // Moves away from the saved 0.9, so that loading has something to bring back.
    setParameter ("mid_level", 0.1f);
    dialogs.answers = { true };
    pick (ZorsToolbar::loadInitialItem);
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.9f) << "loading gives back the saved state";

    // Restoring while it is loaded leaves the state; the next load gives the default content.
    dialogs.asked.clear();
    // The restore item is offered only with Alt held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    pick (ZorsToolbar::restoreInitialItem);
    EXPECT_EQ (dialogs.questionTexts(), juce::StringArray ("Restore Initial Preset: You are restoring the Initial Preset to its "
                                                           "default state, its previous content will be lost. Continue?"));
    // Restoring rewrites the file alone. The loaded state keeps 0.9 until the Initial Preset is
    // loaded again.
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.9f);
    pick (ZorsToolbar::loadInitialItem);
    EXPECT_NE (parameter ("mid_level"), 0.9f);
    juce::MemoryBlock restored, pristine;
    ASSERT_TRUE (initial.loadFileAsData (restored) && defaults.loadFileAsData (pristine));
    // Compared byte for byte: restoring gives an exact copy of the default file.
    EXPECT_EQ (restored, pristine);

    // Errors are reported with their texts.
    dialogs.asked.clear();
    ASSERT_TRUE (initial.deleteFile());
    // A folder in the file's place makes both writing and reading fail, whatever rights the user
    // running the test has.
    ASSERT_TRUE (initial.createDirectory());
    dialogs.answers = { true };
    pick (ZorsToolbar::saveInitialItem);
    pick (ZorsToolbar::loadInitialItem);
    ASSERT_TRUE (defaults.deleteFile());
    // With the default file gone the menu no longer offers this item, but pick() returns its id
    // all the same, as if the file had vanished while the menu was open.
    pick (ZorsToolbar::restoreInitialItem);
    const auto messages = dialogs.messageTexts();
    ASSERT_EQ (messages.size(), 3);
    EXPECT_TRUE (messages[0].startsWith ("Save error: ")) << messages[0];
    EXPECT_TRUE (messages[0].contains ("is a directory")) << messages[0];
    EXPECT_TRUE (messages[1].startsWith ("Load error: Cannot load from")) << messages[1];
    EXPECT_EQ (messages[2], "Restore error: Unable to restore default content for initial preset");
    // Removes the folder, which would otherwise stay where the initial state file belongs.
    initial.deleteRecursively();
}
