#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/CorrectionTables.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/Oversampler.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"
#include "dsp/TubeStage.h"

#include <atomic>
#include <cstdint>
#include <cstring>

/** The program equaliser (model id 419): a stereo passive tube equaliser.

    Per channel: input level, the passive section (low boost and attenuation at one of four
    low frequencies, a high boost with bandwidth at one of seven high frequencies, a high
    attenuation shelf at one of three corners, a section level), the mid section (two peaks
    and a dip, a section level), third-order high and low cuts, output level, a clipper and a
    tube stage (optionally at twice the rate), and three fixed filters. It drives a clip
    light and draws its own response curve.

    Threads. The message thread (or a host's automation thread) calls the setters, the curve
    and the meter while the audio thread runs process. A setter only stores plain values in
    atomics and counts a change; the audio thread picks the values up at the start of its next
    block and makes every design that the audio path runs itself, into sections only it
    touches, so no coefficient set is ever written by two threads or read half-written. The
    five glides keep their moving value on the audio thread alone; setters write only their
    targets. reset() and setActive() may come from any thread: the clearing itself runs at the
    start of the next block. The response curve is computed from a design set of its own, made
    on the calling thread from the same values, so it never reads what the audio path writes;
    call it from one thread at a time. prepare must not overlap process (hosts call it with
    audio stopped). */
class TVXProgramEQ : public TEffect
{
public:
    TVXProgramEQ();
    ~TVXProgramEQ() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    int getResponseCurve (int kind, float* data, int count) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;

    /** The base behaviour (a switch back on resets the model), with the state kept in an
        atomic that process reads, so that switching from another thread is safe. */
    void setActive (int state) override;

    enum class PassiveMode
    {
        apply,    // from the glides' current values, copied into both channels' audio sections
        preview   // from the glides' targets, into the response curve's own design set
    };

    // Section designs. The mid, cut and apply-mode passive designs write the audio path's
    // sections: process runs them itself when values change (prepare too); call them directly
    // only where no block is being processed. preview writes the curve's own set.
    void updateMidSection() noexcept ZOR_NONBLOCKING;
    void updatePassiveSection (PassiveMode mode) noexcept ZOR_NONBLOCKING;
    void updateCutFilters() noexcept ZOR_NONBLOCKING;

    /** The filter sections one channel runs, in the order of the signal path. */
    struct ChannelSections
    {
        BiquadSection passiveLow, passiveHigh;
        FirstOrderSection highAttenuation;
        BiquadSection peak1, dip, peak2;
        BiquadSection lowCut2, highCut2;
        FirstOrderSection lowCut1, highCut1;
        BiquadSection lowBump;
        FirstOrderSection lowPass32k, highPass9;
    };

    /** The passive section's three designs (made once, copied into the channels). */
    struct PassiveDesign
    {
        BiquadSection low, high;
        FirstOrderSection attenuation;
    };

    /** The values one design was last made from, kept bit for bit: the same values give the
        same design, so it is not made again. */
    struct DesignInputs
    {
        std::uint64_t bits[2] = {};
        bool valid = false;

        /** Whether these are the values kept (bit for bit); if not, keeps them. */
        bool unchanged (float a, float b, float c = 0.0f, float d = 0.0f) noexcept
        {
            const std::uint64_t now[2] = { pack (a, b), pack (c, d) };
            const bool same = valid && now[0] == bits[0] && now[1] == bits[1];
            bits[0] = now[0];
            bits[1] = now[1];
            valid = true;
            return same;
        }

    private:
        static std::uint64_t pack (float low, float high) noexcept
        {
            std::uint32_t l, h;
            std::memcpy (&l, &low, sizeof l);
            std::memcpy (&h, &high, sizeof h);
            return (std::uint64_t) h << 32 | l;
        }
    };

    /** Where the corrected designs' last table searches ended and what each design was last
        made from, one per design (each set used by one thread: the audio path's, the curve's). */
    struct DesignHints
    {
        CorrectionHint passiveHigh, peak1, dip, peak2, lowCut2, highCut2;
        DesignInputs peak1Inputs, dipInputs, peak2Inputs, lowCutInputs, highCutInputs,
                     lowNetworkInputs, highBoostInputs, attenuationInputs;
    };

    /** Number of curve points kept between requests; larger requests are computed each time. */
    static constexpr int curveCacheSize = 1024;

