// Writes the seed inputs of the fuzz targets: valid documents and files as the program itself
// writes them, one folder per target below the folder given.
//   zor_fuzz_seeds <output folder>

#include "../FuzzSupport.h"

#include "framework/base/SettingsFile.h"
#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "presets/PresetManager.h"
#include "product/Core.h"
#include "product/ZorsSetup.h"

#include <iostream>

namespace
{
    juce::File outputFolder;

    void write (const char* target, const juce::String& name, const void* data, size_t size)
    {
        auto folder = outputFolder.getChildFile (target);
        folder.createDirectory();
        folder.getChildFile (name).replaceWithData (data, size);
    }

    void write (const char* target, const juce::String& name, const juce::MemoryBlock& block)
    {
        write (target, name, block.getData(), block.getSize());
    }

    void writeText (const char* target, const juce::String& name, const juce::String& text)
    {
        write (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void copy (const char* target, const juce::File& file)
    {
        juce::MemoryBlock block;

        if (file.loadFileAsData (block))
            write (target, file.getFileName(), block);
        else
            std::cerr << "zor_fuzz_seeds: cannot read " << file.getFullPathName() << std::endl;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zor_fuzz_seeds <output folder>" << std::endl;
        return 2;
    }

    outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    zor::fuzz::initialise();
    auto& core = zor::fuzz::core();
    auto* resources = vq::PluginResources::getInstance();

    // Two states: the defaults, and one with notes and changed parameters.
    for (int variant = 0; variant < 2; ++variant)
    {
        if (variant == 1)
        {
            core.addScribble (juce::String::fromUTF8 ("kick <&> \"snare\"\n\xc3\xa9"), { 120, -30 }, 14.5f, true);
            core.addScribble ("second", { 7, 8 }, 22.0f, true);

            for (auto* parameter : core.getParameters())
                parameter->setValueNotifyingHost (0.25f);
        }

        const auto suffix = juce::String (variant);
        juce::MemoryBlock state;
        core.getStateInformation (state);
        write ("host_state", "state" + suffix, state);

        std::unique_ptr<juce::XmlElement> hostXml (core.createStateXml (vq::PluginSetup::hostState));
        writeText ("state_text", "state" + suffix, hostXml->toString (juce::XmlElement::TextFormat().singleLine()));
        writeText ("state_paste", "state" + suffix, hostXml->toString()); // as "Copy current state" writes it

        std::unique_ptr<juce::XmlElement> setupXml (core.createStateXml (vq::PluginSetup::presetContent));
        writeText ("setup_document", "setup" + suffix, setupXml->toString());

        const auto initial = zor::fuzz::userDataFolder().getChildFile ("seed.bin");
        core.saveStateToFile (initial, false, "initial", {});
        copy ("initial_bin", initial);
        initial.getSiblingFile ("initial.bin").deleteFile();
        initial.moveFileTo (initial.getSiblingFile ("initial" + suffix + ".bin"));

        vq::PresetManager::PresetRecord record;
        record.name = "Seed " + suffix;
        record.flag = variant;
        record.productName = "Zor TVX";
        juce::AudioProcessor::copyXmlToBinary (*setupXml, record.content);
        writeText ("preset_file", "inline" + suffix + ".qvp", vq::PresetManager::writePresetXml (record, true)->toString());
        writeText ("preset_file", "content" + suffix + ".qvp", vq::PresetManager::writePresetXml (record, false)->toString());
    }

    // Banks and the database: the factory presets, a few at a time.
    if (auto* factory = resources != nullptr ? resources->getFactoryPresetManager() : nullptr)
    {
        for (int bank = 0; bank < juce::jmin (2, factory->getNumBanks()); ++bank)
        {
            for (bool inlineContent : { true, false })
            {
                std::unique_ptr<juce::XmlElement> xml (factory->createBankXml (factory->getBankId (bank), inlineContent));

                // Ten presets are enough for a seed.
                while (xml != nullptr && xml->getNumChildElements() > 10)
                    xml->removeChildElement (xml->getChildElement (xml->getNumChildElements() - 1), true);

                if (xml != nullptr)
                    writeText ("bank_file", "bank" + juce::String (bank) + (inlineContent ? "-inline" : "") + ".qvb", xml->toString());
            }
        }

        copy ("preset_database", factory->getDatabaseFile());
    }

    // The user data files start-up writes.
    if (resources != nullptr && resources->getPreferences() != nullptr)
    {
        resources->getPreferences()->save();
        copy ("preferences", zor::fuzz::userDataFolder().getChildFile ("preferences.xml"));
    }

    {
        const auto file = zor::fuzz::userDataFolder().getChildFile ("standalone.xml");
        vq::SettingsFile settings (file);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "default");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        juce::MemoryBlock state;
        core.getStateInformation (state);
        settings.setValue ("windowMaximised", false);
        settings.setValue ("windowX", 120);
        settings.setValue ("windowY", 80);
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.save();
        copy ("standalone_settings", file);
    }

    copy ("skin_archive", resources->getSharedDataFolder().getChildFile ("box_main.bin"));

    // Replies of the update service, as it sends them.
    writeText ("update_reply", "probe", "{\"success\": true, \"returnValue\": null}");
    writeText ("update_reply", "current", "{\"success\":true,\"returnValue\":{\"new\":false}}");
    writeText ("update_reply", "offer",
               "{\"success\": true, \"returnValue\": {\"new\": true, \"version\": \"1.0.4 \\u00e9\\ud83c\\udfb9\", "
               "\"url\": \"https://www.quenvale.example/download?v=104\", \"changelogUrl\": \"https://www.quenvale.example/log.txt\", "
               "\"numbers\": [1, -2, 3.5e-3, 123456789012]}}");
    {
        // Read stretched: {"a":{"a":[1]}}.
        static const char stretched[] = "\x05\x00\x02{\"a\":[1]}}";
        write ("update_reply", "stretched", stretched, sizeof (stretched) - 1);
    }
    writeText ("update_reply", "refused", "{'success': false, \"errorMessage\": \"Unknown product\", \"returnValue\": [[{}]]}");
    return 0;
}
