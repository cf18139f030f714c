// Start-up over the shared data folder that the build lays out, exactly as an installation
// does: its installation record matches this build and its skin archive loads with the digest
// the build recorded.

#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "framework/assets/StuffRepository.h"
#include "presets/PresetManager.h"

#include "SkinArchiveDigest.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestSupport.h"

namespace
{
    juce::File builtSharedFolder()
    {
        return juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX");
    }

    /** Loads the skin archive the way the product does. */
    class BuiltTreeResources : public vq::PluginResources
    {
    public:
        using vq::PluginResources::PluginResources;

    protected:
        bool loadGraphicResources (vq::StuffRepository& repository) override
        {
            const auto archive = getSharedDataFolder().getChildFile ("box_main.bin");

            if (repository.loadFromFile (archive, zor::buildconfig::skinArchiveMd5))
                return true;

            getInitialisationError() = "unable to load: " + archive.getFullPathName();
            return false;
        }
    };
}

TEST (BuiltTree, StartsUpFromTheSharedDataFolderTheBuildLaysOut)
{
    ASSERT_TRUE (builtSharedFolder().isDirectory()) << builtSharedFolder().getFullPathName();

    const auto previous = juce::SystemStats::getEnvironmentVariable (vq::PluginResources::sharedDataEnvironmentVariable, {});
    setenv (vq::PluginResources::sharedDataEnvironmentVariable, builtSharedFolder().getFullPathName().toRawUTF8(), 1);

    zor::test::TempFolder home;
    auto settings = vq::PluginResources::Settings().setFixedPresetSlotsPerBank (0).setRestoreUserPresetDatabase (true);
    settings.baseFolder = home.getFile();

    {
        vq::PluginResources::getInitialisationError().clear();
        BuiltTreeResources resources (settings);
        ASSERT_TRUE (resources.initialise()) << vq::PluginResources::getInitialisationError();
        EXPECT_TRUE (vq::PluginResources::getInitialisationError().isEmpty());

        EXPECT_NE (resources.getStuffRepository()->getTypeface ("Myriad Pro Regular"), nullptr);
        EXPECT_NE (resources.getStuffRepository()->getDrawable ("/vector/trash"), nullptr);
        EXPECT_TRUE (resources.getUserDataFolder().getChildFile ("preferences.xml").existsAsFile());

        // The factory database comes from its own generator; without it start-up still succeeds,
        // with the factory manager closed and an empty user database made from the schema.
        const bool haveFactoryPresets = builtSharedFolder().getChildFile ("factory-presets.db").existsAsFile();
        EXPECT_EQ (resources.getFactoryPresetManager()->isOpen(), haveFactoryPresets);
        EXPECT_TRUE (resources.getUserPresetManager()->isOpen());
    }

    if (previous.isEmpty())
        unsetenv (vq::PluginResources::sharedDataEnvironmentVariable);
    else
        setenv (vq::PluginResources::sharedDataEnvironmentVariable, previous.toRawUTF8(), 1);
}
