#include "dsp/SampleBlock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    float* alignedDataOf (SampleBlock* block) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t> (block) + 16u;
        return reinterpret_cast<float*> (address & ~static_cast<std::uintptr_t> (15));
    }

    std::uint32_t randomState = 1;
    SampleBlock guardBlock;
    std::atomic<bool> tablesInitialised { false };
}

SampleBlock::SampleBlock() noexcept
    : data (alignedDataOf (this))
{
    std::memset (data, 0, sizeof (float) * sampleBlockSize);
}

SampleBlock::SampleBlock (const SampleBlock& other) noexcept
    : data (alignedDataOf (this))
{
    copyFrom (other);
}

SampleBlock& SampleBlock::operator= (const SampleBlock& other) noexcept
{
    copyFrom (other);  // data keeps pointing into this object's own storage
    return *this;
}

void SampleBlock::copyFrom (const float* source) noexcept
{
    std::memmove (data, source, sizeof (float) * sampleBlockSize);
}

void SampleBlock::copyFrom (const SampleBlock& other) noexcept
{
    if (&other != this)
        std::memcpy (data, other.data, sizeof (float) * sampleBlockSize);
}

void SampleBlock::fill (int kind) noexcept
{
    if (kind == 2)
    {
        for (int i = 0; i < sampleBlockSize; ++i)
            data[i] = nextSharedRandom();
    }
    else
    {
        const float value = kind == 1 ? 1.0f : 0.0f;
        for (int i = 0; i < sampleBlockSize; ++i)
            data[i] = value;
    }
}

void blockAdd (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        out[i] = a[i] + b[i];
}

void blockSubtract (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        out[i] = a[i] - b[i];
}

void blockCopyScaled (float* out, const float* in, float gain) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        out[i] = in[i] * gain;
}

void blockAccumulate (float* inout, const float* in) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] += in[i];
}

void blockAccumulateScaled (float* inout, const float* in, float gain) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] += in[i] * gain;
}

void blockSubtractInPlace (float* inout, const float* in) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] -= in[i];
}

void blockMoveTowards (float* inout, const float* target, float amount) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] += (target[i] - inout[i]) * amount;
}

void blockMultiply (float* out, const float* a, const float* b) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        out[i] = a[i] * b[i];
}

void blockMultiplyInPlace (float* inout, const float* in) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] *= in[i];
}

void blockScale (float* inout, float gain) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] *= gain;
}

void blockAbs (float* inout) noexcept
{
    for (int i = 0; i < sampleBlockSize; ++i)
        inout[i] = std::fabs (inout[i]);
}

float blockAbsPeak (const float* in) noexcept
{
    // Four lanes, as a 4-wide vector would hold them, then the lanes against each other.
    float lane[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < sampleBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
            lane[j] = std::fmax (lane[j], std::fabs (in[i + j]));

    return std::fmax (std::fmax (lane[0], lane[1]), std::fmax (lane[2], lane[3]));
}

float blockSumOfSquares (const float* in) noexcept
{
    float lane[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < sampleBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
            lane[j] += in[i + j] * in[i + j];

    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

void* alignedMalloc (std::size_t size, std::size_t alignment) noexcept
{
    if (alignment < 8 || (alignment & (alignment - 1)) != 0)
        return nullptr;

    auto* raw = static_cast<unsigned char*> (std::malloc (size + alignment + 8));
    if (raw == nullptr)
        return nullptr;

    const auto rawAddress = reinterpret_cast<std::uintptr_t> (raw);
    const std::size_t offset = alignment - ((rawAddress + 8) & (alignment - 1));
    std::memcpy (raw + offset, &raw, sizeof (raw));
    return raw + offset + 8;
}

void alignedFree (void* p) noexcept
{
    if (p == nullptr)
        return;

    void* raw = nullptr;
    std::memcpy (&raw, static_cast<unsigned char*> (p) - 8, sizeof (raw));
    std::free (raw);
}

std::uint32_t& sharedRandomState() noexcept
{
    return randomState;
}

float nextSharedRandom() noexcept
{
    randomState = randomState * 1103515245u + 12345u;
    const auto bits = static_cast<int> (randomState & 0x3fffffffu);
    return static_cast<float> (bits) * (1.0f / 536870912.0f) - 1.0f;
}

const SampleBlock& denormalGuardBlock() noexcept
{
    return guardBlock;
}

void initialiseDspTables() noexcept
{
    if (tablesInitialised.exchange (true))
        return;

    randomState = 1;
    guardBlock.fill (2);
    blockScale (guardBlock.data, 1e-10f);
}

bool dspTablesInitialised() noexcept
{
    return tablesInitialised.load();
}
