#pragma once

#include "dsp/FourParameterCompressorCore.h"
#include "dsp/TEffect.h"
#include "models/ModelThreading.h"

/** The small input compressor of the echo models: sustain, release, ratio and level over the
    feedback compressor core. It has no model id; its owners hold it as a member, prepare and
    reset it from their own prepare and reset and set its four parameters directly.

    The release time holds at every rate: the release coefficient is recomputed from the
    stored Release on every prepare, not only when Release changes.

    Threads: setters post their values; process applies them before its next block, and
    reset() is carried out there too. prepare must not overlap process. */
class FourParameterCompressor : public TEffect
{
public:
    static constexpr int parameterCount = 4;
    static const ParameterDescriptor parameterTable[parameterCount];

    FourParameterCompressor();

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;

    /** The core as the audio thread left it (read where no block runs). */
    const FourParameterCompressorCore& getCore() const noexcept { return core; }

private:
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void updateRelease_() noexcept ZOR_NONBLOCKING;

    FourParameterCompressorCore core;
    modelkit::PendingValues<parameterCount> mailbox;
    modelkit::Request resetRequest;
    std::atomic<int> activeState { 1 };
    float releaseSeconds = 1.0f;
};
