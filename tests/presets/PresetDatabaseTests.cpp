/*
 * Runs PresetManager against real SQLite files to pin down what creating, opening, migrating,
 * repairing and refusing a preset database does to the file. A typical test prepares a file by
 * hand through Sql or with a first manager, records its rows or raw bytes, opens it through
 * PresetManager, then checks both the manager's answers and the file through a separate
 * connection. Writable and read-only opens are held against each other: the first may change the
 * file to make it fit, the second must leave it alone. Managers that only prepare a file live in
 * inner braces, so they are closed before the next open.
 */
#include "tests/presets/PresetTestSupport.h"

#include "support/FullDiskSqlite.h"

#include <thread>

#include <unistd.h>

using namespace zor::test;
using vq::PresetManager;

namespace
{
    class PresetDatabase : public PresetDatabaseTest {};

    // Hand-made tables for files that createDatabase did not write. They leave out the foreign
    // keys that createDatabase declares, so tests can combine them with old or broken variants of
    // the other tables. The INSERT statements below rely on this column order: id, bank, slot,
    // name, flag, content.
    const char* const presetsTable =
        "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
        "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER)";
    // Content has its own table and a presets row points to it by contentid. NULL in that column
    // is what makes a slot empty.
    const char* const contentsTable = "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)";
}

TEST_F (PresetDatabase, CreatedFileHasTheThreeTablesAndOpensEmpty)
{
    ASSERT_TRUE (PresetManager::createDatabase (databaseFile()));

    {
        Sql sql (databaseFile());
        // Sql::rows gives one line per row, with columns split by a bar, text in single quotes and
        // numbers bare. The order is alphabetical, so 'presetcontents' comes before 'presets'.
        EXPECT_EQ (sql.rows ("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                   "'banks'\n'presetcontents'\n'presets'\n");
        EXPECT_EQ (sql.rows ("PRAGMA user_version"), "0\n");
        EXPECT_EQ (sql.rows ("SELECT name FROM pragma_table_info('banks')"),
                   "'bankid'\n'bankindex'\n'name'\n'created_with_version_code'\n'allow_condition'\n");
        // Two keys are expected: each preset belongs to a bank through bankid and points to its
        // content through contentid.
        EXPECT_EQ (sql.rows ("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('presets') ORDER BY \"from\""),
                   "'banks'|'bankid'|'bankid'\n'presetcontents'|'contentid'|'contentid'\n");
    }

    auto m = openManager();
    EXPECT_TRUE (m->isWritable());
    EXPECT_EQ (m->getNumBanks(), 0);
    EXPECT_EQ (m->getUserVersion(), 0);
    // Opening writable may use a transaction of its own, and it must be finished by the time open
    // returns. Otherwise the file would stay locked for others while the manager is idle.
    EXPECT_FALSE (m->hasOpenTransaction());
}

TEST_F (PresetDatabase, CreatingInAMissingFolderFails)
{
    // The missing parent folders are not created on the way; the call reports failure instead.
    EXPECT_FALSE (PresetManager::createDatabase (folder.getChildFile ("no/such/folder/presets.db")));
}

TEST_F (PresetDatabase, OpenFailsCleanlyOnMissingOrForeignFiles)
{
    using Problem = PresetManager::Problem;
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        Problem problem;
        // The default none means that both modes report the same problem. Just the folder case
        // sets it: opened writable it gives cannotOpen, opened read-only it gives ioError.
        Problem readOnlyProblem = Problem::none; // when it differs
    };
    // Each make function prepares the path before the open. The first one does nothing, so the
    // path stays absent and the test can check that a writable open does not create it.
    const Case cases[] = {
        { "missing file", [] (const juce::File&) {}, Problem::cannotOpen },
        { "text file", [] (const juce::File& f) { f.replaceWithText ("this is not a database\n"); }, Problem::damaged },
        { "empty file", [] (const juce::File& f) { f.create(); }, Problem::damaged },
        { "database without our tables", [] (const juce::File& f) { Sql (f).exec ("CREATE TABLE other(x INTEGER)"); }, Problem::damaged },
        // Another program's tables: the bank columns must not be added to it.
        { "foreign banks table", [] (const juce::File& f) { Sql (f).exec ("CREATE TABLE banks(id INTEGER); CREATE TABLE presets(x)"); },
          Problem::damaged },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, Problem::cannotOpen, Problem::ioError },
    };

    for (auto& c : cases)
    {
        for (bool writable : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (writable ? " (writable)" : " (read-only)"));
            // The name is built from the case and the mode, so "text file" becomes text_filew or
            // text_filer. No run therefore meets a file left by another.
            const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_') + (writable ? "w" : "r"));
            c.make (file);
            const bool existed = file.exists();
            juce::MemoryBlock bytesBefore;
            // For a missing path or a folder the load fails and the block stays empty. The later
            // comparison is then between two empty blocks, and the existence check carries the
            // weight.
            file.loadFileAsData (bytesBefore);

            PresetManager m ("Zor TVX", 0, file);
            juce::StringArray log;
            RecordingListener listener (log);
            m.addListener (&listener);

            EXPECT_FALSE (m.open (writable, true));
            EXPECT_FALSE (m.isOpen());
            EXPECT_FALSE (m.isWritable());
            EXPECT_TRUE (m.getLastError().isNotEmpty());
            // The || binds tighter than the ?:, so a writable run always expects c.problem, and a
            // read-only run expects readOnlyProblem only where the case sets one.
            EXPECT_EQ (m.getLastProblem(), writable || c.readOnlyProblem == Problem::none ? c.problem : c.readOnlyProblem)
                << m.getLastError();
            EXPECT_EQ (file.exists(), existed); // never created by open
            juce::MemoryBlock bytesAfter;
            file.loadFileAsData (bytesAfter);
            EXPECT_TRUE (bytesAfter == bytesBefore) << "the file was written to";
            // A failed open must not announce anything to listeners, because there are no banks
            // they could go and read.
            EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");
            // The listener is declared after the manager and so is destroyed first. Removing it
            // here keeps the manager from holding a pointer to a dead object.
            m.removeListener (&listener);
        }
    }
}

