// A preset database file, opened for writing as the user's is, then every bank exported inline.
#include "FuzzSupport.h"
#include "presets/PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    const auto file = zor::fuzz::writeScratchFile ("presets.db", data, size);

    vq::PresetManager manager ("Zor TVX", 128, file);

    if (manager.open (true, false))
    {
        for (int bank = 0; bank < manager.getNumBanks(); ++bank)
            std::unique_ptr<juce::XmlElement> (manager.createBankXml (manager.getBankId (bank), true));

        manager.close();
    }

    return 0;
}
