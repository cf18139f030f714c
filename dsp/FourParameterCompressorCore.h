#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"

/** The gain engine of the four-parameter compressor stage, for one or two channels.

    Feedback detection: the detector listens to a high-passed side chain after the current gain
    has been applied. The gain is e^(-g); while the gained detector level exceeds the threshold,
    g moves a fraction (1 - attackCoef) per sample towards (level - threshold)·(-slope), and
    otherwise decays by releaseCoef per sample, so the gain returns towards unity.

    The owner designs the filters (the detector's right section copies the left one's
    coefficients), sets the gains, coefficients, threshold and slope, and calls
    setLinearGainMode (0) at the end of every prepare. Plain object, no allocation anywhere. */
struct FourParameterCompressorCore
{
    /** 2 channels at 44100 Hz, unity filters, unity gains, slope -3. */
    FourParameterCompressorCore() noexcept;

    /** Stores the channel count (numOutputs is ignored); a new rate is stored in the core and
        in both detector filters (the make-up filters are the owner's). */
    void prepare (int numChannels, int numOutputs, float sampleRate) noexcept;

    /** g = 0 and all four filter histories cleared. */
    void reset() noexcept ZOR_NONBLOCKING;

    /** Stores the gain-law mode and restarts the exponent at g = 1e-6. Every mode runs the
        exponential law: no other law is needed. */
    void setLinearGainMode (int on) noexcept ZOR_NONBLOCKING;

    /** One block: outputs[0] (and outputs[1] with two channels) from inputs[0] (and inputs[1]).
        With sidechainChannels > 0 the side-chain blocks follow the main inputs in the same
        array and feed the detector (a single side-chain channel feeds both detector filters);
        with 0 the detector listens to the audio inputs. outputs may be the inputs. */
    void processBlock (SampleBlock* outputs, const SampleBlock* inputs, int sidechainChannels) noexcept ZOR_NONBLOCKING;

    BiquadSection makeupFilter[2];      // left, right
    FirstOrderSection detectorFilter[2]; // left, right; run sample by sample
    int channelCount = 2;
    float sampleRate = 44100.0f;
    SmoothedGain inputGain { 1.0f };
    SmoothedGain outputGain { 1.0f };
    float gainExponent = 0.0f;          // g: the audio is multiplied by e^(-g)
    float attackCoef;                   // per-sample factors in 0..1
    float releaseCoef;
    float threshold = 0.3548134f;       // linear level (-9 dB)
    float slope = -3.0f;                // negative; g rises by (level - threshold)·(-slope)
    int gainLawMode = 0;
};
