// Preset operations of the core over a real preset database, and state files.

#include <gtest/gtest.h>

#include "CoreTestProduct.h"
#include "support/TestSupport.h"

#include "presets/PresetManager.h"

#include <sqlite3.h>

using namespace zor::test;

namespace
{
    // Keeps the manager's broadcast strings in arrival order, so a test can check how many
    // announcements came as well as what they said.
    struct ActionCounter : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    // Writes the core's notifications as short words into one list. Joining that list checks which
    // ones came, how often and in what order, in a single comparison.
    struct Recorder : vq::PluginCore::Listener
    {
        void presetSourceChanged (vq::PluginCore*) override { events.add ("source"); }
        void dirtyStateChanged (vq::PluginCore*) override { events.add ("dirty"); }
        void undoHistoryChanged (vq::PluginCore*) override { events.add ("undo"); }
        juce::StringArray events;
    };

    /** A database with one bank: slot 0 "First" holding a state with in_level 0.8, slot 1
        empty and named "Spare". */
    struct Database
    {
        // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
        // constructor does not allow. A failed step therefore shows up as a test failure but does
        // not stop the test.
        Database()
        {
            // The manager member already exists here and was given the path before there was a
            // file, so the database has to be created before open().
            EXPECT_TRUE (vq::PresetManager::createDatabase (file));
            // The first flag asks for write access, which the inserts below need. The test of a
            // refused save reopens with false in that place.
            EXPECT_TRUE (manager.open (true, false));
            EXPECT_TRUE (manager.insertEmptyBank (0, "Bank", {}, false));

            HostedCore donor;
            donor.core->setParameterNormalisedValue ("in_level", 0.8f, false);
            juce::MemoryBlock content;
            donor.core->saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);
            EXPECT_TRUE (manager.insertPreset (0, 0, "First", 0, &content, true, false));
            // The null content is what makes this slot empty. The row still gets a name and an id,
            // and loading it must pick up both.
            EXPECT_TRUE (manager.insertPreset (0, 1, "Spare", 0, nullptr, true, false));
        }

        /** Removes a content row behind the manager's back (foreign keys are off here). */
        void deleteContentRows()
        {
            // This is a connection of its own, and SQLite sets foreign key enforcement per
            // connection. The preset rows therefore survive the delete and keep naming a content
            // that is gone.
            sqlite3* db = nullptr;
            sqlite3_open (file.getFullPathName().toRawUTF8(), &db);
            sqlite3_exec (db, "DELETE FROM presetcontents", nullptr, nullptr, nullptr);
            sqlite3_close (db);
        }

        // The order of these three members matters: file is built from folder and manager from
        // file. Destruction runs the other way, so the manager goes before the folder it works in.
        TempFolder folder;
        juce::File file { folder.getChildFile ("presets.db") };
        vq::PresetManager manager { "Zor TVX", 0, file };
    };

    // Asks the core for its setup on each call instead of keeping a pointer, so the value read
    // belongs to the setup that is current after a load.
    float inLevel (vq::PluginCore& core) { return core.getSetup()->getParameterNormalisedValue ("in_level"); }
}

