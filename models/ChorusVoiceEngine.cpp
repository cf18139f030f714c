#include "models/ChorusVoiceEngine.h"

#include "dsp/SampleBlock.h"

#include <algorithm>
#include <cmath>

void ChorusVoiceEngine::setTempo (float newBpm) noexcept
{
    if (std::isfinite (newBpm) && newBpm > 0.0f)
        bpm = newBpm;
}

float ChorusVoiceEngine::getBaseSpeed() const noexcept
{
    return isSynced() ? bpm / (division * 240.0f) : speed;
}

void ChorusVoiceEngine::prepareCommon_ (int newInputs, int newOutputs, float newRate,
                                        LowFrequencyOscillator* oscillators, int count) noexcept
{
    numInputs = newInputs;
    numOutputs = newOutputs == -1 ? newInputs : newOutputs;
    sampleRate = newRate;
    for (int i = 0; i < count; ++i)
    {
        auto& o = oscillators[i];
        o.tickRate = newRate / (float) sampleBlockSize;
        o.tickPeriod = (float) sampleBlockSize / newRate;
        o.setup (o.waveform, o.frequency, o.shape);
    }
}

void ChorusVoiceEngine::clearComb_ (CombVariable& comb) noexcept
{
    comb.clear();
    comb.currentDelay = startDelaySamples << 12;
}

float ChorusVoiceEngine::safeDelay_ (float samples) noexcept
{
    constexpr float longest = (float) (delayLineLength - 2);
    return samples > 1.0f ? std::min (samples, longest) : 1.0f;
}

const float* ChorusVoiceEngine::rightInput_ (const SampleBlock* inputs) const noexcept
{
    return numInputs > 1 ? inputs[1].data : inputs[0].data;
}
