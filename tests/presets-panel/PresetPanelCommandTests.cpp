/*
 * Runs the preset panel's commands against a temporary user database and checks three results: the
 * banks as stored, the dialogs recorded by the fixture, and the state of the core. The tests call
 * makeDatabase() and then makePanel(), in that order, because makeDatabase() destroys any existing
 * panel. Scripted answers must be queued before the command runs, since a reply is picked at the
 * moment the request is made; with nothing queued, questions get "Yes", name requests get the
 * proposed name, and choosers return no file. Replies travel through the message queue, so effects
 * that depend on one can be checked only after settle(). Cutting and copying need no reply and are
 * checked directly.
 */
#include "tests/presets-panel/PanelTestSupport.h"

#include <sqlite3.h>

// The panel's commands through the dialog seam: names proposed and asked, questions asked or
// not, the clipboard rules of fixed and free slot counts, exports and the factory banks.

using namespace zor::test;

namespace
{
    using PanelCommands = PanelFixture;

    // Runs a statement over a connection of its own, next to the one the preset manager holds on
    // the same file. The function returns void because ASSERT_EQ needs that; a failed open leaves
    // only this helper, not the calling test.
    void execSql (const juce::File& file, const char* statement)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ (sqlite3_open (file.getFullPathName().toRawUTF8(), &db), SQLITE_OK);
        char* error = nullptr;
        // EXPECT rather than ASSERT, so that a failing statement still reaches the two cleanup
        // calls below.
        EXPECT_EQ (sqlite3_exec (db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error != nullptr ? error : "");
        // The error text is allocated by SQLite and released by the caller; after a successful
        // statement the pointer is still null, which sqlite3_free ignores.
        sqlite3_free (error);
        sqlite3_close (db);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. At least one
    // factory bank is required, since the test below restores from factory bank 0.
    vq::PresetManager& factory()
    {
        auto* m = vq::PluginResources::getInstance()->getFactoryPresetManager();
        EXPECT_TRUE (m != nullptr && m->isOpen() && m->getNumBanks() > 0);
        return *m;
    }
}

TEST_F (PanelCommands, SavingProposesANameForAnEmptySlotAndAsksOnlyOverAnotherPreset)
{
    // Four fixed slots, of which the listed "" and the unlisted fourth both stay empty: "A[a b -
    // -]". makeDatabase() also clears the core's preset source, so the first save starts from no
    // preset.
    makeDatabase (4, { { "A", { "a", "b", "" } } });
    makePanel();
    juce::StringArray saved;
    // Logs completed saves as "bank:slot", so a refused save shows up as a missing entry in the
    // check further down.
    panel->onPresetSaved = [&] (int bank, int slot) { saved.add (juce::String (bank) + ":" + juce::String (slot)); };

    // Empty slot 3 (index 2) with a state from no preset: "New preset 3", asked for.
    panel->savePresetToSlot (0, 2);
    ASSERT_TRUE (settle());
    ASSERT_EQ (dialogs.nameRequests.size(), 1u);
    EXPECT_EQ (dialogs.nameRequests[0].title, "New preset");
    EXPECT_EQ (dialogs.nameRequests[0].message, "Enter a name for the new preset");
    EXPECT_EQ (dialogs.nameRequests[0].initialText, "New preset 3");
    EXPECT_EQ (describe(), "A[a b New preset 3 -]");
    EXPECT_TRUE (dialogs.asked.empty());

    // Over the very preset the state came from: never asked, even with the preference on.
    ASSERT_TRUE (core->loadPreset (*manager, 0, 0).wasOk());
    // The load above made slot 0 the source of the core's state, so this save goes back to where
    // the state came from.
    panel->savePresetToSlot (0, 0);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (dialogs.asked.empty());

    // Over another filled slot: asked; "No" keeps it, "Yes" saves under that slot's name.
    dialogs.answers = { false, true };
    const auto idBefore = manager->getPresetId (0, 1);
    juce::MemoryBlock before, after;
    manager->getPresetContent (0, 1, before);
    // The dirty flag tells the two outcomes apart: it must survive the "No" and be cleared by the
    // save that follows the "Yes".
    core->setStateDirty (true, false);
    panel->savePresetToSlot (0, 1);
    ASSERT_TRUE (settle());
    ASSERT_EQ (dialogs.askedTitles().joinIntoString (","), "Overwriting preset");
    EXPECT_EQ (dialogs.asked[0].message, "You are overwriting this preset, its previous content will be lost. Continue?");
    EXPECT_EQ (dialogs.asked[0].okText, "Yes");
    EXPECT_EQ (dialogs.asked[0].cancelText, "No");
    EXPECT_TRUE (core->isStateDirty());
    panel->savePresetToSlot (0, 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.asked.size(), 2u);
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (describe(), "A[a b New preset 3 -]");
    // The overwritten preset keeps its database id and becomes the new source of the state.
    EXPECT_EQ (core->getSetup()->getSourcePresetId(), juce::String (idBefore));

    // With the preference off, saving over another preset no longer asks.
    prefs().set (vq::PluginResources::confirmOverwritingPresetId, false, 0, false);
    // The source is now slot 1, so slot 2 counts as another preset and would raise a question if
    // the preference were still on. SetUp() turns the preference on again for the next test.
    panel->savePresetToSlot (0, 2);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.asked.size(), 2u);
    // Five saves were requested so far but four are logged: the one answered "No" must not reach
    // the callback.
    EXPECT_EQ (saved.joinIntoString (" "), "0:2 0:0 0:1 0:2");

