#include "dsp/PartitionedConvolution.h"

#include <algorithm>
#include <cstring>

namespace
{
    /** Partitions of at least this size spread their transforms over the period. */
    constexpr int steppedPartitionSize = 2048;

    int roundUp (int value, int multiple) noexcept
    {
        return (value + multiple - 1) / multiple * multiple;
    }
}

//==============================================================================
void ConvolutionSegment::setup (int newPartitionSize, int length, int newBlockSize)
{
    partitionSize = newPartitionSize;
    blockSize = newBlockSize;
    numPartitions = std::max (1, (length + partitionSize - 1) / partitionSize);
    fftSize = 2 * partitionSize;
    steps = std::max (1, partitionSize / blockSize);

    const long spectraFloats = static_cast<long> (numPartitions) * fftSize;
    const auto zeroed = [] (long count) { return AlignedFloats (static_cast<std::size_t> (count), 0.0f); };
    inputBuffers[0] = zeroed (partitionSize);
    inputBuffers[1] = zeroed (partitionSize);
    outputBuffer = zeroed (partitionSize);
    inputSpectrum = zeroed (fftSize);
    accumulators = zeroed (spectraFloats);
    irSpectra = zeroed (spectraFloats);
    fftA = std::make_unique<RealFft> (fftSize);
    fftB = std::make_unique<RealFft> (fftSize);
    stepKind.assign (static_cast<std::size_t> (steps), 0);
    stepCount.assign (static_cast<std::size_t> (steps), 0);
    stepOffset.assign (static_cast<std::size_t> (steps), 0);
    inputIndex = step = ringPosition = partitionCursor = 0;
    buildSchedule_();
}

void ConvolutionSegment::buildSchedule_()
{
    const int s = steps;
    const int k = numPartitions;

    if (partitionSize < steppedPartitionSize)
    {
        // Whole partitions per step; the remainder goes one each to steps 1, 1 + S/R, ...
        for (int i = 0; i < s; ++i)
            stepCount[i] = k / s;
        const int remainder = k % s;
        if (remainder > 0)
            for (int j = 0; j < remainder; ++j)
                stepCount[1 + j * (s / remainder)] += 1;
        return;
    }

    const int pieces = realFftStepCount (fftSize);
    for (int i = 0; i < pieces; ++i)
    {
        stepKind[i] = ForwardFft;
        stepCount[i] = i;
        stepKind[s - pieces + i] = InverseFft;
        stepCount[s - pieces + i] = i;
    }

    // The multiply-accumulate work, in bin slots, over the M free steps between: first in
    // steps of g slots, then in steps of e = 2g, so that it just fits.
    const int freeSteps = s - 2 * pieces;
    const long total = static_cast<long> (k) * partitionSize;
    long g = 1;
    while (2 * g <= total / freeSteps)
        g *= 2;
    const long e = 2 * g;
    long small = 0;
    if (partitionSize / e > 0)
        small = (freeSteps - total / e) / (partitionSize / e) * partitionSize;
    small = std::clamp (small, 0L, total);

    long slot = 0;
    int at = pieces;
    const int end = s - pieces;
    auto addStep = [&] (long count)
    {
        count = std::min (count, total - slot);
        const long offset = slot % partitionSize;
        stepKind[at] = offset == 0 ? MacStart : MacContinue;
        stepCount[at] = static_cast<int> (count);
        stepOffset[at] = static_cast<int> (offset);
        slot += count;
        ++at;
    };
    if (small >= 1)
    {
        const long smallSteps = (std::max (small, g) + g - 1) / g;
        for (long i = 0; i < smallSteps && slot < total && at < end; ++i)
            addStep (g);
    }
    while (slot < total && at < end)
        addStep (e);
}

void ConvolutionSegment::loadPartitions (const float* ir, int available)
{
    for (int d = 0; d < numPartitions; ++d)
    {
        float* spectrum = irSpectrum_ (d);
        const int start = d * partitionSize;
        const int count = std::clamp (available - start, 0, partitionSize);
        std::memset (spectrum, 0, sizeof (float) * static_cast<std::size_t> (fftSize));
        if (count > 0)
            std::memcpy (spectrum, ir + start, sizeof (float) * static_cast<std::size_t> (count));
        fftB->forward (spectrum);
    }
}