TEST_F (PresetDatabase, WritableOpenMigratesMissingBankColumns)
{
    // The expected text is the whole banks table after the open. A bank without a version code
    // receives 65539, the manager's productVersionCode; one that already has 65536 keeps it. The
    // condition column is filled with empty text in both cases.
    struct Case { const char* banksTable; const char* insert; const char* expected; };
    const Case cases[] = {
        { "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)",
          "INSERT INTO banks VALUES (1, 0, 'Old'), (2, 1, 'Older')",
          "1|0|'Old'|65539|''\n2|1|'Older'|65539|''\n" },
        { "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,"
          "created_with_version_code INTEGER NOT NULL)",
          "INSERT INTO banks VALUES (1, 0, 'Old', 65536)",
          "1|0|'Old'|65536|''\n" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.banksTable);
        // Both cases use the same path, so the table of the previous case has to go before the
        // next CREATE TABLE.
        databaseFile().deleteFile();

        {
            Sql sql (databaseFile());
            sql.exec (c.banksTable);
            sql.exec (presetsTable);
            sql.exec (contentsTable);
            sql.exec (c.insert);
        }

        juce::String before;
        {
            // Read-only, the missing columns cannot be added: the open fails and the file stays.
            before = Sql (databaseFile()).snapshot();
            PresetManager readOnly ("Zor TVX", 0, databaseFile());
            EXPECT_FALSE (readOnly.open (false, false));
            EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
        }

        PresetManager m ("Zor TVX", 0, databaseFile());
        ASSERT_TRUE (m.open (true, false)) << m.getLastError();
        // SELECT * also checks the column order, since SQLite appends added columns at the end:
        // first the version code, then the condition.
        EXPECT_EQ (Sql (databaseFile()).rows ("SELECT * FROM banks ORDER BY bankid"), c.expected);
        // The manager must report the migrated value and not one it read before the migration.
        // Bank 0 is the row with bankid 1, giving 65539 in the first case and 65536 in the second.
        EXPECT_EQ (m.getBankCreatedWithVersionCode (0), Sql (databaseFile()).rows ("SELECT created_with_version_code FROM banks WHERE bankid = 1").getIntValue());
        EXPECT_EQ (m.getBankName (0), "Old");
    }
}