TEST (PluginCorePresets, LoadingAPresetNamesItsSourceAndCleansTheState)
{
    Database db;
    HostedCore hosted;
    auto& core = *hosted.core;
    // The dirty flag and the extra undo step give the load something to clear. Both are set before
    // the recorder is added, so the events checked below come from the load alone.
    core.setStateDirty (true, false);
    core.recordUndoStep ("edit");
    Recorder recorder;
    core.addListener (&recorder);

    ASSERT_TRUE (core.loadPreset (db.manager, 0, 0).wasOk());
    EXPECT_FLOAT_EQ (inLevel (core), 0.8f);
    EXPECT_EQ (core.getSetup()->getSourceBankName(), "Bank");
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "First");
    // The core holds the id as text, so the database's id is converted before the comparison.
    EXPECT_EQ (core.getSetup()->getSourcePresetId(), juce::String (db.manager.getPresetId (0, 0)));
    EXPECT_FALSE (core.isStateDirty());
    // The history held two snapshots before the load, the initial one and "edit". A load starts it
    // again with a single snapshot that carries the preset's name.
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 1);
    EXPECT_EQ (core.undoHistory.descriptions[0], "First");
    EXPECT_EQ (recorder.events.joinIntoString (","), "source,dirty,undo");

    // An empty slot loads the state of a fresh setup under the slot's name and id.
    ASSERT_TRUE (db.manager.isPresetEmpty (0, 1));
    ASSERT_TRUE (core.loadPreset (db.manager, 0, 1).wasOk());
    // The load before this one left in_level at 0.8, so the slot's emptiness has to bring the
    // default back and not leave the old value standing.
    EXPECT_FLOAT_EQ (inLevel (core), core.getSetup()->getParameterDefaultNormalisedValue ("in_level"));
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), db.manager.getPresetName (0, 1));
    EXPECT_EQ (core.getSetup()->getSourcePresetId(), juce::String (db.manager.getPresetId (0, 1)));
    // The recorder is declared after the core's owner and is destroyed first, so it has to be
    // taken off the core before the test ends.
    core.removeListener (&recorder);
}

TEST (PluginCorePresets, AFailedLoadKeepsTheSourceTheDirtyFlagAndTheHistory)
{
    Database db;
    HostedCore hosted;
    auto& core = *hosted.core;
    // Source, dirty flag and a second undo step are set to recognisable values, and both failing
    // loads below must leave them as they are.
    core.setPresetSource ("Mine", "Before", "5", false);
    core.setStateDirty (true, false);
    core.recordUndoStep ("edit");

    // The slot names a content the database no longer has.
    db.deleteContentRows();
    const auto result = core.loadPreset (db.manager, 0, 0);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "The preset \"First\" could not be read from the preset database");

    // A content the setup refuses.
    Database other;
    // These bytes decode as XML in JUCE's binary form, so the load gets past reading and is turned
    // down for its version. A second database is used because the first has lost its contents.
    juce::XmlElement wrong ("setup");
    wrong.setAttribute ("version", 1);
    juce::MemoryBlock content;
    juce::AudioProcessor::copyXmlToBinary (wrong, content);
    ASSERT_TRUE (other.manager.setPresetContent (0, 0, content, false));
    const auto refused = core.loadPreset (other.manager, 0, 0);
    EXPECT_EQ (refused.getErrorMessage(), "The preset has been created with a version too old to be loaded");

    // Checked once, after both failures, so a change made by either of them would show here.
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "Before");
    EXPECT_EQ (core.getSetup()->getSourceBankName(), "Mine");
    EXPECT_TRUE (core.isStateDirty());
    EXPECT_EQ (core.undoHistory.getNumSnapshots(), 2);
}

