#pragma once

#include "dsp/AlignedAllocator.h"
#include "dsp/RealFft.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

#include <memory>
#include <vector>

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
    ~ConvolutionSegment() = default;

    ConvolutionSegment (const ConvolutionSegment&) = delete;
    ConvolutionSegment& operator= (const ConvolutionSegment&) = delete;

    /** Allocates the buffers and transforms for partitions of partitionSize covering length
        samples, clears every history and builds the schedule. Not for the audio thread. */
    void setup (int partitionSize, int length, int blockSize);

    /** B samples in, B samples out (S = 1: one transform pair per block, no latency). */
    void process (float* out, const float* in) noexcept ZOR_NONBLOCKING;

    /** Transforms K partitions of P samples (ir[d·P .. d·P + P-1], zero beyond available) into
        the IR spectra. Not while processing: a new IR gets new segments (the convolution
        engine builds a new convolver and fades over to it). */
    void loadPartitions (const float* ir, int available);

    /** Zeroes accumulators, input and output buffers and returns to the start of a period; the
        IR spectra stay. Not while processing. */
    void clearHistory() noexcept;

    int getNumPartitions() const noexcept { return numPartitions; }   // K
    int getPartitionSize() const noexcept { return partitionSize; }   // P
    int getSteps() const noexcept { return steps; }                   // S = P / B

    /** The schedule: what step s (0 .. S-1) does, how much and from which bin slot. */
    int getStepKind (int s) const noexcept   { return stepKind[s]; }
    int getStepCount (int s) const noexcept  { return stepCount[s]; }
    int getStepOffset (int s) const noexcept { return stepOffset[s]; }

private:
    /** The S = 1 case: one transform pair per block, no latency. */
    void processSinglePartition_ (float* out, const float* in) noexcept ZOR_NONBLOCKING;

    void buildSchedule_();
    float* accumulator_ (int slot) noexcept { return accumulators.data() + static_cast<long> (slot % numPartitions) * fftSize; }
    float* irSpectrum_ (int partition) noexcept { return irSpectra.data() + static_cast<long> (partition) * fftSize; }
    void multiplyAccumulate_ (float* acc, const float* ir, int firstSlot, int slotCount) noexcept ZOR_NONBLOCKING;
    void multiplyAccumulatePartition_ (int partition) noexcept ZOR_NONBLOCKING;

    std::unique_ptr<RealFft> fftA;      // input transforms and accumulator inverses
    std::unique_ptr<RealFft> fftB;      // IR partitions, at load time
    AlignedFloats inputBuffers[2];      // P floats each
    int inputIndex = 0;
    AlignedFloats outputBuffer;         // P floats

    int numPartitions = 0;      // K
    int partitionSize = 0;      // P
    int fftSize = 0;            // N = 2P
    int blockSize = 0;          // B
    int steps = 0;              // S = P / B
    int step = 0;
    int ringPosition = 0;
    int partitionCursor = 0;

    AlignedFloats inputSpectrum;        // N floats
    AlignedFloats accumulators;         // K spectra: slot r is output when ringPosition = r
    AlignedFloats irSpectra;            // K spectra

    std::vector<int> stepKind;          // S entries each
    std::vector<int> stepCount;
    std::vector<int> stepOffset;
};

/** The segments of one channel's convolution: a first segment whose partition equals the
    block (zero latency), then segments of growing power-of-two partitions, each starting at
    the IR position that equals its own latency, so that their sum is the whole convolution
    without delay. The caller sums segment 0's output and the others'. */
class PartitionedConvolution
{
public:
    static constexpr int maxSegments = 8;

    PartitionedConvolution() = default;
    ~PartitionedConvolution() = default;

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

    int getNumSegments() const noexcept { return numSegments; }
    int getBlockSize() const noexcept   { return blockSize; }
    int getIrLength() const noexcept    { return irLength; }
    int getZeroFill() const noexcept    { return zeroFill; }   // samples after the IR that fill the last segment
    int getPartitionSize (int i) const noexcept { return partitionSizes[i]; }
    int getSegmentOffset (int i) const noexcept { return segmentOffsets[i]; }

    /** Segment i (0 .. getNumSegments()-1) of the plan. */
    ConvolutionSegment& segment (int i) noexcept             { return *segments[i]; }
    const ConvolutionSegment& segment (int i) const noexcept { return *segments[i]; }

private:
    void deleteSegments_() noexcept;

    int numSegments = 0;
    int blockSize = 0;
    int irLength = 0;
    int zeroFill = 0;
    int partitionSizes[maxSegments] = {};
    int segmentOffsets[maxSegments] = {};
    int segmentLengths[maxSegments] = {};
    std::unique_ptr<ConvolutionSegment> segments[maxSegments];
};
