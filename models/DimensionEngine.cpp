/*
 * Builds a two-voice chorus from two comb lines whose delays move against each other. Once per
 * block process ticks the oscillator, turns its value into one delay per line, filters and bends
 * each voice in place, and cross-mixes the two into the outputs. The mode switches act through
 * speedFactor, baseDelay and delayRange, which applyModes_ refreshes and the next block reads.
 * prepare must come first, since it designs the voice filters.
 */
#include "models/DimensionEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** The analog cut-off that the bilinear transform maps onto freqHz. Kept below half the
        rate, where the tangent turns over. */
    float prewarped (float freqHz, float sampleRate) noexcept
    {
        // At 44100 Hz, 4000 Hz becomes about 4112 Hz. The limit of 0.49 times the rate takes hold
        // for 4000 Hz only below about 8163 Hz.
        constexpr float pi = 3.14159265f;
        const float f = std::min (freqHz, 0.49f * sampleRate);
        return sampleRate / pi * std::tan (pi * f / sampleRate);
    }
}

DimensionEngine::DimensionEngine()
{
    speed = 0.51f;
    oscillator.setup (0, 1.0f, 0.5f);
    for (auto& c : combs)
    {
        c.feedback = 0.0f;
        c.currentDelay = startDelaySamples << 12;
    }
}

void DimensionEngine::prepare (int newInputs, int newOutputs, float newRate) noexcept
{
    prepareCommon_ (newInputs, newOutputs, newRate, &oscillator, 1);
    applyModes_();

    auto& left = voices[0];
    // The rate goes in before the designs: setHighPass and setPeak are not given it as an
    // argument.
    for (auto* s : { &left.lowPass4000, &left.lowPass4150, &left.peak330, &left.highPass110 })
        s->sampleRate = newRate;
    left.highPass110.setHighPass (110.0f, 1.6f);
    left.lowPass4000.setLowPass (prewarped (4000.0f, newRate), 1.25f);
    left.lowPass4150.setLowPass (prewarped (4150.0f, newRate), 1.25f);
    left.peak330.setPeak (-4.0f, 330.0f, 1.0f);

    // The right voice copies the coefficients and keeps its own state.
    auto copy = [] (BiquadSection& to, const BiquadSection& from)
    {
        to.b0 = from.b0; to.b1 = from.b1; to.b2 = from.b2; to.a1 = from.a1; to.a2 = from.a2;
        to.sampleRate = from.sampleRate;
    };
    copy (voices[1].lowPass4000, left.lowPass4000);
    copy (voices[1].lowPass4150, left.lowPass4150);
    copy (voices[1].peak330, left.peak330);
    copy (voices[1].highPass110, left.highPass110);
}

void DimensionEngine::reset() noexcept
{
    for (auto& v : voices)
        for (auto* s : { &v.lowPass4000, &v.lowPass4150, &v.peak330, &v.highPass110 })
            s->clearState();
    for (auto& c : combs)
        clearComb_ (c);
    // This tick's value is dropped, so the next block works with the one after it.
    oscillator.phase = 0;
    oscillator.tick();
}

void DimensionEngine::setSpeed (float hz) noexcept
{
    ChorusVoiceEngine::setSpeed (hz);
    applyModes_();
}

void DimensionEngine::setShape (float c) noexcept
{
    // c = 0.5 gives feedback 0.3; c = -0.5 gives no feedback and waveform 6 with shape 0.5. The
    // frequency passed here lasts only until process sets it again, keeping waveform and shape.
    if (c > 0.0f)
    {
        for (auto& comb : combs)
            comb.feedback = 0.6f * c;
        oscillator.setup (0, oscillator.frequency, oscillator.shape);
    }
    else
    {
        for (auto& comb : combs)
            comb.feedback = 0.0f;
        oscillator.setup (6, 1.0f, -c);
    }
}

void DimensionEngine::setMode (int mode, bool on) noexcept
{
    if (mode >= 0 && mode < 4)
        modes[mode] = on;
    applyModes_();
}

void DimensionEngine::applyModes_() noexcept
{
    // With several switches on, 2 or 3 wins over 1, and 1 over 0. Delays are in seconds. Switch 3
    // shares its values with switch 2 and differs in the mix gain that process picks.
    if (modes[2] || modes[3])
    {
        speedFactor = 1.0f; baseDelay = 0.0041f; delayRange = 0.00298f;
    }
    else if (modes[1])
    {
        speedFactor = 0.53f; baseDelay = 0.003265f; delayRange = 0.004807f;
    }
    else if (modes[0])
    {
        speedFactor = 0.48f; baseDelay = 0.006576f; delayRange = 0.003356f;
    }
    else
    {
        speedFactor = 1.0f; baseDelay = 0.0041f; delayRange = 0.00298f;
    }
}

void DimensionEngine::runVoice_ (Voice& v, float* t) noexcept
{
    v.lowPass4000.processBlock (t);
    v.lowPass4150.processBlock (t);
    v.peak330.processBlock (t);
    // The square bends the two halves unequally, 0.5 to 0.5625 and -0.5 to -0.4375. That adds an
    // offset, which the high-pass has to follow to remove.
    for (int i = 0; i < sampleBlockSize; ++i)
        t[i] += 0.25f * t[i] * t[i];
    v.highPass110.processBlock (t);
}

void DimensionEngine::process (SampleBlock* outputs, const SampleBlock* inputs, float envelope, float random) noexcept
{
    // The clamp keeps the speed between a quarter and four times its set value; sc = 0.5 doubles
    // it.
    const float sc = std::clamp (speedEnvelope.step() * envelope, -1.0f, 1.0f);
    oscillator.setup (oscillator.waveform, std::exp2 (2.0f * sc) * getBaseSpeed() * speedFactor, oscillator.shape);
    const float m = oscillator.tick();

    const float u = std::clamp (depthEnvelope.step() * envelope + depth, 0.0f, 3.0f);
    // The voices use o and 1 - o. With m = 1, random = 0, u = 1 and the default delays at 44100
    // Hz, the left reads about 312 samples back and the right about 181. The random part can push
    // o outside 0 to 1.
    const float o = 0.45f * random + (m + 1.0f) / 2.0f;

    alignas (16) float t0[sampleBlockSize];
    alignas (16) float t1[sampleBlockSize];
    combs[0].processBlock (t0, inputs[0].data, safeDelay_ ((baseDelay + delayRange * o * u) * sampleRate));
    runVoice_ (voices[0], t0);
    combs[1].processBlock (t1, rightInput_ (inputs), safeDelay_ ((baseDelay + delayRange * (1.0f - o) * u) * sampleRate));
    runVoice_ (voices[1], t1);

    const float d = std::clamp ((amountEnvelope.step() * envelope + amount.step()) * 1.1f, 0.0f, 3.0f);
    const float k = modes[3] ? -0.56f : -0.2f;
    // Written only after both lines have read their inputs, so an output may share its block with
    // an input.
    float* left = outputs[0].data;
    for (int i = 0; i < sampleBlockSize; ++i)
        left[i] = (k * t0[i] + 0.75f * t1[i]) * d;
    if (numOutputs >= 2)
    {
        float* right = outputs[1].data;
        for (int i = 0; i < sampleBlockSize; ++i)
            right[i] = (k * t1[i] + 0.75f * t0[i]) * d;
    }
}
