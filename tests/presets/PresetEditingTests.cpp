/*
 * Checks each change PresetManager can make to banks and presets, and the merging of factory banks
 * into a user's file. A test fills a database, makes the change, then compares three views that
 * must agree: the manager's own lists, the rows read through a separate connection, and the events
 * sent to listeners. Throughout, positions must stay free of gaps, replaced or deleted content
 * must not stay behind, and refused calls must leave things as they were. In most calls the last
 * argument decides whether listeners are told. The last fixture adds a second, read-only manager
 * as the source of factory banks.
 */
#include "tests/presets/PresetTestSupport.h"

using namespace zor::test;
using vq::PresetManager;

namespace
{
    class PresetEditing : public PresetDatabaseTest
    {
    protected:
        // Each query opens a connection of its own, so it sees only what the manager has
        // committed. A change that exists just in the manager's memory, or in an open transaction,
        // would not show.
        juce::String rows (const char* query) { return Sql (databaseFile()).rows (query); }
        // The table name is joined into the SQL text as it is, which suits the fixed names used
        // here. The temporary string lives until the query has returned, so the raw pointer stays
        // valid.
        int count (const char* table) { return rows ((juce::String ("SELECT COUNT(1) FROM ") + table).toRawUTF8()).getIntValue(); }

        /** Bank positions and slot positions as the file holds them, for checking that no gaps
            or repeats appear. */
        juce::String filePositions()
        {
            // A bank with slots a and b gives 0|'A'|'0:a,1:b'. The inner SELECT sorts the slots
            // before they are joined, and the LEFT JOIN keeps banks that have no presets.
            return rows ("SELECT b.bankindex, b.name, group_concat(p.presetindex || ':' || p.name, ',') FROM banks b "
                         "LEFT JOIN (SELECT * FROM presets ORDER BY presetindex) p ON p.bankid = b.bankid "
                         "GROUP BY b.bankid ORDER BY b.bankindex");
        }
    };
}

TEST_F (PresetEditing, InsertingEmptyBanksClampsThePosition)
{
    auto m = openManager();
    fill (*m, { { "A", "" }, { "B", "" } });
    // The listener is added after the fill, so the log holds only the events of the calls under
    // test.
    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);

    // Starting from A,B, position -1 appends at 2 and 99 is cut down to 3. Then 0 pushes the
    // others back, and 2 puts Middle between A and B.
    ASSERT_TRUE (m->insertEmptyBank (-1, "End", {}, true));
    ASSERT_TRUE (m->insertEmptyBank (99, "Beyond", {}, true));
    ASSERT_TRUE (m->insertEmptyBank (0, "Front", {}, true));
    ASSERT_TRUE (m->insertEmptyBank (2, "Middle", {}, true));

    EXPECT_EQ (bankNames (*m), "Front,A,Middle,B,End,Beyond");
    // Listeners get the position where the bank ended up, not the one asked for: 2 and 3 instead
    // of -1 and 99.
    EXPECT_EQ (log.joinIntoString (","), "bankInserted 2,bankInserted 3,bankInserted 0,bankInserted 2");
    EXPECT_EQ (rows ("SELECT name FROM banks ORDER BY bankindex"), "'Front'\n'A'\n'Middle'\n'B'\n'End'\n'Beyond'\n");
    EXPECT_EQ (rows ("SELECT DISTINCT created_with_version_code FROM banks"), "65539\n");
    m->removeListener (&listener);
}

TEST_F (PresetEditing, DeletingABankClosesTheGapAndDeletesItsContents)
{
    auto m = openManager();
    fill (*m, { { "A", "a" }, { "B", "bc." }, { "C", "d" }, { "D", "e" } });
    // The dot in the second bank stands for an empty slot, which has a presets row but no content
    // row: six slots, five contents.
    ASSERT_EQ (count ("presetcontents"), 5);

    ASSERT_TRUE (m->deleteBank (1, false));
    EXPECT_EQ (bankNames (*m), "A,C,D");
    EXPECT_EQ (rows ("SELECT bankindex, name FROM banks ORDER BY bankindex"), "0|'A'\n1|'C'\n2|'D'\n");
    EXPECT_EQ (count ("presets"), 3);
    EXPECT_EQ (count ("presetcontents"), 3);
    // Counts slots whose content is missing. The remaining banks have no empty slots, so anything
    // but 0 would mean that content of another bank was deleted too.
    EXPECT_EQ (rows ("SELECT COUNT(1) FROM presets p LEFT JOIN presetcontents c USING (contentid) WHERE c.content IS NULL"), "0\n");
}

