#include "framework/standalone/PluginStandaloneApplication.h"

#include "framework/standalone/PluginStandaloneWindow.h"

#include "ZorBuildConfig.h"

namespace vq
{
    PluginStandaloneApplication::PluginStandaloneApplication() = default;

    // The window's destructor saves "standalone.xml"; it runs here, after JUCE's shutdown.
    PluginStandaloneApplication::~PluginStandaloneApplication() { window.reset(); }

    const juce::String PluginStandaloneApplication::getApplicationName() { return "Zor TVX"; }
    const juce::String PluginStandaloneApplication::getApplicationVersion() { return ZOR_VERSION_STRING; }
    bool PluginStandaloneApplication::moreThanOneInstanceAllowed() { return false; }

    void PluginStandaloneApplication::initialise (const juce::String&)
    {
        window = std::make_unique<PluginStandaloneWindow> (getApplicationName(), juce::Colours::lightblue);
        window->setVisible (true);
    }

    void PluginStandaloneApplication::shutdown() {}
    void PluginStandaloneApplication::anotherInstanceStarted (const juce::String&) {}
}
