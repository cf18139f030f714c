#pragma once

#include <cstddef>
#include <cstdint>

/** Number of samples in every block the models and block operations move. */
inline constexpr int sampleBlockSize = 32;

/** 32 float samples, 16-byte aligned: the unit in which every model moves audio.

    The samples live inside the object's own storage; `data` points at the first of them and
    is set by every constructor, so blocks can be members, array elements or locals at any
    address. Copying a block copies its samples and never its pointer: two blocks never share
    memory. A new block holds silence. */
struct SampleBlock
{
    SampleBlock() noexcept;
    SampleBlock (const SampleBlock& other) noexcept;
    SampleBlock& operator= (const SampleBlock& other) noexcept;

    /** Copies 32 floats from any float array (no alignment needed). */
    void copyFrom (const float* source) noexcept;

    /** Copies the 32 samples of another block. */
    void copyFrom (const SampleBlock& other) noexcept;

    /** kind 2: 32 draws of the shared random generator in [-1, 1); kind 1: all 1.0;
        any other kind: all 0.0. */
    void fill (int kind) noexcept;

    float& operator[] (int index) noexcept             { return data[index]; }
    const float& operator[] (int index) const noexcept { return data[index]; }

    float storage[36];  // room for 32 aligned floats at any 8-byte-aligned object address
    float* data;        // (address of the object + 16) rounded down to a multiple of 16
};

// Block operations. Every pointer is the data pointer of a block (16-byte aligned, 32 floats).
// Outputs may be the same block as an input.
void blockAdd (float* out, const float* a, const float* b) noexcept;             // out = a + b
void blockSubtract (float* out, const float* a, const float* b) noexcept;        // out = a - b
void blockCopyScaled (float* out, const float* in, float gain) noexcept;         // out = in * gain
void blockAccumulate (float* inout, const float* in) noexcept;                   // inout += in
void blockAccumulateScaled (float* inout, const float* in, float gain) noexcept; // inout += in * gain
void blockSubtractInPlace (float* inout, const float* in) noexcept;              // inout -= in
void blockMoveTowards (float* inout, const float* target, float amount) noexcept; // inout += (target - inout) * amount
void blockMultiply (float* out, const float* a, const float* b) noexcept;        // out = a * b
void blockMultiplyInPlace (float* inout, const float* in) noexcept;              // inout *= in
void blockScale (float* inout, float gain) noexcept;                             // inout *= gain
void blockAbs (float* inout) noexcept;                                           // sign bit cleared
float blockAbsPeak (const float* in) noexcept;      // largest absolute sample (0 for silence)
float blockSumOfSquares (const float* in) noexcept; // sum of the 32 squares

/** Allocates size bytes aligned to alignment (a power of two, at least 8). The pointer the
    system allocator returned is kept in the 8 bytes just before the aligned start, so that
    alignedFree needs nothing else. Returns nullptr when the allocator fails. */
void* alignedMalloc (std::size_t size, std::size_t alignment) noexcept;

/** Frees a pointer from alignedMalloc (or laid out the same way); nullptr does nothing. */
void alignedFree (void* p) noexcept;

/** The process-wide random generator state (a plain 32-bit LCG, 1 at program start), shared by
    every noise source of the library and drawn from on the audio thread without
    synchronisation. Exposed so that oscillators and models can draw, and tests can seed it. */
std::uint32_t& sharedRandomState() noexcept;

/** One draw of the shared generator: state = state * 1103515245 + 12345, then
    (low 30 bits) * 2^-29 - 1, in [-1, 1). */
float nextSharedRandom() noexcept;

/** The denormal guard: 32 samples of fixed noise in [-1e-10, 1e-10) that the host adapter adds
    to every main input block. Read-only after initialiseDspTables(). */
const SampleBlock& denormalGuardBlock() noexcept;

/** Builds the process-wide DSP objects: resets the shared generator to 1 and fills the guard
    block from its first 32 draws (so the generator is left at its 32nd state).

    Call it once, on the message thread, before any model or host adapter is constructed or
    run (the application's start-up does so before it builds the first plug-in core; test
    programs call it from their set-up). Never call it on the audio thread. Later calls do
    nothing, so that a second caller cannot disturb running noise sources. */
void initialiseDspTables() noexcept;

/** True once initialiseDspTables() has run. */
bool dspTablesInitialised() noexcept;
