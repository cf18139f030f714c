#pragma once

// Fixtures for the preset manager tests: temporary database files, a second connection that
// looks at the file from outside, recording listeners and small preset contents.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>

#include "support/TestSupport.h"
#include "presets/PresetManager.h"

namespace zor::test
{
    /** Preset content as the core writes it: a small state document as JUCE binary XML. */
    inline juce::MemoryBlock stateContent (int value)
    {
        juce::XmlElement state ("setup");
        state.setAttribute ("version", 2);
        state.setAttribute ("value", value);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    inline int stateValue (const juce::MemoryBlock& content)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (content.getData(), (int) content.getSize());
        return xml != nullptr ? xml->getIntAttribute ("value", -1) : -1;
    }

    /** A connection of its own to a database file, for setting up and inspecting it. */
    class Sql
    {
    public:
        explicit Sql (const juce::File& file)
        {
            sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        }

        ~Sql() { sqlite3_close (db); }

        /** Runs fixed test statements; fails the test when one does not succeed. */
        void exec (const juce::String& text)
        {
            char* error = nullptr;
            const auto rc = sqlite3_exec (db, text.toRawUTF8(), nullptr, nullptr, &error);
            EXPECT_EQ (rc, SQLITE_OK) << text << ": " << (error != nullptr ? error : "");
            sqlite3_free (error);
        }

        /** Every row of a query as text, one line per row, columns separated by "|". */
        juce::String rows (const juce::String& query)
        {
            juce::String out;
            sqlite3_stmt* s = nullptr;

            if (sqlite3_prepare_v2 (db, query.toRawUTF8(), -1, &s, nullptr) != SQLITE_OK)
                return "<" + juce::String (sqlite3_errmsg (db)) + ">";

            while (sqlite3_step (s) == SQLITE_ROW)
            {
                for (int c = 0; c < sqlite3_column_count (s); ++c)
                {
                    if (c > 0)
                        out << "|";

                    switch (sqlite3_column_type (s, c))
                    {
                        case SQLITE_NULL: out << "NULL"; break;
                        case SQLITE_INTEGER: out << juce::String ((juce::int64) sqlite3_column_int64 (s, c)); break;
                        case SQLITE_BLOB:
                            out << "x'" << juce::String::toHexString (sqlite3_column_blob (s, c), sqlite3_column_bytes (s, c), 0) << "'";
                            break;
                        default:
                            out << "'" << juce::String::fromUTF8 ((const char*) sqlite3_column_text (s, c)) << "'";
                            break;
                    }
                }

                out << "\n";
            }

            sqlite3_finalize (s);
            return out;
        }

        /** Everything the file holds: schema, user version and every row of the three tables. */
        juce::String snapshot()
        {
            return rows ("SELECT type, name, sql FROM sqlite_master ORDER BY name") + rows ("PRAGMA user_version")
                 + rows ("SELECT * FROM banks ORDER BY bankid") + rows ("SELECT * FROM presets ORDER BY presetid")
                 + rows ("SELECT * FROM presetcontents ORDER BY contentid");
        }

        sqlite3* handle() const noexcept { return db; }

    private:
        sqlite3* db = nullptr;
    };

    /** Records every listener call as text, e.g. "bankMoved 0 2". */
    struct RecordingListener : public vq::PresetManager::Listener
    {
        explicit RecordingListener (juce::StringArray& sharedLog, juce::String tagText = {})
            : log (sharedLog), tag (std::move (tagText)) {}

        void add (const juce::String& text) { log.add (tag.isEmpty() ? text : tag + ":" + text); }