TEST_F (PresetEditing, MovingBanksKeepsTheOthersInOrder)
{
    // The target is the position after the move. For 0 to 2, A is taken out, leaving B,C,D, and
    // put back at index 2: B,C,A,D.
    struct Case { int from, to; const char* expected; };
    const Case cases[] = { { 0, 2, "B,C,A,D" }, { 3, 1, "A,D,B,C" }, { 1, 0, "B,A,C,D" }, { 0, 3, "B,C,D,A" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        // Each case needs the starting order again, so the file is deleted and openManager begins
        // with a new one. The manager of the previous round is already gone by then.
        databaseFile().deleteFile();
        auto m = openManager();
        fill (*m, { { "A", "" }, { "B", "" }, { "C", "" }, { "D", "" } });

        ASSERT_TRUE (m->moveBank (c.from, c.to, false));
        EXPECT_EQ (bankNames (*m), c.expected);
        EXPECT_EQ (rows ("SELECT group_concat(bankindex) FROM (SELECT bankindex FROM banks ORDER BY bankindex)"), "'0,1,2,3'\n");
        // Moving a bank onto its own place counts as refused, unlike renaming a preset to the name
        // it has, which returns true.
        EXPECT_FALSE (m->moveBank (c.from, c.from, true));
    }
}

TEST_F (PresetEditing, MovingPresetsKeepsTheOthersInOrder)
{
    struct Case { int from, to; const char* expected; };
    // The same rule as for banks, in both directions and to both ends. For 1 to 3, taking b out
    // leaves acde, and index 3 lies between d and e: acdbe.
    const Case cases[] = { { 1, 3, "acdbe" }, { 3, 1, "adbce" }, { 0, 4, "bcdea" }, { 4, 0, "eabcd" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        databaseFile().deleteFile();
        auto m = openManager();
        fill (*m, { { "A", "abcde" } });
        juce::StringArray log;
        RecordingListener listener (log);
        m->addListener (&listener);

        ASSERT_TRUE (m->movePreset (0, c.from, c.to, true));
        EXPECT_EQ (names (*m, 0), c.expected);
        // One move is one event with the old and new slot, although the slots in between change
        // their index as well.
        EXPECT_EQ (log.joinIntoString (","), "presetMoved 0 " + juce::String (c.from) + " " + juce::String (c.to));
        EXPECT_EQ (rows ("SELECT group_concat(presetindex) FROM (SELECT presetindex FROM presets ORDER BY presetindex)"), "'0,1,2,3,4'\n");
        m->removeListener (&listener);
    }
}

TEST_F (PresetEditing, InsertingAndDeletingPresetsShiftTheSlots)
{
    auto m = openManager();
    fill (*m, { { "A", "abc" } });
    auto content = stateContent (42);

    ASSERT_TRUE (m->insertPreset (0, 1, "x", 1, &content, true, false));
    EXPECT_EQ (names (*m, 0), "axbc");
    EXPECT_EQ (m->getPresetFlag (0, 1), 1);
    // Slot -1 appends, as it does for banks. With the empty slot then inserted at 0, the bank
    // reads .axbcy.
    ASSERT_TRUE (m->insertPreset (0, -1, "y", 0, &content, true, false));
    ASSERT_TRUE (m->insertEmptyPreset (0, 0, false));
    EXPECT_EQ (names (*m, 0), ".axbcy");

    // The higher slot goes first. Deleting slot 0 before it would shift x to slot 1, and slot 2
    // would then be b.
    ASSERT_TRUE (m->deletePreset (0, 2, false));
    ASSERT_TRUE (m->deletePreset (0, 0, false));
    EXPECT_EQ (names (*m, 0), "abcy");
    EXPECT_EQ (filePositions(), "0|'A'|'0:a,1:b,2:c,3:y'\n");
    // Contents of a, b, c and y remain. The row of x went with its slot, and the empty slot never
    // had one.
    EXPECT_EQ (count ("presetcontents"), 4);

    juce::MemoryBlock read;
    // x and y were stored from the same block. That y can still be read after x was deleted shows
    // that each slot has a content row of its own.
    ASSERT_TRUE (m->getPresetContent (0, 3, read));
    EXPECT_EQ (read, content);
}

TEST_F (PresetEditing, ReplacingAndSettingContentLeaveOneContentRowPerSlot)
{
    auto m = openManager();
    fill (*m, { { "A", "ab." } });
    const auto oldContentIds = rows ("SELECT contentid FROM presets ORDER BY presetindex");
    auto replacement = stateContent (77);

    ASSERT_TRUE (m->replacePreset (0, 0, "r", 1, &replacement, true, false));
    ASSERT_TRUE (m->setPresetContent (0, 1, replacement, false));
    ASSERT_TRUE (m->setPresetContent (0, 2, replacement, false)); // an empty slot gains content
    // Slot 2 now has content but no name, so it adds nothing to the text. An empty slot would have
    // added a dot.
    EXPECT_EQ (names (*m, 0), "rb");
    EXPECT_EQ (m->getPresetFlag (0, 0), 1);
    EXPECT_FALSE (m->isPresetEmpty (0, 2));

    EXPECT_EQ (count ("presetcontents"), 3);
    // New content is written as a new row with a new id and the old row is deleted, so an id noted
    // earlier must not be used after a save.
    EXPECT_NE (rows ("SELECT contentid FROM presets ORDER BY presetindex"), oldContentIds);

    for (int p = 0; p < 3; ++p)
    {
        juce::MemoryBlock read;
        ASSERT_TRUE (m->getPresetContent (0, p, read));
        EXPECT_EQ (stateValue (read), 77);
    }

    // Replacing without content empties the slot.
    ASSERT_TRUE (m->replacePreset (0, 0, "ignored", 1, nullptr, true, false));
    EXPECT_TRUE (m->isPresetEmpty (0, 0));
    EXPECT_EQ (rows ("SELECT name, flag, contentid FROM presets WHERE presetindex = 0"), "''|0|NULL\n");
    EXPECT_EQ (count ("presetcontents"), 2);
}

TEST_F (PresetEditing, EmptyContentIsRefusedWithoutChange)
{
    auto m = openManager();
    fill (*m, { { "A", "a" } });
    const auto before = Sql (databaseFile()).snapshot();
    const juce::MemoryBlock empty;

    // Zero bytes are refused for setting, inserting and replacing alike, so a slot that counts as
    // filled has something to load.
    EXPECT_FALSE (m->setPresetContent (0, 0, empty, true));
    EXPECT_TRUE (m->getLastError().isNotEmpty());
    EXPECT_FALSE (m->insertPreset (0, -1, "e", 0, &empty, true, true));
    EXPECT_FALSE (m->replacePreset (0, 0, "e", 0, &empty, true, true));
    EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
    EXPECT_EQ (names (*m, 0), "a");
}

TEST_F (PresetEditing, ClearingAFilledSlotRemovesItsContentAndAnEmptyOneIsANoOp)
{
    auto m = openManager();
    fill (*m, { { "A", "a." } });
    // The flag is set first so that its return to 0 can be seen after clearing.
    ASSERT_TRUE (m->setPresetFlag (0, 0, 1, false));
    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);

    ASSERT_TRUE (m->clearPreset (0, 0, true));
    EXPECT_EQ (rows ("SELECT name, flag, contentid FROM presets WHERE presetindex = 0"), "''|0|NULL\n");
    EXPECT_EQ (count ("presetcontents"), 0);
    EXPECT_EQ (log.joinIntoString (","), "presetChanged 0 0");

    log.clear();
    // Clearing an empty slot succeeds, as the wanted state is already there, but without an event
    // because nothing changed.
    EXPECT_TRUE (m->clearPreset (0, 1, true));
    EXPECT_TRUE (log.isEmpty());
    m->removeListener (&listener);
}

TEST_F (PresetEditing, RenamingAndFlaggingAnswerForEmptyAndUnchangedSlots)
{
    auto m = openManager();
    fill (*m, { { "A", "a." } });
    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);

    // An empty slot has no name or flag to change, so both calls fail. Setting the value a filled
    // slot already has succeeds quietly. In neither case may a listener be called.
    EXPECT_FALSE (m->renamePreset (0, 1, "x", true));   // empty slot
    EXPECT_FALSE (m->setPresetFlag (0, 1, 1, true));    // empty slot
    EXPECT_TRUE (m->renamePreset (0, 0, "a", true));    // same name
    EXPECT_TRUE (m->setPresetFlag (0, 0, 0, true));     // same flag
    EXPECT_TRUE (log.isEmpty());

    EXPECT_TRUE (m->renamePreset (0, 0, "it's new", true));
    EXPECT_EQ (m->getPresetName (0, 0), "it's new");
    EXPECT_EQ (log.joinIntoString (","), "presetChanged 0 0");
    m->removeListener (&listener);
}

