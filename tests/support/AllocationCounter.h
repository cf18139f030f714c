#pragma once

// Counts heap allocations made by the calling thread while a scope is active: wrap the
// audio-thread work of a test in an AllocationCounter::Scope and expect count() == 0.

#include <cstddef>

namespace zor::test
{
    class AllocationCounter
    {
    public:
        /** Counts allocations of the constructing thread until destroyed. Scopes nest. */
        class Scope
        {
        public:
            Scope();
            ~Scope();
            Scope (const Scope&) = delete;
            Scope& operator= (const Scope&) = delete;

            /** Allocations (new, new[], malloc through operator new) seen so far in this scope. */
            std::size_t count() const noexcept;

        private:
            std::size_t startCount;
        };

        /** Called by the replaced global operator new. */
        static void noteAllocation() noexcept;
    };
}
