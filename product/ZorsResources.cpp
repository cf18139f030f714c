#include "product/ZorsResources.h"

#include "framework/model/PreferencesSet.h"
#include "update/UpdateService.h"

ZorsResources::ZorsResources (const Settings& settingsToUse)
    : vq::PluginResources (settingsToUse),
      threadLauncher (std::make_unique<vq::LambdaThreadLauncher>())
{
}

ZorsResources::~ZorsResources()
{
    // Background tasks may still reach into the resources: stop them first. The resources go
    // with the last core, after which a host may unload the module: the update service's
    // transfer thread is joined here too.
    threadLauncher.reset();
    vq::UpdateService::shutDown();
}

void ZorsResources::declarePreferences (vq::PreferencesSet& set)
{
    set.addPreference (showScribblesId, "showScribbles", true, true);
    set.addPreference (userScalePercentId, "userScalePercent", 100, true);
    set.addPreference (importExportDirectoryId, "importExportDirectory",
                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName(), true);
}
