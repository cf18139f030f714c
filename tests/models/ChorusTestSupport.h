#pragma once

// Helpers for the ensemble model's tests: running a voice engine over an impulse train and
// reading each voice's instantaneous delay back from the output, and a reference for the
// oscillators' phase.

#include "models/DimensionEngine.h"
#include "models/EnsembleEngine.h"
#include "models/SymphonicEngine.h"

#include <cmath>
#include <vector>

namespace zor::test
{
    /** One delayed copy of an impulse found in an output: where its centre lies (output sample
        index), how far after its impulse, and its summed amplitude. With linear interpolation
        a copy at a fractional delay d covers two samples, whose weighted centre is d. */
    struct Blip
    {
        double time = 0.0;
        double delay = 0.0;
        double weight = 0.0;
    };

    /** The copies of the impulse at `impulse` within [impulse, impulse + span): runs of
        samples above the threshold, each reduced to its centre and weight. */
    inline std::vector<Blip> findBlips (const std::vector<float>& y, int impulse, int span, float threshold)
    {
        std::vector<Blip> blips;
        const int end = std::min ((int) y.size(), impulse + span);
        for (int n = impulse; n < end;)
        {
            if (std::fabs (y[(size_t) n]) <= threshold)
            {
                ++n;
                continue;
            }
            double sum = 0.0, moment = 0.0;
            for (; n < end && std::fabs (y[(size_t) n]) > threshold; ++n)
            {
                sum += y[(size_t) n];
                moment += (double) n * y[(size_t) n];
            }
            Blip b;
            b.time = moment / sum;
            b.delay = b.time - impulse;
            b.weight = sum;
            blips.push_back (b);
        }
        return blips;
    }

    /** Sets every voicing filter to pass-through, so the outputs are the bare voices. */
    inline void bypassFilters (DimensionEngine& e)
    {
        for (auto& v : e.voices)
            for (auto* s : { &v.lowPass4000, &v.lowPass4150, &v.peak330, &v.highPass110 })
                *s = BiquadSection {};
    }

    inline void bypassFilters (EnsembleEngine& e)
    {
        for (auto& side : e.sides)
            for (auto* s : { &side.bandPass, &side.peak300, &side.peak8000 })
                *s = BiquadSection {};
    }

    inline void bypassFilters (SymphonicEngine& e)
    {
        for (auto& s : e.lowPasses)
            s = BiquadSection {};
    }

    /** An engine's two outputs for an impulse train of `amplitude` every `spacing` samples on
        the chosen inputs (bit 0 left, bit 1 right), constant envelope and random value. */
    template <typename Engine>
    void runImpulseTrain (Engine& e, int blocks, int spacing, float amplitude, int sides, float envelope,
                          float random, std::vector<float>& left, std::vector<float>& right)
    {
        SampleBlock in[2], out[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
            {
                const float x = (b * 32 + i) % spacing == 0 ? amplitude : 0.0f;
                in[0][i] = (sides & 1) != 0 ? x : 0.0f;
                in[1][i] = (sides & 2) != 0 ? x : 0.0f;
            }
            e.process (out, in, envelope, random);
            for (int i = 0; i < 32; ++i)
            {
                left.push_back (out[0][i]);
                right.push_back (out[1][i]);
            }
        }
    }

    /** Lets an engine's glides settle on silence, then resets it so its oscillators start
        again from their restart phases with the settled rates. */
    template <typename Engine>
    void settleAndReset (Engine& e, float envelope = 1e-6f, float random = 0.0f)
    {
        SampleBlock in[2], out[2];
        for (int b = 0; b < 400; ++b)
            e.process (out, in, envelope, random);
        e.reset();
    }

    /** Reference oscillator phase: a phase (in cycles) restarted at `offset` and ticked once
        at the same rate before the first block, read at block j. The phase increment is the
        one the oscillator keeps: a whole number of 2^-32 cycles, a cycle of 4294901760 units. */
    struct PhaseReference
    {
        double offset = 0.0;
        double increment = 0.0;  // cycles per block

        PhaseReference (double offsetCycles, float frequencyHz, float sampleRate)
            : offset (offsetCycles)
        {
            const double units = std::trunc ((double) (32.0f / sampleRate) * 4294901760.0 * (double) frequencyHz);
            increment = units / 4294967296.0;
        }

        /** The phase read at block j, in [0, 1). */
        double at (int block) const
        {
            const double p = offset + increment * (block + 1);
            return p - std::floor (p);
        }

        /** The phase as the oscillator's signed reading u in [-1, 1): 2p, or 2p - 2 past half. */
        double signedAt (int block) const
        {
            const double p = at (block);
            return p < 0.5 ? 2.0 * p : 2.0 * p - 2.0;
        }
    };

    /** A delay per block (the target reached at each block's end) turned into the delay at any
        output sample: the lines glide linearly across each block. */
    template <typename DelayAtBlock>
    double delayAtSample (DelayAtBlock&& delayAtBlock, double sample)
    {
        const int block = (int) std::floor (sample / 32.0);
        const double within = (sample - 32.0 * block) / 32.0;
        const double previous = delayAtBlock (block - 1), next = delayAtBlock (block);
        return previous + (next - previous) * within;
    }
}
