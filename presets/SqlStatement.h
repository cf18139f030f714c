#pragma once

// Small RAII helpers over the SQLite C interface used by the preset manager: a compiled
// statement with bound parameters, and the scoped transaction of one editing operation.

#include <juce_core/juce_core.h>

#include <sqlite3.h>

namespace vq::sql
{
    /** One statement compiled for one use, finalized on every path. Values are always bound as
        parameters; a failed bind makes every later step fail. */
    class Statement
    {
    public:
        Statement (sqlite3* db, const char* text);
        ~Statement();

        bool isValid() const noexcept { return statement != nullptr && bindsOk; }
        sqlite3_stmt* get() const noexcept { return statement; }

        Statement& bind (int index, juce::int64 value);
        Statement& bind (int index, int value) { return bind (index, (juce::int64) value); }
        Statement& bind (int index, const juce::String& text);
        Statement& bindBlob (int index, const juce::MemoryBlock& data);
        Statement& bindNull (int index);

        /** Steps to the next row; false at the end or on an error (see failed()). */
        bool nextRow();

        /** Runs a statement without result rows; true when it completed. */
        bool run();

        bool failed() const noexcept { return ! bindsOk || statement == nullptr || (lastResult != SQLITE_ROW && lastResult != SQLITE_DONE && lastResult != SQLITE_OK); }

        int columnInt (int column) const;
        juce::int64 columnInt64 (int column) const;
        juce::String columnText (int column) const;
        bool columnIsNull (int column) const;

    private:
        sqlite3_stmt* statement = nullptr;
        bool bindsOk = true;
        int lastResult = SQLITE_OK;

        JUCE_DECLARE_NON_COPYABLE (Statement)
    };

    /** The connection's latest error text, for reports. */
    juce::String errorText (sqlite3* db);

    /** Runs a fixed statement that takes no values; true when it succeeded. */
    bool exec (sqlite3* db, const char* text);
}
