#include "presets/PresetManager.h"

#include "framework/base/SeparatedStringList.h"
#include "presets/SqlStatement.h"

namespace vq
{
    namespace
    {
        /** Threads inside a transaction, guarded by the process-wide transaction lock (the
            set's own lock), shared by every manager. */
        using TransactionRegistry = juce::SortedSet<juce::Thread::ThreadID, juce::CriticalSection>;

        TransactionRegistry& transactionRegistry()
        {
            static TransactionRegistry registry;
            return registry;
        }

        /** Groups the statements of one change (an immediate transaction, which takes the
            file's write lock at its start, so that a change never has to trade a read lock for
            a write lock while another connection waits for it) or of one model load (a
            deferred one: reads only). Committed only by commit(); a guard that goes out of
            scope without a successful commit rolls everything back, including after a failed
            END (a deferred foreign-key violation leaves the transaction open). */
        class ScopedTransaction
        {
        public:
            enum Kind { forChange, forReading };

            ScopedTransaction (sqlite3* db, Kind kind)
                : connection (db), threadId (juce::Thread::getCurrentThreadId())
            {
                const juce::ScopedLock sl (transactionRegistry().getLock());
                transactionRegistry().add (threadId);
                started = sql::exec (connection, kind == forChange ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION");
                resultCode = sqlite3_extended_errcode (connection);
            }

            virtual ~ScopedTransaction()
            {
                const juce::ScopedLock sl (transactionRegistry().getLock());

                if (started && ! committed && sqlite3_get_autocommit (connection) == 0)
                    sql::exec (connection, "ROLLBACK TRANSACTION");

                transactionRegistry().removeValue (threadId);
            }

            bool hasStarted() const noexcept { return started; }

            /** The result code of the failed BEGIN or END. */
            int getResultCode() const noexcept { return resultCode; }

            bool commit()
            {
                const juce::ScopedLock sl (transactionRegistry().getLock());
                committed = started && sql::exec (connection, "END TRANSACTION");

                if (! committed)
                    resultCode = sqlite3_extended_errcode (connection);

                return committed;
            }

        private:
            sqlite3* connection;
            juce::Thread::ThreadID threadId;
            bool started = false, committed = false;
            int resultCode = SQLITE_OK;

            JUCE_DECLARE_NON_COPYABLE (ScopedTransaction)
        };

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

            if (now - waitingSince >= PresetManager::busyTimeoutMilliseconds)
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

        const juce::String& emptyString()
        {
            static const juce::String empty;
            return empty;
        }
    }

    //==============================================================================
    PresetManager::PresetManager (const juce::String& product, int fixedSlots, const juce::File& file)
        : productName (product), fixedPresetsPerBank (juce::jmax (0, fixedSlots)), databaseFile (file)
    {
    }

    PresetManager::~PresetManager()
    {
        contentConverters.clear();
        close();
        availabilityEvaluator.reset();
        importAdapter.reset();
    }

    //==============================================================================
    namespace
    {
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

    bool PresetManager::createDatabase (const juce::File& file)
    {
        if (file.exists())
            return createSchema (file, false);

        // Made under a temporary name and renamed into place once complete: an interrupted
        // creation leaves no half-made database behind for the next start to refuse.
        juce::TemporaryFile temporary (file);
        return createSchema (temporary.getFile(), true) && temporary.overwriteTargetFileWithTemporary();
    }

