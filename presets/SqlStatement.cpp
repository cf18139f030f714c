#include "presets/SqlStatement.h"

#include "framework/base/TextUtilities.h"

namespace vq::sql
{
    Statement::Statement (sqlite3* db, const char* text)
    {
        if (db == nullptr || sqlite3_prepare_v2 (db, text, -1, &statement, nullptr) != SQLITE_OK)
        {
            sqlite3_finalize (statement);
            statement = nullptr;
            lastResult = SQLITE_ERROR;
        }
    }

    Statement::~Statement()
    {
        sqlite3_finalize (statement);
    }

    Statement& Statement::bind (int index, juce::int64 value)
    {
        if (statement == nullptr || sqlite3_bind_int64 (statement, index, (sqlite3_int64) value) != SQLITE_OK)
            bindsOk = false;

        return *this;
    }

    Statement& Statement::bind (int index, const juce::String& text)
    {
        const auto utf8 = text.toUTF8();

        if (statement == nullptr
            || sqlite3_bind_text (statement, index, utf8.getAddress(), (int) utf8.sizeInBytes() - 1, SQLITE_TRANSIENT) != SQLITE_OK)
            bindsOk = false;

        return *this;
    }

    Statement& Statement::bindBlob (int index, const juce::MemoryBlock& data)
    {
        // An empty block has no data pointer and would bind as NULL: callers refuse it first.
        if (statement == nullptr || data.getSize() == 0 || data.getSize() > (size_t) std::numeric_limits<int>::max()
            || sqlite3_bind_blob (statement, index, data.getData(), (int) data.getSize(), SQLITE_TRANSIENT) != SQLITE_OK)
            bindsOk = false;

        return *this;
    }

    Statement& Statement::bindNull (int index)
    {
        if (statement == nullptr || sqlite3_bind_null (statement, index) != SQLITE_OK)
            bindsOk = false;

        return *this;
    }

    bool Statement::nextRow()
    {
        if (! isValid())
            return false;

        lastResult = sqlite3_step (statement);
        return lastResult == SQLITE_ROW;
    }

    bool Statement::run()
    {
        if (! isValid())
            return false;

        do
            lastResult = sqlite3_step (statement);
        while (lastResult == SQLITE_ROW);

        return lastResult == SQLITE_DONE;
    }

    int Statement::columnInt (int column) const             { return sqlite3_column_int (statement, column); }
    juce::int64 Statement::columnInt64 (int column) const   { return (juce::int64) sqlite3_column_int64 (statement, column); }
    bool Statement::columnIsNull (int column) const         { return sqlite3_column_type (statement, column) == SQLITE_NULL; }

    juce::String Statement::columnText (int column) const
    {
        const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
        const auto bytes = sqlite3_column_bytes (statement, column);
        return text == nullptr || bytes <= 0 ? juce::String() : textFromOutsideUtf8 (text, (size_t) bytes);
    }

    juce::String errorText (sqlite3* db)
    {
        return db == nullptr ? juce::String ("no database") : textFromOutsideUtf8 (sqlite3_errmsg (db));
    }

    bool exec (sqlite3* db, const char* text)
    {
        return db != nullptr && sqlite3_exec (db, text, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
}
