#include "product/ZorsResources.h"

#include "framework/model/PreferencesSet.h"

ZorsResources::ZorsResources (const Settings& settingsToUse)
    : vq::PluginResources (settingsToUse),
      threadLauncher (std::make_unique<vq::LambdaThreadLauncher>())
{
}

ZorsResources::~ZorsResources()
{
    // Background tasks may still reach into the resources: stop them first.
    threadLauncher.reset();
}

void ZorsResources::declarePreferences (vq::PreferencesSet& set)
{
    set.addPreference (showScribblesId, "showScribbles", true, true);
    set.addPreference (userScalePercentId, "userScalePercent", 100, true);
    set.addPreference (importExportDirectoryId, "importExportDirectory",
                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName(), true);
}
