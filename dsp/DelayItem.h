#pragma once

#include "dsp/RealtimeAnnotations.h"

#include <cstdint>

/** A ring-buffer delay line read and written in 32-sample blocks.

    The size is a power of two, so every index is a mask operation. The usual order in a model
    is to write a block, then read or add delayed copies of it, with delays counted in samples
    from that block: a delay of 0 returns the block just written.

    The interpolating reads take the current delay as a fixed-point integer with 13 fractional
    bits (19.13), glide it linearly over the block towards a target delay in samples and return
    the delay reached at the end of the block, which the caller keeps for the next one.

    The rings start silent. The buffers are allocated by the constructor (which throws
    std::bad_alloc when that fails) and freed by the destructor; nothing else allocates. */
class DelayItem
{
public:
    /** size = the smallest power of two >= minimumLength (at least 1); with secondBuffer a
        second ring of the same size is allocated for the owner. */
    explicit DelayItem (int minimumLength, bool secondBuffer = false);
    virtual ~DelayItem();

    DelayItem (const DelayItem&) = delete;
    DelayItem& operator= (const DelayItem&) = delete;

    /** Silences the rings and rewinds the line (active = 1, ownerValueA = 0, writePos =
        initialDelay, blockCounter = 0); returns initialDelay. */
    int clear() noexcept ZOR_NONBLOCKING;

    /** Writes one block at writePos and advances writePos and blockCounter by 32. */
    void writeBlock (const float* in) noexcept ZOR_NONBLOCKING;

    /** The 32 samples written delay samples before the last written block. */
    void readBlock (float* out, int delay) const noexcept ZOR_NONBLOCKING;

    /** inout += gain * the block readBlock would return. */
    void addBlockScaled (float* inout, int delay, float gain) const noexcept ZOR_NONBLOCKING;

    /** Linearly interpolated read, gliding from delayFixed (19.13) to targetDelay samples over
        the block, times gain; returns the delay reached (19.13). */
    int readBlockLinear (float* out, int delayFixed, float targetDelay, float gain) const noexcept ZOR_NONBLOCKING;

    /** As readBlockLinear, but adds to inout. */
    int addBlockLinear (float* inout, int delayFixed, float targetDelay, float gain) const noexcept ZOR_NONBLOCKING;

    /** Four-point (Catmull-Rom) interpolated read with the same glide. It sits three samples
        further back than the linear read for the same delay, so that all four points are
        already written even at delay 0. */
    int readBlockCubic (float* out, int delayFixed, float targetDelay, float gain) const noexcept ZOR_NONBLOCKING;

    std::int32_t active = 0;          // set to 1 by clear
    float* buffer = nullptr;          // ring of size floats, 16-byte aligned
    float* buffer2 = nullptr;         // optional second ring of the same size, for the owner
    std::int32_t ownerValueA = 0;     // the three owner values belong to subclasses and models;
    std::int32_t ownerValueB = -1;    // the line only initialises them (and clear zeroes A)
    std::int32_t ownerValueC = 0;
    std::int32_t size = 1;            // power of two
    std::int32_t mask = 0;            // size - 1
    std::int32_t initialDelay = 0;    // size / 2 (0 when size is 1)
    std::int32_t writePos = 0;        // where the next block is written
    std::int32_t blockCounter = 0;    // advanced by 32 (modulo size) with every written block
    float feedback = 0.5f;            // used by CombVariable

private:
    template <bool add>
    int glideLinear_ (float* out, int delayFixed, float targetDelay, float gain) const noexcept;
};

/** Converts a delay in samples to fixed point with fractionBits fractional bits, truncating
    toward zero; values beyond the 32-bit range saturate instead of overflowing. */
std::int32_t delayToFixed (float delaySamples, int fractionBits) noexcept;
