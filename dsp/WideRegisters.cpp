/*
 * Keeps the process-wide choice between wide and baseline kernels in one atomic that starts
 * undecided. The first enabled() call settles it from the CPU test and the environment.
 * setEnabled() can overwrite it afterwards, but stores 1 only where available() is true.
 */
#include "dsp/WideRegisters.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
    bool cpuHasWideRegisters() noexcept
    {
#if ZOR_WIDE_KERNELS
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;  // includes the OS saving the wide registers
#else
        return false;
#endif
    }

    bool baselineRequested() noexcept
    {
        const char* value = std::getenv ("ZOR_DSP_BASELINE");
        return value != nullptr && std::strcmp (value, "1") == 0;
    }

    // -1 until first asked (constant-initialised, so asking during static initialisation of
    // another file is safe), then 0 or 1.
    std::atomic<int> wideEnabled { -1 };
}

namespace wideRegisters
{
    bool available() noexcept
    {
        static const bool cpuHasThem = cpuHasWideRegisters();
        return cpuHasThem;
    }

    bool enabled() noexcept
    {
        int state = wideEnabled.load (std::memory_order_acquire);
        if (state < 0)
        {
            int unknown = -1;
            // The exchange succeeds only from -1, so a value that another thread settled or stored
            // in the meantime stays, and the reload below returns that one.
            wideEnabled.compare_exchange_strong (unknown, available() && ! baselineRequested() ? 1 : 0,
                                                 std::memory_order_acq_rel);
            state = wideEnabled.load (std::memory_order_acquire);
        }
        return state == 1;
    }

    bool setEnabled (bool on) noexcept
    {
        const bool previous = enabled();
        wideEnabled.store (on && available() ? 1 : 0, std::memory_order_release);
        return previous;
    }
}