TEST (PluginCorePresets, SavingStoresTheContentAndRenamesOnlyWhenTheNameDiffers)
{
    Database db;
    ActionCounter actions;
    db.manager.addActionListener (&actions);
    HostedCore hosted;
    auto& core = *hosted.core;
    core.setParameterNormalisedValue ("in_level", 0.3f, false);
    ASSERT_TRUE (core.isStateDirty());

    ASSERT_TRUE (core.savePreset (db.manager, 0, 0, "First"));
    // Action broadcasts travel through the message queue, so nothing arrives until the test pumps
    // messages.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return actions.messages.size() >= 1; }));
    // The wait above ends at the first message. These 30 ms give an unwanted second one time to
    // arrive, without which the count of one would prove little.
    pumpMessagesFor (30);
    EXPECT_EQ (actions.messages.joinIntoString (","), "pm_ph;0;0") << "one broadcast for the content, none for the name";

    EXPECT_FALSE (core.isStateDirty());
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "First");
    // A save restarts the history just as a load does, with one snapshot named after the preset.
    EXPECT_EQ (core.undoHistory.descriptions.joinIntoString (","), "First");

    // The stored content is what the core had, in preset form.
    HostedCore reader;
    ASSERT_TRUE (reader.core->loadPreset (db.manager, 0, 0).wasOk());
    EXPECT_FLOAT_EQ (inLevel (*reader.core), 0.3f);

    // A new name is stored with the content, in the same change: one announcement.
    actions.messages.clear();
    ASSERT_TRUE (core.savePreset (db.manager, 0, 0, "Renamed"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return actions.messages.size() >= 1; }));
    pumpMessagesFor (30);
    EXPECT_EQ (actions.messages.joinIntoString (","), "pm_ph;0;0");
    EXPECT_EQ (db.manager.getPresetName (0, 0), "Renamed");
    // The counter is destroyed before the database, so the manager must let go of it first.
    db.manager.removeActionListener (&actions);
}

TEST (PluginCorePresets, ASaveTheDatabaseRefusesKeepsTheStateModified)
{
    Database db;
    db.manager.close();
    ASSERT_TRUE (db.manager.open (false, false));   // read-only

    HostedCore hosted;
    auto& core = *hosted.core;
    core.setPresetSource ("Mine", "Before", "5", false);
    core.setParameterNormalisedValue ("in_level", 0.3f, false);
    Recorder recorder;
    core.addListener (&recorder);

    EXPECT_FALSE (core.savePreset (db.manager, 0, 0, "New"));
    EXPECT_TRUE (core.isStateDirty());
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "Before");
    EXPECT_EQ (db.manager.getPresetName (0, 0), "First");
    // A refused save stays silent: listeners hear of no source, dirty or undo change.
    EXPECT_TRUE (recorder.events.isEmpty());
    core.removeListener (&recorder);
}

TEST (PluginCorePresets, ASaveWhoseNameIsRefusedLeavesTheSlotAsItWas)
{
    Database db;
    juce::MemoryBlock before;
    ASSERT_TRUE (db.manager.getPresetContent (0, 0, before));

    // Renames fail in the database itself, after the content went in.
    {
        sqlite3* raw = nullptr;
        sqlite3_open (db.file.getFullPathName().toRawUTF8(), &raw);
        // The trigger is stored in the database itself, so it also acts on the manager's
        // connection after this one is closed. RAISE(ABORT) undoes only the failing statement and
        // leaves an open transaction open, so a content written earlier goes away only if the save
        // rolls it back.
        sqlite3_exec (raw, "CREATE TRIGGER refuse_names BEFORE UPDATE OF name ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'no renames'); END", nullptr, nullptr, nullptr);
        sqlite3_close (raw);
    }

    HostedCore hosted;
    auto& core = *hosted.core;
    core.setPresetSource ("Mine", "Before", "5", false);
    core.setParameterNormalisedValue ("in_level", 0.3f, false);

    EXPECT_FALSE (core.savePreset (db.manager, 0, 0, "New"));
    EXPECT_TRUE (core.isStateDirty());
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "Before");
    EXPECT_EQ (db.manager.getPresetName (0, 0), "First");
    juce::MemoryBlock after;
    ASSERT_TRUE (db.manager.getPresetContent (0, 0, after));
    // Compares the stored bytes. Had the content with in_level 0.3 stayed behind after the refused
    // name, they would differ.
    EXPECT_TRUE (after == before);
}

TEST (PluginCorePresets, SettingTheSameSourceTellsNobody)
{
    HostedCore hosted;
    Recorder recorder;
    hosted.core->setPresetSource ("B", "P", "1", false);
    hosted.core->addListener (&recorder);
    // The last argument is the same as in the call below that does notify, so the silence here
    // comes from the unchanged values.
    hosted.core->setPresetSource ("B", "P", "1", true);
    EXPECT_TRUE (recorder.events.isEmpty());
    // Only the id differs, and that is enough to count as another source.
    hosted.core->setPresetSource ("B", "P", "2", true);
    EXPECT_EQ (recorder.events.joinIntoString (","), "source");
    hosted.core->removeListener (&recorder);
}

