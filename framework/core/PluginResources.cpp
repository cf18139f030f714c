/*
 * Holds the resources a plug-in process shares and brings them up in a fixed order: folders,
 * installation check, graphics, preferences, catalogue, preset databases. Each step relies on the
 * earlier ones, and initialise() stops at the first that reports failure. Folder and installation
 * problems leave their text in one process-wide string for the caller to show. Trouble with a
 * preset database does not stop start-up; its manager is merely left closed. The first object
 * constructed also serves as the process-wide instance.
 */
#include "framework/core/PluginResources.h"

#include "ZorBuildConfig.h"
#include "framework/base/FolderUtilities.h"
#include "framework/base/OutsideXml.h"
#include "framework/base/TextUtilities.h"
#include "framework/model/PluginCatalog.h"
#include "framework/model/PreferencesSet.h"
#include "framework/assets/StuffRepository.h"
#include "framework/base/VersionStrings.h"
#include "presets/PresetManager.h"

#include <cstdlib>

namespace vq
{
    namespace
    {
        // Not owned: it points at the first object constructed and is cleared when that object is
        // destroyed. Objects made while it is set do not replace it.
        PluginResources* processInstance = nullptr;

        // An unset or empty variable gives an invalid File, which the caller tests for. A relative
        // path is taken from the working directory, while getChildFile takes an absolute one as it
        // stands.
        juce::File fileFromEnvironment (const char* name)
        {
            const char* value = std::getenv (name);

            if (value == nullptr || *value == 0)
                return {};

            return juce::File::getCurrentWorkingDirectory().getChildFile (textFromOutsideUtf8 (value));
        }

        constexpr int maxRestoreCopies = 5;

        // A file of zero bytes counts as missing, so an empty leftover does not block a restore.
        bool isMissingOrEmpty (const juce::File& file)
        {
            return ! file.existsAsFile() || file.getSize() == 0;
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
        // An unset, empty or relative value falls through to .local/share in the home folder.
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
        // A value from the environment wins over the layout below; whether that folder exists is
        // not tested here.
        const auto fromEnvironment = fileFromEnvironment (sharedDataEnvironmentVariable);

        if (fromEnvironment != juce::File())
            return fromEnvironment;

        // The same layout in the build tree and in an installed tree: <prefix>/bin/<program>
        // beside <prefix>/share/<maker>/<product>.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getParentDirectory()
            .getChildFile ("share")
            .getChildFile (makerName)
            .getChildFile (productName);
    }

    juce::File PluginResources::Settings::getSharedDocumentsFolder() const
    {
        // The invalid File stands for "not in use"; prepareFolders_ tests the same flag before it
        // asks for this folder.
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
    }

    PluginResources::~PluginResources()
    {
        if (processInstance == this)
            processInstance = nullptr;

        // The members are released explicitly, so the order does not depend on how they are
        // declared. The assets were created first in initialise() and go last, after everything
        // that was set up while they existed.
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
        // Existing is not enough: between construction and a successful initialise() the answer
        // stays false.
        return processInstance != nullptr && processInstance->initialisedOk();
    }

