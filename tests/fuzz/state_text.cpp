// The text form of a host state: the XML inside a well-formed binary block.
#include "FuzzSupport.h"
#include "product/Core.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();

    if (size > (1 << 24))
        return 0;

    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) size);
    block.write (data, size);
    block.writeByte (0);
    zor::fuzz::core().setStateInformation (block.getData(), (int) block.getDataSize());
    return 0;
}
