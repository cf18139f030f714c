#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
    class PluginCatalog;
    class PreferencesSet;
    class PresetManager;
    class StuffRepository;

    /** What all plug-in cores of one process share: the folders, the installation check, the
        asset repository with the skin, the preferences, the effect catalogue, the factory and
        user preset databases and the tooltip window.

        The first core of the process has the product's resources factory build a subclass and
        initialise it; the resources go with the last core. Subclasses (the family's, then the
        product's) fill in the virtual steps of initialise(). Message thread only. */
    class PluginResources
    {
    public:
        /** Where the resources live and how the preset databases are treated. */
        struct Settings
        {
            Settings();

            /** A fixed number of preset slots per bank for both preset managers; 0 lets each
                bank hold what the database lists. */
            Settings& setFixedPresetSlotsPerBank (int slots) noexcept;

            /** Copy the factory database over a missing or empty user database at start-up. */
            Settings& setRestoreUserPresetDatabase (bool shouldRestore) noexcept;

            /** baseFolder / makerName / productName: preferences, user presets, state files. */
            juce::File getUserDataFolder() const;
            juce::File getMakerFolder() const;

            /** The installed data ("installation-info.xml", "factory-presets.db", the skin):
                "<prefix>/share/<maker>/<product>", where <prefix> is the installation prefix of
                the running binary (getPrefixOfBinary), unless the environment variable ZOR_TVX_SHARED_DATA names
                another folder. */
            juce::File getSharedDataFolder() const;

            /** The installation prefix of a binary, symbolic links followed: the folder that holds
                lib/ when the binary sits in an LV2 bundle (<prefix>/lib/lv2/<name>.lv2/<module>) or a VST3 bundle
                (<prefix>/lib/vst3/<name>.vst3/Contents/<arch>/<module>), else the folder above
                its own folder (<prefix>/bin/<program>). */
            static juce::File getPrefixOfBinary (const juce::File& binary);

            /** JUCE's common documents folder / makerName / productName when
                useSharedDocumentsFolder is set, else an empty juce::File. */
            juce::File getSharedDocumentsFolder() const;

            /** The user's data home: XDG_DATA_HOME when it is set and absolute, else
                "<real home>/.local/share". */
            static juce::File getDefaultBaseFolder();

            juce::File baseFolder;
            juce::String makerName { "Quenvale" };
            juce::String productName { "Zor TVX" };
            bool useSharedDocumentsFolder = false;
            int fixedPresetSlotsPerBank = 128;
            bool restoreUserPresetDatabase = false;
            bool checkInstallation = true;
            juce::String factoryPresetsFileName { "factory-presets.db" };
            juce::String userPresetsFileName { "presets.db" };

            /** The files the program writes into the user data folder besides the user preset
                database; start-up removes the temporary copies that interrupted writes of
                these files (and of the database) left there. */
            juce::StringArray userDataFileNames { "preferences.xml", "standalone.xml", "versioncheck.xml" };
        };

        /** The environment variable that overrides the shared data folder. */
        static constexpr const char* sharedDataEnvironmentVariable = "ZOR_TVX_SHARED_DATA";

        /** The framework's preference ids. */
        enum FrameworkPreference
        {
            confirmOverwritingPresetId = 0x1000000,
            confirmLosingChangesId = 0x1000001,
            lastDialogDirectoryId = 0x1000002,
            showTooltipsId = 0x1000003
        };

        /** Copies the settings; becomes the process-wide instance when there is none. */
        explicit PluginResources (const Settings& settings);

        /** Clears the process-wide instance when it is this one, then deletes the tooltip
            window, the factory and the user preset managers, the preferences (saving them),
            the catalogue and the asset repository, in that order. */
        virtual ~PluginResources();

        /** Builds everything, in order: folders, installation check, graphic resources,
            preferences, catalogue, preset databases. False, with getInitialisationError() set,
            when a step fails; also false, doing nothing, when already initialised. */
        bool initialise();

        /** Whether initialise() of this object succeeded. */
        bool initialisedOk() const noexcept { return initialised; }

        /** Whether the process-wide resources exist and their initialise() succeeded. */
        static bool isInitialised() noexcept;

        /** The process-wide resources, or null. */
        static PluginResources* getInstance() noexcept;

        /** The text of the start-up failure (empty while nothing failed). */
        static juce::String& getInitialisationError();

        juce::File getUserDataFolder() const { return settings.getUserDataFolder(); }
        juce::File getSharedDataFolder() const { return settings.getSharedDataFolder(); }
        juce::File getMakerFolder() const { return settings.getMakerFolder(); }
        const Settings& getSettings() const noexcept { return settings; }

        /** The owned objects; null until initialise() has made them. */
        StuffRepository* getStuffRepository() const noexcept { return assets.get(); }
        PluginCatalog* getCatalog() const noexcept { return catalogue.get(); }
        PreferencesSet* getPreferences() const noexcept { return preferences.get(); }
        PresetManager* getUserPresetManager() const noexcept { return userPresets.get(); }
        PresetManager* getFactoryPresetManager() const noexcept { return factoryPresets.get(); }
        juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

        /** Shows tooltips through a process-wide window (700 ms delay, not opaque, with the
            look-and-feel when one is given), or deletes that window. */
        void setTooltipsShown (bool show, juce::LookAndFeel* lookAndFeel);

        /** The version of this build and the product's name, as the start-up texts use them. */
        static const juce::String& getProductVersion();
        static const juce::String& getProductDisplayName();

    protected:
        /** Fills the asset repository. The base loads nothing and returns true; an override that
            fails puts its own text into getInitialisationError(). */
        virtual bool loadGraphicResources (StuffRepository& repository);
        virtual void graphicResourcesLoaded (StuffRepository& repository);
        virtual void assetsReady (StuffRepository& repository);

        /** Declares further preferences (the family first, then the product). */
        virtual void declarePreferences (PreferencesSet& set);

        /** The effect catalogue; the base has none. */
        virtual PluginCatalog* createCatalog();

        /** The last step; its result becomes initialisedOk(). */
        virtual bool finishInitialisation();

    private:
        bool prepareFolders_();
        bool checkInstallation_();
        void createPreferences_();
        void restoreUserPresetDatabase_ (const juce::File& factoryFile, const juce::File& userFile);
        void openPresetDatabases_();
        bool openUserPresets_();

        Settings settings;
        bool initialised = false;
        std::unique_ptr<StuffRepository> assets;
        std::unique_ptr<PluginCatalog> catalogue;
        std::unique_ptr<PreferencesSet> preferences;
        std::unique_ptr<PresetManager> userPresets;
        std::unique_ptr<PresetManager> factoryPresets;
        std::unique_ptr<juce::TooltipWindow> tooltipWindow;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginResources)
    };
}
