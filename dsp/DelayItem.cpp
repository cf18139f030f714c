/*
 * Moves audio through a power-of-two ring one block at a time. writeBlock stores a block and
 * advances writePos, and the reads count back from that advanced position, so a block is written
 * before its delayed copies are read. Whole-sample reads use one start index for the block, while
 * the interpolating reads step a fixed-point delay per sample and return where it ended, to be
 * passed in again for the next block.
 */
#include "dsp/DelayItem.h"

#include "dsp/SampleBlock.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
    constexpr int blockSize = sampleBlockSize;
    // The largest power of two an int can hold; doubling size once more would overflow.
    constexpr int maximumSize = 1 << 30;

    float* allocateSilentRing (int size)
    {
        auto* ring = static_cast<float*> (alignedMalloc (sizeof (float) * (std::size_t) size, 16));
        if (ring == nullptr)
            throw std::bad_alloc();

        // A line read before its first clear returns silence, never stale memory.
        std::memset (ring, 0, sizeof (float) * (std::size_t) size);
        return ring;
    }

    /** Index arithmetic wraps through unsigned values, so negative positions mask correctly. */
    inline int wrap (std::int64_t position, int mask) noexcept
    {
        // A position of -3 with mask 63 gives 61, the third sample from the end.
        return (int) ((std::uint64_t) position & (std::uint64_t) (std::uint32_t) mask);
    }
}

