#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
    class PluginStandaloneWindow;

    /** The standalone application: one window that hosts the plug-in processor. Quitting
        destroys the window, which saves the device set-up, the processor state and the window
        position. */
    class PluginStandaloneApplication : public juce::JUCEApplication
    {
    public:
        PluginStandaloneApplication();
        ~PluginStandaloneApplication() override;

        const juce::String getApplicationName() override;
        const juce::String getApplicationVersion() override;
        bool moreThanOneInstanceAllowed() override;
        void initialise (const juce::String& commandLine) override;
        void shutdown() override;
        void anotherInstanceStarted (const juce::String& commandLine) override;

        PluginStandaloneWindow* getWindow() const noexcept { return window.get(); }

    private:
        std::unique_ptr<PluginStandaloneWindow> window;

        JUCE_DECLARE_NON_COPYABLE (PluginStandaloneApplication)
    };
}
