#pragma once

#include "models/DimensionEngine.h"
#include "models/EnsembleEngine.h"
#include "models/ModelThreading.h"
#include "models/SymphonicEngine.h"

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/LowFrequencyOscillator.h"
#include "dsp/MeterBallistics.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>

/** The ensemble model (model id 418): a stereo chorus with three voice engines of its own,
    dimension, ensemble and symphonic, of which "Input Mode" selects one. Around the engines:
    input level, soft clipper and DC blocking, an envelope follower and a random control that
    drive the engines' sweeps, an optional second engine of the same kind for the right channel
    ("Dual on/off"), stereo width, a two-band equaliser on the wet signal, mix and output level,
    a fade when switched off and on, output meters, and the tempo for synced modulation.
    "Timeline Sync on/off" makes every engine's modulation follow the tempo through its own
    division, whatever the engine's own sync switch says.

    Threads. Setters, setTempo, setActive, reset and the meters may be called from any thread
    while the audio thread runs process. A setter only stores the plain value in an atomic and
    marks it; the audio thread applies every marked value at the start of its next block, so
    the engines, filters and glides are touched by that thread alone. reset and setActive are
    requests carried out the same way. prepare must not overlap process (hosts call it with
    audio stopped). */
class ZorTrenzaDSP : public TEffect
{
public:
    ZorTrenzaDSP();
    ~ZorTrenzaDSP() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;

    /** Fades the effect out to the dry signal (0) or back in (anything else), by 0.0002 per
        block; the engines keep running and nothing is reset. */
    void setActive (int state) override;

    /** The length of one modulation cycle in bars for each "sync_speed" division index. */
    static const float trenzaDivisionTable[16];

    // Read-only views of the audio side for tests and tools; use them on the thread that runs
    // process (or while none runs). Engine 0 of each kind serves the stereo pair, engine 1 the
    // dual right channel.
    DimensionEngine& getDimensionEngine (int i) noexcept { return dimension[i == 1 ? 1 : 0]; }
    EnsembleEngine& getEnsembleEngine (int i) noexcept { return ensemble[i == 1 ? 1 : 0]; }
    SymphonicEngine& getSymphonicEngine (int i) noexcept { return symphonic[i == 1 ? 1 : 0]; }
    float getDualLevel() const noexcept { return dualLevel; }
    float getFadeValue() const noexcept { return fade.current; }
    float getEnvelope() const noexcept { return envelopeShared.load (std::memory_order_relaxed); }
    float getRandomValue() const noexcept { return randomValue; }
    const BiquadSection& getEqualiserBand (int channel, int band) const noexcept { return eq[channel == 1 ? 1 : 0][band == 1 ? 1 : 0]; }

private:
    static constexpr int parameterCount = 78;
    static constexpr int cacheSize = 100;

    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain, float n) noexcept ZOR_NONBLOCKING;
    void applyToEngines_ (int index, float plain, float n) noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;
    void updateEq_() noexcept ZOR_NONBLOCKING;
    void setUpRandom_ (float frequency) noexcept ZOR_NONBLOCKING;
    float followEnvelope_ (SampleBlock* outputs, const SampleBlock* inputs) noexcept ZOR_NONBLOCKING;
    float nextRandom_() noexcept ZOR_NONBLOCKING;
    void runEngine_ (SampleBlock* outputs, int which, float envelopeValue, float random) noexcept ZOR_NONBLOCKING;

    // Set by prepare.
    float sampleRate = 44100.0f;
    int numInputs = 1;
    int numOutputs = 2;
    float envelopeDecay = 0.0f;
    float dualStep = 0.0f;

    // Audio side (the audio thread, or construction and prepare).
    int inputMode = 0;
    bool dualOn = false;
    float dualLevel = 0.0f;
    bool processedOnce = false;
    SmoothedGain inputLevel { 1.0f }, width { 1.0f }, mix { 0.5f }, outputLevel { 1.0f }, fade { 1.0f };
    Clipper inputClipper;
    FirstOrderSection inputHighPass[2];
    FirstOrderSection envelopeHighPass;
    float envelope = 1e-6f;
    LowFrequencyOscillator randomOscillator;
    BiquadSection randomSmoothing;
    float randomDepth = 0.0f;
    float randomValue = 0.0f;
    bool eqOn = false;
    float eqGain[2] = { 0.0f, 0.0f }, eqFrequency[2] = { 400.0f, 2000.0f }, eqQ[2] = { 1.0f, 1.0f };
    BiquadSection eq[2][2];  // [channel][band]
    MeterBallistics meters[2];
    DimensionEngine dimension[2];
    EnsembleEngine ensemble[2];
    SymphonicEngine symphonic[2];
    SampleBlock stage[2], dualPair[2];
    float tempoApplied = 120.0f;

    // Written by the setters, picked up by the audio thread.
    modelkit::PendingValues<parameterCount> pending;
    std::atomic<float> normalisedCache[cacheSize];
    std::atomic<float> tempo { 120.0f };
    std::atomic<int> activeState { 1 };
    modelkit::Request resetRequest;

    // Written by the audio thread, read by the meters.
    std::atomic<float> meterLevels[2];
    std::atomic<float> envelopeShared { 1e-6f };
};
