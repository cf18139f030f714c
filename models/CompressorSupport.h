#pragma once

#include "dsp/ParameterCurves.h"
#include "dsp/RealtimeAnnotations.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// The thread crossing shared by the compressor models.
//
// Setters run on the message thread (or a host's automation thread) while the audio thread
// runs process. A setter only posts the clamped plain value of its parameter into a mailbox;
// the audio thread takes every posted value at the start of its next block and applies it
// itself, so every design, every re-preparation (mode and oversampling switches) and every
// state change happens on the audio thread between two blocks. Readings that the meter side
// lets fall on each read (gain reduction, harmonics) live in atomics that both sides load and
// store; a read that overlaps a block may lose one step of decay, never tear.

/** Posted parameter values, one slot per parameter index (at most 32). */
template <int Count>
class ParameterMailbox
{
public:
    static_assert (Count > 0 && Count <= 32, "one bit per parameter");

    /** Any thread: the latest value of index wins; it is applied at the next delivery. */
    void post (int index, float plain) noexcept
    {
        values[index].store (plain, std::memory_order_relaxed);
        pending.fetch_or (1u << index, std::memory_order_release);
    }

    /** Audio thread (or while no block runs): apply (index, plain) for every posted index,
        in index order. Returns whether anything was delivered. */
    template <typename Apply>
    bool deliver (Apply&& apply) noexcept ZOR_NONBLOCKING
    {
        std::uint32_t mask = pending.exchange (0u, std::memory_order_acquire);
        if (mask == 0u)
            return false;
        for (int i = 0; i < Count; ++i)
            if ((mask & (1u << i)) != 0u)
                apply (i, values[i].load (std::memory_order_relaxed));
        return true;
    }

private:
    std::atomic<float> values[Count] {};
    std::atomic<std::uint32_t> pending { 0u };
};

/** A float computed by the audio thread and read (and perhaps let fall) by the meter side. */
struct SharedReading
{
    explicit SharedReading (float initial = 0.0f) noexcept : value (initial) {}

    float load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (float v) noexcept { value.store (v, std::memory_order_relaxed); }

    /** Returns the stored value, then stores it times factor. */
    float readThenScale (float factor) noexcept
    {
        const float v = load();
        store (v * factor);
        return v;
    }

    std::atomic<float> value;
};

/** The requests every compressor model takes from other threads: a reset and the active state. */
struct ModelRequests
{
    std::atomic<bool> resetPending { false };
    std::atomic<int> activeState { 1 };

    /** Audio thread: true once for each reset asked for since the last call. */
    bool takeReset() noexcept { return resetPending.exchange (false, std::memory_order_acq_rel); }
    void askReset() noexcept { resetPending.store (true, std::memory_order_release); }
    bool isActive() const noexcept { return activeState.load (std::memory_order_acquire) != 0; }
};

/** 20·log10 x, or -10000 below 1e-4: the level readings of the meters. */
inline float meterLevelDb (float x) noexcept
{
    return x < 1e-4f ? -10000.0f : 20.0f * std::log10 (x);
}

/** 10^(dB/20). */
inline float gainFromDb (float dB) noexcept
{
    return std::pow (10.0f, dB / 20.0f);
}

/** The standard setNormalisedParameter of a model with a fixed table: the plain value of the
    record's curve, applied through setParameter unless queryOnly; -1 outside the table. */
template <typename Model>
float standardSetNormalised (Model& model, const ParameterDescriptor* table, int count,
                             int index, int queryOnly, float normalised)
{
    if (index < 0 || index >= count)
        return -1.0f;
    const float plain = parameterNormalisedToPlain (&table[index], normalised);
    if (queryOnly == 0)
        model.setParameter (index, 0, plain);
    return plain;
}
