#pragma once

// Checks that audio-thread work neither allocates nor blocks.
//
// Wrap the audio-thread side of a test in a RealtimeScope:
//
//     {
//         zor::test::RealtimeScope realtime;          // fails the test on any violation
//         core.processBlock (buffer, midi);
//     }
//
// While a scope is active on a thread, every heap allocation or release (malloc, calloc,
// realloc, free, the aligned variants, operator new and delete) and every blocking call
// (mutex locks, condition and semaphore waits, thread joins, sleeps, read and write) made by
// that thread is recorded. The test executable interposes those functions; they forward to the
// C library. When the scope ends, it reports each kind of violation with the name of the first
// call as a test failure (or only records them, for tests of the guard itself).
//
// Under AddressSanitizer or ThreadSanitizer, which intercept the same functions, only operator
// new and delete are watched (interposesCalls() is false). Under clang's RealtimeSanitizer the
// scope also enters the sanitizer's realtime context, which aborts with a stack trace on the
// first blocking call.

#include <cstddef>
#include <string>

namespace zor::test
{
    class RealtimeScope
    {
    public:
        enum class Kind { allocation, deallocation, lock, wait, sleep, io, numKinds };
        enum class OnViolation { fail, record };

        /** Starts watching the calling thread. Scopes nest. */
        explicit RealtimeScope (OnViolation onViolation = OnViolation::fail);
        /** Stops watching; with OnViolation::fail, reports violations as a test failure. */
        ~RealtimeScope();

        RealtimeScope (const RealtimeScope&) = delete;
        RealtimeScope& operator= (const RealtimeScope&) = delete;

        /** Stops watching before the scope's end (idempotent). */
        void end() noexcept;

        /** Violations of every kind, or of one kind, seen by this scope. */
        std::size_t violations() const noexcept;
        std::size_t violations (Kind kind) const noexcept;

        /** A line per kind seen, with the first call's name ("allocation: malloc x3"). */
        std::string describe() const;

        /** True when blocking calls and C allocations are interposed, not only operator new. */
        static bool interposesCalls() noexcept;

        /** True inside an active scope on the calling thread. */
        static bool isActive() noexcept;

    private:
        OnViolation mode;
        bool ended = false;
        std::size_t startCounts[(int) Kind::numKinds] {};
        std::size_t endCounts[(int) Kind::numKinds] {};
    };
}