std::int32_t delayToFixed (float delaySamples, int fractionBits) noexcept
{
    const double scaled = (double) delaySamples * (double) (1 << fractionBits);
    // Negated so that a NaN enters too; converting a NaN or an out-of-range value to an integer is
    // undefined.
    if (! (scaled > (double) std::numeric_limits<std::int32_t>::min()))
        return std::isnan (scaled) ? 0 : std::numeric_limits<std::int32_t>::min();
    // With 13 fractional bits this limit is met from 262144 samples (2^18 * 2^13 = 2^31), well
    // below the largest ring.
    if (scaled >= (double) std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return (std::int32_t) scaled;
}

//==============================================================================
DelayItem::DelayItem (int minimumLength, bool secondBuffer)
{
    if (minimumLength > maximumSize)
        throw std::bad_alloc();

    // size starts at 1, so 100 gives 128, and zero or a negative length leaves a ring of one
    // sample.
    while (size < minimumLength)
        size <<= 1;

    mask = size - 1;
    initialDelay = size / 2;
    writePos = initialDelay;

    buffer = allocateSilentRing (size);
    if (secondBuffer)
    {
        try
        {
            buffer2 = allocateSilentRing (size);
        }
        catch (...)
        {
            // The destructor does not run when a constructor throws, so the first ring has to be
            // freed here.
            alignedFree (buffer);
            throw;
        }
    }
}

DelayItem::~DelayItem()
{
    alignedFree (buffer2);
    alignedFree (buffer);
}

int DelayItem::clear() noexcept
{
    active = 1;
    std::memset (buffer, 0, sizeof (float) * (std::size_t) size);
    if (buffer2 != nullptr)
        std::memset (buffer2, 0, sizeof (float) * (std::size_t) size);
    // ownerValueB, ownerValueC and feedback keep their values across a clear.
    ownerValueA = 0;
    writePos = initialDelay;
    blockCounter = 0;
    return initialDelay;
}

void DelayItem::writeBlock (const float* in) noexcept
{
    blockCounter = (blockCounter + blockSize) & mask;

    // The masked loop also serves rings shorter than a block, where later samples overwrite
    // earlier ones.
    if (writePos + blockSize <= size)
        std::memcpy (buffer + writePos, in, sizeof (float) * blockSize);
    else
        for (int i = 0; i < blockSize; ++i)
            buffer[(writePos + i) & mask] = in[i];

    writePos = (writePos + blockSize) & mask;
}

void DelayItem::readBlock (float* out, int delay) const noexcept
{
    // The delay should stay within 0 .. size - blockSize; a longer one wraps onto newer samples.
    // With size 128, writePos 32 and delay 20, start is 108, so 20 samples come from the ring's
    // end and 12 from its beginning.
    const int start = wrap ((std::int64_t) writePos + size - delay - blockSize, mask);

    if (start + blockSize <= size)
        std::memcpy (out, buffer + start, sizeof (float) * blockSize);
    else
        for (int i = 0; i < blockSize; ++i)
            out[i] = buffer[(start + i) & mask];
}

void DelayItem::addBlockScaled (float* inout, int delay, float gain) const noexcept
{
    const int start = wrap ((std::int64_t) writePos + size - delay - blockSize, mask);

    if (start + blockSize <= size)
    {
        const float* source = buffer + start;
        for (int i = 0; i < blockSize; ++i)
            inout[i] += gain * source[i];
    }
    else
    {
        for (int i = 0; i < blockSize; ++i)
            inout[i] += gain * buffer[(start + i) & mask];
    }
}

namespace
{
    constexpr int fractionBits = 13;
    constexpr int fractionMask = (1 << fractionBits) - 1;
    constexpr float fractionScale = 1.0f / (float) (1 << fractionBits);

    /** The per-sample step of a glide from current to the target over one block (integer
        division, truncating toward zero). */
    inline std::int64_t glideStep (int current, float targetDelay) noexcept
    {
        // A glide from 0 to one sample steps by 8192 / 32 = 256. A remaining distance below 32
        // units gives a step of 0, so the delay can rest slightly short of its target.
        return ((std::int64_t) delayToFixed (targetDelay, fractionBits) - current) / blockSize;
    }
}

template <bool add>
int DelayItem::glideLinear_ (float* out, int delayFixed, float targetDelay, float gain) const noexcept
{
    const std::int64_t step = glideStep (delayFixed, targetDelay);
    std::int64_t d = delayFixed;

    for (int i = 0; i < blockSize; ++i, d += step)
    {
        // The shift rounds down and the mask keeps the fraction positive, also for negative
        // delays. For d = 20480, whole is 2 and f is 0.5: halfway between the samples 2 and 3
        // back.
        const std::int64_t whole = d >> fractionBits;
        const float f = (float) (d & fractionMask) * fractionScale;
        const int p = wrap ((std::int64_t) writePos - blockSize + i - whole, mask);
        const float value = ((1.0f - f) * buffer[p] + f * buffer[(p - 1) & mask]) * gain;

        if constexpr (add)
            out[i] += value;
        else
            out[i] = value;
    }

    // Returns the delay actually reached, not the target, so the next block continues without a
    // jump.
    return (int) (delayFixed + blockSize * step);
}

int DelayItem::readBlockLinear (float* out, int delayFixed, float targetDelay, float gain) const noexcept
{
    return glideLinear_<false> (out, delayFixed, targetDelay, gain);
}

int DelayItem::addBlockLinear (float* inout, int delayFixed, float targetDelay, float gain) const noexcept
{
    return glideLinear_<true> (inout, delayFixed, targetDelay, gain);
}

int DelayItem::readBlockCubic (float* out, int delayFixed, float targetDelay, float gain) const noexcept
{
    const std::int64_t step = glideStep (delayFixed, targetDelay);
    std::int64_t d = delayFixed;

    for (int i = 0; i < blockSize; ++i, d += step)
    {
        const std::int64_t whole = d >> fractionBits;
        const float f = (float) (d & fractionMask) * fractionScale;
        // For the last sample at delay 0, p is writePos - 4 and the newest point read is writePos
        // - 3. The oldest point, p - 2, limits the whole delay to size - 37.
        const int p = wrap ((std::int64_t) writePos - (blockSize + 3) + i - whole, mask);

        const float y0 = buffer[p];
        const float y1 = buffer[(p - 1) & mask];
        const float ym = buffer[(p + 1) & mask];
        const float y2 = buffer[(p - 2) & mask];

        // The curve equals y0 at f = 0 and y1 at f = 1, so it stays continuous as the whole delay
        // changes. Points 0, 1, 2, 3 (ym to y2) give c1 = 1 and c2 = c3 = 0, a straight line.
        const float c1 = (y1 - ym) * 0.5f;
        const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
        out[i] = (((c3 * f + c2) * f + c1) * f + y0) * gain;
    }

    return (int) (delayFixed + blockSize * step);
}
