#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace zor::test::detail
{
    // Set by the realtime guard (RealtimeGuard.cpp) when it is linked and cannot watch malloc itself.
    void (*operatorNewObserver)() noexcept = nullptr;
    void (*operatorDeleteObserver)() noexcept = nullptr;
}

namespace
{
    thread_local int activeScopes = 0;

    thread_local std::size_t allocations = 0;

    void release (void* p) noexcept
    {
        if (p != nullptr)
            if (auto* observer = zor::test::detail::operatorDeleteObserver)
                observer();
        std::free (p);
    }

    void* allocate (std::size_t size)
    {
        zor::test::AllocationCounter::noteAllocation();
        if (auto* observer = zor::test::detail::operatorNewObserver)
            observer();
        if (size == 0)
            size = 1;
        if (void* p = std::malloc (size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        zor::test::AllocationCounter::noteAllocation();
        if (auto* observer = zor::test::detail::operatorNewObserver)
            observer();
        auto align = static_cast<std::size_t> (alignment);
        if (align < sizeof (void*))
            align = sizeof (void*);
        void* p = nullptr;
        if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
            return p;
        throw std::bad_alloc();
    }
}

namespace zor::test
{
    AllocationCounter::Scope::Scope() : startCount (allocations) { ++activeScopes; }
    AllocationCounter::Scope::~Scope() { --activeScopes; }
    std::size_t AllocationCounter::Scope::count() const noexcept { return allocations - startCount; }

    void AllocationCounter::noteAllocation() noexcept
    {
        if (activeScopes > 0)
            ++allocations;
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
