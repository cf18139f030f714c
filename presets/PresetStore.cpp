// The SQL side of a preset database: the connection and its checks, transactions, the
// classification of failures and the user version. The row operations are in
// PresetDatabaseRows.cpp.

#include "presets/PresetStore.h"

#include "presets/SqlStatement.h"

namespace vq
{
    namespace
    {
        /** Threads inside a transaction, guarded by the process-wide transaction lock (the
            set's own lock), shared by every store. */
        using TransactionRegistry = juce::SortedSet<juce::Thread::ThreadID, juce::CriticalSection>;

        TransactionRegistry& transactionRegistry()
        {
            static TransactionRegistry registry;
            return registry;
        }

        /** SQLite's busy handler: waits for another connection's lock up to the time-out. SQLite's
            own time-out backs off to 100 ms between tries, and beside a process that writes one
            change after another it may keep missing the moments the file is free; this one
            tries again every few milliseconds. */
        int waitForTheOtherConnection (void*, int triesSoFar)
        {
            thread_local double waitingSince = 0;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (triesSoFar == 0)
                waitingSince = now;

            if (now - waitingSince >= PresetStore::busyTimeoutMilliseconds)
                return 0;

            sqlite3_sleep (2);
            return 1;
        }

        /** Opens a connection that waits for the locks of other connections to the file. */
        int openConnection (const juce::File& file, int flags, sqlite3*& db)
        {
            const int result = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, flags, nullptr);

            if (db != nullptr)
                sqlite3_busy_handler (db, waitForTheOtherConnection, nullptr);

            return result;
        }

