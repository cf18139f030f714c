#include "plugin-core/PluginResources.h"

#include "ZorBuildConfig.h"
#include "framework/base/FolderUtilities.h"
#include "framework/base/OutsideXml.h"
#include "framework/base/TextUtilities.h"
#include "framework/model/PluginCatalog.h"
#include "framework/model/PreferencesSet.h"
#include "framework/assets/StuffRepository.h"
#include "framework/base/VersionStrings.h"
#include "framework/base/WholeFileCopy.h"
#include "presets/PresetManager.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vq
{
    namespace
    {
        PluginResources* processInstance = nullptr;

        juce::File fileFromEnvironment (const char* name)
        {
            const char* value = std::getenv (name);

            if (value == nullptr || *value == 0)
                return {};

            return juce::File::getCurrentWorkingDirectory().getChildFile (textFromOutsideUtf8 (value));
        }

        constexpr int maxRestoreCopies = 5;
        constexpr int maxBusyOpenAttempts = 3;

        bool isMissingOrEmpty (const juce::File& file)
        {
            return ! file.existsAsFile() || file.getSize() == 0;
        }

        /** A start-up problem, also told to whoever started the program from a terminal. */
        void printStartupProblem (const juce::String& text)
        {
            printStartupLine (text);
        }

        bool failStartup()
        {
            printStartupProblem (PluginResources::getInitialisationError());
            return false;
        }
    }

    //==============================================================================
    PluginResources::Settings::Settings()
        : baseFolder (getDefaultBaseFolder())
    {
    }

    PluginResources::Settings& PluginResources::Settings::setFixedPresetSlotsPerBank (int slots) noexcept
    {
        fixedPresetSlotsPerBank = slots;
        return *this;
    }

    PluginResources::Settings& PluginResources::Settings::setRestoreUserPresetDatabase (bool shouldRestore) noexcept
    {
        restoreUserPresetDatabase = shouldRestore;
        return *this;
    }

    juce::File PluginResources::Settings::getDefaultBaseFolder()
    {
        const char* dataHome = std::getenv ("XDG_DATA_HOME");

        if (dataHome != nullptr && juce::File::isAbsolutePath (textFromOutsideUtf8 (dataHome)))
            return juce::File (textFromOutsideUtf8 (dataHome));

        return getRealHomeFolder().getChildFile (".local").getChildFile ("share");
    }

    juce::File PluginResources::Settings::getMakerFolder() const
    {
        return baseFolder.getChildFile (makerName);
    }

    juce::File PluginResources::Settings::getUserDataFolder() const
    {
        return getMakerFolder().getChildFile (productName);
    }

    juce::File PluginResources::Settings::getSharedDataFolder() const
    {
        const auto fromEnvironment = fileFromEnvironment (sharedDataEnvironmentVariable);

        if (fromEnvironment != juce::File())
            return fromEnvironment;

        // The same layout in the build tree and in an installed tree: the binary (program or
        // plug-in module) below <prefix>, beside <prefix>/share/<maker>/<product>.
        return getPrefixOfBinary (juce::File::getSpecialLocation (juce::File::currentExecutableFile))
            .getChildFile ("share")
            .getChildFile (makerName)
            .getChildFile (productName);
    }

    juce::File PluginResources::Settings::getPrefixOfBinary (const juce::File& binary)
    {
        // Symbolic links are followed first, so that a bundle linked into ~/.lv2 or ~/.vst3
        // still finds the data of the tree it was installed into.
        auto file = binary;
        char resolved[PATH_MAX];

        if (::realpath (binary.getFullPathName().toRawUTF8(), resolved) != nullptr)
            file = juce::File (juce::String::fromUTF8 (resolved));

        const auto folder = file.getParentDirectory();
        const auto threeAbove = [] (const juce::File& f) { return f.getParentDirectory().getParentDirectory().getParentDirectory(); };

        if (folder.hasFileExtension ("lv2"))
            return threeAbove (folder);

        const auto vst3Bundle = folder.getParentDirectory().getParentDirectory();

        if (folder.getParentDirectory().getFileName() == "Contents" && vst3Bundle.hasFileExtension ("vst3"))
            return threeAbove (vst3Bundle);

        return folder.getParentDirectory();
    }

    juce::File PluginResources::Settings::getSharedDocumentsFolder() const
    {
        if (! useSharedDocumentsFolder)
            return {};

        return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory)
            .getChildFile (makerName)
            .getChildFile (productName);
    }

    //==============================================================================
    PluginResources::PluginResources (const Settings& settingsToUse)
        : settings (settingsToUse)
    {
        if (processInstance == nullptr)
            processInstance = this;

        // Every start-up line on stderr, set-aside files too, starts with the product's name.
        setStartupLineName (getProductDisplayName());
    }

    PluginResources::~PluginResources()
    {
        if (processInstance == this)
            processInstance = nullptr;

        tooltipWindow.reset();
        factoryPresets.reset();
        userPresets.reset();
        preferences.reset();
        catalogue.reset();
        assets.reset();
    }

    PluginResources* PluginResources::getInstance() noexcept
    {
        return processInstance;
    }

    bool PluginResources::isInitialised() noexcept
    {
        return processInstance != nullptr && processInstance->initialisedOk();
    }

    juce::String& PluginResources::getInitialisationError()
    {
        static juce::String error;
        return error;
    }

    const juce::String& PluginResources::getProductVersion()
    {
        static const juce::String version (ZOR_VERSION_STRING);
        return version;
    }

    const juce::String& PluginResources::getProductDisplayName()
    {
        static const juce::String name ("Zor TVX");
        return name;
    }

    bool PluginResources::loadGraphicResources (StuffRepository&) { return true; }
    void PluginResources::graphicResourcesLoaded (StuffRepository&) {}
    void PluginResources::assetsReady (StuffRepository&) {}
    void PluginResources::declarePreferences (PreferencesSet&) {}
    PluginCatalog* PluginResources::createCatalog() { return nullptr; }
    bool PluginResources::finishInitialisation() { return true; }

    //==============================================================================
    bool PluginResources::initialise()
    {
        if (initialised)
            return false;

        if (! prepareFolders_() || ! checkInstallation_())
            return failStartup();

        assets = std::make_unique<StuffRepository>();

        if (! loadGraphicResources (*assets))
        {
            assets.reset();
            return failStartup();
        }

        graphicResourcesLoaded (*assets);
        assetsReady (*assets);

        createPreferences_();
        catalogue.reset (createCatalog());
        openPresetDatabases_();

        initialised = finishInitialisation();

        if (! initialised && getInitialisationError().isNotEmpty())
            failStartup();

        return initialised;
    }

    bool PluginResources::prepareFolders_()
    {
        // A sandboxed process would find its old data in a second home folder and move it here;
        // this platform has no such second home, so there is nothing to migrate.
        auto& error = getInitialisationError();

        const auto userFolder = getUserDataFolder();

        if (! ensureWritableFolder (userFolder, getProductDisplayName()))
        {
            error = "Unable to create or access this folder:\n" + userFolder.getFullPathName();
            return false;
        }

        // A write killed half-way leaves its temporary copy behind; one older than this process
        // belongs to no write that is still going on.
        auto ownFiles = settings.userDataFileNames;
        ownFiles.add (settings.userPresetsFileName);
        removeStaleTemporaryFiles (userFolder, ownFiles, getProcessStartTime());

        if (settings.useSharedDocumentsFolder)
        {
            const auto documents = settings.getSharedDocumentsFolder();

            if (! ensureWritableFolder (documents, getProductDisplayName()))
            {
                error = "Unable to create or access this folder:\n" + documents.getFullPathName();
                return false;
            }
        }

        const auto shared = getSharedDataFolder();

        if (! shared.isDirectory())
        {
            error = "Unable to access this folder:\n" + shared.getFullPathName()
                    + "\nRepeat installation to fix the problem";
            return false;
        }

        return true;
    }

    bool PluginResources::checkInstallation_()
    {
        if (! settings.checkInstallation)
            return true;

        auto& error = getInitialisationError();
        const auto infoFile = getSharedDataFolder().getChildFile ("installation-info.xml");
        juce::String problem;
        const auto info = infoFile.existsAsFile() ? parseOutsideXmlFile (infoFile, problem, 1 << 20) : nullptr;

        if (info == nullptr)
        {
            error = "Installation seems to be corrupted.\nRe-run the installer to fix the problem.";
            return false;
        }

        const auto& version = getProductVersion();

        if (! info->hasAttribute ("installedVersion"))
        {
            error = "Installation seems to be corrupted: \"installation-info.xml\" names no installed version.\n"
                    "Re-run the installer to fix the problem.";
            return false;
        }

        const auto installed = info->getStringAttribute ("installedVersion");

        if (installed != version)
        {
            const auto& installerVersion = compareVersionStrings (version, installed) <= 0 ? installed : version;
            error = getProductDisplayName() + " cannot be loaded because this is version " + version
                    + ", while the latest version installed on your system is " + installed
                    + ".\n\nRun the " + getProductDisplayName() + " " + installerVersion
                    + " installer to fix the problem.";
            return false;
        }

        return true;
    }

    void PluginResources::createPreferences_()
    {
        preferences = std::make_unique<PreferencesSet>();
        preferences->addPreference (confirmOverwritingPresetId, "confirmOverwritingPreset", true, false);
        preferences->addPreference (confirmLosingChangesId, "confirmLosingChanges", true, false);
        preferences->addPreference (lastDialogDirectoryId, "lastDialogDirectory",
                                    juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName(),
                                    false);
        preferences->addPreference (showTooltipsId, "showTooltips", true, false);
        declarePreferences (*preferences);

        // Loaded and saved at once, so that the file holds every declared key after start-up.
        const auto file = getUserDataFolder().getChildFile ("preferences.xml");
        preferences->open (&file);
        preferences->load();
        preferences->save();
    }

    void PluginResources::restoreUserPresetDatabase_ (const juce::File& factoryFile, const juce::File& userFile)
    {
        // Each copy lands whole or not at all (a full disk leaves no truncated database behind).
        for (int copies = 0; copies < maxRestoreCopies && isMissingOrEmpty (userFile); ++copies)
            copyFileWhole (factoryFile, userFile);

        if (isMissingOrEmpty (userFile))
            printStartupProblem ("Failed restoring the user preset database: " + userFile.getFullPathName());
    }

    void PluginResources::openPresetDatabases_()
    {
        const auto factoryFile = getSharedDataFolder().getChildFile (settings.factoryPresetsFileName);
        const auto userFile = getUserDataFolder().getChildFile (settings.userPresetsFileName);

        const bool restoring = settings.restoreUserPresetDatabase && isMissingOrEmpty (userFile);

        if (restoring)
            restoreUserPresetDatabase_ (factoryFile, userFile);

        factoryPresets = std::make_unique<PresetManager> (getProductDisplayName(), settings.fixedPresetSlotsPerBank, factoryFile);

        if (! factoryPresets->open (false, true))
        {
            factoryPresets->close();
            printStartupProblem ("The factory presets could not be opened: " + factoryFile.getFullPathName());
        }

        userPresets = std::make_unique<PresetManager> (getProductDisplayName(), settings.fixedPresetSlotsPerBank, userFile);

        // A copy of the factory database that failed (a full disk) is tried again on the next
        // start rather than replaced for good by an empty database; without a factory database
        // to copy, an empty one is made, whole or not at all.
        const bool copyFailed = restoring && factoryFile.existsAsFile();

        if (! copyFailed && ! userFile.existsAsFile())
        {
            const auto partial = getPartialFileFor (userFile);
            partial.deleteFile();

            if (PresetManager::createDatabase (partial))
                moveWrittenFileIntoPlace (partial, userFile);
            else
                partial.deleteFile();
        }

        if (! openUserPresets_())
        {
            // Only a database that SQLite finds damaged (corrupt, no database, failing its
            // integrity check, without the preset tables) is kept under another name, and the
            // factory copy takes its place. Busy, a full disk, an I/O error, read-only or a file
            // that cannot be opened say nothing about the file: it stays exactly as it is.
            const auto why = userPresets->getLastError();
            const bool damaged = userPresets->getLastProblem() == PresetManager::Problem::damaged;
            userPresets->close();
            bool reopened = false;

            // Without a factory copy to take its place it stays, and is reported as it is.
            if (damaged && settings.restoreUserPresetDatabase && ! isMissingOrEmpty (userFile)
                && factoryFile.existsAsFile()
                && setAsideRefusedFile (userFile, why) != juce::File())
            {
                restoreUserPresetDatabase_ (factoryFile, userFile);
                reopened = openUserPresets_();
            }

            if (! reopened)
            {
                const auto reason = userPresets->getLastError();
                userPresets->close();
                printStartupProblem ("The user presets could not be opened (missing, damaged or not writable): "
                                     + userFile.getFullPathName() + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()));
            }
        }
    }

    bool PluginResources::openUserPresets_()
    {
        // Another process of the user (the plug-in in a host, the standalone program) may be
        // writing to the database just now: each statement waits for it a while, and a start
        // that still finds it busy tries again before it goes on without the user presets.
        for (int attempt = 1;; ++attempt)
        {
            if (userPresets->open (true, true))
                return true;

            if (attempt >= maxBusyOpenAttempts || userPresets->getLastProblem() != PresetManager::Problem::busy)
                return false;

            juce::Thread::sleep (50 * attempt);
        }
    }

    //==============================================================================
    void PluginResources::setTooltipsShown (bool show, juce::LookAndFeel* lookAndFeel)
    {
        if ((tooltipWindow != nullptr) == show)
            return;

        if (! show)
        {
            tooltipWindow.reset();
            return;
        }

        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);

        if (lookAndFeel != nullptr)
            tooltipWindow->setLookAndFeel (lookAndFeel);

        tooltipWindow->setOpaque (false);
    }
}
