// Starts the product as the program does (its resources and core, without a window) and then
// either checks what the last, killed run left ("check") or saves without end until it is
// killed ("save"): presets into the bank "Kill test" through the core's save, the initial-state
// file and the preferences. Each preset saved as "Save <k>" has its input level at k / 1000,
// so a check can tell whether a name belongs to its content.
//
// Before saving, "save" runs the same checks, so every kill is judged by the start after it.
// Output: "ready" once saving begins; "FAIL: <reason>" and exit status 1 when a check fails.

#include "framework/base/FolderUtilities.h"
#include "framework/core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "presets/PresetManager.h"
#include "product/Core.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
    const juce::String bankName ("Kill test");
    constexpr int slots = 6;
    const char* const levelId = "in_level";

    int fail (const juce::String& why)
    {
        std::cout << "FAIL: " << why << std::endl;
        return 1;
    }

    int levelCode (Core& core)
    {
        return (int) std::lround (core.getSetup()->getParameterNormalisedValue (levelId) * 1000.0f);
    }

    juce::String integrityOf (const juce::File& database)
    {
        sqlite3* db = nullptr;
        juce::String answer;

        if (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;

            if (sqlite3_prepare_v2 (db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK)
                while (sqlite3_step (statement) == SQLITE_ROW)
                    answer << juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, 0)) << ";";

            sqlite3_finalize (statement);
        }
        else
        {
            answer = sqlite3_errmsg (db);
        }

        sqlite3_close (db);
        return answer;
    }

    int findBank (vq::PresetManager& presets)
    {
        for (int b = 0; b < presets.getNumBanks(); ++b)
            if (presets.getBankName (b) == bankName)
                return b;

        return -1;
    }

    /** What a start finds after a kill; empty when all is well. */
    juce::String check (Core& core, vq::PluginResources& resources)
    {
        const auto folder = resources.getUserDataFolder();

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (entry.getFile().getFileName().contains ("_temp") || entry.getFile().getFileName().endsWith (".partial"))
                return "a temporary file is left after the start: " + entry.getFile().getFileName();

        const auto database = folder.getChildFile ("presets.db");

        if (const auto integrity = integrityOf (database); integrity != "ok;")
            return "integrity check of presets.db: " + integrity;

        auto* presets = resources.getUserPresetManager();

        if (presets == nullptr || ! presets->isWritable())
            return "the user database did not open: " + (presets != nullptr ? presets->getLastError() : juce::String());

        if (const int bank = findBank (*presets); bank >= 0)
        {
            for (int slot = 0; slot < presets->getNumPresetsInBank (bank); ++slot)
            {
                if (presets->isPresetEmpty (bank, slot))
                    continue;

                if (const auto result = core.loadPreset (*presets, bank, slot); result.failed())
                    return "preset " + juce::String (slot) + " does not load: " + result.getErrorMessage();

                const auto expected = "Save " + juce::String (levelCode (core));

                if (presets->getPresetName (bank, slot) != expected)
                    return "preset " + juce::String (slot) + " is named \"" + presets->getPresetName (bank, slot)
                           + "\" but holds the content of \"" + expected + "\"";
            }
        }

        // Files are old or new, never a part: the state file loads, the preferences parse.
        const auto initial = folder.getChildFile ("initial.bin");

        if (! initial.existsAsFile())
            return "initial.bin is missing";

        if (const auto result = core.loadStateFromFile (initial, "initial", {}); result.failed())
            return "initial.bin does not load: " + result.getErrorMessage();

        auto preferences = juce::parseXML (folder.getChildFile ("preferences.xml"));

        if (preferences == nullptr || preferences->getNumChildElements() < 4)
            return "preferences.xml is not whole";

        return {};
    }

    int saveForever (Core& core, vq::PluginResources& resources)
    {
        auto& presets = *resources.getUserPresetManager();
        auto& preferences = *resources.getPreferences();
        const auto initial = resources.getUserDataFolder().getChildFile ("initial.bin");
        juce::Random random;

        std::cout << "ready" << std::endl;

        for (int round = 0;; ++round)
        {
            int bank = findBank (presets);

            if (bank < 0)
            {
                presets.insertEmptyBank (-1, bankName, {}, true);
                bank = findBank (presets);
            }

            if (bank < 0)
                return fail ("the bank cannot be made: " + presets.getLastError());

            if (presets.getNumPresetsInBank (bank) < slots)
            {
                presets.insertEmptyPreset (bank, -1, true);
                continue;
            }

            const int code = random.nextInt (1001);
            core.setParameterNormalisedValue (levelId, (float) code / 1000.0f, false);

            if (! core.savePreset (presets, bank, random.nextInt (slots), "Save " + juce::String (code)))
                return fail ("a save was refused: " + presets.getLastError());

            if (round % 3 == 0)
                core.saveStateToFile (initial, false, {}, {});

            if (round % 4 == 0)
                preferences.setValue (vq::PluginResources::lastDialogDirectoryId, "/tmp/" + juce::String (code), 0, false);
        }
    }
}

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode != "check" && mode != "save")
    {
        std::cerr << "usage: zor_save_kill_helper check|save (XDG_DATA_HOME and ZOR_TVX_SHARED_DATA set)" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto core = std::make_unique<Core>();
    core->markConstructionComplete();
    auto* resources = vq::PluginResources::getInstance();

    if (resources == nullptr || ! resources->initialisedOk())
        return fail ("start-up failed: " + vq::PluginResources::getInitialisationError());

    if (const auto problem = check (*core, *resources); problem.isNotEmpty())
        return fail (problem);

    if (mode == "check")
    {
        std::cout << "ok" << std::endl;
        return 0;
    }

    return saveForever (*core, *resources);
}