TEST (PluginCorePresets, StateFilesReportTheirErrorsByPath)
{
    TempFolder folder;
    HostedCore hosted;
    auto& core = *hosted.core;
    core.setPresetSource ("Bank", "Before", "5", false);
    core.setStateDirty (true, false);

    const auto directory = folder.getChildFile ("folder");
    directory.createDirectory();
    const auto missing = folder.getChildFile ("missing.bin");
    const auto empty = folder.getChildFile ("empty.bin");
    empty.create();
    const auto garbage = folder.getChildFile ("garbage.bin");
    // This file exists and has content, so it passes the checks on the path and fails only when
    // its bytes are decoded. That is why its message names no path.
    garbage.replaceWithText ("no state in here");

    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };

    struct Case { juce::File file; juce::String text; };
    const Case cases[] = {
        { directory, "Cannot load from " + quoted (directory) + " because it is a directory" },
        { missing, "Cannot load from " + quoted (missing) + " because it does not exist" },
        { empty, "Cannot load from " + quoted (empty) + " because it is empty" },
        { garbage, "The state data is not a saved state" },
    };

    // One core goes through all four cases, so the source and the dirty flag set above have to
    // survive each failure in turn.
    for (const auto& c : cases)
    {
        EXPECT_EQ (core.loadStateFromFile (c.file, "Named", "9").getErrorMessage(), c.text);
        EXPECT_EQ (core.getSetup()->getSourcePresetName(), "Before");
        EXPECT_TRUE (core.isStateDirty());
    }

    // A good file.
    HostedCore donor;
    donor.core->setParameterNormalisedValue ("in_level", 0.65f, false);
    juce::MemoryBlock content;
    donor.core->saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);
    const auto good = folder.getChildFile ("good.bin");
    good.replaceWithData (content.getData(), content.getSize());

    ASSERT_TRUE (core.loadStateFromFile (good, "Named", "9").wasOk());
    EXPECT_FLOAT_EQ (inLevel (core), 0.65f);
    // A file belongs to no bank, so the earlier "Bank" is cleared while the name and id come from
    // the arguments.
    EXPECT_EQ (core.getSetup()->getSourceBankName(), "");
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "Named");
    EXPECT_EQ (core.getSetup()->getSourcePresetId(), "9");
    EXPECT_FALSE (core.isStateDirty());
    EXPECT_EQ (core.undoHistory.descriptions.joinIntoString (","), "Named");
}

TEST (PluginCorePresets, AStateFileTheProcessMayNotReadIsReportedByPath)
{
    // The superuser reads every file: as root, the case runs as nobody.
    ZOR_RUN_AS_NOBODY_WHEN_ROOT();

    TempFolder folder;
    HostedCore hosted;
    auto& core = *hosted.core;
    core.setPresetSource ("Bank", "Before", "5", false);
    core.setStateDirty (true, false);

    const auto locked = folder.getChildFile ("locked.bin");
    // One character keeps the file from being reported as empty, which has a message of its own.
    ASSERT_TRUE (locked.replaceWithText ("x"));
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    // Proves that the file really cannot be opened by this process. Otherwise the load below would
    // be testing something else.
    ASSERT_FALSE (juce::FileInputStream (locked).openedOk());

    EXPECT_EQ (core.loadStateFromFile (locked, "Named", "9").getErrorMessage(),
               "Unable to read from \"" + locked.getFullPathName() + "\"");
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), "Before");
    EXPECT_TRUE (core.isStateDirty());
    chmod (locked.getFullPathName().toRawUTF8(), 0644);
}
