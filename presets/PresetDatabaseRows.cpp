// Row operations of the preset manager: each runs one statement with every value bound as a
// parameter, inside the calling operation's transaction, and reports whether it succeeded.

#include "presets/PresetManager.h"

#include "presets/SqlStatement.h"

namespace vq
{
    bool PresetManager::execute_ (const char* text, const std::function<bool (sqlite3_stmt*)>& bind)
    {
        const juce::ScopedWriteLock sl (lock);
        sql::Statement statement (connection, text);

        if (statement.get() == nullptr)
            return failSql_ ("Cannot prepare a statement");

        if (bind != nullptr && ! bind (statement.get()))
            return failSql_ ("Cannot bind a value");

        if (! statement.run())
            return failSql_ ({});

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
            return sqlite3_bind_text (s, index, utf8.getAddress(), (int) utf8.sizeInBytes() - 1, SQLITE_TRANSIENT) == SQLITE_OK;
        }
    }

    std::optional<juce::int64> PresetManager::insertBankRow (int bankIndex, const juce::String& name, int createdWithVersionCode,
                                                             const juce::String& allowCondition)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! execute_ ("INSERT INTO banks (bankindex, name, created_with_version_code, allow_condition) VALUES (?1, ?2, ?3, ?4)",
                        [&] (sqlite3_stmt* s) {
                            return bindInt (s, 1, bankIndex) && bindText (s, 2, name) && bindInt (s, 3, createdWithVersionCode)
                                && bindText (s, 4, allowCondition);
                        }))
            return std::nullopt;

        return (juce::int64) sqlite3_last_insert_rowid (connection);
    }

    std::optional<juce::int64> PresetManager::insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name,
                                                               int flag, juce::int64 contentId)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! execute_ ("INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, ?4, ?5)",
                        [&] (sqlite3_stmt* s) {
                            return bindInt (s, 1, bankId) && bindInt (s, 2, presetIndex) && bindText (s, 3, name)
                                && bindInt (s, 4, flag)
                                && (contentId == 0 ? sqlite3_bind_null (s, 5) == SQLITE_OK : bindInt (s, 5, contentId));
                        }))
            return std::nullopt;

        return (juce::int64) sqlite3_last_insert_rowid (connection);
    }

    std::optional<juce::int64> PresetManager::insertContentRow (const juce::MemoryBlock& content)
    {
        const juce::ScopedWriteLock sl (lock);

        // The content column is NOT NULL and an empty block would bind as NULL.
        if (content.getSize() == 0)
        {
            fail_ ("A preset cannot be stored without content");
            return std::nullopt;
        }

        if (content.getSize() > (size_t) std::numeric_limits<int>::max())
        {
            fail_ ("The preset content is too large");
            return std::nullopt;
        }

        if (! execute_ ("INSERT INTO presetcontents (content) VALUES (?1)", [&] (sqlite3_stmt* s) {
                return sqlite3_bind_blob (s, 1, content.getData(), (int) content.getSize(), SQLITE_TRANSIENT) == SQLITE_OK;
            }))
            return std::nullopt;

        return (juce::int64) sqlite3_last_insert_rowid (connection);
    }

    bool PresetManager::deleteBankRow (juce::int64 bankId)
    {
        return execute_ ("DELETE FROM banks WHERE bankid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, bankId); });
    }

    bool PresetManager::deletePresetRow (juce::int64 presetId)
    {
        return execute_ ("DELETE FROM presets WHERE presetid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, presetId); });
    }

    bool PresetManager::deletePresetsOfBank_ (juce::int64 bankId)
    {
        return execute_ ("DELETE FROM presets WHERE bankid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, bankId); });
    }

    juce::Array<juce::int64> PresetManager::contentIdsOfBank_ (int bank) const
    {
        juce::Array<juce::int64> contentIds;

        for (auto presetId : bankAt_ (bank)->presetIds)
            if (const auto found = presets.find (presetId); found != presets.end() && found->second.contentId != 0)
                contentIds.add (found->second.contentId);

        return contentIds;
    }

    bool PresetManager::deleteBankRows_ (int bank, juce::int64 bankId, const juce::Array<juce::int64>& contentIds)
    {
        for (auto contentId : contentIds)
            if (! deleteContentRow (contentId))
                return false;

        return deletePresetsOfBank_ (bankId) && deleteBankRow (bankId) && shiftBankIndices (false, bank, false, -1, false);
    }

    bool PresetManager::deleteContentRow (juce::int64 contentId)
    {
        return execute_ ("DELETE FROM presetcontents WHERE contentid = ?1", [&] (sqlite3_stmt* s) { return bindInt (s, 1, contentId); });
    }

    bool PresetManager::setBankIndexRow (juce::int64 bankId, int bankIndex)
    {
        return execute_ ("UPDATE banks SET bankindex = ?1 WHERE bankid = ?2",
                         [&] (sqlite3_stmt* s) { return bindInt (s, 1, bankIndex) && bindInt (s, 2, bankId); });
    }

    bool PresetManager::setBankNameRow (juce::int64 bankId, const juce::String& name)
    {
        return execute_ ("UPDATE banks SET name = ?1 WHERE bankid = ?2",
                         [&] (sqlite3_stmt* s) { return bindText (s, 1, name) && bindInt (s, 2, bankId); });
    }

    bool PresetManager::setPresetIndexRow (juce::int64 presetId, int presetIndex)
    {
        return execute_ ("UPDATE presets SET presetindex = ?1 WHERE presetid = ?2",
                         [&] (sqlite3_stmt* s) { return bindInt (s, 1, presetIndex) && bindInt (s, 2, presetId); });
    }

    bool PresetManager::setPresetNameRow (juce::int64 presetId, const juce::String& name)
    {
        return execute_ ("UPDATE presets SET name = ?1 WHERE presetid = ?2",
                         [&] (sqlite3_stmt* s) { return bindText (s, 1, name) && bindInt (s, 2, presetId); });
    }

    bool PresetManager::setPresetContentIdRow (juce::int64 presetId, juce::int64 contentId)
    {
        return execute_ ("UPDATE presets SET contentid = ?1 WHERE presetid = ?2", [&] (sqlite3_stmt* s) {
            return (contentId == -1 ? sqlite3_bind_null (s, 1) == SQLITE_OK : bindInt (s, 1, contentId)) && bindInt (s, 2, presetId);
        });
    }

    bool PresetManager::setPresetFlagRow (juce::int64 presetId, int flag)
    {
        return execute_ ("UPDATE presets SET flag = ?1 WHERE presetid = ?2",
                         [&] (sqlite3_stmt* s) { return bindInt (s, 1, flag) && bindInt (s, 2, presetId); });
    }

    namespace
    {
        /** The range part of a shift: fixed text only; the bounds are bound as ?2 and ?3. */
        juce::String rangeCondition (const char* column, int from, bool fromInclusive, int to, bool toInclusive)
        {
            juce::String text;

            if (from >= 0)
                text << " AND " << column << (fromInclusive ? " >= " : " > ") << "?2";

            if (to >= 0)
                text << " AND " << column << (toInclusive ? " <= " : " < ") << "?3";

            return text;
        }
    }

    bool PresetManager::shiftBankIndices (bool up, int from, bool fromInclusive, int to, bool toInclusive)
    {
        const auto text = juce::String ("UPDATE banks SET ") + (up ? "bankindex = bankindex + 1" : "bankindex = bankindex - 1")
                        + " WHERE ?1 = 1" + rangeCondition ("bankindex", from, fromInclusive, to, toInclusive);

        return execute_ (text.toRawUTF8(), [&] (sqlite3_stmt* s) {
            return bindInt (s, 1, 1) && (from < 0 || bindInt (s, 2, from)) && (to < 0 || bindInt (s, 3, to));
        });
    }

    bool PresetManager::shiftPresetIndices (bool up, juce::int64 bankId, int from, bool fromInclusive, int to, bool toInclusive)
    {
        const auto text = juce::String ("UPDATE presets SET ") + (up ? "presetindex = presetindex + 1" : "presetindex = presetindex - 1")
                        + " WHERE bankId = ?1" + rangeCondition ("presetindex", from, fromInclusive, to, toInclusive);

        return execute_ (text.toRawUTF8(), [&] (sqlite3_stmt* s) {
            return bindInt (s, 1, bankId) && (from < 0 || bindInt (s, 2, from)) && (to < 0 || bindInt (s, 3, to));
        });
    }
}