TEST_F (PresetDatabase, FixedSlotRepairDeletesStrayRowsAndFillsGapsOnlyWhenWritable)
{
    ASSERT_TRUE (PresetManager::createDatabase (databaseFile()));
    {
        // The bank is to have four slots, but only 0 and 2 are properly filled. Slots 1 and 3 are
        // the gaps, and rows 12, 13 and 14 are the strays.
        Sql sql (databaseFile());
        sql.exec ("INSERT INTO banks VALUES (1, 0, 'B', 65539, '')");
        sql.exec ("INSERT INTO presetcontents VALUES (1, x'01'), (2, x'02'), (3, x'03')");
        // Slots 0, 2, a repeated 2 (the later row goes), 7 (outside 0..3) and -1.
        sql.exec ("INSERT INTO presets VALUES (10, 1, 0, 'zero', 0, 1), (11, 1, 2, 'two', 0, 2), (12, 1, 2, 'again', 0, 3),"
                  " (13, 1, 7, 'seven', 0, NULL), (14, 1, -1, 'minus', 0, NULL)");
    }

    const auto before = Sql (databaseFile()).snapshot();

    {
        PresetManager readOnly ("Zor TVX", 4, databaseFile());
        // A read-only manager cannot repair the slots, and it refuses the file rather than showing
        // a bank with the wrong number of them.
        EXPECT_FALSE (readOnly.open (false, false));
        EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
    }

    PresetManager m ("Zor TVX", 4, databaseFile());
    ASSERT_TRUE (m.open (true, false)) << m.getLastError();
    // The split at 15 depends on the order of the repair. SQLite gives a new row the highest id
    // plus one, so filling the gaps while row 14 still exists yields 15 and 16. If the strays were
    // deleted first, the new rows would get 12 and 13 and show up in this query.
    EXPECT_EQ (Sql (databaseFile()).rows ("SELECT presetid, presetindex, name, contentid FROM presets WHERE presetid < 15 ORDER BY presetid"),
               "10|0|'zero'|1\n11|2|'two'|2\n");
    EXPECT_EQ (Sql (databaseFile()).rows ("SELECT presetindex, name, flag, contentid FROM presets WHERE presetid >= 15 ORDER BY presetindex"),
               "1|''|0|NULL\n3|''|0|NULL\n");
    // The names helper joins the slot names and writes a dot for an empty slot: zero, empty, two,
    // empty.
    EXPECT_EQ (names (m, 0), "zero.two.");

    // Once repaired, the file opens read-only as well.
    m.close();
    EXPECT_TRUE (m.open (false, false));
}

TEST_F (PresetDatabase, NamesWithSqlAndXmlSignificantCharactersRoundTripExactly)
{
    // The samples cover quotes, an injected statement, SQL wildcards and parameter markers, XML
    // markup, UTF-8 sequences of two, three and four bytes, control characters and outer spaces.
    // None of them may be escaped, trimmed or cut on the way to the file and back.
    const juce::String names[] = {
        "it's",
        "''",
        "Robert'); DROP TABLE banks;--",
        "\"double\" and `back` quotes",
        "100% _ \\ ; ?1 :name @x $y",
        "<&> ampersand & angle brackets",
        juce::String::fromUTF8 ("\xc3\x9cml\xc3\xa4ut \xe2\x82\xac \xf0\x9f\x8e\x9b"),
        "line\nbreak\ttab",
        "   padded   ",
    };

    {
        auto m = openManager();

        for (auto& name : names)
        {
            // The same string serves as bank name and allow condition, so both columns are tested
            // with each sample. Position -1 appends, which makes the new bank the last one for the
            // insertPreset below.
            ASSERT_TRUE (m->insertEmptyBank (-1, name, name, false)) << name;
            auto content = stateContent (1);
            ASSERT_TRUE (m->insertPreset (m->getNumBanks() - 1, 0, name, 1, &content, true, false));
        }
    }

    // Reading back through a second, read-only manager proves that the strings come from the file
    // and not from the memory of the manager that wrote them.
    auto m = openManager (0, false);
    Sql sql (databaseFile());
    ASSERT_EQ (m->getNumBanks(), (int) std::size (names));
    // Still three tables: the DROP TABLE inside one of the names was stored as text and never ran.
    EXPECT_EQ (sql.rows ("SELECT COUNT(1) FROM sqlite_master WHERE type = 'table'"), "3\n");

    for (int b = 0; b < m->getNumBanks(); ++b)
    {
        EXPECT_EQ (m->getBankName (b), names[b]);
        EXPECT_EQ (m->getBankAllowCondition (b), names[b]);
        EXPECT_EQ (m->getPresetName (b, 0), names[b]);
    }

    // Stored as plain text, exactly as given.
    EXPECT_EQ (sql.rows ("SELECT name FROM banks WHERE bankindex = 0"), juce::String ("'it's'\n"));
    EXPECT_EQ (sql.rows ("SELECT typeof(bankindex), typeof(name) FROM banks LIMIT 1"), "'integer'|'text'\n");
}