    // Read-only views of the audio side for tests and tools; read them on the thread that
    // runs process (or while none runs).
    const ChannelSections& getChannelSections (int channel) const noexcept { return channels[channel == 1 ? 1 : 0]; }
    const TubeStage& getTubeStage (int channel) const noexcept { return tubes[channel == 1 ? 1 : 0]; }
    const Clipper& getClipper() const noexcept { return clipper; }
    float getGlideValue (int glide) const noexcept;  // 0 high boost, 1 high atten, 2 low boost, 3 bandwidth, 4 low atten
    bool isGliding (int glide) const noexcept;
    float getLevelValue (int level) const noexcept;  // current of 0 input, 1 output, 2 mid, 3 TVX

private:
    struct Glide
    {
        float current = 0.0f;               // audio thread only
        bool gliding = false;               // audio thread only
        std::atomic<float> target { 0.0f }; // written by the setters
        std::atomic<bool> restart { false };// set by a setter: start gliding at the next block
    };

    /** Everything the curve draws, designed on the curve's thread. */
    struct PreviewDesign
    {
        PassiveDesign passive;
        FirstOrderSection subsonic;
        BiquadSection peak1, dip, peak2, lowCut2, highCut2, lowBump;
        FirstOrderSection lowCut1, highCut1, lowPass32k;
        DesignHints hints;
    };

    enum { glideHighBoost, glideHighAtten, glideLowBoost, glideBandwidth, glideLowAtten, glideCount };

    void clearStates_() noexcept ZOR_NONBLOCKING;
    void pickUpChanges_ (bool& passiveChanged) noexcept ZOR_NONBLOCKING;
    bool moveGlides_() noexcept ZOR_NONBLOCKING;
    void processActive_ (SampleBlock* outputs, const SampleBlock* inputs, int numChannels) noexcept ZOR_NONBLOCKING;
    void processBypass_ (SampleBlock* outputs, const SampleBlock* inputs, int numChannels) noexcept ZOR_NONBLOCKING;
    void updateClipLight_ (float clipSum, int numChannels) noexcept ZOR_NONBLOCKING;
    void setUpClipper_() noexcept ZOR_NONBLOCKING;
    void designFixedFilters_() noexcept ZOR_NONBLOCKING;
    void designPreview_() noexcept;
    void computeCurve_ (float* out, int count) const noexcept;
    void markCurveDirty_() noexcept { curveDirty.store (true, std::memory_order_release); }
    static void bump_ (std::atomic<unsigned>& generation) noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

    // Set by prepare.
    std::atomic<int> channelCount { 2 };
    std::atomic<float> sampleRate { 44100.0f };

    // Response curve (curve thread).
    std::atomic<bool> curveDirty { true };
    float curveCache[curveCacheSize] = {};
    int cachedCount = 0;
    PreviewDesign preview;

    // Audio path (audio thread).
    ChannelSections channels[2];
    PassiveDesign passiveApply;
    DesignHints applyHints;
    SmoothedGain inputGain, outputGain, midGain, tvxGain;
    Oversampler oversamplers[2];
    alignas (16) float oversampledWork[64] = {};
    SampleBlock tubeScratch;
    Clipper clipper;
    bool clipperRunning = false;
    bool oversamplingRunning = false;
    bool wideKernels = false;  // the wide-register kernels, chosen by prepare
    float clipLightRelease = 0.5f;
    TubeStage tubes[2];

    // Parameter values, written by the setters.
    std::atomic<float> inputTarget { 1.0f }, outputTarget { 1.0f }, midTarget { 1.0f }, tvxTarget { 1.0f };
    std::atomic<float> calibrationGain { 1.0f };
    std::atomic<bool> midOn { true };
    std::atomic<float> peak1FreqPos { 1.0f }, peak1Boost { 0.5f }, dipFreqPos { 1.0f }, dipAtten { 0.5f },
                       peak2FreqPos { 1.0f }, peak2Boost { 0.5f };
    std::atomic<bool> tvxOn { true };
    std::atomic<float> highFreqPos { 2.0f }, attenSelPos { 1.0f }, lowFreqPos { 2.0f };
    Glide glides[glideCount];
    std::atomic<bool> cutOn { true };
    std::atomic<float> lowCutPos { 1.0f }, highCutPos { 1.0f };
    std::atomic<bool> oversamplingOn { false };
    std::atomic<bool> clipperActive { false };
    std::atomic<float> clipLevel { 1.0f };
    std::atomic<float> clipLight { 0.0f };
    std::atomic<int> activeState { 1 };
    std::atomic<bool> resetPending { false };

    // Change counters: a setter stores its value, then counts; the audio thread redesigns
    // when a counter differs from the one it last saw.
    std::atomic<unsigned> midGeneration { 0 }, cutGeneration { 0 }, passiveGeneration { 0 }, clipGeneration { 0 };
    unsigned midSeen = 0, cutSeen = 0, passiveSeen = 0, clipSeen = 0;
};