TEST_F (PresetEditing, SavingIntoASlotKeepsNameUntilRenamedAndAnnouncesEachStep)
{
    auto m = openManager();
    fill (*m, { { "A", "a" } });
    // Records the action messages the manager sends, here with bank and slot after the prefix.
    // Each collect returns only what came since the last one.
    ActionRecorder actions (*m);

    // What saving the current state does: new content, then the name.
    ASSERT_TRUE (m->setPresetContent (0, 0, stateContent (5), true));
    EXPECT_EQ (m->getPresetName (0, 0), "a");
    // The name is already "a", so this step sends nothing, and the one message collected comes
    // from the new content. In the second round the name does change, which gives two messages.
    ASSERT_TRUE (m->renamePreset (0, 0, "a", true));
    EXPECT_EQ (actions.collect().joinIntoString (","), "pm_ph;0;0");

    ASSERT_TRUE (m->setPresetContent (0, 0, stateContent (6), true));
    ASSERT_TRUE (m->renamePreset (0, 0, "b", true));
    EXPECT_EQ (actions.collect().joinIntoString (","), "pm_ph;0;0,pm_ph;0;0");
}

TEST_F (PresetEditing, SavingContentAndNameIsOneChange)
{
    auto m = openManager();
    fill (*m, { { "A", "a." } });
    ActionRecorder actions (*m);
    // This test listens both ways, to action messages and to listener calls. Each must report the
    // combined save once, where separate calls for content and name would report it twice.
    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);

    struct Case { const char* what; int slot; const char* name; int value; const char* names; };
    // The cases build on each other in one bank: the second finds the name "b" left by the first,
    // and the third fills slot 1 behind it, so the names join to "bit's new".
    const Case cases[] = {
        { "new name", 0, "b", 7, "b." },
        { "same name: the name row is left alone", 0, "b", 8, "b." },
        { "empty slot", 1, "it's new", 9, "bit's new" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (m->savePresetContentAndName (0, c.slot, stateContent (c.value), c.name, true)) << m->getLastError();
        juce::MemoryBlock content;
        ASSERT_TRUE (m->getPresetContent (0, c.slot, content));
        EXPECT_EQ (stateValue (content), c.value);
        EXPECT_EQ (names (*m, 0), c.names);
        EXPECT_EQ (actions.collect().joinIntoString (","), "pm_ph;0;" + juce::String (c.slot));
        EXPECT_EQ (log.joinIntoString (","), "presetChanged 0 " + juce::String (c.slot));
        // Unlike collect, the log keeps its entries, so it is emptied for the next case.
        log.clear();
    }

    EXPECT_EQ (count ("presetcontents"), 2) << "each replaced content row is deleted";
    EXPECT_FALSE (m->savePresetContentAndName (0, 0, {}, "x", true)) << "empty content";
    EXPECT_FALSE (m->savePresetContentAndName (0, 5, stateContent (1), "x", true)) << "no such slot";
    EXPECT_TRUE (log.isEmpty());
    m->removeListener (&listener);
}

