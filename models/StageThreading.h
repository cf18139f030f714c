#pragma once

#include "dsp/MeterBallistics.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// The thread crossing shared by the console, tape, valve and enhancer models: setters store
// plain values that the audio thread applies at the start of its next block, meters publish
// their levels for any reader, and non-finite input samples never reach a filter state.

/** Plain parameter values written by any thread and applied by the audio thread. */
template <int count>
class PendingParameters
{
public:
    PendingParameters() noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            plain[i].store (0.0f, std::memory_order_relaxed);
            pending[i].store (false, std::memory_order_relaxed);
        }
    }

    /** Any thread: the value is applied at the start of the audio thread's next block. */
    void store (int index, float value) noexcept
    {
        plain[index].store (value, std::memory_order_release);
        pending[index].store (true, std::memory_order_release);
        generation.fetch_add (1, std::memory_order_acq_rel);
    }

    /** The last value stored for index (or 0 before any), from any thread. */
    float latest (int index) const noexcept { return plain[index].load (std::memory_order_acquire); }

    /** The audio thread: calls apply (index, plain) for every value stored since the last
        call, in index order. */
    template <typename Apply>
    void pickUp (Apply&& apply) noexcept ZOR_NONBLOCKING
    {
        const unsigned g = generation.load (std::memory_order_acquire);
        if (g == seen)
            return;
        seen = g;
        for (int i = 0; i < count; ++i)
            if (pending[i].load (std::memory_order_relaxed)
                && pending[i].exchange (false, std::memory_order_acq_rel))
                apply (i, plain[i].load (std::memory_order_acquire));
    }

private:
    std::atomic<float> plain[count];
    std::atomic<bool> pending[count];
    std::atomic<unsigned> generation { 0 };
    unsigned seen = 0;
};

/** A one-shot request (reset, a decay of the meters) raised by any thread and taken by the
    audio thread at the start of its next block. */
struct PendingRequest
{
    void raise() noexcept { flag.store (true, std::memory_order_release); }

    bool take() noexcept ZOR_NONBLOCKING
    {
        return flag.load (std::memory_order_relaxed) && flag.exchange (false, std::memory_order_acq_rel);
    }

    std::atomic<bool> flag { false };
};

/** The level of one meter as readers on other threads see it. The audio thread publishes the
    meter's output after each block; decay lets the shown level fall while no audio runs, and
    the audio thread applies the same decay to the meter itself at its next block. */
struct PublishedMeter
{
    void publish (const MeterBallistics& m) noexcept ZOR_NONBLOCKING { level.store (m.output, std::memory_order_relaxed); }

    float read() const noexcept { return level.load (std::memory_order_relaxed); }

    /** Any thread. */
    void decay (int milliseconds) noexcept
    {
        if (milliseconds <= 0)
            return;
        const float v = read() * (float) std::exp (-milliseconds * 0.001 / 0.67);
        level.store (std::max (1e-6f, v), std::memory_order_relaxed);
        pendingDecay.fetch_add (milliseconds, std::memory_order_acq_rel);
    }

    /** The audio thread, before it runs the meter: the decay asked for since the last block. */
    void applyPendingDecay (MeterBallistics& m) noexcept ZOR_NONBLOCKING
    {
        if (pendingDecay.load (std::memory_order_relaxed) == 0)
            return;
        if (const int ms = pendingDecay.exchange (0, std::memory_order_acq_rel); ms > 0)
            m.decayMilliseconds (ms);
    }

    std::atomic<float> level { 1e-6f };
    std::atomic<int> pendingDecay { 0 };
};

/** 20·log10 of a meter level, or floorDb below 0.0001. */
inline float meterLevelDb (float level, float floorDb = -10000.0f) noexcept
{
    return level < 0.0001f ? floorDb : 20.0f * std::log10 (level);
}

/** Copies a block with every non-finite sample replaced by silence. */
inline void copyFiniteBlock (float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < sampleBlockSize; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}

/** True when every sample of the block is finite. */
inline bool blockIsFinite (const float* x) noexcept ZOR_NONBLOCKING
{
    float sum = 0.0f;
    for (int i = 0; i < sampleBlockSize; ++i)
        sum += x[i] * 0.0f;  // NaN for any NaN or infinity, 0 otherwise
    return sum == 0.0f;
}
