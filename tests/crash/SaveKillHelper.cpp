// Starts the product as the program does (its resources and core, without a window) and then
// either checks what the last, killed run left ("check") or saves without end until it is
// killed ("save"): presets into the bank "Kill test" through the core's save, the initial-state
// file and the preferences. Each preset saved as "Save <k>" has its input level at k / 1000,
// so a check can tell whether a name belongs to its content.
//
// Before saving, "save" runs the same checks, so every kill is judged by the start after it.
// Output: "ready" once saving begins; "FAIL: <reason>" and exit status 1 when a check fails.
//
// Two processes of one user on one database (scripts/shared-database-test.sh): "share <tag>
// <count> <list file>" saves <count> presets into a bank of its own, "<tag> <k>" with input
// level k / 1000, each into a new slot, while another process does the same; a save may only
// be refused as busy, with the message that says so, and never empties the lists. The saves
// that went through are written to the list file. "start" only starts and expects the user
// presets open for writing; "verify <tag> <list file>" expects every listed preset, with its
// content.

#include "framework/base/FolderUtilities.h"
#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "presets/PresetManager.h"
#include "product/Core.h"

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <map>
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

namespace
{
    juce::String sharedBankName (const juce::String& tag)
    {
        return "Shared " + tag;
    }

    /** A refused change is all right only as busy, said so, with the lists as they were. */
    juce::String refusalProblem (vq::PresetManager& presets, int banksBefore)
    {
        if (presets.getLastProblem() != vq::PresetManager::Problem::busy
            || ! presets.getLastError().startsWith ("The database of presets is busy: "))
            return "a change was refused, not as busy: " + presets.getLastError();

        if (presets.getNumBanks() < banksBefore)
            return "after a refused change the lists have " + juce::String (presets.getNumBanks()) + " banks, not "
                   + juce::String (banksBefore);

        return {};
    }

    int share (Core& core, vq::PluginResources& resources, const juce::String& tag, int count, const juce::File& listFile)
    {
        auto& presets = *resources.getUserPresetManager();
        const auto name = sharedBankName (tag);
        int refused = 0;

        auto bankIndex = [&] {
            for (int b = 0; b < presets.getNumBanks(); ++b)
                if (presets.getBankName (b) == name)
                    return b;

            return -1;
        };

        // Tries a change until it goes through; every refusal must be a busy one.
        auto untilDone = [&] (const std::function<bool()>& change) -> juce::String
        {
            for (int attempt = 0; attempt < 50; ++attempt)
            {
                const int banksBefore = presets.getNumBanks();

                if (change())
                    return {};

                if (const auto problem = refusalProblem (presets, banksBefore); problem.isNotEmpty())
                    return problem;

                ++refused;
            }

            return "a change stayed refused: " + presets.getLastError();
        };

        if (const auto problem = untilDone ([&] { return bankIndex() >= 0 || presets.insertEmptyBank (-1, name, {}, true); });
            problem.isNotEmpty())
            return fail (problem);

        const int banksAtStart = presets.getNumBanks();
        juce::StringArray saved;
        std::cout << "ready" << std::endl;

        for (int k = 0; k < count; ++k)
        {
            const int bank = bankIndex();

            if (bank < 0 || presets.getNumBanks() < banksAtStart)
                return fail ("the lists lost banks: " + juce::String (presets.getNumBanks()) + " of " + juce::String (banksAtStart));

            if (const auto problem = untilDone ([&] { return presets.insertEmptyPreset (bank, -1, true); }); problem.isNotEmpty())
                return fail (problem);

            const int slot = presets.getNumPresetsInBank (bank) - 1;
            const int code = k % 1000;
            core.setParameterNormalisedValue (levelId, (float) code / 1000.0f, false);
            const int banksBefore = presets.getNumBanks();

            // One save, reported as the program reports it: done, or refused as busy.
            if (core.savePreset (presets, bank, slot, tag + " " + juce::String (k)))
                saved.add (juce::String (k));
            else if (const auto problem = refusalProblem (presets, banksBefore); problem.isNotEmpty())
                return fail (problem);
            else
                ++refused;
        }

        if (! listFile.replaceWithText (saved.joinIntoString ("\n")))
            return fail ("cannot write " + listFile.getFullPathName());

        std::cout << "done: " << saved.size() << " saved, " << refused << " refused as busy" << std::endl;
        return 0;
    }

    int verify (Core& core, vq::PluginResources& resources, const juce::String& tag, const juce::File& listFile)
    {
        auto& presets = *resources.getUserPresetManager();
        std::map<juce::String, int> found; // name -> level code of its content
        int bank = -1;

        for (int b = 0; b < presets.getNumBanks(); ++b)
            if (presets.getBankName (b) == sharedBankName (tag))
                bank = b;

        if (bank < 0)
            return fail ("no bank " + sharedBankName (tag));

        for (int slot = 0; slot < presets.getNumPresetsInBank (bank); ++slot)
        {
            if (presets.isPresetEmpty (bank, slot))
                continue;

            if (const auto result = core.loadPreset (presets, bank, slot); result.failed())
                return fail ("a preset does not load: " + result.getErrorMessage());

            found[presets.getPresetName (bank, slot)] = levelCode (core);
        }

        juce::StringArray listed;
        listed.addLines (listFile.loadFileAsString());
        listed.removeEmptyStrings();

        for (const auto& k : listed)
        {
            const auto name = tag + " " + k;
            const auto entry = found.find (name);

            if (entry == found.end())
                return fail ("the saved preset \"" + name + "\" is missing");

            if (entry->second != k.getIntValue() % 1000)
                return fail ("\"" + name + "\" holds the content of level " + juce::String (entry->second));
        }

        std::cout << "ok: " << listed.size() << " presets of " << tag << std::endl;
        return 0;
    }
}

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");
    const bool known = mode == "check" || mode == "save" || mode == "start" || (mode == "share" && argc == 5)
                    || (mode == "verify" && argc == 4);

    if (! known)
    {
        std::cerr << "usage: zor_save_kill_helper check|save|start|share <tag> <count> <list file>|verify <tag> <list file>"
                     " (XDG_DATA_HOME and ZOR_TVX_SHARED_DATA set)" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto core = std::make_unique<Core>();
    core->markConstructionComplete();
    auto* resources = vq::PluginResources::getInstance();

    if (resources == nullptr || ! resources->initialisedOk())
        return fail ("start-up failed: " + vq::PluginResources::getInitialisationError());

    if (mode == "start" || mode == "share" || mode == "verify")
    {
        // Beside another process: only the database is this process's to judge.
        auto* presets = resources->getUserPresetManager();

        if (presets == nullptr || ! presets->isWritable())
            return fail ("the user database did not open: " + (presets != nullptr ? presets->getLastError() : juce::String()));

        if (mode == "share")
            return share (*core, *resources, argv[2], juce::String (argv[3]).getIntValue(),
                          juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));

        if (mode == "verify")
            return verify (*core, *resources, argv[2], juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

        std::cout << "ok: " << presets->getNumBanks() << " banks" << std::endl;
        return 0;
    }

    if (const auto problem = check (*core, *resources); problem.isNotEmpty())
        return fail (problem);

    if (mode == "check")
    {
        std::cout << "ok" << std::endl;
        return 0;
    }

    return saveForever (*core, *resources);
}
