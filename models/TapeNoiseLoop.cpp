/*
 * Gives access to the embedded sample table, taking its length from the distance between two
 * linked symbols.
 */
#include "models/TapeNoiseLoop.h"

extern "C"
{
    extern const std::int16_t zorTapeNoiseLoop[];
    extern const std::int16_t zorTapeNoiseLoopEnd[];
}

const std::int16_t* tapeNoiseLoop::samples() noexcept
{
    return zorTapeNoiseLoop;
}

int tapeNoiseLoop::embeddedLength() noexcept
{
    return (int) (zorTapeNoiseLoopEnd - zorTapeNoiseLoop);
}
