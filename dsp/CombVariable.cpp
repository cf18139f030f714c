/*
 * Runs a feedback comb one sample at a time, reading the ring at a gliding fractional delay before
 * writing the new input plus scaled output to it.
 */
#include "dsp/CombVariable.h"

#include "dsp/SampleBlock.h"

void CombVariable::processBlock (float* out, const float* in, float delaySamples) noexcept
{
    constexpr int fractionBits = 12;
    constexpr int fractionMask = (1 << fractionBits) - 1;
    constexpr float fractionScale = 1.0f / (float) (1 << fractionBits);

    const std::int64_t start = currentDelay;
    // Integer division drops a remainder of under 32 fixed-point units; currentDelay stores the
    // delay actually reached, so the next block glides on without a jump. Going from 100 to 101
    // samples steps by 4096 / 32 = 128.
    const std::int64_t step = ((std::int64_t) delayToFixed (delaySamples, fractionBits) - start) / sampleBlockSize;
    const auto ringMask = (std::uint64_t) (std::uint32_t) mask;

    std::int64_t c = start;
    int position = writePos;
    for (int i = 0; i < sampleBlockSize; ++i, c += step)
    {
        const float f = (float) (c & fractionMask) * fractionScale;
        const int p = (int) ((std::uint64_t) (position - (c >> fractionBits)) & ringMask);
        const float y = buffer[p] + (buffer[(p - 1) & mask] - buffer[p]) * f;
        const float x = in[i];  // read before out is written: out may be in
        out[i] = y;
        buffer[position] = y * feedback + x;
        position = (position + 1) & mask;
    }

    writePos = position;
    currentDelay = (std::int32_t) (start + sampleBlockSize * step);
}
