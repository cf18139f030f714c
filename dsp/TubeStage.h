#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** Tube saturation: a pre-filter, a smoothed drive, a quadratic-knee clipper, a low-pass and
    a polynomial harmonic generator whose output is added to the signal, then a post-filter.

    The owner writes driveTarget (computed as driveBase·driveScaleA·driveScaleB) and
    driveGain, and designs harmonicFilter, preFilter and postFilter itself; all three pass
    their input unchanged until it does. For tube types 0 and 1 the dry part of the output is
    the pre-filtered input; for type 2 and above it is the driven and clipped signal. */
class TubeStage
{
public:
    TubeStage() noexcept;

    /** Stores the tube type, loads its clipper parameters and designs lowPass. */
    void setType (int newType) noexcept;

    void setHarmonicCoefficients (float c0, float c1, float c2, float c3, float c4, float c5) noexcept;

    /** Stores the rate here and in the four filter sections, then reapplies setType. */
    void setSampleRate (float rate) noexcept;

    /** Makes this stage follow another: its rate, clipper, filter designs (not their states),
        type, shaper coefficients and driveGain; driveBase becomes the other's driveTarget and
        driveTarget that value times this stage's own scales. */
    void copySettingsFrom (const TubeStage& other) noexcept;

    /** Clears the four filter states and the level. */
    void reset() noexcept ZOR_NONBLOCKING;

    /** Processes io in place; scratch is work space and holds the generated harmonics after. */
    void processBlock (SampleBlock& io, SampleBlock& scratch) noexcept ZOR_NONBLOCKING;

    /** The same on two 16-byte-aligned runs of 32 floats (for oversampled buffers). */
    void processSamples (float* io, float* scratch) noexcept ZOR_NONBLOCKING;

    /** processSamples of two stages at once over `runs` consecutive runs of 32 interleaved
        (left, right) pairs of ioPairs, each run as one processSamples call of each stage, with
        scratchPairs (64 floats per run) as work space that holds the interleaved harmonics
        afterwards; each stage's arithmetic is exactly that of its processSamples. wide takes
        the wide-register kernel (only where wideRegisters::available()), with the same bits. */
    static void processPairs (TubeStage& left, TubeStage& right, float* ioPairs, float* scratchPairs, int runs,
                              bool wide = false) noexcept ZOR_NONBLOCKING;

    /** processBlock, then the distortion level follows half the harmonics' peak. */
    void processBlockMetered (SampleBlock& io, SampleBlock& scratch) noexcept ZOR_NONBLOCKING;

    /** For blocks that are not processed: level falls by 2 %. */
    void decayLevel() noexcept ZOR_NONBLOCKING;

    float sampleRate = 44100.0f;
    Clipper clipper;                 // always type 1; parameters by tube type
    FirstOrderSection harmonicFilter;
    FirstOrderSection preFilter;
    FirstOrderSection postFilter;
    BiquadSection lowPass;           // on the path into the harmonic generator
    float drive = 1.0f;
    float driveTarget = 1.0f;
    float driveBase = 1.0f;
    float driveScaleA = 1.0f;
    float driveScaleB = 1.0f;
    float driveGain = 1.0f;
    float level = 0.0f;
    int type = 1;
    float harmonics[6] = { 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

private:
    /** One block's drive smoothing; returns the gain drive·driveGain. */
    float stepDrive_() noexcept ZOR_NONBLOCKING;

    /** processPairs for tube type 2 and above with the quadratic knee (SSE2 only). */
    static void processPairRuns_ (TubeStage& left, TubeStage& right, float* ioPairs, float* scratchPairs, int runs) noexcept ZOR_NONBLOCKING;

    /** processPairRuns_ compiled for the wide registers. */
    static void processPairRunsWide_ (TubeStage& left, TubeStage& right, float* ioPairs, float* scratchPairs, int runs) noexcept ZOR_NONBLOCKING;

    /** processPairs of one run, every other case. */
    static void processPairRun_ (TubeStage& left, TubeStage& right, float* ioPairs, float* scratchPairs) noexcept ZOR_NONBLOCKING;
};