void ConvolutionSegment::clearHistory() noexcept
{
    const std::size_t spectraBytes = sizeof (float) * static_cast<std::size_t> (numPartitions) * static_cast<std::size_t> (fftSize);
    std::memset (accumulators.data(), 0, spectraBytes);
    std::memset (inputBuffers[0].data(), 0, sizeof (float) * static_cast<std::size_t> (partitionSize));
    std::memset (inputBuffers[1].data(), 0, sizeof (float) * static_cast<std::size_t> (partitionSize));
    std::memset (outputBuffer.data(), 0, sizeof (float) * static_cast<std::size_t> (partitionSize));
    std::memset (inputSpectrum.data(), 0, sizeof (float) * static_cast<std::size_t> (fftSize));
    inputIndex = step = ringPosition = partitionCursor = 0;
}

void ConvolutionSegment::multiplyAccumulate_ (float* acc, const float* ir, int firstSlot, int slotCount) noexcept ZOR_NONBLOCKING
{
    const float* x = inputSpectrum.data();
    int slot = firstSlot;
    const int end = firstSlot + slotCount;
    if (slot == 0 && end > 0)
    {
        acc[0] += x[0] * ir[0];     // DC
        acc[1] += x[1] * ir[1];     // Nyquist
        slot = 1;
    }
    for (int i = 2 * slot; i < 2 * end; i += 2)
    {
        const float a = x[i], b = x[i + 1], c = ir[i], d = ir[i + 1];
        acc[i] += a * c - b * d;
        acc[i + 1] += a * d + b * c;
    }
}

void ConvolutionSegment::multiplyAccumulatePartition_ (int partition) noexcept ZOR_NONBLOCKING
{
    multiplyAccumulate_ (accumulator_ (ringPosition + partition), irSpectrum_ (partition), 0, partitionSize);
}

void ConvolutionSegment::processSinglePartition_ (float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    const std::size_t bytes = sizeof (float) * static_cast<std::size_t> (partitionSize);
    float* spectrum = inputSpectrum.data();
    float* history = inputBuffers[0].data();
    std::memcpy (spectrum, history, bytes);
    std::memcpy (spectrum + partitionSize, in, bytes);
    std::memcpy (history, in, bytes);
    fftA->forward (spectrum);

    std::memset (accumulator_ (ringPosition + numPartitions - 1), 0, sizeof (float) * static_cast<std::size_t> (fftSize));
    for (int i = 0; i < numPartitions; ++i)
        multiplyAccumulatePartition_ (i);

    float* acc = accumulator_ (ringPosition);
    fftA->inverse (acc);
    std::memcpy (out, acc + partitionSize, bytes);
    ringPosition = (ringPosition + 1) % numPartitions;
}

void ConvolutionSegment::process (float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    if (steps == 1)
    {
        processSinglePartition_ (out, in);
        return;
    }

    const bool stepped = partitionSize >= steppedPartitionSize;
    const std::size_t partitionBytes = sizeof (float) * static_cast<std::size_t> (partitionSize);
    float* spectrum = inputSpectrum.data();

    if (step == 0)
    {
        std::memcpy (spectrum, inputBuffers[1 - inputIndex].data(), partitionBytes);
        std::memcpy (spectrum + partitionSize, inputBuffers[inputIndex].data(), partitionBytes);
        inputIndex = 1 - inputIndex;
        std::memset (accumulator_ (ringPosition + numPartitions - 1), 0, sizeof (float) * static_cast<std::size_t> (fftSize));
        if (stepped)
            partitionCursor = -1;
        else
        {
            partitionCursor = 0;
            fftA->forward (spectrum);
        }
    }

    std::memcpy (inputBuffers[inputIndex].data() + step * blockSize, in, sizeof (float) * static_cast<std::size_t> (blockSize));

    if (! stepped)
    {
        for (int i = 0; i < stepCount[step] && partitionCursor < numPartitions; ++i)
            multiplyAccumulatePartition_ (partitionCursor++);
    }
    else
    {
        switch (stepKind[step])
        {
            case ForwardFft:
                realFftStep (fftSize, 1, spectrum, fftA->getIp(), fftA->getW(), stepCount[step]);
                break;
            case InverseFft:
            {
                float* acc = accumulator_ (ringPosition);
                if (stepCount[step] == 0)
                    for (int i = 0; i < fftSize; ++i)
                        acc[i] *= fftA->inverseScale;
                realFftStep (fftSize, -1, acc, fftA->getIp(), fftA->getW(), stepCount[step]);
                break;
            }
            case MacStart:
                ++partitionCursor;
                [[fallthrough]];
            case MacContinue:
                if (partitionCursor >= 0 && partitionCursor < numPartitions)
                    multiplyAccumulate_ (accumulator_ (ringPosition + partitionCursor), irSpectrum_ (partitionCursor),
                                         stepOffset[step], stepCount[step]);
                break;
            default:
                break;
        }
    }

    std::memcpy (out, outputBuffer.data() + step * blockSize, sizeof (float) * static_cast<std::size_t> (blockSize));

    if (step == steps - 1)
    {
        float* acc = accumulator_ (ringPosition);
        if (! stepped)
            fftA->inverse (acc);
        std::memcpy (outputBuffer.data(), acc + partitionSize, partitionBytes);
    }

    if (++step == steps)
    {
        step = 0;
        ringPosition = (ringPosition + 1) % numPartitions;
    }
}

