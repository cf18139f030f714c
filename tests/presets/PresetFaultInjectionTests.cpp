#include "tests/presets/PresetTestSupport.h"

#include <thread>

// Failures injected into the middle of editing operations (triggers that raise, a deferred
// foreign-key violation at commit, a file locked by another connection) must roll the whole
// change back: the file keeps every byte, the model and the listeners hear nothing, and the
// connection is out of its transaction.

using namespace zor::test;
using vq::PresetManager;

namespace
{
    class PresetRollback : public PresetDatabaseTest
    {
    protected:
        void SetUp() override
        {
            auto m = openManager();
            fill (*m, { { "A", "abc" }, { "B", "d" }, { "C", "" }, { "D", "" } });
        }

        struct Case
        {
            const char* what;
            const char* injection; // statements run from another connection before the operation
            std::function<bool (PresetManager&)> operation;
        };

        void expectRolledBack (const Case& c)
        {
            SCOPED_TRACE (c.what);
            auto m = openManager();
            Sql (databaseFile()).exec (c.injection);

            const auto rowsBefore = Sql (databaseFile()).snapshot();
            juce::MemoryBlock bytesBefore;
            ASSERT_TRUE (databaseFile().loadFileAsData (bytesBefore));
            const auto modelBefore = describe (*m);

            juce::StringArray log;
            RecordingListener listener (log);
            m->addListener (&listener);
            ActionRecorder actions (*m);

            EXPECT_FALSE (c.operation (*m));

            EXPECT_FALSE (m->hasOpenTransaction());
            EXPECT_TRUE (m->getLastError().isNotEmpty());
            EXPECT_EQ (Sql (databaseFile()).snapshot(), rowsBefore);
            juce::MemoryBlock bytesAfter;
            ASSERT_TRUE (databaseFile().loadFileAsData (bytesAfter));
            EXPECT_TRUE (bytesAfter == bytesBefore) << "the file's bytes changed";
            EXPECT_EQ (describe (*m), modelBefore);
            EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");
            EXPECT_TRUE (actions.collect().isEmpty());
            m->removeListener (&listener);

            // The manager stays usable: with the fault gone the same change goes through.
            Sql (databaseFile()).exec ("DROP TRIGGER IF EXISTS fault");
            EXPECT_TRUE (c.operation (*m)) << m->getLastError();
        }

        /** The whole model, including every slot's content. */
        static juce::String describe (const PresetManager& m)
        {
            juce::String out;

            for (int b = 0; b < m.getNumBanks(); ++b)
            {
                out << m.getBankName (b) << "[";

                for (int p = 0; p < m.getNumPresetsInBank (b); ++p)
                {
                    juce::MemoryBlock content;
                    out << m.getPresetName (b, p) << "/" << m.getPresetFlag (b, p) << "/"
                        << (m.getPresetContent (b, p, content) ? juce::String (stateValue (content)) : juce::String ("-")) << " ";
                }

                out << "]";
            }

            return out;
        }
    };

    const char* const failDeletingContent = "CREATE TRIGGER fault BEFORE DELETE ON presetcontents BEGIN SELECT RAISE(ABORT, 'injected'); END";
    const char* const failInsertingContent = "CREATE TRIGGER fault BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'injected'); END";
    const char* const failInsertingPresets = "CREATE TRIGGER fault BEFORE INSERT ON presets BEGIN SELECT RAISE(ABORT, 'injected'); END";
    const char* const failUpdatingPresets = "CREATE TRIGGER fault BEFORE UPDATE ON presets BEGIN SELECT RAISE(ABORT, 'injected'); END";
    const char* const failUpdatingBanks = "CREATE TRIGGER fault BEFORE UPDATE ON banks BEGIN SELECT RAISE(ABORT, 'injected'); END";
}

