#pragma once

// Stand-in for the editor shell's content base while the shell is built on its own branch:
// the same interface, reduced to what the editor base relies on (registering with the core,
// the asynchronous first refresh). Used only when widgets/ lacks the real header.

#include "framework/core/PluginCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    class PluginSimpleEditorContent : public PluginCore::Listener,
                                      public juce::AsyncUpdater
    {
    public:
        struct Options
        {
            bool legacyFlag = false;
            bool addNewFactoryBanks = false;
        };

        PluginSimpleEditorContent (PluginCore* coreToListenTo, const Options& contentOptions)
            : core (coreToListenTo), options (contentOptions)
        {
            if (core != nullptr)
                core->addListener (this);
            triggerAsyncUpdate();
        }

        ~PluginSimpleEditorContent() override
        {
            cancelPendingUpdate();
            if (core != nullptr)
                core->removeListener (this);
        }

        PluginCore* getPluginCore() const noexcept { return core; }
        const Options& getContentOptions() const noexcept { return options; }

        void coreStateChanged (PluginCore*, PluginSetup::Domain domain) override { coreStateHook (nullptr, domain); }
        void refresh() override {}
        virtual void coreStateHook (PluginCore*, PluginSetup::Domain) {}
        void handleAsyncUpdate() override { refresh(); }

    protected:
        PluginCore* core;
        Options options;
        int newFactoryBankCount = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE (PluginSimpleEditorContent)
    };
}