TEST_F (PresetDatabase, LoadingRenumbersBankPositionsInOrderAndWritesThemBack)
{
    ASSERT_TRUE (PresetManager::createDatabase (databaseFile()));
    {
        // Positions 5, 0, 2 and 2 contain gaps and a repeat. Sorting by position and then by
        // bankid gives A, B2, B4, C, which become 0 to 3.
        Sql sql (databaseFile());
        sql.exec ("INSERT INTO banks VALUES (1, 5, 'C', 65539, ''), (2, 0, 'A', 65539, ''), (3, 2, 'B2', 65539, ''),"
                  " (4, 2, 'B4', 65539, '')");
    }

    {
        PresetManager readOnly ("Zor TVX", 0, databaseFile());
        // Unlike a missing column or slot, bad positions do not stop a read-only open. The order
        // is put right in memory and the file keeps 5, 0, 2, 2.
        ASSERT_TRUE (readOnly.open (false, false));
        EXPECT_EQ (bankNames (readOnly), "A,B2,B4,C");
        EXPECT_EQ (Sql (databaseFile()).rows ("SELECT bankindex FROM banks ORDER BY bankid"), "5\n0\n2\n2\n");
    }

    auto m = openManager();
    EXPECT_EQ (bankNames (*m), "A,B2,B4,C");
    EXPECT_EQ (Sql (databaseFile()).rows ("SELECT bankid, bankindex FROM banks ORDER BY bankindex"), "2|0\n3|1\n4|2\n1|3\n");
}

TEST_F (PresetDatabase, EmptySlotReadsWithoutNameOrFlagAndGivesNoContent)
{
    ASSERT_TRUE (PresetManager::createDatabase (databaseFile()));
    // The row still has a name and a flag, but its contentid is NULL. That column alone decides
    // that the slot is empty, and the manager hides the leftovers.
    Sql (databaseFile()).exec ("INSERT INTO banks VALUES (1, 0, 'B', 65539, ''); "
                               "INSERT INTO presets VALUES (7, 1, 0, 'leftover', 1, NULL)");
    auto m = openManager();

    EXPECT_TRUE (m->isPresetEmpty (0, 0));
    EXPECT_EQ (m->getPresetName (0, 0), "");
    EXPECT_EQ (m->getPresetFlag (0, 0), 0);
    EXPECT_EQ (m->getPresetId (0, 0), 7);

    // The block starts with known bytes to show that a failed read, by slot or by preset id,
    // leaves the caller's data as it was.
    juce::MemoryBlock destination ("keep", 4);
    EXPECT_FALSE (m->getPresetContent (0, 0, destination));
    EXPECT_FALSE (m->readPresetContent (7, destination));
    EXPECT_EQ (destination, juce::MemoryBlock ("keep", 4));
}

TEST_F (PresetDatabase, WritableOpenFailsWithoutChangeWhenTheFileIsLocked)
{
    {
        auto m = openManager();
        fill (*m, { { "A", "ab" } });
    }

    const auto before = Sql (databaseFile()).snapshot();

    {
        Sql locker (databaseFile());
        // An exclusive transaction keeps other connections from reading or writing. It is never
        // released while open runs, so the open has to give up in the end; a later test covers a
        // lock that goes away in time.
        locker.exec ("BEGIN EXCLUSIVE");
        PresetManager m ("Zor TVX", 0, databaseFile());
        EXPECT_FALSE (m.open (true, false));
        EXPECT_FALSE (m.isOpen());
        EXPECT_EQ (m.getLastProblem(), PresetManager::Problem::busy) << m.getLastError();
        EXPECT_TRUE (m.getLastError().startsWith ("The database of presets is busy: ")) << m.getLastError();
        // The lock must be gone before the snapshot below, which reads the file through yet
        // another connection.
        locker.exec ("ROLLBACK");
    }

    EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
}