TEST_F (PresetRollback, FailedStepUndoesTheStepsBeforeIt)
{
    const auto content = stateContent (100);
    const PresetManager::PresetRecord record { "r", 1, content, "Zor TVX" };

    const Case cases[] = {
        // The new content is written and linked, then deleting the old one fails.
        { "setPresetContent, deleting the old content fails", failDeletingContent,
          [&] (PresetManager& m) { return m.setPresetContent (0, 1, content, true); } },
        // The insert fails: the slot must not be pointed at another row's content.
        { "setPresetContent, inserting the content fails", failInsertingContent,
          [&] (PresetManager& m) { return m.setPresetContent (0, 1, content, true); } },
        { "replacePreset, deleting the old content fails", failDeletingContent,
          [&] (PresetManager& m) { return m.replacePreset (0, 0, "r", 1, &content, true, true); } },
        { "storePresetRecord, replacing", failDeletingContent,
          [&] (PresetManager& m) { return m.storePresetRecord (false, 0, 2, record, true); } },
        { "clearPreset", failDeletingContent, [] (PresetManager& m) { return m.clearPreset (0, 0, true); } },
        // A save whose name cannot be stored keeps the old content under the old name.
        { "savePresetContentAndName, storing the name fails",
          "CREATE TRIGGER fault BEFORE UPDATE OF name ON presets BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [&] (PresetManager& m) { return m.savePresetContentAndName (0, 0, content, "new name", true); } },
        { "savePresetContentAndName, deleting the old content fails", failDeletingContent,
          [&] (PresetManager& m) { return m.savePresetContentAndName (0, 1, content, "new name", true); } },
        { "renamePreset", failUpdatingPresets, [] (PresetManager& m) { return m.renamePreset (0, 0, "x", true); } },
        { "setPresetFlag", failUpdatingPresets, [] (PresetManager& m) { return m.setPresetFlag (0, 0, 1, true); } },
        { "insertPreset, after shifting and storing the content", failInsertingPresets,
          [&] (PresetManager& m) { return m.insertPreset (0, 0, "new", 0, &content, true, true); } },
        { "deletePreset, shifting the later slots fails",
          "CREATE TRIGGER fault BEFORE UPDATE OF presetindex ON presets BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [] (PresetManager& m) { return m.deletePreset (0, 0, true); } },
        { "movePreset, writing the moved slot fails",
          "CREATE TRIGGER fault BEFORE UPDATE ON presets WHEN OLD.name = 'a' BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [] (PresetManager& m) { return m.movePreset (0, 0, 2, true); } },
        { "insertEmptyBank, after shifting", "CREATE TRIGGER fault BEFORE INSERT ON banks BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [] (PresetManager& m) { return m.insertEmptyBank (0, "new", {}, true); } },
        { "deleteBank, after its contents and slots",
          "CREATE TRIGGER fault BEFORE DELETE ON banks BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [] (PresetManager& m) { return m.deleteBank (0, true); } },
        { "moveBank, writing the moved bank fails",
          "CREATE TRIGGER fault BEFORE UPDATE ON banks WHEN OLD.name = 'A' BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [] (PresetManager& m) { return m.moveBank (0, 3, true); } },
        { "renameBank", failUpdatingBanks, [] (PresetManager& m) { return m.renameBank (1, "x", true); } },
        { "insertBank, the third slot fails",
          "CREATE TRIGGER fault BEFORE INSERT ON presets WHEN NEW.presetindex = 2 BEGIN SELECT RAISE(ABORT, 'injected'); END",
          [] (PresetManager& m) {
              return m.insertBank (1, std::unique_ptr<juce::XmlElement> (m.createBankXml (m.getBankId (0), false)), {}, true);
          } },
        // The old bank is gone inside the transaction when the new one cannot go in: both stay.
        { "replaceBank, after deleting the old bank the new slots fail", failInsertingPresets,
          [] (PresetManager& m) {
              return m.replaceBank (1, std::unique_ptr<juce::XmlElement> (m.createBankXml (m.getBankId (0), false)), {}, true);
          } },
        // RAISE(ROLLBACK) ends the transaction inside SQLite; RAISE(FAIL) keeps the statement's
        // earlier rows. Both must leave nothing behind.
        { "RAISE(ROLLBACK) in the middle", "CREATE TRIGGER fault BEFORE DELETE ON presetcontents BEGIN SELECT RAISE(ROLLBACK, 'injected'); END",
          [&] (PresetManager& m) { return m.setPresetContent (0, 1, content, true); } },
        { "RAISE(FAIL) in a multi-row shift",
          "CREATE TRIGGER fault BEFORE UPDATE ON presets WHEN OLD.name = 'c' BEGIN SELECT RAISE(FAIL, 'injected'); END",
          [&] (PresetManager& m) { return m.insertPreset (0, 0, "new", 0, &content, true, true); } },
        // Every statement succeeds but the commit finds a dangling bank reference.
        { "deferred foreign-key violation at commit",
          "CREATE TRIGGER fault AFTER UPDATE ON presets BEGIN INSERT INTO presets (bankid, presetindex, name) VALUES (9999, 0, 'dangling'); END",
          [] (PresetManager& m) { return m.renamePreset (0, 0, "x", true); } },
    };

    for (auto& c : cases)
    {
        expectRolledBack (c);

        // Back to the fixture for the next case.
        databaseFile().deleteFile();
        SetUp();
    }
}

TEST_F (PresetRollback, FactoryMergeFailingOnItsSecondBankAddsNothingAndKeepsTheVersion)
{
    const auto factoryFile = folder.getChildFile ("factory-presets.db");
    ASSERT_TRUE (PresetManager::createDatabase (factoryFile));
    {
        PresetManager writer ("Zor TVX", 0, factoryFile);
        ASSERT_TRUE (writer.open (true, false));
        fill (writer, { { "Factory 1", "xy" }, { "Factory 2", "z" } });
    }

    PresetManager factory ("Zor TVX", 0, factoryFile);
    ASSERT_TRUE (factory.open (false, false));

    expectRolledBack ({ "addNewFactoryBanks",
                        "CREATE TRIGGER fault BEFORE INSERT ON banks WHEN NEW.name = 'Factory 2' BEGIN SELECT RAISE(ABORT, 'injected'); END",
                        [&] (PresetManager& m) { return m.addNewFactoryBanks (factory, 65539, true) == 2; } });
}

TEST_F (PresetRollback, ChangeFailsWithoutTraceWhileAnotherConnectionHoldsTheFile)
{
    auto m = openManager();
    const auto before = Sql (databaseFile()).snapshot();
    const auto content = stateContent (5);

    {
        Sql other (databaseFile());
        other.exec ("BEGIN IMMEDIATE");

        EXPECT_FALSE (m->setPresetContent (0, 0, content, true));
        EXPECT_FALSE (m->insertEmptyBank (-1, "x", {}, true));
        EXPECT_FALSE (m->hasOpenTransaction());
        EXPECT_TRUE (m->getLastError().containsIgnoreCase ("locked"));
        other.exec ("ROLLBACK");
    }

    EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
    EXPECT_EQ (names (*m, 0), "abc");
    EXPECT_TRUE (m->setPresetContent (0, 0, content, false));
}

TEST_F (PresetRollback, ABusyFileRefusesAChangeAsBusyAndTheModelStaysAsItWas)
{
    auto m = openManager();
    const auto modelBefore = describe (*m);
    const auto content = stateContent (5);

    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);

    {
        // Another process in the middle of its commit: nobody may even read the file.
        Sql other (databaseFile());
        other.exec ("BEGIN EXCLUSIVE");

        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (m->setPresetContent (0, 0, content, true));
        const auto waited = juce::Time::getMillisecondCounterHiRes() - started;

        // It waited for the other connection a while before giving up, and says why.
        EXPECT_GE (waited, PresetManager::busyTimeoutMilliseconds * 0.8);
        EXPECT_EQ (m->getLastProblem(), PresetManager::Problem::busy);
        EXPECT_TRUE (m->getLastError().startsWith ("The database of presets is busy: ")) << m->getLastError();
        EXPECT_FALSE (m->hasOpenTransaction());

        // The lists are what they were, not emptied by a reload the busy file refused.
        EXPECT_EQ (m->getNumBanks(), 4);
        EXPECT_EQ (names (*m, 0), "abc");
        EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");
        other.exec ("ROLLBACK");
    }

    EXPECT_EQ (describe (*m), modelBefore);

    // Once the other is done, the same change goes through and the problem is gone.
    EXPECT_TRUE (m->setPresetContent (0, 0, content, true)) << m->getLastError();
    EXPECT_EQ (m->getLastProblem(), PresetManager::Problem::none);
    EXPECT_EQ (log, juce::StringArray ("presetChanged 0 0"));
    m->removeListener (&listener);
}

TEST_F (PresetRollback, AChangeWaitsForAnotherConnectionThatIsBriefly)
{
    auto m = openManager();
    const auto content = stateContent (6);

    // Another process holds the file for a moment shorter than the time-out.
    Sql other (databaseFile());
    other.exec ("BEGIN EXCLUSIVE");
    std::thread releaser ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        other.exec ("ROLLBACK");
    });

    EXPECT_TRUE (m->setPresetContent (0, 1, content, true)) << m->getLastError();
    releaser.join();

    juce::MemoryBlock stored;
    ASSERT_TRUE (m->getPresetContent (0, 1, stored));
    EXPECT_EQ (stateValue (stored), 6);
}
