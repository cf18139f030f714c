#pragma once

#include "dsp/SampleBlock.h"

#include <cstddef>
#include <new>
#include <vector>

/** A standard allocator whose storage comes from alignedMalloc, so that a std::vector holds
    its elements at a multiple of Alignment bytes (16 by default, what the transforms and block
    operations expect). Allocates only when the vector grows. */
template <typename T, std::size_t Alignment = 16>
struct AlignedAllocator
{
    using value_type = T;

    template <typename U>
    struct rebind { using other = AlignedAllocator<U, Alignment>; };

    AlignedAllocator() noexcept = default;

    template <typename U>
    AlignedAllocator (const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate (std::size_t count)
    {
        if (count > static_cast<std::size_t> (-1) / sizeof (T))
            throw std::bad_alloc();
        if (void* p = alignedMalloc (count * sizeof (T), Alignment))
            return static_cast<T*> (p);
        throw std::bad_alloc();
    }

    void deallocate (T* p, std::size_t) noexcept { alignedFree (p); }

    template <typename U>
    bool operator== (const AlignedAllocator<U, Alignment>&) const noexcept { return true; }

    template <typename U>
    bool operator!= (const AlignedAllocator<U, Alignment>&) const noexcept { return false; }
};

/** Floats at 16-byte-aligned addresses, zeroed when sized. */
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;
