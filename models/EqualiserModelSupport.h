#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/ParameterGlide.h"
#include "dsp/RealtimeAnnotations.h"

#include <atomic>
#include <cmath>

// Pieces the console and broadcast equaliser models share: the hand-over of settings from the
// setter threads to the audio thread, and small design helpers.

namespace eqmodel
{
    /** Linear gain of a level in dB. */
    inline float gainFromDb (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    /** A plain value as a setter stores it: NaN becomes the given fallback (the range's bottom). */
    inline float orFallback (float plain, float fallback) noexcept { return plain == plain ? plain : fallback; }

    /** A first-order design written into a biquad (b2 = a2 = 0). */
    inline void setFromFirstOrder (BiquadSection& to, const FirstOrderSection& from) noexcept
    {
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.b2 = 0.0f;
        to.a1 = from.a1;
        to.a2 = 0.0f;
    }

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

    /** A one-shot request (reset) raised on any thread, carried out on the audio thread. */
    class Flag
    {
    public:
        void raise() noexcept { raised.store (true, std::memory_order_release); }
        bool take() noexcept ZOR_NONBLOCKING
        {
            return raised.load (std::memory_order_relaxed) && raised.exchange (false, std::memory_order_acq_rel);
        }

    private:
        std::atomic<bool> raised { false };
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
}
