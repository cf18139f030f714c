#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace vq
{
    /** The SQL side of one preset database file: its connection (opened, checked and closed
        here), its transactions, its row operations and the classification of what went wrong.
        It holds no lock and no model: the preset manager calls it under its own lock. */
    class PresetStore
    {
    public:
        /** How long a statement waits for another connection's lock on the file before it
            gives up with "busy". */
        static constexpr int busyTimeoutMilliseconds = 1500;

        /** What kind of trouble the last failed open or change ran into, from SQLite's result
            codes. Only `damaged` says anything about the file itself: SQLite found it corrupt or
            no database, it failed its integrity check, or it lacks the preset tables. */
        enum class Problem
        {
            none,
            damaged,
            busy,       // another connection holds the file (SQLITE_BUSY, SQLITE_LOCKED)
            diskFull,   // SQLITE_FULL
            ioError,    // SQLITE_IOERR
            readOnly,   // SQLITE_READONLY, or no write access to the file
            cannotOpen, // SQLITE_CANTOPEN, SQLITE_PERM, SQLITE_AUTH
            other       // anything else (a refused value, out of memory, ...)
        };

        /** The kind of problem a (primary or extended) SQLite result code stands for. */
        static Problem problemOfResultCode (int resultCode) noexcept;

        /** Creates the file with the empty schema; true when every statement succeeded. */
        static bool createDatabase (const juce::File& file);

        static bool columnExists (sqlite3* db, const juce::String& table, const juce::String& column);

        /** A text as an SQL literal: quotes around it, every quote doubled. */
        static juce::String quoteSql (const juce::String& text);

        //==============================================================================
        explicit PresetStore (const juce::File& databaseFile);
        ~PresetStore();

        /** Opens the file read-only or read-write and checks it: that it can be read (its user
            version goes to `userVersion`), write access when writable, the preset tables, the
            integrity check when writable and the required columns. On failure the connection
            is closed, the reason is set and the answer is false. */
        bool open (bool writable, int& userVersion);

        /** Closes the connection (when there is one) and clears the writable flag. */
        void close();

        sqlite3* getConnection() const noexcept { return connection; }
        bool isOpen() const noexcept { return connection != nullptr; }
        bool isWritable() const noexcept { return connection != nullptr && writable; }

        /** True while the connection is inside a transaction. */
        bool hasOpenTransaction() const;

        /** "PRAGMA user_version" of the file; -1 when it cannot be read. */
        int getUserVersion();
        bool setUserVersion (int version);

        //============================================================================== errors
        const juce::String& getLastError() const noexcept { return lastError; }
        Problem getLastProblem() const noexcept { return lastProblem; }
        void setLastError (const juce::String&, Problem = Problem::other);

        /** Sets the reason and answers false. */
        bool fail (const juce::String& what, Problem = Problem::other);

        /** Records a failure of the SQLite call just made on the connection: its kind from the
            connection's result code, and `what` with SQLite's text (a busy file gets the text
            that says so). Answers false. */
        bool failSql (const juce::String& what);
        bool failSql (const juce::String& what, int resultCode);

        //============================================================================== transactions
        /** Groups the statements of one change (an immediate transaction, which takes the
            file's write lock at its start, so that a change never has to trade a read lock for
            a write lock while another connection waits for it) or of one model load (a
            deferred one: reads only). Committed only by commit(); a guard that goes out of
            scope without a successful commit rolls everything back, including after a failed
            END (a deferred foreign-key violation leaves the transaction open). */
        class Transaction
        {
        public:
            enum Kind { forChange, forReading };

            Transaction (sqlite3* db, Kind kind);
            virtual ~Transaction();

            bool hasStarted() const noexcept { return started; }

            /** The result code of the failed BEGIN or END. */
            int getResultCode() const noexcept { return resultCode; }

            bool commit();

        private:
            sqlite3* connection;
            juce::Thread::ThreadID threadId;
            bool started = false, committed = false;
            int resultCode = 0;

            JUCE_DECLARE_NON_COPYABLE (Transaction)
        };

        //============================================================================== rows
        /** Row operations: one statement each with every value bound as a parameter, meant to
            run inside an editing operation's transaction. They answer nullopt or false when the
            statement fails (the reason is in getLastError()); an insert never answers an id
            that it did not create. */
        std::optional<juce::int64> insertBankRow (int bankIndex, const juce::String& name, int createdWithVersionCode,
                                                  const juce::String& allowCondition);
        std::optional<juce::int64> insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name, int flag,
                                                    juce::int64 contentId);
        std::optional<juce::int64> insertContentRow (const juce::MemoryBlock& content);
        bool deleteBankRow (juce::int64 bankId);
        bool deletePresetRow (juce::int64 presetId);
        bool deletePresetsOfBank (juce::int64 bankId);
        bool deleteContentRow (juce::int64 contentId);
        bool setBankIndexRow (juce::int64 bankId, int bankIndex);
        bool setBankNameRow (juce::int64 bankId, const juce::String& name);
        bool setPresetIndexRow (juce::int64 presetId, int presetIndex);
        bool setPresetNameRow (juce::int64 presetId, const juce::String& name);
        bool setPresetContentIdRow (juce::int64 presetId, juce::int64 contentId);
        bool setPresetFlagRow (juce::int64 presetId, int flag);
        bool shiftBankIndices (bool up, int from, bool fromInclusive, int to, bool toInclusive);
        bool shiftPresetIndices (bool up, juce::int64 bankId, int from, bool fromInclusive, int to, bool toInclusive);

        /** Gives every bank of a file with `fixedSlots` slots a bank exactly one row per slot:
            rows out of place are deleted and missing ones added when writable; a read-only
            file with such rows is refused. */
        bool repairSlots (int fixedSlots);

    private:
        bool execute (const char* sql, const std::function<bool (sqlite3_stmt*)>& bind);
        bool passesQuickCheck();
        bool hasRequiredColumns();

        juce::File databaseFile;
        sqlite3* connection = nullptr;
        bool writable = false;
        juce::String lastError;
        Problem lastProblem = Problem::none;

        JUCE_DECLARE_NON_COPYABLE (PresetStore)
    };
}