        bool createSchema (const juce::File& file, bool withoutJournal)
        {
            sqlite3* db = nullptr;
            bool ok = openConnection (file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db) == SQLITE_OK;

            static const char* const schema[] = {
                "PRAGMA foreign_keys = 1",
                "PRAGMA user_version = 0",
                "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,"
                "created_with_version_code INTEGER NOT NULL,allow_condition TEXT NOT NULL DEFAULT '')",
                "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)",
                "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
                "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,"
                "FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,"
                "FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED)"
            };

            // A file that nobody sees before it is complete needs no journal (which would be
            // left behind, under a name of its own, when the process is killed).
            if (ok && withoutJournal)
                ok = sql::exec (db, "PRAGMA journal_mode = OFF");

            for (auto* statement : schema)
                if (ok)
                    ok = sql::exec (db, statement);

            sqlite3_close (db);
            return ok;
        }
    }

    //============================================================================== transactions
    PresetStore::Transaction::Transaction (sqlite3* db, Kind kind)
        : connection (db), threadId (juce::Thread::getCurrentThreadId())
    {
        const juce::ScopedLock sl (transactionRegistry().getLock());
        transactionRegistry().add (threadId);
        started = sql::exec (connection, kind == forChange ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION");
        resultCode = sqlite3_extended_errcode (connection);
    }

    PresetStore::Transaction::~Transaction()
    {
        const juce::ScopedLock sl (transactionRegistry().getLock());

        if (started && ! committed && sqlite3_get_autocommit (connection) == 0)
            sql::exec (connection, "ROLLBACK TRANSACTION");

        transactionRegistry().removeValue (threadId);
    }

    bool PresetStore::Transaction::commit()
    {
        const juce::ScopedLock sl (transactionRegistry().getLock());
        committed = started && sql::exec (connection, "END TRANSACTION");

        if (! committed)
            resultCode = sqlite3_extended_errcode (connection);

        return committed;
    }

    //============================================================================== the file
    PresetStore::PresetStore (const juce::File& file) : databaseFile (file)
    {
    }

    PresetStore::~PresetStore()
    {
        close();
    }

    bool PresetStore::createDatabase (const juce::File& file)
    {
        if (file.exists())
            return createSchema (file, false);

        // Made under a temporary name and renamed into place once complete: an interrupted
        // creation leaves no half-made database behind for the next start to refuse.
        juce::TemporaryFile temporary (file);
        return createSchema (temporary.getFile(), true) && temporary.overwriteTargetFileWithTemporary();
    }

    bool PresetStore::open (bool shouldBeWritable, int& userVersion)
    {
        auto failWith = [this] (const juce::String& why, Problem problem)
        {
            setLastError (why, problem);
            close();
            return false;
        };

        // Only what SQLite itself reports decides what kind of failure this is: a file that is
        // busy, on a full disk or unreadable for the moment is not a damaged one.
        auto failFromSql = [this] (const juce::String& why, int resultCode)
        {
            failSql (why, resultCode);
            close();
            return false;
        };

        const int flags = shouldBeWritable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;

        if (const int result = openConnection (databaseFile, flags, connection); result != SQLITE_OK)
            return failFromSql ("Cannot open " + databaseFile.getFullPathName(), result);

        writable = shouldBeWritable;
        userVersion = -1;

        if (connection == nullptr)
        {
            writable = false;
            return false;
        }

        userVersion = getUserVersion();

        if (userVersion < 0)
            return failFromSql ("Cannot read " + databaseFile.getFullPathName(), sqlite3_extended_errcode (connection));

        if (writable && databaseFile.exists() && ! databaseFile.hasWriteAccess())
            return failWith ("No write access to " + databaseFile.getFullPathName(), Problem::readOnly);

        // Nothing is written into an empty file, another program's database or a damaged file:
        // the manager's probe and column migration would otherwise change it before the model
        // load finds that it cannot be read.
        for (auto* table : { "banks", "presets", "presetcontents" })
        {
            sql::Statement lookup (connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
            lookup.bind (1, juce::String (table));

            if (! lookup.nextRow())
            {
                if (lookup.failed())
                    return failFromSql ("Cannot read " + databaseFile.getFullPathName(), sqlite3_extended_errcode (connection));

                return failWith ("Not a preset database: " + databaseFile.getFullPathName() + " has no table \"" + table + "\"",
                                 Problem::damaged);
            }
        }

        if (writable && ! passesQuickCheck())
            return failWith (lastError, lastProblem);

        if (! hasRequiredColumns())
            return failWith (lastError, lastProblem);

        return true;
    }

    void PresetStore::close()
    {
        writable = false;

        // A failed open may still hold a statement of its own checks: close_v2 frees the
        // connection once that is finalised, where plain close would refuse and leak it.
        if (connection != nullptr)
            sqlite3_close_v2 (connection);

        connection = nullptr;
    }

    bool PresetStore::hasRequiredColumns()
    {
        // The bank columns added by the open are not required; everything else the model load
        // and the editing operations read is. The columns are read from the file, so that a
        // file SQLite cannot read at the moment is told apart from one that lacks them.
        static const char* const required[][2] = {
            { "banks", "bankid" }, { "banks", "bankindex" }, { "banks", "name" },
            { "presets", "presetid" }, { "presets", "bankid" }, { "presets", "presetindex" }, { "presets", "name" },
            { "presets", "flag" }, { "presets", "contentid" },
            { "presetcontents", "contentid" }, { "presetcontents", "content" }
        };

        std::map<juce::String, juce::StringArray> columns;

        for (auto* table : { "banks", "presets", "presetcontents" })
        {
            // A pragma takes no parameters; the table names are fixed texts.
            const auto text = juce::String ("PRAGMA table_info(") + table + ")";
            sql::Statement info (connection, text.toRawUTF8());

            while (info.nextRow())
                columns[table].add (info.columnText (1));

            if (info.failed())
                return failSql ("Cannot read " + databaseFile.getFullPathName());
        }

        for (auto& [table, column] : required)
            if (! columns[table].contains (column))
                return fail ("Not a preset database: " + databaseFile.getFullPathName() + " has no column \"" + juce::String (column)
                              + "\" in table \"" + table + "\"",
                              Problem::damaged);

        return true;
    }

    bool PresetStore::passesQuickCheck()
    {
        sql::Statement check (connection, "PRAGMA quick_check");
        juce::StringArray findings;

        while (check.nextRow())
            findings.add (check.columnText (0));

        if (check.failed())
            return failSql ("Cannot read " + databaseFile.getFullPathName());

        if (findings.size() != 1 || findings[0] != "ok")
            return fail ("The database " + databaseFile.getFullPathName() + " is damaged: "
                          + (findings.isEmpty() ? juce::String ("the integrity check gave no answer") : findings.joinIntoString ("; ").substring (0, 500)),
                          Problem::damaged);

        return true;
    }

    bool PresetStore::repairSlots (int fixedSlots)
    {
        const int n = fixedSlots;
        juce::Array<juce::int64> bankIds;

        {
            sql::Statement banksQuery (connection, "SELECT bankid FROM banks");

            if (! banksQuery.isValid())
                return failSql ("Cannot read the banks");

            while (banksQuery.nextRow())
                bankIds.add (banksQuery.columnInt64 (0));
        }

        // A writable file is repaired inside the open's transaction: entirely or not at all.
        juce::Array<juce::int64> rowsToDelete;

        for (auto bankId : bankIds)
        {
            std::vector<bool> seen ((size_t) n, false);
            sql::Statement slots (connection, "SELECT presetid, presetindex, contentid FROM presets WHERE bankid = ?1");
            slots.bind (1, bankId);

            if (! slots.isValid())
                return failSql ("Cannot read the preset slots");

            while (slots.nextRow())
            {
                const auto presetId = slots.columnInt64 (0);
                const auto index = slots.columnInt64 (1);

                if (index < 0 || index >= n || seen[(size_t) index])
                {
                    if (! writable)
                        return fail ("A bank has a preset slot out of place");

                    rowsToDelete.add (presetId);
                }
                else
                {
                    seen[(size_t) index] = true;
                }
            }

            for (int index = 0; index < n; ++index)
            {
                if (seen[(size_t) index])
                    continue;

                if (! writable)
                    return fail ("A bank lacks preset slots");

                if (! insertPresetRow (bankId, index, {}, 0, 0))
                    return false;
            }
        }

        for (auto presetId : rowsToDelete)
            if (! deletePresetRow (presetId))
                return false;

        return true;
    }

    bool PresetStore::hasOpenTransaction() const
    {
        return connection != nullptr && sqlite3_get_autocommit (connection) == 0;
    }

    PresetStore::Problem PresetStore::problemOfResultCode (int resultCode) noexcept
    {
        switch (resultCode & 0xff)
        {
            case SQLITE_OK:         return Problem::none;
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:     return Problem::damaged;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:     return Problem::busy;
            case SQLITE_FULL:       return Problem::diskFull;
            case SQLITE_IOERR:      return Problem::ioError;
            case SQLITE_READONLY:   return Problem::readOnly;
            case SQLITE_CANTOPEN:
            case SQLITE_PERM:
            case SQLITE_AUTH:       return Problem::cannotOpen;
            default:                return Problem::other;
        }
    }

    void PresetStore::setLastError (const juce::String& text, Problem problem)
    {
        lastError = text;
        lastProblem = text.isEmpty() && problem == Problem::other ? Problem::none : problem;
    }

    bool PresetStore::fail (const juce::String& what, Problem problem)
    {
        setLastError (what, problem);
        return false;
    }

    bool PresetStore::failSql (const juce::String& what)
    {
        return failSql (what, connection != nullptr ? sqlite3_extended_errcode (connection) : SQLITE_CANTOPEN);
    }

    bool PresetStore::failSql (const juce::String& what, int resultCode)
    {
        auto problem = problemOfResultCode (resultCode);

        // A call that failed without a result code of its own (a value SQLite refused before
        // running anything) is no trouble of the file's.
        if (problem == Problem::none)
            problem = Problem::other;

        const auto sqliteText = connection != nullptr ? sql::errorText (connection) : juce::String (sqlite3_errstr (resultCode));

        if (problem == Problem::busy)
            setLastError ("The database of presets is busy: another program is changing it (" + sqliteText + ")", problem);
        else
            setLastError (what.isEmpty() ? sqliteText : what + ": " + sqliteText, problem);

        return false;
    }

    int PresetStore::getUserVersion()
    {
        sql::Statement statement (connection, "PRAGMA user_version;");

        if (! statement.isValid())
            return -1;

        int version = -1;

        while (statement.nextRow())
            version = statement.columnInt (0);

        return statement.failed() ? -1 : version;
    }

    bool PresetStore::setUserVersion (int version)
    {
        // A pragma takes no parameters; the text is made from an integer only.
        const auto text = "PRAGMA user_version = " + juce::String (version);
        return sql::exec (connection, text.toRawUTF8());
    }

    bool PresetStore::columnExists (sqlite3* db, const juce::String& table, const juce::String& column)
    {
        // Identifiers cannot be bound, so only plain lower-case names are put into the text.
        const auto isPlainName = [] (const juce::String& name) { return name.isNotEmpty() && name.containsOnly ("abcdefghijklmnopqrstuvwxyz_"); };

        if (! isPlainName (table) || ! isPlainName (column))
            return false;

        const auto text = "SELECT " + column + " FROM " + table;
        sql::Statement statement (db, text.toRawUTF8());
        return statement.get() != nullptr;
    }

    juce::String PresetStore::quoteSql (const juce::String& text)
    {
        return "'" + text.replace ("'", "''") + "'";
    }
}