TEST_F (PresetDatabase, WritableOpenFailsOnAReadOnlyFileWhichStillOpensForReading)
{
    // The superuser writes whatever the permission bits say: as root, the case runs as nobody.
    ZOR_RUN_AS_NOBODY_WHEN_ROOT();

    {
        auto m = openManager();
        fill (*m, { { "A", "ab" } });
    }

    const auto before = Sql (databaseFile()).snapshot();
    ASSERT_TRUE (databaseFile().setReadOnly (true));
    {
        PresetManager m ("Zor TVX", 0, databaseFile());
        // The open does not fall back to reading by itself. The caller learns the reason from
        // getLastProblem and can then ask for a read-only open on the same object, as happens
        // here.
        EXPECT_FALSE (m.open (true, false));
        EXPECT_TRUE (m.getLastError().isNotEmpty());
        EXPECT_EQ (m.getLastProblem(), PresetManager::Problem::readOnly) << m.getLastError();
        EXPECT_TRUE (m.open (false, false));
    }
    databaseFile().setReadOnly (false);
    EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
}

TEST_F (PresetDatabase, UserVersionIsReadAndWritten)
{
    auto m = openManager();
    EXPECT_EQ (m->getUserVersion(), 0);
    EXPECT_TRUE (m->setUserVersion (PresetManager::productVersionCode));
    EXPECT_EQ (m->getUserVersion(), 65539);
    EXPECT_EQ (Sql (databaseFile()).rows ("PRAGMA user_version"), "65539\n");

    m->close();
    // A closed manager answers -1, which keeps it apart from an open file whose version is still
    // 0.
    EXPECT_EQ (m->getUserVersion(), -1);
    EXPECT_FALSE (m->setUserVersion (1));
}

TEST_F (PresetDatabase, ColumnCheckTakesOnlyPlainNames)
{
    auto m = openManager();
    Sql sql (databaseFile());
    // The check is static and works on any SQLite handle, here the one of the test's own
    // connection.
    EXPECT_TRUE (PresetManager::columnExists (sql.handle(), "banks", "allow_condition"));
    EXPECT_FALSE (PresetManager::columnExists (sql.handle(), "banks", "no_such_column"));
    // The column "name" does exist in banks, so false can only come from the table argument being
    // refused. The next call does the same for the column argument.
    EXPECT_FALSE (PresetManager::columnExists (sql.handle(), "banks; DROP TABLE banks", "name"));
    EXPECT_FALSE (PresetManager::columnExists (sql.handle(), "banks", "name FROM presets --"));
    EXPECT_EQ (sql.rows ("SELECT COUNT(1) FROM sqlite_master WHERE type = 'table'"), "3\n");
}

TEST_F (PresetDatabase, QuoteSqlDoublesQuotes)
{
    EXPECT_EQ (PresetManager::quoteSql ("it's"), "'it''s'");
    // An empty string keeps its outer quotes and so remains a valid SQL text literal.
    EXPECT_EQ (PresetManager::quoteSql (""), "''");
}