    // A cancelled name dialog saves nothing.
    dialogs.names = { std::nullopt };
    // Slot 3 is empty, so a name is requested; the queued nullopt reaches the panel as a cancelled
    // dialog instead of the default acceptance of the proposed name.
    panel->savePresetToSlot (0, 3);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a b New preset 3 -]");
}

TEST_F (PanelCommands, LoadingAsksBeforeUnsavedChangesAreLostAndSkipsEmptySlots)
{
    makeDatabase (4, { { "A", { "a", "" } } });
    makePanel();
    int loads = 0;
    panel->onPresetLoaded = [&] (int, int) { ++loads; };

    // Slot 1 is empty, so the request must end without calling onPresetLoaded.
    panel->loadPresetFromSlot (0, 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (loads, 0);

    core->setStateDirty (true, false);
    dialogs.answers = { false };
    panel->loadPresetFromSlot (0, 0);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.askedTitles().joinIntoString (","), "Unsaved changes");
    EXPECT_EQ (loads, 0);
    // makeDatabase() left the source empty, so an id here would mean that the refused load had
    // still gone through.
    EXPECT_TRUE (core->getSetup()->getSourcePresetId().isEmpty());

    // The state is still dirty, but the answer queue is now empty, so a question gets the default
    // "Yes" and the load goes ahead.
    panel->loadPresetFromSlot (0, 0);
    ASSERT_TRUE (settle());
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), "a");
    EXPECT_EQ (dynamic_cast<juce::Label*> (panel->findComponent ("loadedPresetLabel"))->getText(), "a");
}

