#pragma once

// Shared set-up of the product suites: the shared data folder of the build tree (skin
// archive, installation record), and process-wide resources for tests that need setups
// without a core.

#include "plugin-core/PluginResources.h"
#include "product/Resources.h"

#include <cstdlib>
#include <memory>

namespace zor::test
{
    /** Points the program at the shared data folder the build lays out. */
    inline juce::File useBuildSharedData()
    {
        const juce::File folder = juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX");
        setenv (vq::PluginResources::sharedDataEnvironmentVariable, folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }

    /** The product's resources for the life of the object, as a first core would make them. */
    class ScopedProductResources
    {
    public:
        ScopedProductResources()
        {
            useBuildSharedData();
            resources.reset (createPluginResources());
        }

        vq::PluginResources* get() const noexcept { return resources.get(); }
        vq::PreferencesSet& preferences() const { return *resources->getPreferences(); }

    private:
        std::unique_ptr<vq::PluginResources> resources;
    };
}
