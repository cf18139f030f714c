#pragma once

#include "dsp/Oversampler.h"
#include "dsp/SoloMuteSet.h"
#include "dsp/SpectrumAnalyser.h"
#include "dsp/TEffect.h"
#include "models/ParameterTables.h"
#include "models/VocalChainSupport.h"
#include "models/VocalDynamics.h"
#include "models/VocalEqualiser.h"
#include "models/VocalFrontSections.h"
#include "models/VocalSpace.h"

#include <atomic>
#include <mutex>

/** The vocal channel strip (model id 415): nine sections in a fixed order, each with a power
    and a solo switch, a model selector and a few controls, and a master section.

      0 mic pre, 1 tape (both at 1x, 2x or 4x the rate), 2 enhancer, 3 multiband (de-box and
      de-esser), 4 compressor (with an expander gate), 5 EQ (before the multiband or after the
      compressor), 6 space, 7 delay, 8 limiter; then the master gains (stereo or mono).

    A section that does not run (switched off, or silenced by another section's solo) passes
    its input on. The sections up to the compressor run on the input channel count, the rest
    on the output count (a mono input is copied to both outputs before the space).

    Threads. Setters store their plain values and post them; the audio thread applies them at
    the start of its next block, so every filter design, model change, oversampling change
    (which prepares the oversampled sections again), reset and active switch happens there.
    Space responses are decoded and built into convolvers on the setter's thread and swapped
    in by the audio thread; what it takes out of use is freed on the setter's thread later
    (VocalSpace). Tempo reaches the delay section at the next block. Meters, curves and the
    section states may be read from any thread. prepare must not overlap process; it also
    rebuilds the space response for a new rate. */
class ZorVocalProcessor : public TEffect
{
public:
    static constexpr int sectionCount = 9;
    static constexpr int curvePoints = 325;

    ZorVocalProcessor();
    ~ZorVocalProcessor() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    int getResponseCurve (int kind, float* data, int count) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void setActive (int state) override;

    // Views of the audio side for tests; read them where no block runs.
    const VocalEqualiser& getEqualiser() const noexcept { return eq; }
    const VocalMultiband& getMultiband() const noexcept { return multiband; }
    VocalCompressor& getCompressor() noexcept { return compressor; }
    const VocalLimiter& getLimiter() const noexcept { return limiter; }
    const VocalSpace& getSpace() const noexcept { return space; }
    const VocalMicPre& getMicPre() const noexcept { return micPre; }
    VocalDelay& getDelay() noexcept { return delay; }
    int getOversamplingFactor() const noexcept { return factor; }
    float getHeldInputLevel() const noexcept { return heldInput; }
    float getTempoApplied() const noexcept { return tempoApplied; }

private:
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void applyEqualiser_() noexcept ZOR_NONBLOCKING;
    void prepareOversampled_() noexcept ZOR_NONBLOCKING;
    void prepareAll_() noexcept ZOR_NONBLOCKING;
    void resetAll_() noexcept ZOR_NONBLOCKING;
    void publishStates_() noexcept ZOR_NONBLOCKING;
    void runOversampled_ (SampleBlock* io) noexcept ZOR_NONBLOCKING;
    void record_ (int section, const SampleBlock* io, int channels) noexcept ZOR_NONBLOCKING;
    void computeCurve_();
    float shownNormalised_ (int index) const noexcept;

    // Audio side.
    int inputs = 1, outputs = 1;
    float sampleRate = 44100.0f;
    int factor = 1;
    SoloMuteSet sections;
    VocalMicPre micPre;
    VocalTape tape;
    VocalEnhancer enhancer;
    VocalMultiband multiband;
    VocalCompressor compressor;
    VocalEqualiser eq;
    VocalEqualiser::Settings eqSettings;
    bool eqAfterDynamics = true;
    VocalSpace space;
    VocalDelay delay;
    VocalLimiter limiter;
    SmoothedGain masterLeft { 1.0f }, masterRight { 1.0f };
    bool monoMaster = false;
    float heldInput = 0.0f;
    float tempoApplied = 0.0f;
    SpectrumAnalyser analyser;
    Oversampler oversamplers[2];
    alignas (16) float buffers[2][128] = {};
    SampleBlock work[2];

    // Shared with the other threads.
    vocal::WideMailbox<ZorVocalProcessorParameterCount> mailbox;
    std::atomic<float> shown[ZorVocalProcessorParameterCount] {};
    std::atomic<int> factorShown { 1 };
    std::atomic<float> rateShown { 44100.0f };
    std::atomic<float> tempo { 0.0f };
    std::atomic<int> activeState { 1 };
    vocal::Request resetRequest;
    std::atomic<int> states[sectionCount] {};
    vocal::PeakPair peaks[sectionCount], masterPeaks;
    std::atomic<float> heldInputShown { 0.0f };
    std::atomic<float> bandLevels[curvePoints] {};
    int bandPositions[curvePoints] = {};
    int bandCount = 0;

    // The query side's curve cache.
    std::mutex curveMutex;
    std::atomic<bool> curveStale { true };
    float curve[curvePoints] = {};
};