//==============================================================================
void PartitionedConvolution::deleteSegments_() noexcept
{
    for (auto& segment : segments)
        segment.reset();
    numSegments = 0;
}

void PartitionedConvolution::setupPlan (int firstPartition, int wantedSegments, const int* growth, int length, int newBlockSize)
{
    deleteSegments_();
    zeroFill = 0;
    irLength = length;
    blockSize = newBlockSize;
    for (int i = 0; i < maxSegments; ++i)
        partitionSizes[i] = segmentOffsets[i] = segmentLengths[i] = 0;
    partitionSizes[0] = firstPartition;

    const int n = std::clamp (wantedSegments, 1, maxSegments);
    const int firstLength = n == 1 ? 0
                          : (firstPartition == newBlockSize ? 2 * growth[0] * newBlockSize
                                                            : (2 * growth[0] - 2) * firstPartition);

    // An IR that ends on a segment boundary stops there: the next segment would be empty.
    auto finishAt = [&] (int last)
    {
        const int total = roundUp (length, partitionSizes[last]);
        zeroFill = total - length;
        segmentLengths[last] = total - segmentOffsets[last];
        numSegments = last + 1;
    };

    if (n == 1 || length <= firstLength)
        finishAt (0);
    else
    {
        segmentLengths[0] = firstLength;
        segmentOffsets[1] = firstLength;
        int last = n - 1;
        for (int i = 1; i <= n - 2; ++i)
        {
            partitionSizes[i] = growth[i - 1] * partitionSizes[i - 1];
            segmentOffsets[i + 1] = segmentOffsets[i] + (2 * growth[i] - 2) * partitionSizes[i];
            if (length <= segmentOffsets[i + 1])
            {
                last = i;
                break;
            }
            segmentLengths[i] = segmentOffsets[i + 1] - segmentOffsets[i];
        }
        if (last == n - 1)
            partitionSizes[last] = growth[last - 1] * partitionSizes[last - 1];
        finishAt (last);
    }

    for (int i = 0; i < numSegments; ++i)
    {
        segments[i] = std::make_unique<ConvolutionSegment>();
        segments[i]->setup (partitionSizes[i], segmentLengths[i], blockSize);
    }
}

void PartitionedConvolution::loadImpulseResponse (const float* ir)
{
    const int padded = irLength + zeroFill;
    AlignedFloats buffer (static_cast<std::size_t> (std::max (padded, 1)), 0.0f);
    std::memcpy (buffer.data(), ir, sizeof (float) * static_cast<std::size_t> (irLength));
    for (int i = 0; i < numSegments; ++i)
        segments[i]->loadPartitions (buffer.data() + segmentOffsets[i], segmentLengths[i]);
}

void PartitionedConvolution::clearHistory() noexcept
{
    for (int i = 0; i < numSegments; ++i)
        segments[i]->clearHistory();
}
