#pragma once

#include "dsp/CombVariable.h"
#include "dsp/LowFrequencyOscillator.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"

/** What the three chorus voice engines of the ensemble model share: channel counts and rate,
    the modulation speed with its tempo sync, and the glides of the amount and of the three
    envelope amounts.

    An engine is owned by one thread at a time: the model sets it up while no block runs
    (prepare) and otherwise only from its own process, at the start of a block. */
class ChorusVoiceEngine
{
public:
    /** Room of every voice delay line, in samples. */
    static constexpr int delayLineLength = 16384;

    /** Where every voice delay line starts after construction and reset, in samples. */
    static constexpr int startDelaySamples = 1600;

    void setSpeed (float hz) noexcept { speed = hz; }
    /** The length of one modulation cycle in bars, used while synced. */
    void setDivision (float bars) noexcept { division = bars; }
    void setSync (bool on) noexcept { sync = on; }
    /** The host-wide sync switch: on, the engine follows the tempo whatever its own switch. */
    void setTimelineSync (bool on) noexcept { timelineSync = on; }
    /** Beats per minute; values that are not a positive finite tempo are ignored. */
    void setTempo (float bpm) noexcept;

    void setSpeedEnvelope (float c) noexcept { speedEnvelope.setValue (c); }
    void setDepthEnvelope (float c) noexcept { depthEnvelope.setValue (c); }
    void setAmountEnvelope (float c) noexcept { amountEnvelope.setValue (c); }

    /** The modulation rate before the envelope acts: bpm/(division·240) Hz while synced,
        else the speed. */
    float getBaseSpeed() const noexcept;

    float getTempo() const noexcept { return bpm; }
    bool isSynced() const noexcept { return sync || timelineSync; }

protected:
    /** Stores counts and rate (numOutputs -1 means as many as inputs) and sets every
        oscillator's tick rate, period and phase increment. */
    void prepareCommon_ (int numInputs, int numOutputs, float sampleRate,
                         LowFrequencyOscillator* oscillators, int count) noexcept;

    /** Silences a voice line and puts its delay back at the start delay. */
    static void clearComb_ (CombVariable& comb) noexcept ZOR_NONBLOCKING;

    /** A delay in samples the line can serve: at least one sample, at most its length less two
        (also for NaN, which becomes the shortest delay). */
    static float safeDelay_ (float samples) noexcept ZOR_NONBLOCKING;

    /** The right input: inputs[1], or inputs[0] for a mono engine. */
    const float* rightInput_ (const SampleBlock* inputs) const noexcept;

    float sampleRate = 44100.0f;
    int numInputs = 2;
    int numOutputs = 2;
    float speed = 1.0f;
    float division = 1.0f;
    float bpm = 120.0f;
    bool sync = false;
    bool timelineSync = false;

    SmoothedGain amount { 0.5f };
    SmoothedGain speedEnvelope { 0.0f };
    SmoothedGain depthEnvelope { 0.0f };
    SmoothedGain amountEnvelope { 0.0f };
};