TEST_F (PresetEditing, BankRecordGapsBecomeEmptySlots)
{
    PresetManager::BankRecord record;
    record.name = "Imported";
    record.productName = "Zor TVX";
    record.createdWithVersionCode = 65536;
    // The record names only the slots it fills, 1 and 4. Without fixed slots the bank ends at the
    // highest one, giving five slots; with eight fixed slots it is padded up to 7.
    record.presets[1] = { "one", 1, stateContent (1), "Zor TVX" };
    record.presets[4] = { "four", 0, stateContent (4), "Zor TVX" };

    {
        auto m = openManager();
        ASSERT_TRUE (m->insertBankRecord (-1, record, false));
        EXPECT_EQ (names (*m, 0), ".one..four");
        EXPECT_EQ (m->getBankCreatedWithVersionCode (0), 65536);
        EXPECT_EQ (m->getPresetFlag (0, 1), 1);
    }

    databaseFile().deleteFile();
    auto fixed = openManager (8);
    ASSERT_TRUE (fixed->insertBankRecord (-1, record, false));
    EXPECT_EQ (names (*fixed, 0), ".one..four...");
    EXPECT_EQ (filePositions(), "0|'Imported'|'0:,1:one,2:,3:,4:four,5:,6:,7:'\n");

    // A record naming a slot the bank cannot have is refused as a whole.
    record.presets[8] = { "eight", 0, stateContent (8), "Zor TVX" };
    EXPECT_FALSE (fixed->insertBankRecord (-1, record, false));
    EXPECT_EQ (fixed->getNumBanks(), 1);
}

