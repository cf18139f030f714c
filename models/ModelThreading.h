#pragma once

#include "dsp/MeterBallistics.h"
#include "dsp/ParameterGlide.h"
#include "dsp/RealtimeAnnotations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

// The hand-over from the setter threads to the audio thread that every model uses.
//
// Setters run on the message thread (or a host's automation thread) while the audio thread
// runs process. A setter only stores the plain value of its parameter (or raises a request);
// the audio thread takes what was stored at the start of its next block and acts on it itself,
// so every design, every re-preparation (mode and oversampling switches) and every state
// change happens on the audio thread between two blocks. Readings go the other way: the audio
// thread publishes them into atomics that any reader loads.

namespace modelkit
{
    /** Plain parameter values stored by any thread and applied by the audio thread. */
    template <int count>
    class PendingValues
    {
    public:
        static_assert (count > 0, "at least one parameter");

        /** Any thread: the latest value of index wins; it is applied at the next delivery.
            The value is written before its bit is set (release), and the audio thread takes
            the bits (acquire) before it reads the values, so a taken bit always comes with
            its value or a newer one (whose own bit then delivers it again next block). */
        void post (int index, float plain) noexcept
        {
            values[index].store (plain, std::memory_order_relaxed);
            pending[index / 32].fetch_or (1u << (index % 32), std::memory_order_release);
        }

        /** The last value posted for index (or 0 before any), from any thread. */
        float latest (int index) const noexcept { return values[index].load (std::memory_order_acquire); }

        /** Audio thread (or while no block runs): calls apply (index, plain) for every index
            posted since the last delivery, in index order. Returns whether anything was
            delivered. */
        template <typename Apply>
        bool deliver (Apply&& apply) noexcept ZOR_NONBLOCKING
        {
            bool delivered = false;
            for (int w = 0; w < wordCount; ++w)
            {
                if (pending[w].load (std::memory_order_relaxed) == 0u)
                    continue;
                const std::uint32_t mask = pending[w].exchange (0u, std::memory_order_acquire);
                for (int b = 0; b < 32; ++b)
                    if ((mask & (1u << b)) != 0u)
                    {
                        const int index = w * 32 + b;
                        apply (index, values[index].load (std::memory_order_relaxed));
                        delivered = true;
                    }
            }
            return delivered;
        }

    private:
        static constexpr int wordCount = (count + 31) / 32;
        std::atomic<float> values[count] {};
        std::atomic<std::uint32_t> pending[wordCount] {};
    };

    /** A one-shot request (a reset, a decay of the meters) raised on any thread and taken by
        the audio thread at the start of its next block. */
    class Request
    {
    public:
        void raise() noexcept { raised.store (true, std::memory_order_release); }

        /** Audio thread: true once for each request raised since the last call. */
        bool take() noexcept ZOR_NONBLOCKING
        {
            return raised.load (std::memory_order_relaxed) && raised.exchange (false, std::memory_order_acq_rel);
        }

    private:
        std::atomic<bool> raised { false };
    };

    /** Which designs a setter has asked for: one bit per design. A setter stores its values and
        then sets its bit; the audio thread takes all bits at the start of a block and makes
        those designs from the values it then reads, so no request is lost and none is acted on
        before its values are visible. */
    class DesignRequests
    {
    public:
        void request (unsigned bits) noexcept { pending.fetch_or (bits, std::memory_order_acq_rel); }
        unsigned take() noexcept ZOR_NONBLOCKING
        {
            return pending.load (std::memory_order_relaxed) == 0 ? 0u : pending.exchange (0u, std::memory_order_acq_rel);
        }

    private:
        std::atomic<unsigned> pending { 0 };
    };

    /** A ParameterGlide whose target a setter writes from any thread; the moving value lives
        on the audio thread alone. */
    class SharedGlide
    {
    public:
        explicit SharedGlide (float initial) noexcept
        {
            glide.current = glide.target = initial;
            target.store (initial);
        }

        /** Setter side: a new target; the glide starts moving at the next block. */
        void setTarget (float value) noexcept
        {
            target.store (value, std::memory_order_release);
            restart.store (true, std::memory_order_release);
        }

        /** Audio side, once per block: picks up a new target and moves one step; true when
            the value moved (the glide was running). */
        bool step() noexcept ZOR_NONBLOCKING
        {
            // The flag first, then the target: a setter writes them the other way round, so a
            // taken flag always comes with its target (or a newer one, whose own flag then
            // restarts the glide on the next block); the other order could take a new flag
            // with the old target and stop there for good.
            if (restart.load (std::memory_order_relaxed) && restart.exchange (false, std::memory_order_acq_rel))
                glide.active = 1;
            glide.target = target.load (std::memory_order_acquire);
            return glide.step();
        }

        /** Audio side: jumps to the target and stops (a reset). */
        void snap() noexcept ZOR_NONBLOCKING
        {
            glide.current = glide.target = target.load (std::memory_order_acquire);
            glide.active = 0;
        }

        float current() const noexcept { return glide.current; }
        bool isGliding() const noexcept { return glide.active != 0; }
        float getTarget() const noexcept { return target.load (std::memory_order_acquire); }

    private:
        ParameterGlide glide;               // audio thread only
        std::atomic<float> target { 0.0f };
        std::atomic<bool> restart { false };
    };

    /** A float computed by the audio thread and read (and perhaps let fall) by the meter side.
        Both sides load and store it; a read that overlaps a block may lose one step of decay,
        never tear. */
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
}
