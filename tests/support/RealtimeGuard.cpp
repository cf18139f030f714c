#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define ZOR_TEST_SANITIZED 1
 #endif
 #if __has_feature(realtime_sanitizer)
  #define ZOR_TEST_SANITIZED 1
  #define ZOR_TEST_RTSAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZOR_TEST_SANITIZED 1
#endif

#if ZOR_TEST_RTSAN
// Exported by the RealtimeSanitizer runtime, though not declared in its public header.
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
#endif

namespace zor::test::detail
{
    // Set by the guard so that the replaced operator new and delete (AllocationCounter.cpp)
    // report to it when the C allocation functions are not interposed.
    extern void (*operatorNewObserver)() noexcept;
    extern void (*operatorDeleteObserver)() noexcept;
}

namespace
{
    using Kind = zor::test::RealtimeScope::Kind;
    constexpr int numKinds = (int) Kind::numKinds;

    // Plain thread-local data with constant initialisation: reading it never allocates, locks or
    // runs a constructor, so it is safe inside malloc itself.
    struct ThreadRecord
    {
        int depth;
        std::size_t counts[numKinds];
        const char* firstCall[numKinds];
    };

    thread_local ThreadRecord record {};

    inline void note (Kind kind, const char* call) noexcept
    {
        if (record.depth <= 0)
            return;

        auto& n = record.counts[(int) kind];
        if (n++ == 0 || record.firstCall[(int) kind] == nullptr)
            record.firstCall[(int) kind] = call;
    }

    const char* kindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::allocation:   return "allocation";
            case Kind::deallocation: return "deallocation";
            case Kind::lock:         return "lock";
            case Kind::wait:         return "wait";
            case Kind::sleep:        return "sleep";
            case Kind::io:           return "io";
            case Kind::numKinds:     break;
        }
        return "?";
    }

   #if ZOR_TEST_SANITIZED
    void noteOperatorNew() noexcept    { note (Kind::allocation, "operator new"); }
    void noteOperatorDelete() noexcept { note (Kind::deallocation, "operator delete"); }

    struct ObserverInstaller
    {
        ObserverInstaller() noexcept
        {
            zor::test::detail::operatorNewObserver = &noteOperatorNew;
            zor::test::detail::operatorDeleteObserver = &noteOperatorDelete;
        }
    };

    const ObserverInstaller observerInstaller;
   #endif
}

namespace zor::test
{
    RealtimeScope::RealtimeScope (OnViolation onViolation) : mode (onViolation)
    {
        for (int k = 0; k < numKinds; ++k)
            startCounts[k] = record.counts[k];

        if (record.depth++ == 0)
            for (auto& call : record.firstCall)
                call = nullptr;

       #if ZOR_TEST_RTSAN
        __rtsan_realtime_enter();
       #endif
    }

    RealtimeScope::~RealtimeScope()
    {
        end();

        if (mode == OnViolation::fail && violations() > 0)
            ADD_FAILURE() << "realtime violations in a realtime scope:\n" << describe();
    }

    void RealtimeScope::end() noexcept
    {
        if (ended)
            return;

       #if ZOR_TEST_RTSAN
        __rtsan_realtime_exit();
       #endif

        for (int k = 0; k < numKinds; ++k)
            endCounts[k] = record.counts[k];

        --record.depth;
        ended = true;
    }

    std::size_t RealtimeScope::violations (Kind kind) const noexcept
    {
        const auto now = ended ? endCounts[(int) kind] : record.counts[(int) kind];
        return now - startCounts[(int) kind];
    }

    std::size_t RealtimeScope::violations() const noexcept
    {
        std::size_t total = 0;
        for (int k = 0; k < numKinds; ++k)
            total += violations ((Kind) k);
        return total;
    }

    std::string RealtimeScope::describe() const
    {
        std::string text;

        for (int k = 0; k < numKinds; ++k)
        {
            if (const auto n = violations ((Kind) k))
            {
                text += kindName ((Kind) k);
                text += ": ";
                text += record.firstCall[k] != nullptr ? record.firstCall[k] : "?";
                text += " and others, " + std::to_string (n) + " in all\n";
            }
        }

        return text;
    }

