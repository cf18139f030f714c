// The installation prefix of the running binary, from which the shared data folder is found:
// the application in <prefix>/bin, the plug-in modules inside their LV2 and VST3 bundles.

#include "plugin-core/PluginResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST (PluginPrefixTest, PrefixOfEachInstalledLayout)
{
    const juce::File root ("/opt/zor");
    const std::pair<const char*, const char*> cases[] = {
        { "bin/ZorTVX", "" },
        { "lib/lv2/Zor TVX.lv2/Zor TVX.so", "" },
        { "lib/vst3/Zor TVX.vst3/Contents/x86_64-linux/Zor TVX.so", "" },
        { "lib/x86_64-linux/Zor TVX.so", "lib" },          // no bundle: the folder above its folder
        { "lib/vst3/Other/Contents/x86_64-linux/Zor TVX.so", "lib/vst3/Other/Contents" },  // not a .vst3 bundle
    };

    for (const auto& [binary, prefix] : cases)
        EXPECT_EQ (vq::PluginResources::Settings::getPrefixOfBinary (root.getChildFile (binary)),
                   juce::String (prefix).isEmpty() ? root : root.getChildFile (prefix)) << binary;
}

TEST (PluginPrefixTest, BundleLinkedIntoTheUsersFolderFindsItsInstallation)
{
    const juce::TemporaryFile tree;
    const auto prefix = tree.getFile();
    const auto bundle = prefix.getChildFile ("lib/lv2/Zor TVX.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    ASSERT_TRUE (bundle.getChildFile ("Zor TVX.so").create());

    const auto userFolder = prefix.getChildFile ("home/.lv2");
    ASSERT_TRUE (userFolder.createDirectory());
    const auto link = userFolder.getChildFile ("Zor TVX.lv2");
    ASSERT_TRUE (bundle.createSymbolicLink (link, true));

    EXPECT_EQ (vq::PluginResources::Settings::getPrefixOfBinary (link.getChildFile ("Zor TVX.so")), prefix);
    prefix.deleteRecursively();
}