    bool PresetManager::open (bool shouldBeWritable, bool notify)
    {
        const WriteScope scope (*this);

        if (connection != nullptr)
            close();

        setLastError_ ({}, Problem::none);

        auto failWith = [this] (const juce::String& why, Problem problem)
        {
            setLastError_ (why, problem);
            closeSilently_();
            return false;
        };

        // Only what SQLite itself reports decides what kind of failure this is: a file that is
        // busy, on a full disk or unreadable for the moment is not a damaged one.
        auto failFromSql = [this] (const juce::String& why, int resultCode)
        {
            failSql_ (why, resultCode);
            closeSilently_();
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
        // the probe below and the column migration would otherwise change it before the model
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

        if (writable && ! passesQuickCheck_())
            return failWith (lastError, lastProblem);

        if (! hasRequiredColumns_())
            return failWith (lastError, lastProblem);

        // Everything the open writes (the probe, the added bank columns, the slot repair and the
        // renumbered bank positions) is one transaction, committed only once the model has
        // loaded: a file the open then refuses keeps every byte.
        if (! migrateAndLoad_())
            return failWith (lastError, lastProblem);

        // A connection setting, which has no effect inside a transaction.
        sql::exec (connection, "PRAGMA foreign_keys = 1");

        if (notify)
        {
            broadcast_ ("pm_do", {});
            callListeners_ ([this] (Listener& l) { l.databaseOpened (this); });
        }

        return true;
    }

    bool PresetManager::migrateAndLoad_()
    {
        std::unique_ptr<ScopedTransaction> transaction; // rolls back unless committed

        if (writable)
        {
            transaction = std::make_unique<ScopedTransaction> (connection, ScopedTransaction::forChange);

            if (! transaction->hasStarted())
                return failSql_ ("The database cannot be written", transaction->getResultCode());

            if (! setUserVersion (getUserVersion()))
                return failSql_ ("The database cannot be written");
        }

        if (! columnExists (connection, "banks", "created_with_version_code"))
            sql::exec (connection, "ALTER TABLE banks ADD COLUMN created_with_version_code INTEGER NOT NULL DEFAULT '65539'");

        if (! columnExists (connection, "banks", "allow_condition"))
            sql::exec (connection, "ALTER TABLE banks ADD COLUMN allow_condition TEXT NOT NULL DEFAULT ''");

        if (fixedPresetsPerBank > 0 && ! repairSlots_())
            return lastError.isNotEmpty() ? false : fail_ ("The preset slots are inconsistent");

        if (! reload())
            return false;

        if (transaction != nullptr && ! transaction->commit())
            return failSql_ ("The database cannot be written", transaction->getResultCode());

        return true;
    }

    bool PresetManager::repairSlots_()
    {
        const int n = fixedPresetsPerBank;
        juce::Array<juce::int64> bankIds;

        {
            sql::Statement banksQuery (connection, "SELECT bankid FROM banks");

            if (! banksQuery.isValid())
                return failSql_ ("Cannot read the banks");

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
                return failSql_ ("Cannot read the preset slots");

            while (slots.nextRow())
            {
                const auto presetId = slots.columnInt64 (0);
                const auto index = slots.columnInt64 (1);

                if (index < 0 || index >= n || seen[(size_t) index])
                {
                    if (! writable)
                        return fail_ ("A bank has a preset slot out of place");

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
                    return fail_ ("A bank lacks preset slots");

                if (! insertPresetRow (bankId, index, {}, 0, 0))
                    return false;
            }
        }

        for (auto presetId : rowsToDelete)
            if (! deletePresetRow (presetId))
                return false;

        return true;
    }

    bool PresetManager::hasRequiredColumns_()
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
                return failSql_ ("Cannot read " + databaseFile.getFullPathName());
        }

        for (auto& [table, column] : required)
            if (! columns[table].contains (column))
                return fail_ ("Not a preset database: " + databaseFile.getFullPathName() + " has no column \"" + juce::String (column)
                              + "\" in table \"" + table + "\"",
                              Problem::damaged);

        return true;
    }

    bool PresetManager::passesQuickCheck_()
    {
        sql::Statement check (connection, "PRAGMA quick_check");
        juce::StringArray findings;

        while (check.nextRow())
            findings.add (check.columnText (0));

        if (check.failed())
            return failSql_ ("Cannot read " + databaseFile.getFullPathName());

        if (findings.size() != 1 || findings[0] != "ok")
            return fail_ ("The database " + databaseFile.getFullPathName() + " is damaged: "
                          + (findings.isEmpty() ? juce::String ("the integrity check gave no answer") : findings.joinIntoString ("; ").substring (0, 500)),
                          Problem::damaged);

        return true;
    }

    void PresetManager::close()
    {
        writable = false;

        if (connection == nullptr)
            return;

        sqlite3_close_v2 (connection);
        connection = nullptr;
        broadcast_ ("pm_dc", {});
        callListeners_ ([this] (Listener& l) { l.databaseClosing (this); });
    }

