#pragma once

#include "framework/base/LambdaThread.h"
#include "plugin-core/PluginResources.h"

/** The process-wide resources every product of the family shares: the framework's, plus the
    family preferences and a thread launcher for background tasks (the new-version check). */
class ZorsResources : public vq::PluginResources
{
public:
    /** The family's preference ids. */
    enum FamilyPreference
    {
        showScribblesId = 0x2000000,
        userScalePercentId = 0x2000001,
        importExportDirectoryId = 0x2000002
    };

    explicit ZorsResources (const Settings& settings);

    /** Stops every background thread (each with its own time-out) and the update service's
        transfer thread (joined) before the base goes. */
    ~ZorsResources() override;

    vq::LambdaThreadLauncher& getThreadLauncher() noexcept { return *threadLauncher; }

protected:
    void declarePreferences (vq::PreferencesSet& set) override;

private:
    std::unique_ptr<vq::LambdaThreadLauncher> threadLauncher;
};
