// The product factories that the framework calls back, named here so that the linker takes them
// from the product library into the plug-in modules (the wrappers call createPluginFilter).

#include "plugin-core/PluginCore.h"
#include "product/Core.h"
#include "ui/Editor.h"

/** Addresses of the product factories; see app/Main.cpp. */
struct PluginProductFactories
{
    juce::AudioProcessor* (JUCE_CALLTYPE* processor)();
    vq::PluginSetup* (*setup)();
    vq::PluginResources* (*resources)();
};

extern const PluginProductFactories zorPluginProductFactories;
const PluginProductFactories zorPluginProductFactories { &createPluginFilter, &createPluginSetup, &createPluginResources };

/** The plug-in's editor shows the product panel. */
extern const bool zorPluginPanelInstalled;
const bool zorPluginPanelInstalled = (Core::setEditorContentFactory (&Editor::createContentFor), true);
