#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
    class InstanceLock;
    class PluginStandaloneWindow;
    class QuitSignalWatcher;

    /** The standalone application: one window that hosts the plug-in processor. Quitting
        destroys the window, which saves the device set-up, the processor state and the window
        position. SIGINT, SIGTERM and SIGHUP quit the same way as the window's close button.

        One instance runs per user data folder, so per account (a lock in that folder): a
        second start prints "Zor TVX is already running" on stderr and exits with status 1,
        leaving the running instance alone. */
    class PluginStandaloneApplication : public juce::JUCEApplication
    {
    public:
        PluginStandaloneApplication();
        ~PluginStandaloneApplication() override;

        const juce::String getApplicationName() override;
        const juce::String getApplicationVersion() override;

        /** True: JUCE's own lock is machine-wide, so the application takes its own per account. */
        bool moreThanOneInstanceAllowed() override;
        void initialise (const juce::String& commandLine) override;
        void shutdown() override;
        void anotherInstanceStarted (const juce::String& commandLine) override;

        PluginStandaloneWindow* getWindow() const noexcept { return window.get(); }

    private:
        void quitAsCloseButtonDoes_();

        std::unique_ptr<InstanceLock> instanceLock;
        std::unique_ptr<QuitSignalWatcher> quitSignals;
        std::unique_ptr<PluginStandaloneWindow> window;

        JUCE_DECLARE_NON_COPYABLE (PluginStandaloneApplication)
    };
}
