// "Paste current state": the clipboard's text read as a state, written as binary XML and loaded
// (the path of the main menu), then the state written again.
#include "FuzzSupport.h"
#include "plugin-core/PluginCore.h"
#include "product/Core.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();

    if (size > (1 << 24))
        return 0;

    juce::String problem;
    const auto state = vq::PluginCore::readStateText (reinterpret_cast<const char*> (data), size, problem);

    if (state == nullptr)
        return 0;

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    auto& core = zor::fuzz::core();
    core.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock written;
    core.getStateInformation (written);
    return 0;
}
