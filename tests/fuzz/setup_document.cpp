// A setup document (the XML inside every state and preset), loaded into the product's setup
// in every domain.
#include "FuzzSupport.h"
#include "framework/base/OutsideXml.h"
#include "product/Core.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    juce::String problem;

    if (auto document = vq::parseOutsideXml (data, size, problem))
    {
        auto& core = zor::fuzz::core();
        core.setState (*document, vq::PluginSetup::presetContent);
        core.setState (*document, vq::PluginSetup::hostState);
        core.setState (*document, vq::PluginSetup::undoSnapshot);
    }

    return 0;
}
