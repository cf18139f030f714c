/*
 * Renders one or two output channels of modulated delay from the input blocks. Each process call
 * first advances the smoothed controls and both oscillators and derives three delay times from six
 * shifted phases. The combs then write the outputs, and each side's filter and gain finish them in
 * place. The setters leave values that the next block uses, and prepare must give the filters
 * their rate before they are designed.
 */
#include "models/SymphonicEngine.h"

#include <algorithm>
#include <cmath>

SymphonicEngine::SymphonicEngine()
{
    speed = 0.7f;
    for (auto& o : oscillators)
        o.setup (2, 1.0f, 0.5f);
    for (auto& c : combs)
    {
        c.feedback = 0.0f;
        c.currentDelay = startDelaySamples << 12;
    }
}

void SymphonicEngine::prepare (int newInputs, int newOutputs, float newRate) noexcept
{
    prepareCommon_ (newInputs, newOutputs, newRate, oscillators, 2);
    for (auto& lp : lowPasses)
    {
        lp.sampleRate = newRate;
        lp.setLowPass (12000.0f, 1.8f);
    }
}

void SymphonicEngine::reset() noexcept
{
    for (auto& lp : lowPasses)
        lp.clearState();
    for (auto& c : combs)
        clearComb_ (c);
    for (auto& o : oscillators)
    {
        o.phase = 0;
        o.tick();
    }
}

void SymphonicEngine::setShape (float c) noexcept
{
    // At most one of the two is nonzero: c = 0.5 gives feedback 0.3 and blend 0, c = -0.5 gives
    // feedback 0 and blend 0.5.
    for (auto& comb : combs)
        comb.feedback = c > 0.0f ? 0.6f * c : 0.0f;
    blend = c > 0.0f ? 0.0f : -c;
}

float SymphonicEngine::wave (float q) const noexcept
{
    return std::sin (6.283f * ((1.0f - blend) * std::cos (6.283f * q) + 2.0f * blend * (std::fabs (2.0f * q - 1.0f) - 0.5f)));
}

void SymphonicEngine::process (SampleBlock* outputs, const SampleBlock* inputs, float envelope, float random) noexcept
{
    const float c = std::clamp (speedEnvelope.step() * envelope, -1.0f, 1.0f);
    // c of -1 to 1 multiplies the base speed by 0.25 to 4.
    const float s = std::exp2 (2.0f * c) * getBaseSpeed();
    oscillators[0].setup (2, s / 7.42f, oscillators[0].shape);
    oscillators[1].setup (2, s, oscillators[1].shape);
    const float p1 = (oscillators[0].tick() + 1.0f) / 2.0f;
    const float p2 = (oscillators[1].tick() + 1.0f) / 2.0f;

    auto wrap = [] (float q) { return q > 1.0f ? q - 1.0f : q; };
    const float q[6] = { p1, p2, wrap (p1 + 0.3f), wrap (p2 + 0.32f), wrap (p1 + 0.68f), wrap (p2 + 0.66f) };

    const float h = std::clamp (depthEnvelope.step() * envelope + depth.step(), 0.0f, 3.0f);
    auto delay = [this, h, random] (float qa, float qb)
    {
        // The two branches meet at h = 1, where the centre is 0.0039 s either way (0.0035 +
        // 0.0004), so the delay does not jump. Below 1 the centre stays put and the swing shrinks;
        // above 1 both grow with h.
        const float seconds = h < 1.0f
            ? 0.002f * h * wave (qa) + 0.0039f + 0.0015f * h * wave (qb) + 0.0032f * h * random
            : h * (0.002f * wave (qa) + 0.0035f + 0.0015f * wave (qb) + 0.0032f * random) + 0.0004f;
        return safeDelay_ (seconds * sampleRate);
    };
    const float dA = delay (q[0], q[1]);
    const float dB = delay (q[2], q[3]);
    const float dC = delay (q[4], q[5]);

    float* left = outputs[0].data;
    combs[0].processBlock (left, inputs[0].data, dA);
    combs[1].processBlock (voice.data, inputs[0].data, dB);
    blockAccumulate (left, voice.data);

    const float x = std::clamp ((amountEnvelope.step() * envelope + amount.step()) * 0.7f, 0.0f, 2.0f);
    lowPasses[0].processBlock (left);
    blockScale (left, x);

    if (numOutputs >= 2)
    {
        const float* in = rightInput_ (inputs);
        float* right = outputs[1].data;
        combs[2].processBlock (right, in, dC);
        combs[3].processBlock (voice.data, in, dB);
        blockAccumulate (right, voice.data);
        lowPasses[1].processBlock (right);
        blockScale (right, x);
    }
}
