// A ".qvp" preset file (or the clipboard's text), read and exported again, inline too: each
// exported form, as a preset file and inside a bank file, must import again with the same
// content.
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
        for (bool inlineContent : { true, false })
        {
            const auto exported = vq::PresetManager::writePresetXml (*record, inlineContent);
            auto again = manager.parsePresetXml (vq::PresetManager::parseDocumentText (exported->toString(), problem), {});

            if (! again.has_value() || again->content != record->content)
                __builtin_trap();

            juce::XmlElement bank ("bank");
            bank.setAttribute ("manager_format_version", 1);
            bank.setAttribute ("name", "b");
            bank.setAttribute ("product_name", "Zor TVX");
            auto* preset = new juce::XmlElement (*exported);
            preset->setAttribute ("index", 0);
            bank.addChildElement (preset);

            const auto bankAgain = manager.parseBankXml (vq::PresetManager::parseDocumentText (bank.toString(), problem), {});

            if (! bankAgain.has_value() || bankAgain->presets.size() != 1 || bankAgain->presets.begin()->second.content != record->content)
                __builtin_trap();
        }
    }

    return 0;
}