TEST_F (PresetDatabase, DamagedFileIsRefusedWithoutBeingWritten)
{
    {
        auto m = openManager();

        // Eight banks with eight presets each give 64 content rows, enough to spread the file over
        // several pages.
        for (int b = 0; b < 8; ++b)
            fill (*m, { { "Bank", "abcdefgh" } });
    }

    juce::MemoryBlock original;
    ASSERT_TRUE (databaseFile().loadFileAsData (original));
    const int pageSize = Sql (databaseFile()).rows ("PRAGMA page_size").getIntValue();
    // The damage below starts after the first page, so there has to be enough behind it. With
    // pages of 4096 bytes, for example, the file must be larger than 12288.
    ASSERT_GT ((int) original.getSize(), 3 * pageSize);

    struct Case { const char* what; std::function<void (juce::MemoryBlock&)> damage; };
    // The first two cases leave page one intact, so the file still starts like a database and the
    // fault lies further in. The third breaks the signature that SQLite looks for at the start.
    // The fixed seed 7 makes the garbage the same on each run.
    const Case cases[] = {
        { "pages overwritten", [&] (juce::MemoryBlock& b) {
              juce::Random random (7);
              for (size_t i = (size_t) pageSize; i < b.getSize(); ++i)
                  b[i] = (char) random.nextInt (256);
          } },
        { "cut short", [&] (juce::MemoryBlock& b) { b.setSize ((size_t) pageSize + 100); } },
        { "header damaged", [] (juce::MemoryBlock& b) { b[0] = 'X'; } },
    };

    for (auto& c : cases)
    {
        for (bool writable : { true, false })
        {
            SCOPED_TRACE (juce::String (c.what) + (writable ? " (writable)" : " (read-only)"));
            // Each run damages a fresh copy, so faults do not add up from one case to the next.
            auto damaged = original;
            c.damage (damaged);
            ASSERT_TRUE (databaseFile().replaceWithData (damaged.getData(), damaged.getSize()));

            PresetManager m ("Zor TVX", 0, databaseFile());
            EXPECT_FALSE (m.open (writable, true));
            EXPECT_FALSE (m.isOpen());
            EXPECT_TRUE (m.getLastError().isNotEmpty());
            EXPECT_EQ (m.getLastProblem(), PresetManager::Problem::damaged) << m.getLastError();

            juce::MemoryBlock after;
            ASSERT_TRUE (databaseFile().loadFileAsData (after));
            // The comparison is with the damaged bytes, not the original ones: a refused file is
            // neither repaired nor made worse.
            EXPECT_TRUE (after == damaged) << "the damaged file was written to";
        }
    }
}

TEST_F (PresetDatabase, OpenWritesNothingIntoAFileItThenRefuses)
{
    // Each file needs something written by the open (the write probe, a missing bank column,
    // a slot repair, a renumbered bank) and then fails a later step: as a damaged file it must
    // be refused with every byte as it was, and no journal left beside it.
    const char* const oldBanks = "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)";
    struct Case { const char* what; int fixedSlots; juce::StringArray statements; };
    // The first case shows the idea: the open would have to add two bank columns and move bank B
    // from position 3 to 0, but the missing flag column makes the file unusable. In the last case
    // row 10 holds slot 1, so slot 0 gets filled, and only then does deleting slot 9 hit the
    // trigger.
    const Case cases[] = {
        { "old banks table, presets without a flag column", 0,
          { oldBanks, "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
                      "name VARCHAR(255) NOT NULL,contentid INTEGER)",
            contentsTable, "INSERT INTO banks VALUES (1, 3, 'B')" } },
        { "old banks table, contents without a content column", 0,
          { oldBanks, presetsTable, "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY)", "INSERT INTO banks VALUES (1, 0, 'B')" } },
        { "banks without a name column", 0,
          { "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL)", presetsTable, contentsTable } },
        // Injected faults: the slot repair fails after the probe and the column migration.
        { "old banks table, filling a missing slot fails", 2,
          { oldBanks, presetsTable, contentsTable, "INSERT INTO banks VALUES (1, 5, 'B')",
            "INSERT INTO presets VALUES (10, 1, 0, 'zero', 0, NULL)",
            "CREATE TRIGGER fault BEFORE INSERT ON presets BEGIN SELECT RAISE(ABORT, 'injected'); END" } },
        { "deleting a stray slot fails after the gaps were filled", 2,
          { oldBanks, presetsTable, contentsTable, "INSERT INTO banks VALUES (1, 0, 'B')",
            "INSERT INTO presets VALUES (10, 1, 1, 'one', 0, NULL), (11, 1, 9, 'stray', 0, NULL)",
            "CREATE TRIGGER fault BEFORE DELETE ON presets BEGIN SELECT RAISE(ABORT, 'injected'); END" } },
    };

    for (auto& c : cases)
    {
        for (bool writable : { true, false })
        {
            SCOPED_TRACE (juce::String (c.what) + (writable ? " (writable)" : " (read-only)"));
            databaseFile().deleteFile();
            {
                Sql sql (databaseFile());

                for (auto& statement : c.statements)
                    sql.exec (statement);
            }

            juce::MemoryBlock before;
            ASSERT_TRUE (databaseFile().loadFileAsData (before));

            PresetManager m ("Zor TVX", c.fixedSlots, databaseFile());
            juce::StringArray log;
            RecordingListener listener (log);
            m.addListener (&listener);
            EXPECT_FALSE (m.open (writable, true));
            EXPECT_FALSE (m.isOpen());
            EXPECT_TRUE (m.getLastError().isNotEmpty());
            EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");
            m.removeListener (&listener);

            juce::MemoryBlock after;
            ASSERT_TRUE (databaseFile().loadFileAsData (after));
            EXPECT_TRUE (after == before) << "the refused file was written to: " << m.getLastError();
            // A journal left behind would make SQLite treat the next open as recovery after a
            // crash.
            EXPECT_FALSE (databaseFile().getSiblingFile ("presets.db-journal").exists());
        }
    }

    // The same open goes through once the fault is gone, and then writes what it must.
    Sql (databaseFile()).exec ("DROP TRIGGER fault");
    PresetManager m ("Zor TVX", 2, databaseFile());
    ASSERT_TRUE (m.open (true, false)) << m.getLastError();
    // Slot 0 was added by the repair, and slot 1 has the name "one" but no content, so both read
    // as empty.
    EXPECT_EQ (names (m, 0), "..");
    EXPECT_EQ (Sql (databaseFile()).rows ("SELECT allow_condition FROM banks"), "''\n");
}