TEST_F (PresetEditing, VariableSlotOperationsAreRefusedWithFixedSlots)
{
    auto m = openManager (4);
    // With fixed slots a new bank starts with all four slots in place and empty.
    ASSERT_TRUE (m->insertEmptyBank (-1, "F", {}, false));
    PresetManager::PresetRecord record { "r", 0, stateContent (1), "Zor TVX" };

    EXPECT_FALSE (m->deletePreset (0, 0, true));
    EXPECT_FALSE (m->insertEmptyPreset (0, 0, true));
    // The two calls differ in the first argument. With true the call is refused like the
    // insertions above, as it would change the number of slots; with false it writes into slot 2,
    // which already exists.
    EXPECT_FALSE (m->storePresetRecord (true, 0, 0, record, true));
    EXPECT_TRUE (m->storePresetRecord (false, 0, 2, record, true));
    EXPECT_EQ (names (*m, 0), "..r.");
}

TEST_F (PresetEditing, EveryChangeIsRefusedByAReadOnlyManager)
{
    {
        auto m = openManager();
        fill (*m, { { "A", "ab" }, { "B", "c" } });
    }

    const auto before = Sql (databaseFile()).snapshot();
    // Bank 0 has two presets and bank 1 exists, so the indices used below are valid. The calls
    // fail because the manager is read-only, not because of bad arguments. A new method that
    // changes the database belongs in this list.
    auto factory = openManager (0, false);
    ASSERT_TRUE (factory->isOpen());
    ASSERT_FALSE (factory->isWritable());
    auto content = stateContent (1);
    PresetManager::PresetRecord record { "r", 0, content, "Zor TVX" };
    PresetManager::BankRecord bank;
    bank.name = "b";
    bank.productName = "Zor TVX";

    EXPECT_FALSE (factory->insertEmptyBank (-1, "x", {}, true));
    // Turning a bank into XML only reads, so it works on a read-only manager. The unique_ptr takes
    // ownership of the element and hands it on.
    EXPECT_FALSE (factory->insertBank (-1, std::unique_ptr<juce::XmlElement> (factory->createBankXml (factory->getBankId (0), false)), {}, true));
    EXPECT_FALSE (factory->insertBankRecord (-1, bank, true));
    EXPECT_FALSE (factory->deleteBank (0, true));
    EXPECT_FALSE (factory->moveBank (0, 1, true));
    EXPECT_FALSE (factory->renameBank (0, "x", true));
    EXPECT_FALSE (factory->insertPreset (0, 0, "x", 0, &content, true, true));
    EXPECT_FALSE (factory->insertEmptyPreset (0, 0, true));
    EXPECT_FALSE (factory->replacePreset (0, 0, "x", 0, &content, true, true));
    EXPECT_FALSE (factory->storePresetRecord (false, 0, 0, record, true));
    EXPECT_FALSE (factory->storePresetXml (false, 0, 0, PresetManager::writePresetXml (record, false), {}, true));
    EXPECT_FALSE (factory->removePreset (0, 0, true, true));
    EXPECT_FALSE (factory->deletePreset (0, 0, true));
    EXPECT_FALSE (factory->clearPreset (0, 0, true));
    EXPECT_FALSE (factory->savePresetContentAndName (0, 0, content, "x", true));
    EXPECT_FALSE (factory->movePreset (0, 0, 1, true));
    EXPECT_FALSE (factory->setPresetFlag (0, 0, 1, true));
    EXPECT_FALSE (factory->setPresetContent (0, 0, content, true));
    EXPECT_FALSE (factory->renamePreset (0, 0, "x", true));
    // This call returns the number of banks added, so a refusal is -1 and not 0, which would mean
    // that there was nothing new.
    EXPECT_EQ (factory->addNewFactoryBanks (*factory, 65539, true), -1);
    EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
}