TEST_F (PanelCommands, CutAndCopyFollowTheSlotCount)
{
    // Fixed slots: copying an empty slot empties the clipboard and disables "Paste"; cutting
    // leaves the slot empty; pasting over a filled slot asks first.
    makeDatabase (3, { { "A", { "a", "", "c" } } });
    makePanel();
    dialogs.clipboard = "something";
    // The first argument selects cutting (true) or copying (false).
    panel->copyPresetToClipboard (false, 0, 1);
    EXPECT_TRUE (dialogs.clipboard.isEmpty());
    // No menu choice is queued, so nothing is executed; the menu is opened only to have its items
    // recorded.
    panel->showPresetMenu (0, 0, false);
    ASSERT_TRUE (settle());
    ASSERT_NE (PanelDialogs::findItem (dialogs.menus.back(), "Paste"), nullptr);
    EXPECT_FALSE (PanelDialogs::findItem (dialogs.menus.back(), "Paste")->isEnabled);
    EXPECT_EQ (PanelDialogs::findItem (dialogs.menus.back(), "Insert"), nullptr);
    EXPECT_NE (PanelDialogs::findItem (dialogs.menus.back(), "Clear"), nullptr);

    panel->copyPresetToClipboard (true, 0, 0);
    EXPECT_TRUE (dialogs.clipboard.startsWith ("<?xml"));
    EXPECT_EQ (describe(), "A[- - c]");
    EXPECT_TRUE (dialogs.asked.empty());

    dialogs.answers = { false };
    panel->pastePresetFromClipboard (0, 2);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.askedTitles().joinIntoString (","), "Replacing preset");
    EXPECT_EQ (describe(), "A[- - c]");
    // Slot 1 is empty and no answer is queued. The cut preset is still on the clipboard after the
    // refused paste, so "A[- - c]" becomes "A[- a c]".
    panel->pastePresetFromClipboard (0, 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[- a c]");

    // Well-formed XML of the wrong kind: the paste must check that the content is a preset, not
    // just that it parses.
    dialogs.clipboard = "<bank/>";
    panel->pastePresetFromClipboard (0, 0);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.asked.back().title, "Invalid preset");
    EXPECT_EQ (dialogs.asked.back().message, "The clipboard content is not a valid preset for this product");

    // Free slots: cutting removes the slot; pasting from the background menu appends.
    makeDatabase (0, { { "A", { "a", "b", "c" } }, { "B", { "x" } } });
    makePanel();
    panel->copyPresetToClipboard (true, 0, 0);
    EXPECT_EQ (describe(), "A[b c]B[x]");
    // The scripted menu takes an item only if it is enabled, so the successful paste also shows
    // that the cut preset enabled "Paste".
    dialogs.menuChoices = { "Paste" };
    panel->showPresetBackgroundMenu (0);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[b c a]B[x]");

    // Cutting a bank deletes it without asking; pasting it inserts it before the clicked bank.
    const auto questions = dialogs.asked.size();
    // The recorded questions have piled up since the start of the test, because makeDatabase()
    // does not reset the dialogs; hence the comparison with a count taken just before.
    panel->copyBankToClipboard (true, 1);
    EXPECT_EQ (describe(), "A[b c a]");
    dialogs.menuChoices = { "Paste" };
    panel->showBankMenu (0, false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "B[x]A[b c a]");
    EXPECT_EQ (dialogs.asked.size(), questions);
}

