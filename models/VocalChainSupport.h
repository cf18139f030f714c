#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/ParameterCurves.h"
#include "dsp/RealtimeAnnotations.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

// Small pieces shared by the sections of the vocal channel strip.

namespace vocal
{
    /** Posted plain parameter values for a table of any size: a setter stores the value and
        sets its bit; the audio thread takes every posted value, in index order, at the start
        of its next block. The latest value of an index wins. */
    template <int Count>
    class WideMailbox
    {
    public:
        void post (int index, float plain) noexcept
        {
            values[index].store (plain, std::memory_order_relaxed);
            pending[index / 32].fetch_or (1u << (index % 32), std::memory_order_release);
        }

        template <typename Apply>
        bool deliver (Apply&& apply) noexcept ZOR_NONBLOCKING
        {
            bool any = false;
            for (int w = 0; w < words; ++w)
            {
                if (pending[w].load (std::memory_order_relaxed) == 0u)
                    continue;
                const std::uint32_t mask = pending[w].exchange (0u, std::memory_order_acquire);
                for (int b = 0; b < 32; ++b)
                    if ((mask & (1u << b)) != 0u)
                    {
                        apply (w * 32 + b, values[w * 32 + b].load (std::memory_order_relaxed));
                        any = true;
                    }
            }
            return any;
        }

    private:
        static constexpr int words = (Count + 31) / 32;
        std::atomic<float> values[Count] {};
        std::atomic<std::uint32_t> pending[words] {};
    };

    /** A one-shot request raised on any thread and carried out on the audio thread. */
    class Request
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

    /** A peak pair kept by the audio thread (largest since the last read) and cleared by the
        reader. A read that overlaps a block may lose that block's peak, never tear. */
    struct PeakPair
    {
        void record (float left, float right) noexcept
        {
            raise (peaks[0], left);
            raise (peaks[1], right);
        }

        /** The larger of the two peaks; both are cleared. */
        float take() noexcept
        {
            const float a = peaks[0].exchange (0.0f, std::memory_order_relaxed);
            const float b = peaks[1].exchange (0.0f, std::memory_order_relaxed);
            return a > b ? a : b;
        }

        /** One channel's peak (0 left, 1 right); that channel is cleared. */
        float take (int channel) noexcept { return peaks[channel == 1 ? 1 : 0].exchange (0.0f, std::memory_order_relaxed); }

        void clear() noexcept { peaks[0].store (0.0f); peaks[1].store (0.0f); }

    private:
        static void raise (std::atomic<float>& p, float v) noexcept
        {
            if (! (v <= p.load (std::memory_order_relaxed)))
                p.store (v == v ? v : 0.0f, std::memory_order_relaxed);
        }

        std::atomic<float> peaks[2] { { 0.0f }, { 0.0f } };
    };

    inline float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    /** The index of a parameter of a table by its name (-1 when the table has none). */
    inline int parameterIndex (const ParameterDescriptor* table, int count, const char* name) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (table[i].name != nullptr && std::strcmp (table[i].name, name) == 0)
                return i;
        return -1;
    }

    /** 1 - 10^(-2/(seconds·rate)): the one-pole step factor of the dynamics sections. */
    inline float timeCoefficient (float seconds, float rate) noexcept
    {
        return 1.0f - std::pow (10.0f, -2.0f / (seconds * rate));
    }
}