//==============================================================================
namespace
{
    class FactoryMerge : public PresetEditing
    {
    protected:
        /** A factory file with banks created by the given version codes. */
        std::unique_ptr<PresetManager> makeFactory (std::initializer_list<int> createdWith)
        {
            // A separate file next to the user's database, so both can be open at once.
            const auto file = folder.getChildFile ("factory-presets.db");
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns something, hence EXPECT throughout this helper.
            EXPECT_TRUE (PresetManager::createDatabase (file));

            {
                PresetManager writer ("Zor TVX", 0, file);
                EXPECT_TRUE (writer.open (true, false));
                int i = 0;

                for (auto code : createdWith)
                {
                    // Bank number i is named "Factory i" and has one preset "fi" with content i,
                    // so a test can tell by the name which bank arrived. The counter is raised in
                    // the name line and must come before its other uses.
                    PresetManager::BankRecord bank;
                    bank.name = "Factory " + juce::String (++i);
                    bank.productName = "Zor TVX";
                    bank.createdWithVersionCode = code;
                    bank.presets[0] = { "f" + juce::String (i), 0, stateContent (i), "Zor TVX" };
                    EXPECT_TRUE (writer.insertBankRecord (-1, bank, false));
                }
            }

            // Reopened read-only after the writer has closed: merging must not need to write to
            // its source.
            auto factory = std::make_unique<PresetManager> ("Zor TVX", 0, file);
            EXPECT_TRUE (factory->open (false, false));
            return factory;
        }
    };
}

TEST_F (FactoryMerge, NewUserFileReceivesEveryFactoryBankOnceThenRecordsTheVersion)
{
    auto factory = makeFactory ({ 65536, 65539 });
    auto user = openManager();
    fill (*user, { { "Mine", "m" } });
    juce::StringArray log;
    RecordingListener listener (log);
    user->addListener (&listener);

    // A new user file has version 0, so both codes count as newer. The banks go behind the user's
    // own and keep their version codes.
    EXPECT_EQ (user->addNewFactoryBanks (*factory, 65539, true), 2);
    EXPECT_EQ (bankNames (*user), "Mine,Factory 1,Factory 2");
    EXPECT_EQ (names (*user, 2), "f2");
    EXPECT_EQ (user->getBankCreatedWithVersionCode (1), 65536);
    EXPECT_EQ (user->getUserVersion(), 65539);
    EXPECT_EQ (log.joinIntoString (","), "bankInserted 1,bankInserted 2");

    // The first merge raised the stored version to 65539, and no factory bank is newer than that.
    // This is what keeps the banks from being added again.
    EXPECT_EQ (user->addNewFactoryBanks (*factory, 65539, true), 0);
    EXPECT_EQ (user->getNumBanks(), 3);
    user->removeListener (&listener);
}

TEST_F (FactoryMerge, OlderUserVersionReceivesOnlyNewerBanks)
{
    auto factory = makeFactory ({ 65536, 65538, 65539 });
    auto user = openManager();
    ASSERT_TRUE (user->setUserVersion (65537));
    // Closing and opening again makes the manager take the version from the file, as it would at
    // the next start.
    user->close();
    ASSERT_TRUE (user->open (true, false));

    // Only codes above 65537 are copied: 65538 and 65539 pass, 65536 does not.
    EXPECT_EQ (user->addNewFactoryBanks (*factory, 65539, false), 2);
    EXPECT_EQ (bankNames (*user), "Factory 2,Factory 3");
    EXPECT_EQ (Sql (databaseFile()).rows ("PRAGMA user_version"), "65539\n");
}

TEST_F (FactoryMerge, RefusesToRunWithoutBothDatabasesOrAPositiveVersion)
{
    auto factory = makeFactory ({ 65539 });
    auto user = openManager();
    PresetManager closed ("Zor TVX", 0, folder.getChildFile ("none.db"));

    // The closed manager is tried as source and as target, and then a version of 0 with both files
    // open. The user file must keep its version 0, or a later proper merge would skip the banks.
    EXPECT_EQ (user->addNewFactoryBanks (closed, 65539, false), -1);
    EXPECT_EQ (closed.addNewFactoryBanks (*factory, 65539, false), -1);
    EXPECT_EQ (user->addNewFactoryBanks (*factory, 0, false), -1);
    EXPECT_EQ (user->getNumBanks(), 0);
    EXPECT_EQ (user->getUserVersion(), 0);
}
