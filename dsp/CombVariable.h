#pragma once

#include "dsp/DelayItem.h"

/** A feedback comb whose delay glides sample by sample: y[n] = x[n - d] + feedback·y[n - d],
    with d moving linearly over each block from the last block's delay to the new one.

    The delay is kept between blocks as 20.12 fixed point (currentDelay); fractional delays are
    read by linear interpolation. The comb writes its ring one sample at a time, so it is not
    mixed with the block reads and writes of DelayItem on the same line. */
class CombVariable : public DelayItem
{
public:
    using DelayItem::DelayItem;

    /** One block: out receives the delayed sum, the ring takes out·feedback + in. out may be
        in. */
    void processBlock (float* out, const float* in, float delaySamples) noexcept ZOR_NONBLOCKING;

    std::int32_t currentDelay = 0;  // delay in samples, 20.12 fixed point
};