    bool RealtimeScope::interposesCalls() noexcept
    {
       #if ZOR_TEST_SANITIZED
        return false;
       #else
        return true;
       #endif
    }

    bool RealtimeScope::isActive() noexcept { return record.depth > 0; }
}

//==============================================================================
// The interposers. Definitions in the executable take precedence over the C library's for every
// caller in the process; each one notes the call and forwards it.
#if ! ZOR_TEST_SANITIZED

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        note (Kind::allocation, "malloc");
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note (Kind::allocation, "calloc");
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        note (Kind::allocation, "realloc");
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        if (p != nullptr)
            note (Kind::deallocation, "free");
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (Kind::allocation, "memalign");
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note (Kind::allocation, "aligned_alloc");
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note (Kind::allocation, "posix_memalign");
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}

// Looks the C library's function up once; dlsym takes no lock that these functions take.
#define ZOR_FORWARD(name, kind, ret, params, args)                                            \
    extern "C" ret name params                                                                \
    {                                                                                         \
        note (kind, #name);                                                                   \
        using Fn = ret (*) params;                                                            \
        static std::atomic<Fn> real { nullptr };                                              \
        auto fn = real.load (std::memory_order_relaxed);                                      \
        if (fn == nullptr)                                                                    \
        {                                                                                     \
            fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, #name));                             \
            real.store (fn, std::memory_order_relaxed);                                       \
        }                                                                                     \
        return fn args;                                                                       \
    }

ZOR_FORWARD (pthread_mutex_lock, Kind::lock, int, (pthread_mutex_t* m), (m))
ZOR_FORWARD (pthread_mutex_timedlock, Kind::lock, int, (pthread_mutex_t* m, const struct timespec* t), (m, t))
ZOR_FORWARD (pthread_rwlock_rdlock, Kind::lock, int, (pthread_rwlock_t* l), (l))
ZOR_FORWARD (pthread_rwlock_wrlock, Kind::lock, int, (pthread_rwlock_t* l), (l))
ZOR_FORWARD (pthread_spin_lock, Kind::lock, int, (pthread_spinlock_t* l), (l))
ZOR_FORWARD (pthread_mutex_clocklock, Kind::lock, int, (pthread_mutex_t* m, clockid_t c, const struct timespec* t), (m, c, t))
ZOR_FORWARD (pthread_rwlock_timedrdlock, Kind::lock, int, (pthread_rwlock_t* l, const struct timespec* t), (l, t))
ZOR_FORWARD (pthread_rwlock_timedwrlock, Kind::lock, int, (pthread_rwlock_t* l, const struct timespec* t), (l, t))
ZOR_FORWARD (pthread_cond_clockwait, Kind::wait, int, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))
ZOR_FORWARD (pthread_cond_wait, Kind::wait, int, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
ZOR_FORWARD (pthread_cond_timedwait, Kind::wait, int, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
ZOR_FORWARD (pthread_join, Kind::wait, int, (pthread_t t, void** r), (t, r))
ZOR_FORWARD (sem_wait, Kind::wait, int, (sem_t* s), (s))
ZOR_FORWARD (sem_timedwait, Kind::wait, int, (sem_t* s, const struct timespec* t), (s, t))
ZOR_FORWARD (nanosleep, Kind::sleep, int, (const struct timespec* a, struct timespec* b), (a, b))
ZOR_FORWARD (clock_nanosleep, Kind::sleep, int, (clockid_t c, int f, const struct timespec* a, struct timespec* b), (c, f, a, b))
ZOR_FORWARD (usleep, Kind::sleep, int, (useconds_t u), (u))
ZOR_FORWARD (sleep, Kind::sleep, unsigned int, (unsigned int s), (s))
ZOR_FORWARD (read, Kind::io, ssize_t, (int fd, void* b, size_t n), (fd, b, n))
ZOR_FORWARD (write, Kind::io, ssize_t, (int fd, const void* b, size_t n), (fd, b, n))

#undef ZOR_FORWARD

#endif
