#pragma once

/** The wide-register (AVX2) versions of some signal-path kernels, chosen at run time.

    A wide kernel is the same source as its SSE2 baseline compiled for AVX2 (without fused
    multiply-add, so every lane does exactly the baseline's float operations) and gives the same
    bits. Whether they run is decided once for the process: when the CPU has AVX2 and the
    environment does not hold ZOR_DSP_BASELINE=1. Models read the choice when they prepare. */
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define ZOR_WIDE_KERNELS 1
 /** Marks a wrapper whose body (with everything it calls inline) is compiled for AVX2. */
 #define ZOR_WIDE_KERNEL __attribute__((target ("avx2,no-fma"), flatten))
 /** Marks a kernel body that both its baseline and its wide wrapper take inline (a function
     the compiler would otherwise call, leaving the wide wrapper with the baseline's code). */
 #define ZOR_KERNEL_BODY __attribute__((always_inline)) inline
#else
 #define ZOR_WIDE_KERNELS 0
 #define ZOR_KERNEL_BODY inline
#endif

namespace wideRegisters
{
    /** Whether this build has wide kernels and the CPU (and its OS) can run them. */
    bool available() noexcept;

    /** Whether models prepared from now on take the wide kernels (the first call reads the
        environment: call it from prepare, not from the audio thread). */
    bool enabled() noexcept;

    /** Turns the wide kernels off, or back on where available (tests compare both paths);
        returns the previous setting. Takes effect at each model's next prepare. */
    bool setEnabled (bool on) noexcept;
}
