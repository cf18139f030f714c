// A ".qvp" preset file (or the clipboard's text), read and exported again, inline too.
#include "FuzzSupport.h"
#include "presets/PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    static vq::PresetManager manager ("Zor TVX", 0, zor::fuzz::userDataFolder().getChildFile ("unused.db"));

    const auto file = zor::fuzz::writeScratchFile ("input.qvp", data, size);
    juce::String problem;

    if (auto record = manager.readPresetFile (file, problem))
    {
        vq::PresetManager::writePresetXml (*record, true);
        vq::PresetManager::writePresetXml (*record, false);
    }

    return 0;
}
