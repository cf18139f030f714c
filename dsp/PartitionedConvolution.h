#pragma once

#include "dsp/RealFft.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** One uniformly partitioned stage of a zero-latency convolution: K partitions of P samples,
    transforms of N = 2P, fed B samples per call.

    With P = B (one step per period) the stage answers in the same block. Otherwise it
    collects a period of P input samples, and its output for that period comes two periods
    later (latency 2P). Stages with P >= 2048 cut their forward transform, their inverse
    transform and their multiply-accumulate work into pieces spread over the S = P / B blocks of
    a period by a fixed schedule, so that no block carries a whole transform.

    Spectra are in RealFft's packed layout; a bin slot is one float pair (slot 0 holds DC and
    Nyquist), so a spectrum of N floats has P slots. */
class ConvolutionSegment
{
public:
    enum StepKind { Idle = 0, ForwardFft = 1, InverseFft = 2, MacStart = 3, MacContinue = 4 };

    ConvolutionSegment() = default;
    ~ConvolutionSegment();

    ConvolutionSegment (const ConvolutionSegment&) = delete;
    ConvolutionSegment& operator= (const ConvolutionSegment&) = delete;

    /** Allocates the buffers and transforms for partitions of partitionSize covering length
        samples, clears every history and builds the schedule. Not for the audio thread. */
    void setup (int partitionSize, int length, int blockSize);

    /** B samples in, B samples out. Dispatches to processSinglePartition when S is 1. */
    void process (float* out, const float* in) noexcept ZOR_NONBLOCKING;

    /** The S = 1 case: one transform pair per block, no latency. */
    void processSinglePartition (float* out, const float* in) noexcept ZOR_NONBLOCKING;

    /** Transforms K partitions of P samples (ir[d·P .. d·P + P-1], zero beyond available) into
        the IR spectra. Not while processing: a new IR gets new segments (the convolution
        engine builds a new convolver and fades over to it). */
    void loadPartitions (const float* ir, int available);

    /** Zeroes accumulators, input and output buffers and returns to the start of a period; the
        IR spectra stay. Not while processing. */
    void clearHistory() noexcept;

    RealFft* fftA = nullptr;    // input transforms and accumulator inverses
    RealFft* fftB = nullptr;    // IR partitions, at load time
    float* inputBuffers[2] = { nullptr, nullptr };
    int inputIndex = 0;
    float* outputBuffer = nullptr;

    int numPartitions = 0;      // K
    int partitionSize = 0;      // P
    int fftSize = 0;            // N = 2P
    int blockSize = 0;          // B
    int steps = 0;              // S = P / B
    int step = 0;
    int ringPosition = 0;
    int partitionCursor = 0;

    float* inputSpectrum = nullptr;     // N floats
    float* accumulators = nullptr;      // K spectra: slot r is output when ringPosition = r
    float* irSpectra = nullptr;         // K spectra

    int* stepKind = nullptr;            // S entries each
    int* stepCount = nullptr;
    int* stepOffset = nullptr;

private:
    void release_() noexcept;
    void buildSchedule_();
    float* accumulator_ (int slot) noexcept { return accumulators + static_cast<long> (slot % numPartitions) * fftSize; }
    void multiplyAccumulate_ (float* acc, const float* ir, int firstSlot, int slotCount) noexcept ZOR_NONBLOCKING;
    void multiplyAccumulatePartition_ (int partition) noexcept ZOR_NONBLOCKING;
};

/** The segments of one channel's convolution: a first segment whose partition equals the
    block (zero latency), then segments of growing power-of-two partitions, each starting at
    the IR position that equals its own latency, so that their sum is the whole convolution
    without delay. The caller sums segment 0's output and the others' (through `scratch`). */
class PartitionedConvolution
{
public:
    static constexpr int maxSegments = 8;

    PartitionedConvolution() = default;
    ~PartitionedConvolution();

    PartitionedConvolution (const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator= (const PartitionedConvolution&) = delete;

    /** Plans the segments for an IR of irLength samples: first partition firstPartition,
        numSegments segments with growth factors growth[0 .. numSegments-2]; builds them.
        Allocates; not for the audio thread. */
    void setupPlan (int firstPartition, int numSegments, const int* growth, int irLength, int blockSize);

    /** Transforms the irLength samples of ir into every segment's partitions. Allocates
        temporarily; not for the audio thread, and not while the segments process. */
    void loadImpulseResponse (const float* ir);

    /** Clears every segment's history (the IR spectra stay). */
    void clearHistory() noexcept;

    SampleBlock scratch;        // output of segments 1 .. n-1 before they are summed
    int numSegments = 0;
    int blockSize = 0;
    int irLength = 0;
    int zeroFill = 0;           // samples after the IR that fill the last segment
    int partitionSizes[maxSegments] = {};
    int segmentOffsets[maxSegments] = {};
    int segmentLengths[maxSegments] = {};
    ConvolutionSegment* segments[maxSegments] = {};

private:
    void deleteSegments_() noexcept;
};
