/*
 * Turns each input side into three swept delay voices and sums them. Per block, process sets
 * speeds, depth and gain from the envelope and the smoothed controls, filters one side's input
 * into a shared scratch block, and lets each oscillator of that side give its delay line one
 * delay. prepare designs the filters, reset spreads the oscillator phases, and setShape chooses
 * waveform and feedback.
 */
#include "models/EnsembleEngine.h"

#include <algorithm>
#include <cmath>

EnsembleEngine::EnsembleEngine()
{
    for (auto& o : oscillators)
        o.setup (3, 1.0f, 0.5f);
    for (auto& c : combs)
    {
        c.feedback = 0.0f;
        c.currentDelay = startDelaySamples << 12;
    }
}

void EnsembleEngine::prepare (int newInputs, int newOutputs, float newRate) noexcept
{
    prepareCommon_ (newInputs, newOutputs, newRate, oscillators, 6);

    auto& left = sides[0];
    for (auto* s : { &left.bandPass, &left.peak300, &left.peak8000 })
        s->sampleRate = newRate;
    left.bandPass.setAnalogBilinear (0.0, 18849.0, 0.0, 1.0, 19351.64, 9474262.0);
    left.peak300.setPeak (-3.0f, 300.0f, 1.0f);
    left.peak8000.setPeak (2.4f, 8000.0f, 2.0f);

    // Just the coefficients and the rate are copied, so the right side's filter history stays its
    // own.
    auto copy = [] (BiquadSection& to, const BiquadSection& from)
    {
        to.b0 = from.b0; to.b1 = from.b1; to.b2 = from.b2; to.a1 = from.a1; to.a2 = from.a2;
        to.sampleRate = from.sampleRate;
    };
    copy (sides[1].bandPass, left.bandPass);
    copy (sides[1].peak300, left.peak300);
    copy (sides[1].peak8000, left.peak8000);
}

void EnsembleEngine::reset() noexcept
{
    for (auto& s : sides)
        for (auto* b : { &s.bandPass, &s.peak300, &s.peak8000 })
            b->clearState();
    for (auto& c : combs)
        clearComb_ (c);

    // The six oscillators start a tenth of a cycle apart, the left side's three first.
    for (int i = 0; i < 6; ++i)
    {
        // The product goes through unsigned because i = 5 gives 2147483648, one more than a signed
        // 32-bit value holds; it wraps to the most negative phase.
        oscillators[i].phase = (std::int32_t) (std::uint32_t) (0.1 * i * 4294967296.0);
        oscillators[i].tick();
    }
}

void EnsembleEngine::setShape (float c) noexcept
{
    for (auto& comb : combs)
        comb.feedback = c > 0.0f ? 0.6f * c : 0.0f;
    for (auto& o : oscillators)
    {
        // The frequency of 1.0 in the second case lasts until the next process call, which writes
        // new rates. There c = -0.5 gives shape 0.5.
        if (c > 0.0f)
            o.setup (3, o.frequency, o.shape);
        else
            o.setup (6, 1.0f, 1.0f + c);
    }
}

void EnsembleEngine::process (SampleBlock* outputs, const SampleBlock* inputs, float envelope, float random) noexcept
{
    const float p = std::clamp (speedEnvelope.step() * envelope, -1.0f, 1.0f);
    const float d = std::pow (3.0f, p) * getBaseSpeed();
    const float rates[3] = { 5.04f * d / 1.3f, 6.24f * d / 1.3f, 1.3f * d };
    for (int i = 0; i < 6; ++i)
    {
        auto& o = oscillators[i];
        o.setup (o.waveform, rates[i % 3], o.shape);
    }

    const float b = std::clamp (depthEnvelope.step() * envelope + depth.step(), 0.0f, 3.0f);
    const float g = 0.002f * b;
    const float h = 1.6f * random;
    constexpr float spans[3] = { 0.32f, 0.5f, 0.26f };

    const int channels = numOutputs >= 2 ? 2 : 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& side = sides[ch];
        side.bandPass.processBlockTo (voiced.data, ch == 0 ? inputs[0].data : rightInput_ (inputs));
        side.peak300.processBlock (voiced.data);
        side.peak8000.processBlock (voiced.data);

        float* out = outputs[ch].data;
        for (int k = 0; k < 3; ++k)
        {
            const float e = oscillators[3 * ch + k].tick();
            // Seconds, then samples: at 44100 Hz with b = 1, random = 0 and the 0.5 span, e = -1
            // gives 0.5 ms (22.05 samples) and e = 1 gives 2.5 ms (110.25 samples).
            const float delay = (((e + 1.0f) * spans[k] + h) * g + 0.0005f) * sampleRate;
            // The first voice overwrites out, so it needs no clearing before the others are added.
            combs[3 * ch + k].processBlock (k == 0 ? out : voice.data, voiced.data, safeDelay_ (delay));
            if (k > 0)
                blockAccumulate (out, voice.data);
        }
    }

    const float gain = std::clamp ((amountEnvelope.step() * envelope + amount.step()) * 0.4f, 0.0f, 1.2f);
    for (int ch = 0; ch < channels; ++ch)
        blockScale (outputs[ch].data, gain);
}