        void databaseOpened (vq::PresetManager*) override                  { add ("databaseOpened"); }
        void databaseClosing (vq::PresetManager*) override                 { add ("databaseClosing"); }
        void bankInserted (vq::PresetManager*, int b) override             { add ("bankInserted " + juce::String (b)); }
        void bankDeleted (vq::PresetManager*, int b) override              { add ("bankDeleted " + juce::String (b)); }
        void bankChanged (vq::PresetManager*, int b) override              { add ("bankChanged " + juce::String (b)); }
        void bankMoved (vq::PresetManager*, int f, int t) override         { add ("bankMoved " + juce::String (f) + " " + juce::String (t)); }
        void presetInserted (vq::PresetManager*, int b, int p) override    { add ("presetInserted " + juce::String (b) + " " + juce::String (p)); }
        void presetDeleted (vq::PresetManager*, int b, int p) override     { add ("presetDeleted " + juce::String (b) + " " + juce::String (p)); }
        void presetChanged (vq::PresetManager*, int b, int p) override     { add ("presetChanged " + juce::String (b) + " " + juce::String (p)); }
        void presetMoved (vq::PresetManager*, int b, int f, int t) override
        {
            add ("presetMoved " + juce::String (b) + " " + juce::String (f) + " " + juce::String (t));
        }
        void bankAvailabilityChanged (vq::PresetManager*) override         { add ("bankAvailabilityChanged"); }

        juce::StringArray& log;
        juce::String tag;
    };

    /** Collects the manager's action messages (delivered through the message loop). */
    struct ActionRecorder : public juce::ActionListener
    {
        explicit ActionRecorder (vq::PresetManager& m) : manager (m) { manager.addActionListener (this); }
        ~ActionRecorder() override { manager.removeActionListener (this); }

        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        /** Delivers the pending messages and answers them. The messages travel through the
            message queue in order, so once a marker posted behind them has run, every one of
            them has arrived, however slowly the loop runs under load. */
        juce::StringArray collect()
        {
            auto markerRan = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([markerRan] { markerRan->store (true); });
            EXPECT_TRUE (pumpMessagesUntil ([&] { return markerRan->load(); }, 60000));
            auto result = messages;
            messages.clear();
            return result;
        }

        vq::PresetManager& manager;
        juce::StringArray messages;
    };

    /** A temporary folder with a fresh, empty database in it, and a manager over it. */
    class PresetDatabaseTest : public ::testing::Test
    {
    protected:
        static constexpr const char* product = "Zor TVX";

        juce::File databaseFile() const { return folder.getChildFile ("presets.db"); }

        std::unique_ptr<vq::PresetManager> makeManager (int fixedSlots = 0, bool createFile = true)
        {
            if (createFile && ! databaseFile().existsAsFile())
            {
                EXPECT_TRUE (vq::PresetManager::createDatabase (databaseFile()));
            }

            return std::make_unique<vq::PresetManager> (product, fixedSlots, databaseFile());
        }

        std::unique_ptr<vq::PresetManager> openManager (int fixedSlots = 0, bool writable = true)
        {
            auto m = makeManager (fixedSlots);
            EXPECT_TRUE (m->open (writable, false)) << m->getLastError();
            return m;
        }

        /** Adds banks named by the keys, each with presets named by the characters of its value
            ("ab" gives presets "a" and "b" with contents 1 and 2; "." an empty slot). */
        static void fill (vq::PresetManager& m, std::initializer_list<std::pair<const char*, const char*>> banks)
        {
            int value = 1;

            for (auto& [bankName, presetNames] : banks)
            {
                ASSERT_TRUE (m.insertEmptyBank (-1, bankName, {}, false));
                const int b = m.getNumBanks() - 1;

                for (auto* c = presetNames; *c != 0; ++c, ++value)
                {
                    auto content = stateContent (value);
                    const bool empty = *c == '.';
                    ASSERT_TRUE (m.insertPreset (b, -1, empty ? juce::String() : juce::String::charToString (*c), 0,
                                                 empty ? nullptr : &content, true, false));
                }
            }
        }

        /** The preset names of a bank in slot order, "." for an empty slot. */
        static juce::String names (const vq::PresetManager& m, int bank)
        {
            juce::String out;

            for (int p = 0; p < m.getNumPresetsInBank (bank); ++p)
                out << (m.isPresetEmpty (bank, p) ? juce::String (".") : m.getPresetName (bank, p));

            return out;
        }

        static juce::String bankNames (const vq::PresetManager& m)
        {
            juce::StringArray out;

            for (int b = 0; b < m.getNumBanks(); ++b)
                out.add (m.getBankName (b));

            return out.joinIntoString (",");
        }

        TempFolder folder;
    };
}