    juce::String& PluginResources::getInitialisationError()
    {
        // A function-local static, so it is usable before any instance exists and outlives them.
        // initialise() does not clear it, so an old text stays until another failure overwrites
        // it.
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

    // These defaults let start-up pass through unchanged: the two with a bool answer report
    // success, and the null catalogue leaves that member empty.
    bool PluginResources::loadGraphicResources (StuffRepository&) { return true; }
    void PluginResources::graphicResourcesLoaded (StuffRepository&) {}
    void PluginResources::assetsReady (StuffRepository&) {}
    void PluginResources::declarePreferences (PreferencesSet&) {}
    PluginCatalog* PluginResources::createCatalog() { return nullptr; }
    bool PluginResources::finishInitialisation() { return true; }

    //==============================================================================
    bool PluginResources::initialise()
    {
        // After a successful start a further call also answers false, which then means "already
        // done"; isInitialised() tells the two apart. After a failed attempt the whole sequence
        // may be run again.
        if (initialised)
            return false;

        // The folders come first because checkInstallation_ reads its file from the shared folder,
        // which prepareFolders_ has then found to exist.
        if (! prepareFolders_() || ! checkInstallation_())
            return false;

        assets = std::make_unique<StuffRepository>();

        if (! loadGraphicResources (*assets))
        {
            assets.reset();
            return false;
        }

        graphicResourcesLoaded (*assets);
        assetsReady (*assets);

        // The preferences exist before the catalogue is created, and the databases are opened
        // last, so finishInitialisation() runs with all of them set up. Its answer alone decides
        // the result from here on.
        createPreferences_();
        catalogue.reset (createCatalog());
        openPresetDatabases_();

        initialised = finishInitialisation();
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

        if (settings.useSharedDocumentsFolder)
        {
            const auto documents = settings.getSharedDocumentsFolder();

            if (! ensureWritableFolder (documents, getProductDisplayName()))
            {
                error = "Unable to create or access this folder:\n" + documents.getFullPathName();
                return false;
            }
        }

        // This folder is only required to exist; it is neither created nor tested for writing,
        // since its content comes from the installation.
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
        // A file that is absent and one that cannot be parsed both end as null and give the same
        // message; the parser's own text in problem is not passed on.
        const auto info = infoFile.existsAsFile() ? parseOutsideXmlFile (infoFile, problem, 1 << 20) : nullptr;

        if (info == nullptr)
        {
            error = "Installation seems to be corrupted.\nRe-run the installer to fix the problem.";
            return false;
        }

        const auto& version = getProductVersion();
        const auto installed = info->getStringAttribute ("installedVersion");

        // The texts must match exactly, which is stricter than compareVersionStrings: "1.2.0-beta"
        // and "1.2.0" compare equal there but are refused here. A missing attribute reads as empty
        // and is refused too.
        if (installed != version)
        {
            // Names the newer of the two: program 1.2.0 with 1.3.0 installed asks for the 1.3.0
            // installer, program 1.4.0 with 1.3.0 installed asks for 1.4.0. On a tie the installed
            // text is named.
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
        // Must come before the load and save below, so that the keys added here take part in both.
        declarePreferences (*preferences);

        // Loaded and saved at once, so that the file holds every declared key after start-up.
        const auto file = getUserDataFolder().getChildFile ("preferences.xml");
        preferences->open (&file);
        preferences->load();
        preferences->save();
    }

    void PluginResources::restoreUserPresetDatabase_ (const juce::File& factoryFile, const juce::File& userFile)
    {
        // Progress is judged by the file itself, not by what copyFileTo answers, and the loop ends
        // as soon as the file has content. A user file that already has content is never
        // overwritten here, so a damaged one has to be moved away first. When every attempt fails,
        // only a debug message tells of it.
        for (int copies = 0; copies < maxRestoreCopies && isMissingOrEmpty (userFile); ++copies)
            factoryFile.copyFileTo (userFile);

        if (isMissingOrEmpty (userFile))
            juce::Logger::outputDebugString ("Failed restoring the user preset database: " + userFile.getFullPathName());
    }

    void PluginResources::openPresetDatabases_()
    {
        const auto factoryFile = getSharedDataFolder().getChildFile (settings.factoryPresetsFileName);
        const auto userFile = getUserDataFolder().getChildFile (settings.userPresetsFileName);

        // Done before the manager for this file is created, so that the first open already sees
        // the restored copy.
        if (settings.restoreUserPresetDatabase && isMissingOrEmpty (userFile))
            restoreUserPresetDatabase_ (factoryFile, userFile);

        factoryPresets = std::make_unique<PresetManager> (getProductDisplayName(), settings.fixedPresetSlotsPerBank, factoryFile);

        // The manager object is kept even when the file cannot be opened, so factoryPresets is not
        // null after this step, only closed.
        if (! factoryPresets->open (false, true))
            factoryPresets->close();

        userPresets = std::make_unique<PresetManager> (getProductDisplayName(), settings.fixedPresetSlotsPerBank, userFile);

        // Reached when restoring is switched off or has failed; a new database is then created so
        // that the open below has a file to work on.
        if (! userFile.existsAsFile())
            PresetManager::createDatabase (userFile);

        if (! userPresets->open (true, true))
        {
            // A database that is damaged or no preset database is kept under another name and
            // the factory copy takes its place; one that is only busy or read-only stays.
            const auto why = userPresets->getLastError();
            // The decision rests on the wording of the error, so a changed message changes what
            // happens to the user's file. "database is locked" leaves it in place, whereas "file
            // is not a database" lets it be set aside. The last test is case-sensitive and looks
            // only at the start of the text.
            const bool transient = why.containsIgnoreCase ("locked") || why.containsIgnoreCase ("busy")
                                   || why.startsWith ("No write access");
            userPresets->close();

            // setAsideRefusedFile stands last because it acts on the user's file; the cheaper
            // conditions must all hold first. If it answers an invalid File, nothing is restored
            // and the manager stays closed.
            if (! transient && settings.restoreUserPresetDatabase && ! isMissingOrEmpty (userFile)
                && setAsideRefusedFile (userFile, why) != juce::File())
            {
                // The copy can work now because the refused file no longer occupies the name.
                // There is one further attempt to open; if that fails too, start-up goes on with a
                // closed manager.
                restoreUserPresetDatabase_ (factoryFile, userFile);

                if (! userPresets->open (true, true))
                    userPresets->close();
            }
        }
    }

    //==============================================================================
    void PluginResources::setTooltipsShown (bool show, juce::LookAndFeel* lookAndFeel)
    {
        // Nothing happens when the window is already in the wanted state, so a different
        // lookAndFeel passed while tooltips are shown is not applied; hide them first.
        if ((tooltipWindow != nullptr) == show)
            return;

        if (! show)
        {
            tooltipWindow.reset();
            return;
        }

        // Without a parent component the tips appear in a desktop window of their own, after the
        // mouse has rested for 700 milliseconds.
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);

        // JUCE does not take ownership of a look-and-feel, so the caller keeps it alive for as
        // long as the window uses it.
        if (lookAndFeel != nullptr)
            tooltipWindow->setLookAndFeel (lookAndFeel);

        tooltipWindow->setOpaque (false);
    }
}
