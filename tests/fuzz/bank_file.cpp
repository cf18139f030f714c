// A ".qvb" bank file with its presets, inline contents included, read and exported again.
#include "FuzzSupport.h"
#include "presets/PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    static vq::PresetManager manager ("Zor TVX", 128, zor::fuzz::userDataFolder().getChildFile ("unused.db"));

    const auto file = zor::fuzz::writeScratchFile ("input.qvb", data, size);
    juce::String problem;

    if (auto bank = manager.readBankFile (file, problem))
        for (const auto& [index, preset] : bank->presets)
            vq::PresetManager::writePresetXml (preset, true);

    return 0;
}
