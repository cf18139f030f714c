// Row operations of the preset store: each runs one statement with every value bound as a
// parameter, inside the calling operation's transaction, and reports whether it succeeded.

#include "presets/PresetStore.h"

#include "presets/SqlStatement.h"

namespace vq
{
    // Prepares, binds and runs one statement on the store's connection; a failure in any of the
    // three steps goes through failSql and stops there. The statement object is local, so the text
    // needs to live only until this returns.
    bool PresetStore::execute (const char* text, const std::function<bool (sqlite3_stmt*)>& bind)
    {
        sql::Statement statement (connection, text);

        if (statement.get() == nullptr)
            return failSql ("Cannot prepare a statement");

        // A null bind suits a statement without parameters. The binders return false at the first
        // value SQLite refuses, and the statement is then not run.
        if (bind != nullptr && ! bind (statement.get()))
            return failSql ("Cannot bind a value");

        if (! statement.run())
            return failSql ({});

        return true;
    }

    namespace
    {
        bool bindInt (sqlite3_stmt* s, int index, juce::int64 value)
        {
            return sqlite3_bind_int64 (s, index, (sqlite3_int64) value) == SQLITE_OK;
        }

        bool bindText (sqlite3_stmt* s, int index, const juce::String& text)
        {
            const auto utf8 = text.toUTF8();
            // sizeInBytes() counts the terminating zero, which must stay out of the stored text:
            // "Pad" takes 4 bytes and binds 3. SQLITE_TRANSIENT makes SQLite copy the bytes during
            // the call.
            return sqlite3_bind_text (s, index, utf8.getAddress(), (int) utf8.sizeInBytes() - 1, SQLITE_TRANSIENT) == SQLITE_OK;
        }
    }

    std::optional<juce::int64> PresetStore::insertBankRow (int bankIndex, const juce::String& name, int createdWithVersionCode,
                                                             const juce::String& allowCondition)
    {
        if (! execute ("INSERT INTO banks (bankindex, name, created_with_version_code, allow_condition) VALUES (?1, ?2, ?3, ?4)",
                        [&] (sqlite3_stmt* s) {
                            return bindInt (s, 1, bankIndex) && bindText (s, 2, name) && bindInt (s, 3, createdWithVersionCode)
                                && bindText (s, 4, allowCondition);
                        }))
            return std::nullopt;

        // SQLite keeps the last row id per connection, so it has to be read before another insert
        // runs on this connection.
        return (juce::int64) sqlite3_last_insert_rowid (connection);
    }

