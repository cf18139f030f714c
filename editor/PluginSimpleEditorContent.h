#pragma once

// The base of every editor content the editor shell shows.

#include "plugin-core/PluginCore.h"
#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** The base every product's editor content derives from (next to juce::Component). It
        listens to the core and, once the editor has appeared, reports broken preset databases
        (each problem once per process, however many editors are opened) and, when asked to,
        the factory banks it merged into the user database. */
    class PluginSimpleEditorContent : public PluginCore::Listener,
                                      public juce::AsyncUpdater
    {
    public:
        /** How the content starts. */
        struct Options
        {
            /** Kept for products that pass it; it has no effect. */
            bool legacyFlag = false;
            /** Merge factory banks that the user database lacks and announce how many. */
            bool addNewFactoryBanks = false;
        };

        /** Registers with the core and posts the start-up report, which runs once the current
            message (typically the editor's construction) is done. */
        PluginSimpleEditorContent (PluginCore* core, const Options& options);
        ~PluginSimpleEditorContent() override;

        PluginCore* getPluginCore() const noexcept { return core; }
        const Options& getContentOptions() const noexcept { return options; }

        /** Calls coreStateHook (nullptr, domain). */
        void coreStateChanged (PluginCore* core, PluginSetup::Domain domain) override;
        /** Nothing here; called at the end of every start-up report. */
        void refresh() override {}
        /** Nothing here; subclasses react to state changes in it. */
        virtual void coreStateHook (PluginCore* core, PluginSetup::Domain domain);

        /** The start-up report: database alerts, new factory banks, then refresh(). */
        void handleAsyncUpdate() override;

        /** The alert texts, for callers and tests. */
        static juce::String factoryDatabaseMessage (bool fileExists);
        /** What the user is told when the user database did not open, by the kind of problem
            (a file that is not there cannot be created). */
        static juce::String userDatabaseMessage (const juce::File& databaseFile,
                                                 PresetManager::Problem problem = PresetManager::Problem::damaged);
        static juce::String newFactoryBanksMessage (int count);

        /** Lets the next content report database problems again (tests only). */
        static void resetReportedProblemsForTests() noexcept;

    protected:
        PluginCore* core;
        Options options;
        int newFactoryBankCount = 0;

    private:
        juce::Component* asComponent_();

        JUCE_DECLARE_NON_COPYABLE (PluginSimpleEditorContent)
    };
}
