#include "PluginSimpleEditorContent.h"

#include "widgets/DesktopDialogs.h"
#include "plugin-core/PluginResources.h"
#include "presets/PresetManager.h"

#include <atomic>

namespace vq
{
    namespace
    {
        /** Each database problem is reported by the first editor content of the process only. */
        std::atomic<bool> factoryProblemReported { false };
        std::atomic<bool> userProblemReported { false };

        bool claimReport (std::atomic<bool>& flag) noexcept
        {
            bool expected = false;
            return flag.compare_exchange_strong (expected, true);
        }

        const char* const errorTitle = "Zor TVX error";

        /** The version code with which the merged factory banks are stamped. */
        constexpr int factoryBankVersionCode = 0x10003;
    }

    PluginSimpleEditorContent::PluginSimpleEditorContent (PluginCore* coreToListenTo, const Options& contentOptions)
        : core (coreToListenTo), options (contentOptions)
    {
        if (options.addNewFactoryBanks)
        {
            auto* resources = PluginResources::getInstance();
            auto* user = resources != nullptr ? resources->getUserPresetManager() : nullptr;
            auto* factory = resources != nullptr ? resources->getFactoryPresetManager() : nullptr;

            if (user != nullptr && factory != nullptr && user->isOpen() && factory->isOpen())
            {
                // A newly made user database takes the factory banks in silently.
                const bool freshDatabase = user->getNumBanks() == 0 && user->getUserVersion() == 0;
                const int added = user->addNewFactoryBanks (*factory, factoryBankVersionCode, true);
                newFactoryBankCount = freshDatabase ? 0 : added;
            }
        }

        if (core != nullptr)
            core->addListener (this);

        triggerAsyncUpdate();
    }

    PluginSimpleEditorContent::~PluginSimpleEditorContent()
    {
        cancelPendingUpdate();

        if (core != nullptr)
            core->removeListener (this);
    }

    void PluginSimpleEditorContent::coreStateChanged (PluginCore*, PluginSetup::Domain domain)
    {
        coreStateHook (nullptr, domain);
    }

    void PluginSimpleEditorContent::coreStateHook (PluginCore*, PluginSetup::Domain)
    {
    }

    juce::Component* PluginSimpleEditorContent::asComponent_()
    {
        return dynamic_cast<juce::Component*> (this);
    }

    juce::String PluginSimpleEditorContent::factoryDatabaseMessage (bool fileExists)
    {
        return juce::String ("Installation corrupted! The database of factory presets is ")
             + (fileExists ? "malformed" : "missing")
             + ".\n\nRe-run the installer to fix the problem";
    }

    juce::String PluginSimpleEditorContent::userDatabaseMessage (const juce::File& databaseFile, PresetManager::Problem problem)
    {
        if (! databaseFile.existsAsFile())
            return "The database of presets cannot be created.\n\nCheck that you have write permissions for the following folder:\n"
                 + databaseFile.getParentDirectory().getFullPathName();

        const auto path = databaseFile.getFullPathName();

        // Only a damaged file is called malformed: the others are left exactly as they are.
        switch (problem)
        {
            case PresetManager::Problem::busy:
                return "The database of presets is busy: another program is writing to it.\n\n"
                       "Your presets are kept as they are; open Zor TVX again once the other program is done:\n" + path;
            case PresetManager::Problem::diskFull:
                return "The database of presets cannot be opened: the disk is full.\n\n"
                       "Your presets are kept as they are; free some space and open Zor TVX again:\n" + path;
            case PresetManager::Problem::ioError:
                return "The database of presets cannot be read: the disk reported an error.\n\n"
                       "Your presets are kept as they are in the following file:\n" + path;
            case PresetManager::Problem::readOnly:
                return "The database of presets is read-only.\n\nCheck that you have write permissions for the following file:\n" + path;
            case PresetManager::Problem::cannotOpen:
            case PresetManager::Problem::other:
                return "The database of presets cannot be opened.\n\nCheck that you have access to the following file:\n" + path;
            case PresetManager::Problem::none:
            case PresetManager::Problem::damaged:
                break;
        }

        return "The database of presets is malformed.\n\nPlease send the following file to Quenvale for investigation:\n" + path;
    }

    juce::String PluginSimpleEditorContent::newFactoryBanksMessage (int count)
    {
        return juce::String (count) + " new factory banks have been found and\nhave been added at the bottom of your bank list";
    }

    void PluginSimpleEditorContent::resetReportedProblemsForTests() noexcept
    {
        factoryProblemReported = false;
        userProblemReported = false;
    }

    void PluginSimpleEditorContent::handleAsyncUpdate()
    {
        auto& dialogs = DesktopDialogs::get();
        auto* resources = PluginResources::getInstance();

        if (resources != nullptr)
        {
            auto* factory = resources->getFactoryPresetManager();

            if (factory != nullptr && ! factory->isOpen() && claimReport (factoryProblemReported))
                dialogs.showMessageAsync (errorTitle, factoryDatabaseMessage (factory->getDatabaseFile().existsAsFile()),
                                          asComponent_());

            auto* user = resources->getUserPresetManager();

            if (user != nullptr && ! user->isOpen() && claimReport (userProblemReported))
            {
                const auto& file = user->getDatabaseFile();
                const bool exists = file.existsAsFile();
                dialogs.revealInFileManager (exists ? file : file.getParentDirectory());
                dialogs.showMessageAsync (errorTitle, userDatabaseMessage (file, user->getLastProblem()), asComponent_());
            }
        }

        if (newFactoryBankCount > 0)
        {
            const int count = newFactoryBankCount;
            newFactoryBankCount = 0;
            dialogs.showMessageAsync ("New banks added!", newFactoryBanksMessage (count), asComponent_());
        }

        refresh();
    }
}