    void PresetManager::closeSilently_()
    {
        writable = false;
        // A failed open may still hold a statement of its own checks: close_v2 frees the
        // connection once that is finalised, where plain close would refuse and leak it.
        sqlite3_close_v2 (connection);
        connection = nullptr;
    }

    bool PresetManager::isOpen() const noexcept        { return connection != nullptr; }
    bool PresetManager::isWritable() const noexcept    { return connection != nullptr && writable; }

    bool PresetManager::hasOpenTransaction() const
    {
        return connection != nullptr && sqlite3_get_autocommit (connection) == 0;
    }

    juce::String PresetManager::getLastError() const
    {
        const juce::ScopedReadLock sl (lock);
        return lastError;
    }

    PresetManager::Problem PresetManager::getLastProblem() const
    {
        const juce::ScopedReadLock sl (lock);
        return lastProblem;
    }

    PresetManager::Problem PresetManager::problemOfResultCode (int resultCode) noexcept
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

    void PresetManager::setLastError_ (const juce::String& text, Problem problem)
    {
        lastError = text;
        lastProblem = text.isEmpty() && problem == Problem::other ? Problem::none : problem;
    }

    bool PresetManager::fail_ (const juce::String& what, Problem problem)
    {
        setLastError_ (what, problem);
        return false;
    }

    bool PresetManager::failSql_ (const juce::String& what)
    {
        return failSql_ (what, connection != nullptr ? sqlite3_extended_errcode (connection) : SQLITE_CANTOPEN);
    }

    bool PresetManager::failSql_ (const juce::String& what, int resultCode)
    {
        auto problem = problemOfResultCode (resultCode);

        // A call that failed without a result code of its own (a value SQLite refused before
        // running anything) is no trouble of the file's.
        if (problem == Problem::none)
            problem = Problem::other;

        const auto sqliteText = connection != nullptr ? sql::errorText (connection) : juce::String (sqlite3_errstr (resultCode));

        if (problem == Problem::busy)
            setLastError_ ("The database of presets is busy: another program is changing it (" + sqliteText + ")", problem);
        else
            setLastError_ (what.isEmpty() ? sqliteText : what + ": " + sqliteText, problem);

        return false;
    }

    int PresetManager::getUserVersion()
    {
        sql::Statement statement (connection, "PRAGMA user_version;");

        if (! statement.isValid())
            return -1;

        int version = -1;

        while (statement.nextRow())
            version = statement.columnInt (0);

        return statement.failed() ? -1 : version;
    }

    bool PresetManager::setUserVersion (int version)
    {
        // A pragma takes no parameters; the text is made from an integer only.
        const auto text = "PRAGMA user_version = " + juce::String (version);
        return sql::exec (connection, text.toRawUTF8());
    }

    bool PresetManager::columnExists (sqlite3* db, const juce::String& table, const juce::String& column)
    {
        // Identifiers cannot be bound, so only plain lower-case names are put into the text.
        const auto isPlainName = [] (const juce::String& name) { return name.isNotEmpty() && name.containsOnly ("abcdefghijklmnopqrstuvwxyz_"); };

        if (! isPlainName (table) || ! isPlainName (column))
            return false;

        const auto text = "SELECT " + column + " FROM " + table;
        sql::Statement statement (db, text.toRawUTF8());
        return statement.get() != nullptr;
    }

    juce::String PresetManager::quoteSql (const juce::String& text)
    {
        return "'" + text.replace ("'", "''") + "'";
    }

    //==============================================================================
    void PresetManager::addListener (Listener* l)      { listeners.add (l); }
    void PresetManager::removeListener (Listener* l)   { listeners.remove (l); }

    void PresetManager::leaveWrite_()
    {
        std::vector<std::function<void()>> due;

        if (--writeDepth == 0)
            due.swap (pendingNotifications);

        lock.exitWrite();

        for (auto& notification : due)
            notification();
    }

