// A host's state blob, as setStateInformation receives it.
#include "FuzzSupport.h"
#include "product/Core.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();

    if (size <= (size_t) std::numeric_limits<int>::max())
        zor::fuzz::core().setStateInformation (data, (int) size);

    return 0;
}
