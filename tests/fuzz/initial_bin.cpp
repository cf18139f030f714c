// "initial.bin" (and "default.bin"), read the way start-up reads it.
#include "FuzzSupport.h"
#include "product/Core.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    const auto file = zor::fuzz::writeScratchFile ("initial.bin", data, size);
    zor::fuzz::core().loadStateFromFile (file, "initial", {});
    return 0;
}