    std::optional<juce::int64> PresetStore::insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name,
                                                               int flag, juce::int64 contentId)
    {
        if (! execute ("INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, ?4, ?5)",
                        [&] (sqlite3_stmt* s) {
                            // A contentId of 0 stands for an empty slot and is stored as NULL, not
                            // as the number 0.
                            return bindInt (s, 1, bankId) && bindInt (s, 2, presetIndex) && bindText (s, 3, name)
                                && bindInt (s, 4, flag)
                                && (contentId == 0 ? sqlite3_bind_null (s, 5) == SQLITE_OK : bindInt (s, 5, contentId));
                        }))
            return std::nullopt;

        return (juce::int64) sqlite3_last_insert_rowid (connection);
    }

    std::optional<juce::int64> PresetStore::insertContentRow (const juce::MemoryBlock& content)
    {
        // The content column is NOT NULL and an empty block would bind as NULL.
        if (content.getSize() == 0)
        {
            fail ("A preset cannot be stored without content");
            return std::nullopt;
        }

        // The length goes to sqlite3_bind_blob as an int, so a larger block would be cut or turn
        // negative in the cast below.
        if (content.getSize() > (size_t) std::numeric_limits<int>::max())
        {
            fail ("The preset content is too large");
            return std::nullopt;
        }

        if (! execute ("INSERT INTO presetcontents (content) VALUES (?1)", [&] (sqlite3_stmt* s) {
                return sqlite3_bind_blob (s, 1, content.getData(), (int) content.getSize(), SQLITE_TRANSIENT) == SQLITE_OK;
            }))
            return std::nullopt;

        return (juce::int64) sqlite3_last_insert_rowid (connection);
    }

    // Names only the row in banks. The bank's presets and their contents have their own delete
    // operations, which the caller runs in the same transaction.
    bool PresetStore::deleteBankRow (juce::int64 bankId)
    {
        return execute ("DELETE FROM banks WHERE bankid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, bankId); });
    }

    bool PresetStore::deletePresetRow (juce::int64 presetId)
    {
        return execute ("DELETE FROM presets WHERE presetid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, presetId); });
    }

    // Works on presets alone: the content rows they point to have to be collected and deleted
    // separately, because afterwards no preset row is left to give their ids.
    bool PresetStore::deletePresetsOfBank (juce::int64 bankId)
    {
        return execute ("DELETE FROM presets WHERE bankid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, bankId); });
    }

    bool PresetStore::deleteContentRow (juce::int64 contentId)
    {
        return execute ("DELETE FROM presetcontents WHERE contentid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, contentId); });
    }

    // Sets this one row's position without looking at its neighbours. The caller first shifts the
    // other banks so that the target position is free.
    bool PresetStore::setBankIndexRow (juce::int64 bankId, int bankIndex)
    {
        return execute ("UPDATE banks SET bankindex = ?1 WHERE bankid = ?2",
                         [&] (sqlite3_stmt* s) { return bindInt (s, 1, bankIndex) && bindInt (s, 2, bankId); });
    }

    bool PresetStore::setBankNameRow (juce::int64 bankId, const juce::String& name)
    {
        return execute ("UPDATE banks SET name = ?1 WHERE bankid = ?2",
                         [&] (sqlite3_stmt* s) { return bindText (s, 1, name) && bindInt (s, 2, bankId); });
    }

    // As with banks, only the one row changes; shiftPresetIndices has to make room for it first.
    bool PresetStore::setPresetIndexRow (juce::int64 presetId, int presetIndex)
    {
        return execute ("UPDATE presets SET presetindex = ?1 WHERE presetid = ?2",
                         [&] (sqlite3_stmt* s) { return bindInt (s, 1, presetIndex) && bindInt (s, 2, presetId); });
    }

    bool PresetStore::setPresetNameRow (juce::int64 presetId, const juce::String& name)
    {
        return execute ("UPDATE presets SET name = ?1 WHERE presetid = ?2",
                         [&] (sqlite3_stmt* s) { return bindText (s, 1, name) && bindInt (s, 2, presetId); });
    }

    // Here -1 unlinks the content by writing NULL, whereas insertPresetRow uses 0 for that.
    // Passing 0 here would store the number 0.
    bool PresetStore::setPresetContentIdRow (juce::int64 presetId, juce::int64 contentId)
    {
        return execute ("UPDATE presets SET contentid = ?1 WHERE presetid = ?2", [&] (sqlite3_stmt* s) {
            return (contentId == -1 ? sqlite3_bind_null (s, 1) == SQLITE_OK : bindInt (s, 1, contentId)) && bindInt (s, 2, presetId);
        });
    }

    bool PresetStore::setPresetFlagRow (juce::int64 presetId, int flag)
    {
        return execute ("UPDATE presets SET flag = ?1 WHERE presetid = ?2",
                         [&] (sqlite3_stmt* s) { return bindInt (s, 1, flag) && bindInt (s, 2, presetId); });
    }

    namespace
    {
        /** The range part of a shift: fixed text only; the bounds are bound as ?2 and ?3. */
        juce::String rangeCondition (const char* column, int from, bool fromInclusive, int to, bool toInclusive)
        {
            // A negative bound leaves that end open and adds no text. For example from = 2
            // inclusive with to = -1 gives " AND bankindex >= ?2". The column name is part of the
            // text because SQL parameters can stand only for values.
            juce::String text;

            if (from >= 0)
                text << " AND " << column << (fromInclusive ? " >= " : " > ") << "?2";

            if (to >= 0)
                text << " AND " << column << (toInclusive ? " <= " : " < ") << "?3";

            return text;
        }
    }

    // Adds or subtracts one for the banks whose index lies in the range. Shifting down with from =
    // 1 exclusive and to = 3 inclusive turns 2 and 3 into 1 and 2. The condition ?1 = 1 is true
    // for each row; it occupies the first parameter so that the bounds keep the numbers ?2 and ?3,
    // as in shiftPresetIndices.
    bool PresetStore::shiftBankIndices (bool up, int from, bool fromInclusive, int to, bool toInclusive)
    {
        const auto text = juce::String ("UPDATE banks SET ") + (up ? "bankindex = bankindex + 1" : "bankindex = bankindex - 1")
                        + " WHERE ?1 = 1" + rangeCondition ("bankindex", from, fromInclusive, to, toInclusive);

        // A bound is bound only when rangeCondition wrote its placeholder; binding a number beyond
        // the statement's last parameter is an error in SQLite and would fail the shift.
        return execute (text.toRawUTF8(), [&] (sqlite3_stmt* s) {
            return bindInt (s, 1, 1) && (from < 0 || bindInt (s, 2, from)) && (to < 0 || bindInt (s, 3, to));
        });
    }

    // The same shift for presets, with ?1 holding the bank id so that slots of other banks keep
    // their indices.
    bool PresetStore::shiftPresetIndices (bool up, juce::int64 bankId, int from, bool fromInclusive, int to, bool toInclusive)
    {
        const auto text = juce::String ("UPDATE presets SET ") + (up ? "presetindex = presetindex + 1" : "presetindex = presetindex - 1")
                        + " WHERE bankId = ?1" + rangeCondition ("presetindex", from, fromInclusive, to, toInclusive);

        // The conditions on from and to must match those in rangeCondition, or a placeholder would
        // stay unbound and compare as NULL, matching no row.
        return execute (text.toRawUTF8(), [&] (sqlite3_stmt* s) {
            return bindInt (s, 1, bankId) && (from < 0 || bindInt (s, 2, from)) && (to < 0 || bindInt (s, 3, to));
        });
    }
}