    void PresetManager::notify_ (std::function<void()> notification)
    {
        // Inside a scope of the write lock (only its holder gets here then) the notification
        // waits until the lock is released; close() and the destructor, which take no lock,
        // notify at once.
        if (writeDepth > 0 && lock.tryEnterWrite())
        {
            const bool queued = writeDepth > 0;

            if (queued)
                pendingNotifications.push_back (std::move (notification));

            lock.exitWrite();

            if (queued)
                return;
        }

        if (notification != nullptr)
            notification();
    }

    void PresetManager::broadcast_ (const char* word, const std::vector<int>& numbers)
    {
        SeparatedStringList items ({}, ';');
        items.add (juce::String (word));

        for (auto n : numbers)
            items.add (n);

        notify_ ([this, message = items.join()] { sendActionMessage (message); });
    }

    // g++ 12 reports a false dangling pointer for the iterator that juce::ListenerList links
    // into itself during a call (it is unlinked before the call returns).
   #if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wdangling-pointer"
   #endif
    void PresetManager::callListeners_ (std::function<void (Listener&)> call)
    {
        notify_ ([this, call = std::move (call)] { listeners.call ([&] (Listener& l) { call (l); }); });
    }
   #if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic pop
   #endif

    //==============================================================================
    const PresetManager::BankEntry* PresetManager::bankAt_ (int bank) const
    {
        if (connection == nullptr || ! juce::isPositiveAndBelow (bank, bankIdsByPosition.size()))
            return nullptr;

        const auto found = banks.find (bankIdsByPosition.getUnchecked (bank));
        return found == banks.end() ? nullptr : &found->second;
    }

    PresetManager::Slot PresetManager::slotAt_ (int bank, int preset) const
    {
        Slot slot;

        if (auto* entry = bankAt_ (bank))
        {
            if (juce::isPositiveAndBelow (preset, entry->presetIds.size()))
            {
                slot.presetId = entry->presetIds.getUnchecked (preset);
                const auto found = presets.find (slot.presetId);

                if (found != presets.end())
                    slot.entry = &found->second;
            }
        }

        return slot;
    }

    int PresetManager::clampBankPosition_ (int position) const
    {
        const int count = bankIdsByPosition.size();
        return position < 0 || position > count ? count : position;
    }

    int PresetManager::getNumBanks() const
    {
        const juce::ScopedReadLock sl (lock);
        return connection == nullptr ? 0 : bankIdsByPosition.size();
    }

    const juce::String& PresetManager::getBankName (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->name : emptyString();
    }

    int PresetManager::getBankCreatedWithVersionCode (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->createdWithVersionCode : -1;
    }

    juce::String PresetManager::getBankAllowCondition (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->allowCondition : juce::String();
    }

    juce::int64 PresetManager::getBankId (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        return bankAt_ (bank) != nullptr ? bankIdsByPosition.getUnchecked (bank) : -1;
    }

    bool PresetManager::isBankAvailable (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr && entry->available;
    }

    bool PresetManager::isBankEmpty (int bank, bool requireEmptyName) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);

        if (entry == nullptr)
            return true;

        if (requireEmptyName && entry->name.isNotEmpty())
            return false;

        if (fixedPresetsPerBank == 0)
            return entry->presetIds.isEmpty();

        for (int i = 0; i < entry->presetIds.size(); ++i)
            if (auto* preset = slotAt_ (bank, i).entry; preset != nullptr && preset->contentId != 0)
                return false;

        return true;
    }

    int PresetManager::getNumPresetsInBank (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->presetIds.size() : 0;
    }

    const juce::String& PresetManager::getPresetNameReference (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = slotAt_ (bank, preset).entry;
        return entry != nullptr ? entry->name : emptyString();
    }

    int PresetManager::getPresetFlag (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = slotAt_ (bank, preset).entry;
        return entry != nullptr ? entry->flag : 0;
    }

    bool PresetManager::findPresetById (juce::int64 presetId, int& bank, int& preset) const
    {
        const juce::ScopedReadLock sl (lock);

        if (connection == nullptr || presetId == 0)
            return false;

        for (int b = 0; b < bankIdsByPosition.size(); ++b)
        {
            if (auto* entry = bankAt_ (b))
            {
                const int slot = entry->presetIds.indexOf (presetId);

                if (slot >= 0)
                {
                    bank = b;
                    preset = slot;
                    return true;
                }
            }
        }

        return false;
    }

