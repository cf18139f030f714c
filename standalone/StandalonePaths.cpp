/*
 * Picks the folder on each call, so the answer can change once the shared resources are
 * initialised.
 */
#include "standalone/StandalonePaths.h"

#include "plugin-core/PluginResources.h"

namespace vq
{
    juce::File getStandaloneUserDataFolder()
    {
        if (auto* resources = PluginResources::getInstance(); resources != nullptr && resources->initialisedOk())
            return resources->getUserDataFolder();

        return PluginResources::Settings().getUserDataFolder();
    }
}