TEST_F (PresetDatabase, OpenAfterAnotherConnectionReleasesTheFileSucceeds)
{
    {
        auto m = openManager();
        fill (*m, { { "A", "ab" } });
    }

    // Another process writing for a moment while this one starts.
    Sql other (databaseFile());
    // The lock is taken before the thread starts, so the open below meets it already in place.
    other.exec ("BEGIN EXCLUSIVE");
    std::thread releaser ([&] {
        // The open has to wait at least this long for the lock instead of failing at once with
        // busy.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        other.exec ("ROLLBACK");
    });

    PresetManager m ("Zor TVX", 0, databaseFile());
    // EXPECT is needed here: a failed ASSERT would return before the join, and destroying a thread
    // that is still joinable ends the whole program.
    EXPECT_TRUE (m.open (true, false)) << m.getLastError();
    releaser.join();
    EXPECT_EQ (names (m, 0), "ab");
}

TEST_F (PresetDatabase, AWritableOpenOnAFullDiskSaysSoAndLeavesTheFileAsItIs)
{
    {
        auto m = openManager();
        fill (*m, { { "A", "ab" }, { "B", "c" } });
    }

    juce::MemoryBlock before;
    ASSERT_TRUE (databaseFile().loadFileAsData (before));

    {
        // It is declared before the manager and so outlives it: the manager also closes while the
        // disk still counts as full. The end of the block brings the room back.
        const ScopedFullDiskSqlite fullDisk (folder.getFile());
        PresetManager m ("Zor TVX", 0, databaseFile());
        EXPECT_FALSE (m.open (true, false));
        // Without a refused write the test would prove nothing. The file needs no migration or
        // repair, so this shows that a writable open tries to write even then.
        EXPECT_GT (ScopedFullDiskSqlite::writesRefused(), 0);
        EXPECT_EQ (m.getLastProblem(), PresetManager::Problem::diskFull) << m.getLastError();
        EXPECT_TRUE (m.getLastError().containsIgnoreCase ("full")) << m.getLastError();

        // Read-only it opens: nothing of it is lost.
        ASSERT_TRUE (m.open (false, false)) << m.getLastError();
        EXPECT_EQ (names (m, 1), "c");
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (databaseFile().loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the file was written to";
    EXPECT_FALSE (databaseFile().getSiblingFile ("presets.db-journal").exists());

    // With room again, it opens writable with everything in it.
    PresetManager m ("Zor TVX", 0, databaseFile());
    ASSERT_TRUE (m.open (true, false)) << m.getLastError();
    EXPECT_EQ (names (m, 0), "ab");
}
