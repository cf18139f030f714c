#pragma once

#include "dsp/RealtimeAnnotations.h"
#include "dsp/TEffect.h"

#include <memory>

/** Drives one effect model from host buffers of any length.

    The model only ever processes 32-sample blocks. While every host block is a multiple of 32
    samples (and nothing is pending) the adapter passes the blocks straight through with no
    latency; the first host block of any other length switches it to buffered mode, which
    delays the signal by exactly 32 samples from then on, whatever the later block lengths.
    Only reset returns it to direct mode. Every main input block gets the denormal guard
    noise (denormalGuardBlock()) added before the model sees it.

    Host blocks longer than the FIFOs are processed in several pieces, so any length is safe.
    All buffers are allocated in the constructor; process allocates nothing and takes no
    locks. process runs on the audio thread; the other calls come from the owner's engine. */
class TPublicEffect
{
public:
    /** Samples each input FIFO holds. */
    static constexpr int fifoCapacity = 24576;

    /** Longest stretch handed to the block machinery in one go (the FIFO capacity less the up
        to 32 samples already held; a multiple of 32). Longer host blocks are split. */
    static constexpr int maxStretch = fifoCapacity - 32;

    static constexpr int maxMainInputs = 2;
    static constexpr int maxSidechainChannels = 2;
    static constexpr int maxOutputs = 8;

    /** Takes ownership of the model. Throws std::bad_alloc when the buffers cannot be had. */
    explicit TPublicEffect (TEffect* modelToOwn);
    virtual ~TPublicEffect();

    TPublicEffect (const TPublicEffect&) = delete;
    TPublicEffect& operator= (const TPublicEffect&) = delete;

    /** Resets the model and the adapter's buffers: nothing from before the reset is heard
        again, and 32-sample-multiple host blocks go through the direct path again. */
    void reset();

    /** Stores the channel counts (1 or 2 main inputs; outputs up to 8, 0 or less outputs
        nothing) and prepares the model with the same values. */
    void prepare (int numInputs, int numOutputs, float sampleRate);

    /** Side-chain input channels (0 to 2) that follow the main inputs; set between blocks. */
    void setSidechainChannels (int channels) noexcept;
    int getSidechainChannels() const noexcept { return sidechainChannels; }

    float setParameter (int index, int queryOnly, float plainValue);
    void setTempo (float bpm);
    float getMeterValue (int index);
    int getResponseCurve (int kind, float* data, int count);
    void setActive (int state);
    void decayMeters (int milliseconds);

    /** The model's latency, plus 32 samples unless the adapter is still in direct mode and
        the host block size is unknown (negative) or a multiple of 32. */
    int getLatencySamples (int hostBlockSize);

    /** inputs: numInputs main channels then the side-chain channels; outputs: numOutputs
        channels; each numSamples floats. Outputs may be the same buffers as inputs. */
    void process (float** outputs, const float** inputs, int numSamples) ZOR_NONBLOCKING;

    /** The wrapped model (for its parameter table and information). */
    TEffect* getModel() const noexcept { return model.get(); }

    bool isInDirectMode() const noexcept { return blocksAligned != 0; }
    int getFifoFill() const noexcept { return fifoFill; }
    int getPendingOutput() const noexcept { return pendingOutput; }

private:
    struct AlignedFree { void operator() (float* p) const noexcept; };

    void processStretch_ (float* const* outputs, const float* const* inputs, int numSamples) noexcept;
    void runModelBlock_ (int numMainInputs, int sidechain) noexcept;

    std::unique_ptr<TEffect> model;
    int numInputs = 2;
    int numOutputs = 2;
    int sidechainChannels = 0;
    int fifoFill = 32;
    int pendingOutput = 0;
    std::unique_ptr<float, AlignedFree> inputFifos[4];
    std::unique_ptr<SampleBlock[]> blocks;  // 0-7 the model's outputs, 8-11 its inputs
    int blocksAligned = 1;
};
