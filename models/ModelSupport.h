#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/ParameterCurves.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

#include <cmath>

// Small helpers the models share: levels, section coefficients, input guards and the
// standard normalised setter.

namespace modelkit
{
    /** Linear gain of a level in dB: 10^(dB/20). */
    inline float gainFromDb (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    /** 20·log10 of a meter level, or floorDb below 0.0001. */
    inline float meterLevelDb (float level, float floorDb = -10000.0f) noexcept
    {
        return level < 0.0001f ? floorDb : 20.0f * std::log10 (level);
    }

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

    /** One sample through a section that runs at the block rate. */
    inline float stepSection (BiquadSection& s, float x) noexcept
    {
        const float y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 + s.a1 * s.y1 + s.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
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

    /** The setParameter of a model whose setters only post: the plain value (NaN becomes the
        range's bottom) is posted to the audio thread unless queryOnly, and its normalised value
        answered; -1 outside the table. */
    template <typename Mailbox>
    float postPlainParameter (Mailbox& mailbox, const ParameterDescriptor* table, int count,
                              int index, int queryOnly, float plain)
    {
        if (index < 0 || index >= count)
            return -1.0f;
        plain = orFallback (plain, table[index].minimum);
        const float n = parameterPlainToNormalised (&table[index], plain);
        if (queryOnly == 0)
            mailbox.post (index, plain);
        return n;
    }
}