    bool PresetManager::isPresetEmpty (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = slotAt_ (bank, preset).entry;
        return entry == nullptr || entry->contentId == 0;
    }

    juce::String PresetManager::getPresetName (int bank, int preset) const
    {
        return getPresetNameReference (bank, preset);
    }

    juce::int64 PresetManager::getPresetId (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);

        if (connection == nullptr || bankAt_ (bank) == nullptr)
            return -1;

        const auto slot = slotAt_ (bank, preset);
        return slot.entry != nullptr ? slot.presetId : -1;
    }

    bool PresetManager::getPresetContent (int bank, int preset, juce::MemoryBlock& destination) const
    {
        const juce::ScopedReadLock sl (lock);

        if (connection == nullptr)
            return false;

        const auto slot = slotAt_ (bank, preset);
        return slot.entry != nullptr && readPresetContent (slot.presetId, destination);
    }

    bool PresetManager::readPresetContent (juce::int64 presetId, juce::MemoryBlock& destination) const
    {
        const juce::ScopedReadLock sl (lock);

        const auto found = presets.find (presetId);

        if (connection == nullptr || found == presets.end() || found->second.contentId == 0)
            return false;

        sql::Statement statement (connection, "SELECT content FROM presetcontents WHERE contentid = ?1");
        statement.bind (1, found->second.contentId);

        if (! statement.nextRow())
            return false;

        const auto bytes = sqlite3_column_bytes (statement.get(), 0);
        const auto* data = sqlite3_column_blob (statement.get(), 0);

        if (bytes <= 0 || data == nullptr)
            return false;

        destination.replaceAll (data, (size_t) bytes);
        return true;
    }

    //==============================================================================
    bool PresetManager::reload()
    {
        const WriteScope scope (*this);

        if (connection == nullptr)
            return false;

        // Read in one transaction of its own unless a change's is open, so that the model is
        // what one moment of the file holds, even while another process changes it.
        std::unique_ptr<ScopedTransaction> transaction;

        if (sqlite3_get_autocommit (connection) != 0)
        {
            transaction = std::make_unique<ScopedTransaction> (connection, writable ? ScopedTransaction::forChange
                                                                                      : ScopedTransaction::forReading);

            if (! transaction->hasStarted())
                return failSql_ ("Cannot read the banks and presets", transaction->getResultCode());
        }

        Model model;

        if (! loadModel_ (model))
            return false;

        if (transaction != nullptr && ! transaction->commit())
            return failSql_ ("Cannot read the banks and presets", transaction->getResultCode());

        applyModel_ (std::move (model));
        return true;
    }

    bool PresetManager::loadModel_ (Model& model)
    {
        auto& loadedBanks = model.banks;
        auto& loadedPresets = model.presets;
        auto& positions = model.bankIdsByPosition;
        const auto failed = [this] { return failSql_ ("Cannot read the banks and presets"); };

        int bankCount = 0;

        {
            sql::Statement count (connection, "SELECT COUNT(1) FROM banks");

            if (! count.nextRow())
                return failed();

            bankCount = juce::jmax (0, count.columnInt (0));
        }

        positions.insertMultiple (0, 0, bankCount);
        juce::Array<std::pair<juce::int64, int>> renumber;

        {
            sql::Statement bankQuery (connection, "SELECT bankid, bankindex, name, created_with_version_code, allow_condition "
                                                  "FROM banks ORDER BY bankindex, bankid");

            if (! bankQuery.isValid())
                return failed();

            for (int k = 0; k < bankCount; ++k)
            {
                if (! bankQuery.nextRow())
                {
                    if (bankQuery.failed())
                        return failed();

                    break;
                }

                const auto bankId = bankQuery.columnInt64 (0);

                if (bankQuery.columnInt64 (1) != k && writable)
                    renumber.add ({ bankId, k });

                BankEntry entry;
                entry.name = bankQuery.columnText (2);
                entry.createdWithVersionCode = bankQuery.columnInt (3);
                entry.allowCondition = bankQuery.columnText (4);
                entry.available = true;

                int slots = fixedPresetsPerBank;

                if (slots == 0)
                {
                    sql::Statement countSlots (connection, "SELECT COUNT(1) FROM presets WHERE bankid = ?1");
                    countSlots.bind (1, bankId);

                    if (! countSlots.nextRow())
                        return failed();

                    slots = juce::jmax (0, countSlots.columnInt (0));
                }

                entry.presetIds.insertMultiple (0, 0, slots);
                loadedBanks[bankId] = std::move (entry);
                positions.set (k, bankId);
            }
        }

        for (auto& [bankId, position] : renumber)
            setBankIndexRow (bankId, position);

        {
            sql::Statement presetQuery (connection, "SELECT presetid, bankid, presetindex, name, contentid, flag FROM presets");

            if (! presetQuery.isValid())
                return failed();

            while (presetQuery.nextRow())
            {
                PresetEntry entry;
                const auto presetId = presetQuery.columnInt64 (0);
                const auto bankId = presetQuery.columnInt64 (1);
                const auto index = presetQuery.columnInt64 (2);
                entry.contentId = presetQuery.columnIsNull (4) ? 0 : presetQuery.columnInt64 (4);

                if (entry.contentId != 0)
                {
                    entry.name = presetQuery.columnText (3);
                    entry.flag = presetQuery.columnInt (5);
                }

                loadedPresets[presetId] = std::move (entry);

                // Rows of unknown banks or outside their bank's slots stay out of the slot lists.
                const auto bank = loadedBanks.find (bankId);

                if (bank != loadedBanks.end() && index >= 0 && index < bank->second.presetIds.size())
                    bank->second.presetIds.set ((int) index, presetId);
            }

            if (presetQuery.failed())
                return failed();
        }

        return true;
    }

    void PresetManager::applyModel_ (Model&& model)
    {
        banks.swap (model.banks);
        presets.swap (model.presets);
        bankIdsByPosition.swapWith (model.bankIdsByPosition);
        refreshBankAvailability (true);
    }

    bool PresetManager::refreshBankAvailability (bool notify)
    {
        bool changed = false;

        for (auto& [id, entry] : banks)
        {
            const bool available = availabilityEvaluator == nullptr || availabilityEvaluator->isAvailable (entry.allowCondition);
            changed = changed || available != entry.available;
            entry.available = available;
        }

        if (changed && notify)
            callListeners_ ([this] (Listener& l) { l.bankAvailabilityChanged (this); });

        return changed;
    }

    //==============================================================================
    bool PresetManager::runChange_ (const std::function<bool()>& rows, bool reloadAfter, const std::function<void()>& announce)
    {
        setLastError_ ({}, Problem::none);
        Model model;
        bool ok = false;

        {
            ScopedTransaction transaction (connection, ScopedTransaction::forChange);

            if (! transaction.hasStarted())
                failSql_ ("Cannot start a transaction", transaction.getResultCode());
            else if (rows() && (! reloadAfter || loadModel_ (model)))
                ok = transaction.commit() || failSql_ ("Cannot commit the change", transaction.getResultCode());

            if (! ok && lastError.isEmpty())
                failSql_ ("The change failed");
        }

        // A refused change leaves the file as it was, and so the model: it is not read again
        // (the file may be busy now), and nothing is announced.
        if (! ok)
            return false;

        // The model is read inside the change's transaction: what was committed, and nothing
        // another process wrote in between.
        if (reloadAfter)
            applyModel_ (std::move (model));

        if (announce != nullptr)
            announce();

        return true;
    }

    //==============================================================================
    void PresetManager::setAvailabilityEvaluator (std::unique_ptr<AvailabilityEvaluator> evaluator)
    {
        const WriteScope scope (*this);
        availabilityEvaluator = std::move (evaluator);
        refreshBankAvailability (true);
    }

    void PresetManager::addContentConverter (const juce::String& foreignProductName, std::unique_ptr<ContentConverter> converter)
    {
        const juce::ScopedWriteLock sl (lock);
        contentConverters[foreignProductName] = std::move (converter);
    }

    void PresetManager::setImportAdapter (std::unique_ptr<ImportAdapter> adapter)
    {
        const juce::ScopedWriteLock sl (lock);
        importAdapter = std::move (adapter);
    }
}