TEST_F (PanelCommands, ExportsProposeLegalNamesWarnBeforeOverwritingAndReportWriteFailures)
{
    makeDatabase (4, { { "<>|", { "???", "Lead" } } });
    makePanel();

    // A name made only of illegal characters becomes "Untitled"; the chooser warns before it
    // replaces a file; a name without extension gets one.
    dialogs.chosenFiles = { folder.getChildFile ("chosen") };
    panel->exportPresetToFile (0, 0, false);
    ASSERT_TRUE (settle());
    ASSERT_EQ (dialogs.fileRequests.size(), 1u);
    // This refers to an element of a vector that grows with the next chooser, so it may be read
    // only before another export is started.
    const auto& request = dialogs.fileRequests[0];
    EXPECT_EQ (request.title, "Choose destination file");
    // The directory comes from the last dialog directory, which SetUp() pointed at the temporary
    // folder.
    EXPECT_EQ (request.initialFile, folder.getChildFile ("Untitled.qvp"));
    EXPECT_EQ (request.filters, "*.qvp");
    EXPECT_NE (request.flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_NE (request.flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    const auto written = folder.getChildFile ("chosen.qvp");
    ASSERT_TRUE (written.existsAsFile());
    juce::String problem;
    EXPECT_TRUE (manager->readPresetFile (written, problem).has_value()) << problem;

    // No file is queued, so the chooser returns nothing and only the proposed name can be checked.
    panel->exportBankToFile (0, false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.fileRequests.back().initialFile, folder.getChildFile ("Untitled.qvb"));

    // A file that cannot be written is reported.
    dialogs.chosenFiles = { folder.getChildFile ("missing folder").getChildFile ("x.qvp") };
    // The parent folder of the chosen file does not exist, which makes the write fail.
    panel->exportPresetToFile (0, 1, false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.askedTitles().joinIntoString (","), "Export failed");
    EXPECT_EQ (dialogs.fileRequests.back().initialFile, folder.getChildFile ("Lead.qvp"));

    // Alt held at the right click gives the inline export, which writes the content as XML.
    auto& list = panel->getPresetList();
    const juce::Point<int> inRow (40, list.getRowHeight() / 2);
    dialogs.menuChoices = { "Export to file (inline XML)" };
    dialogs.chosenFiles = { folder.getChildFile ("inline.qvp") };
    // Goes through the list model with a click event, because the modifier keys that decide the
    // menu's content are read from that event.
    panel->getPresetListModel().listBoxItemClicked (1, rowEvent (list, 1, inRow, rightButton | alt));
    ASSERT_TRUE (settle());
    EXPECT_TRUE (PanelDialogs::itemTexts (dialogs.menus.back()).contains ("Export to file (inline XML)"));
    EXPECT_TRUE (folder.getChildFile ("inline.qvp").existsAsFile());
    EXPECT_TRUE (manager->readPresetFile (folder.getChildFile ("inline.qvp"), problem).has_value()) << problem;

    panel->getPresetListModel().listBoxItemClicked (1, rowEvent (list, 1, inRow, rightButton));
    ASSERT_TRUE (settle());
    EXPECT_TRUE (PanelDialogs::itemTexts (dialogs.menus.back()).contains ("Export to file"));
    // StringArray::contains compares whole strings, so the plain export item above cannot pass for
    // the inline one.
    EXPECT_FALSE (PanelDialogs::itemTexts (dialogs.menus.back()).contains ("Export to file (inline XML)"));
}

TEST_F (PanelCommands, ImportsInsertAndSelectWhatTheyAdded)
{
    makeDatabase (0, { { "A", { "a" } }, { "B", { "b" } } });
    // Both files are written from bank B, so what gets imported into or beside bank A is
    // recognisable by its name.
    const auto presetFile = writePresetFile (1, 0, "imported.qvp");
    const auto bankFile = writeBankFile (1, "bank.qvb");
    makePanel();

    // From the background menu the preset goes to the end and its slot is selected.
    dialogs.chosenFiles = { presetFile };
    dialogs.menuChoices = { "Import from file" };
    panel->getBankList().selectRow (0);
    panel->showPresetBackgroundMenu (0);
    // One settle() covers the menu and the chooser it leads to: a request made inside an answer's
    // callback raises the in-flight count before that message ends.
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a b]B[b]");
    EXPECT_EQ (highlightedSlot(), 1);
    EXPECT_EQ (dialogs.fileRequests.back().title, "Choose file");
    EXPECT_EQ (dialogs.fileRequests.back().filters, "*.qvp");
    EXPECT_EQ (prefs().get (vq::PluginResources::lastDialogDirectoryId).toString(), folder.getFullPathName());

    // A bank file goes before the clicked bank and is selected; a bad one is reported.
    dialogs.chosenFiles = { bankFile };
    panel->importBankFromFile (1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a b]B[b]B[b]");
    // The imported bank and the original are both called B, so the text above cannot tell them
    // apart; the selected row shows that the new one is at index 1.
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 1);

    // A file with a document type and an external entity must end in the ordinary "Invalid bank"
    // report and add no bank.
    dialogs.chosenFiles = { writeTextFile ("bad.qvb", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><bank>&e;</bank>") };
    panel->importBankFromFile (-1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.asked.back().title, "Invalid bank");
    EXPECT_EQ (dialogs.asked.back().message, "The file does not contain a valid bank for this product");
    EXPECT_EQ (manager->getNumBanks(), 3);
}

TEST_F (PanelCommands, FactoryBanksAreOfferedAndAFailedRestoreLeavesTheUserBankByteForByte)
{
    auto& factoryManager = factory();
    makeDatabase (4, { { "Mine", { "a", "b" } }, { "Empty", {} } });
    // Unlike the other tests here, this one hands the panel a factory manager, which the factory
    // items and commands work from.
    makePanel (&factoryManager);

    dialogs.menuChoices = { {} };
    panel->showBankMenu (0, false);
    ASSERT_TRUE (settle());
    const auto texts = PanelDialogs::itemTexts (dialogs.menus.back());
    EXPECT_TRUE (texts.contains ("Empty bank"));
    EXPECT_TRUE (texts.contains ("From factory bank: " + factoryManager.getBankName (0)));
    EXPECT_FALSE (texts.contains ("Create new"));

    // A fault inside the replacement: the file keeps every byte, the user is told.
    execSql (databaseFile, "CREATE TRIGGER fault BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'injected'); END");
    juce::MemoryBlock before, after;
    // Read after the trigger is created, because creating it changes the file too. The trigger is
    // stored in the database, so it also stops inserts made through the manager's own connection.
    ASSERT_TRUE (databaseFile.loadFileAsData (before));
    const auto modelBefore = describe();

    panel->restoreBankFromFactory (0, 0);
    ASSERT_TRUE (settle());
    // The same title appears twice: first the confirmation, accepted by default, then the report
    // of the failure.
    EXPECT_EQ (dialogs.askedTitles().joinIntoString (","), "Restore bank,Restore bank");
    EXPECT_EQ (dialogs.asked[0].message, "The current content of this bank will be entirely replaced with factory presets. Continue?");
    ASSERT_TRUE (databaseFile.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the database file changed";
    EXPECT_EQ (describe(), modelBefore);
    // A write transaction left open would keep its lock on the file, and dropping the trigger over
    // the other connection below would fail.
    EXPECT_FALSE (manager->hasOpenTransaction());

    // A failed factory insertion is reported too.
    panel->insertFactoryBank (-1, 0);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.asked.back().title, "Factory bank");
    // Still the two original banks, so the failed insertion left no partial bank behind.
    EXPECT_EQ (manager->getNumBanks(), 2);

    // Without the fault: an empty bank is restored without a question, in place, under the
    // factory bank's name.
    execSql (databaseFile, "DROP TRIGGER fault");
    // Forgets the earlier dialogs, so that the emptiness check covers this restore alone.
    dialogs.asked.clear();
    panel->restoreBankFromFactory (1, 0);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (dialogs.asked.empty());
    EXPECT_EQ (manager->getNumBanks(), 2);
    EXPECT_EQ (manager->getBankName (0), "Mine");
    EXPECT_EQ (manager->getBankName (1), factoryManager.getBankName (0));
    EXPECT_EQ (manager->getPresetName (1, 0), factoryManager.getPresetName (0, 0));
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 1);
}

TEST_F (PanelCommands, BanksAreCreatedRenamedAndDeletedThroughTheirDialogs)
{
    makeDatabase (4, { { "A", {} } });
    makePanel();

    dynamic_cast<juce::Button*> (panel->findComponent ("bankAddButton"))->triggerClick();
    // triggerClick() delivers the click later through the message queue. Until then no reply is in
    // flight and settle() could return at once, so the test first waits for the request itself.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialogs.nameRequests.empty(); })) << "no name request";
    ASSERT_TRUE (settle());
    ASSERT_EQ (dialogs.nameRequests.size(), 1u);
    EXPECT_EQ (dialogs.nameRequests[0].title, "New bank");
    EXPECT_EQ (dialogs.nameRequests[0].message, "Enter a name for the new bank");
    EXPECT_EQ (dialogs.nameRequests[0].initialText, "New bank");
    EXPECT_EQ (describe(), "A[- - - -]New bank[- - - -]");
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 1);

    // The surrounding spaces must be trimmed before the name is stored.
    dialogs.names = { juce::String ("  Renamed  ") };
    panel->renameBank (1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.nameRequests[1].title, "Rename bank");
    EXPECT_EQ (dialogs.nameRequests[1].message, "Enter a new name for the bank");
    EXPECT_EQ (manager->getBankName (1), "Renamed");

    dialogs.answers = { false };
    dynamic_cast<juce::Button*> (panel->findComponent ("bankRemoveButton"))->triggerClick();
    // The same wait as for the add button: the question must have been asked before settle() means
    // anything.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialogs.asked.empty(); })) << "no question";
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.askedTitles().joinIntoString (","), "Delete bank");
    EXPECT_EQ (manager->getNumBanks(), 2);
    // The queued "No" has been used up, so a question raised by the delete key gets the default
    // "Yes" and the bank goes.
    panel->deleteKeyPressed (&panel->getBankListModel(), 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (manager->getNumBanks(), 1);
}
