// The factory preset database the build ships: made by tools/factory-presets from its list,
// with the schema of a freshly created database, and every preset a loadable setup document.

#include "presets/PresetManager.h"
#include "product/Setup.h"

#include "ProductTestSupport.h"
#include "support/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{
    juce::File shippedDatabase()
    {
        return zor::test::useBuildSharedData().getChildFile ("factory-presets.db");
    }

    /** The schema (every CREATE statement) and the user version of a database file. */
    juce::String describeSchema (const juce::File& file)
    {
        sqlite3* db = nullptr;
        juce::String text;

        if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2 (db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name", -1, &statement, nullptr);
            while (statement != nullptr && sqlite3_step (statement) == SQLITE_ROW)
                for (int column = 0; column < 3; ++column)
                    text << juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, column)) << "\n";
            sqlite3_finalize (statement);

            sqlite3_prepare_v2 (db, "PRAGMA user_version", -1, &statement, nullptr);
            if (statement != nullptr && sqlite3_step (statement) == SQLITE_ROW)
                text << "user_version " << sqlite3_column_int (statement, 0);
            sqlite3_finalize (statement);
        }

        sqlite3_close (db);
        return text;
    }

    juce::File toolExecutable()
    {
        return juce::File (ZOR_BINARY_DIR).getChildFile ("tools/factory-presets/zor_factory_presets");
    }
}

TEST (FactoryPresets, DatabaseHasTheSchemaOfAFreshlyMigratedOne)
{
    zor::test::TempFolder folder;
    const auto fresh = folder.getChildFile ("fresh.db");
    ASSERT_TRUE (vq::PresetManager::createDatabase (fresh));
    {
        vq::PresetManager manager ("Zor TVX", 0, fresh);
        ASSERT_TRUE (manager.open (true, false));
    }

    ASSERT_TRUE (shippedDatabase().existsAsFile());
    const auto shipped = describeSchema (shippedDatabase());
    EXPECT_TRUE (shipped.contains ("user_version"));
    EXPECT_EQ (shipped, describeSchema (fresh));
}

TEST (FactoryPresets, BankZeroHoldsLoadableDistinctPresets)
{
    zor::test::ScopedProductResources resources;
    ASSERT_NE (resources.get(), nullptr) << vq::PluginResources::getInitialisationError();

    vq::PresetManager manager ("Zor TVX", 0, shippedDatabase());
    ASSERT_TRUE (manager.open (false, false));
    ASSERT_EQ (manager.getNumBanks(), 1);

    const int count = manager.getNumPresetsInBank (0);
    EXPECT_GE (count, 12);

    juce::StringArray names, documents;

    for (int i = 0; i < count; ++i)
    {
        const auto name = manager.getPresetName (0, i);
        SCOPED_TRACE (name);
        juce::MemoryBlock content;
        ASSERT_TRUE (manager.getPresetContent (0, i, content));

        auto xml = juce::AudioProcessor::getXmlFromBinary (content.getData(), (int) content.getSize());
        ASSERT_NE (xml, nullptr);

        ::Setup setup;
        ASSERT_TRUE (setup.loadState (*xml, vq::PluginSetup::presetContent).wasOk());
        std::unique_ptr<juce::XmlElement> reloaded (setup.saveState());
        EXPECT_EQ (reloaded->toString(), xml->toString()) << "stored exactly as the setup writes it";

        EXPECT_FALSE (names.contains (name));
        EXPECT_FALSE (documents.contains (xml->toString())) << "each preset is a setting of its own";
        names.add (name);
        documents.add (xml->toString());
    }

    for (const auto* expected : { "Gentle Air", "Low-End Thump", "Vocal Presence", "Mastering Polish", "Telephone" })
        EXPECT_TRUE (names.contains (expected)) << expected;
}

TEST (FactoryPresets, ToolRefusesABadListAndKeepsThePreviousFile)
{
    if (! toolExecutable().existsAsFile())
        GTEST_SKIP() << "the tools are not part of this build";

    zor::test::TempFolder folder;
    const auto output = folder.getChildFile ("out.db");
    output.replaceWithText ("previous");

    const std::pair<const char*, const char*> lists[] = {
        { R"(<factory-presets><preset name="A"><set id="no_such" value="1"/></preset></factory-presets>)", "unknown parameter" },
        { R"(<factory-presets><preset name="A"><set id="high_cut" entry="99 k"/></preset></factory-presets>)", "has no entry" },
        { R"(<factory-presets><preset name="A"><set id="in_level" value="40"/></preset></factory-presets>)", "cannot be 40" },
        { R"(<factory-presets><preset name="A"/><preset name="A"/></factory-presets>)", "name of its own" },
        { R"(<presets/>)", "no factory-presets list" },
    };

    for (const auto& [text, message] : lists)
    {
        SCOPED_TRACE (text);
        const auto source = folder.getChildFile ("list.xml");
        source.replaceWithText (text);

        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray { toolExecutable().getFullPathName(), "--source", source.getFullPathName(),
                                                     "--output", output.getFullPathName() }));
        const auto said = tool.readAllProcessOutput();
        ASSERT_TRUE (tool.waitForProcessToFinish (10000));
        EXPECT_NE (tool.getExitCode(), 0u);
        EXPECT_TRUE (said.contains (message)) << said;
        EXPECT_EQ (output.loadFileAsString(), "previous");
    }
}
