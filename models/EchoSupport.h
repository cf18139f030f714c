#pragma once

#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"

#include <atomic>
#include <cstdint>

// Thread crossing of the echo models beyond the shared hand-over (models/ModelThreading.h):
// the tempo, posted from any thread and taken once by the audio thread.

namespace echomodel
{
    /** A float posted from any thread and taken once by the audio thread (the tempo). */
    class PostedValue
    {
    public:
        void post (float v) noexcept
        {
            value.store (v, std::memory_order_relaxed);
            fresh.store (true, std::memory_order_release);
        }

        /** Audio thread: true (and v written) once per posting. */
        bool take (float& v) noexcept ZOR_NONBLOCKING
        {
            if (! fresh.load (std::memory_order_relaxed) || ! fresh.exchange (false, std::memory_order_acquire))
                return false;
            v = value.load (std::memory_order_relaxed);
            return true;
        }

    private:
        std::atomic<float> value { 0.0f };
        std::atomic<bool> fresh { false };
    };

    /** One sample through a first-order section (the arithmetic of its block form). */
    inline float tickSection (FirstOrderSection& f, float x) noexcept ZOR_NONBLOCKING
    {
        const float y = f.b0 * x + f.b1 * f.x1 + f.a1 * f.y1;
        f.x1 = x;
        f.y1 = y;
        return y;
    }

    /** A section's history set so that it rests at value (a low-pass then outputs value). */
    inline void restSectionAt (FirstOrderSection& f, float value) noexcept ZOR_NONBLOCKING
    {
        f.x1 = value;
        f.y1 = value;
    }

    /** The glide of the echo models: x += (target - x)·0.08, below 1e-6 in magnitude 0. */
    inline float glide (float& x, float target) noexcept ZOR_NONBLOCKING
    {
        x = x + (target - x) * 0.08f;
        if (x < 1e-6f && x > -1e-6f)
            x = 0.0f;
        return x;
    }

    /** Note lengths in whole notes by the sync-division setting 0..10. */
    inline constexpr float echoSyncDivisions[11] = {
        0.0625f, 0.09375f, 0.0833333f, 0.125f, 0.1875f, 0.166667f, 0.25f, 0.375f, 0.333333f, 0.5f, 0.75f,
    };

    /** The sync division of a (clamped, stepped) plain setting. */
    inline float syncDivisionOf (float v) noexcept
    {
        int i = (int) (v + 0.5f);
        i = i < 0 ? 0 : (i > 10 ? 10 : i);
        return echoSyncDivisions[i];
    }
}
