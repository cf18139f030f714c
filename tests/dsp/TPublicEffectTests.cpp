#include "ProbeModel.h"

#include "dsp/TPublicEffect.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
    using zor::test::ProbeModel;

    // A deterministic test signal far above the guard noise.
    float signalAt (int channel, long n)
    {
        return 0.25f + 0.5f * std::sin (0.01f * float (n) + float (channel));
    }

    struct Rig
    {
        explicit Rig (int inputs = 2, int outputs = 2)
        {
            initialiseDspTables();
            probe = new ProbeModel();
            adapter = std::make_unique<TPublicEffect> (probe);
            adapter->prepare (inputs, outputs, 44100.0f);
            adapter->reset();
            probe->resetCount = 0;
            numInputs = inputs;
            numOutputs = outputs;
        }

        // Feeds the next numSamples of the test signal and appends what comes out.
        void run (int numSamples, bool silence = false)
        {
            std::vector<std::vector<float>> in (4, std::vector<float> (std::size_t (std::max (numSamples, 1))));
            std::vector<std::vector<float>> out (std::size_t (std::max (numOutputs, 1)), std::vector<float> (std::size_t (std::max (numSamples, 1)), 99.0f));
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    in[std::size_t (ch)][std::size_t (i)] = silence ? 0.0f : signalAt (ch, position + i);

            const float* inPtrs[4] = { in[0].data(), in[1].data(), in[2].data(), in[3].data() };
            std::vector<float*> outPtrs;
            for (auto& o : out)
                outPtrs.push_back (o.data());

            adapter->process (outPtrs.data(), inPtrs, numSamples);
            position += numSamples;

            for (std::size_t ch = 0; ch < out.size(); ++ch)
            {
                if (produced.size() <= ch)
                    produced.emplace_back();
                produced[ch].insert (produced[ch].end(), out[ch].begin(), out[ch].begin() + numSamples);
            }
        }

        // Checks that output channel ch is input channel src delayed by delay samples.
        void expectDelayed (int delay, int ch = 0, int src = 0, long from = 0) const
        {
            const auto& o = produced[std::size_t (ch)];
            for (long n = from; n < long (o.size()); ++n)
            {
                const float expected = n < delay ? 0.0f : signalAt (src, n - delay);
                ASSERT_NEAR (o[std::size_t (n)], expected, 1e-6f) << "sample " << n << " of channel " << ch;
            }
        }

        ProbeModel* probe = nullptr;
        std::unique_ptr<TPublicEffect> adapter;
        int numInputs = 2, numOutputs = 2;
        long position = 0;
        std::vector<std::vector<float>> produced;
    };
}

TEST (TPublicEffect, HostBlockSizesGiveNoDelayOrExactlyOneBlock)
{
    // switchAt: the host sample at which buffering starts (-1: never). Before it the output is
    // the model's output without delay; from it on the model's output 32 samples late, the
    // first 32 samples after the switch being the FIFO's initial silence.
    struct Case
    {
        const char* what;
        std::vector<int> blocks;
        long switchAt;
    };

    const std::vector<Case> cases = {
        { "512 from the start", { 512, 512, 512 }, -1 },
        { "multiples of 32", { 32, 96, 0, 1024, 64 }, -1 },
        { "100", { 100, 100, 100, 100 }, 0 },
        { "100 then multiples of 32", { 100, 64, 128, 32, 512 }, 0 },
        { "7", std::vector<int> (60, 7), 0 },
        { "mixed", { 7, 100, 1, 31, 33, 512, 0, 5000, 13, 64 }, 0 },
        { "aligned, then odd", { 32, 64, 7, 100, 512 }, 96 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        for (int n : c.blocks)
            rig.run (n);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& out = rig.produced[std::size_t (ch)];
            for (long n = 0; n < long (out.size()); ++n)
            {
                float expected = signalAt (ch, n);
                if (c.switchAt >= 0 && n >= c.switchAt)
                    expected = n < c.switchAt + 32 ? 0.0f : signalAt (ch, n - 32);
                ASSERT_NEAR (out[std::size_t (n)], expected, 1e-6f) << "sample " << n << " of channel " << ch;
            }
        }
        EXPECT_EQ (rig.adapter->isInDirectMode(), c.switchAt < 0);

        const long total = std::accumulate (c.blocks.begin(), c.blocks.end(), 0L);
        const long modelBlocks = c.switchAt < 0 ? total / 32 : c.switchAt / 32 + (total - c.switchAt + 31) / 32;
        EXPECT_EQ (rig.probe->processCount, modelBlocks);
    }
}

TEST (TPublicEffect, BufferedModeKeepsFifoAndPendingAtOneBlock)
{
    Rig rig;
    long total = 0;
    for (int n : { 7, 7, 7, 7, 7, 25, 1, 100, 31, 32, 33, 0, 64 })
    {
        rig.run (n);
        total += n;
        EXPECT_EQ (rig.adapter->getFifoFill() + rig.adapter->getPendingOutput(), 32) << "after " << total;
        EXPECT_EQ (rig.probe->processCount, (total + 31) / 32) << "after " << total;
    }
}

TEST (TPublicEffect, LatencyFollowsTheModeAndTheAnnouncedBlockSize)
{
    Rig rig;
    rig.probe->latency = 3;

    EXPECT_EQ (rig.adapter->getLatencySamples (512), 3);
    EXPECT_EQ (rig.adapter->getLatencySamples (-1), 3);
    EXPECT_EQ (rig.adapter->getLatencySamples (100), 35);

    rig.run (512);
    EXPECT_EQ (rig.adapter->getLatencySamples (512), 3);

    rig.run (100);
    EXPECT_EQ (rig.adapter->getLatencySamples (512), 35);
    EXPECT_EQ (rig.adapter->getLatencySamples (-1), 35);
    EXPECT_EQ (rig.adapter->getLatencySamples (100), 35);

    rig.adapter->reset();
    EXPECT_EQ (rig.adapter->getLatencySamples (512), 3);
}

TEST (TPublicEffect, ResetReturnsToDirectProcessingWithoutReplayingOldSamples)
{
    Rig rig;
    rig.run (100);
    rig.run (45);  // leaves samples in the FIFO and output pending
    ASSERT_GT (rig.adapter->getPendingOutput(), 0);

    rig.adapter->reset();
    EXPECT_EQ (rig.probe->resetCount, 1);
    EXPECT_TRUE (rig.adapter->isInDirectMode());

    // Silence after the reset must come out as silence, from its first sample on.
    const auto before = long (rig.produced[0].size());
    rig.run (512, true);
    rig.run (512, true);
    for (long n = before; n < long (rig.produced[0].size()); ++n)
        ASSERT_LT (std::fabs (rig.produced[0][std::size_t (n)]), 1e-9f) << n;
    EXPECT_TRUE (rig.adapter->isInDirectMode());

    // Signal after the reset passes without delay while blocks stay multiples of 32 ...
    const long start = rig.position;
    rig.run (512);
    for (long n = start; n < rig.position; ++n)
        ASSERT_NEAR (rig.produced[0][std::size_t (n)], signalAt (0, n), 1e-6f) << n;

    // ... and an odd block after a reset starts buffering from fresh silence.
    Rig odd;
    odd.run (100);
    odd.adapter->reset();
    const long oddStart = odd.position;
    odd.run (10, true);
    odd.run (90);
    for (long n = oddStart; n < oddStart + 42; ++n)
        ASSERT_LT (std::fabs (odd.produced[0][std::size_t (n)]), 1e-9f) << n;
    for (long n = oddStart + 42; n < odd.position; ++n)
        ASSERT_NEAR (odd.produced[0][std::size_t (n)], signalAt (0, n - 32), 1e-6f) << n;
}

TEST (TPublicEffect, HostBlocksLongerThanTheFifosAreProcessedInPieces)
{
    for (int length : { 60000, 65536, TPublicEffect::maxStretch + 1 })
    {
        SCOPED_TRACE (length);
        Rig rig;
        rig.run (length);
        rig.run (length);
        rig.expectDelayed (length % 32 == 0 ? 0 : 32);
        EXPECT_EQ (rig.adapter->getFifoFill() + rig.adapter->getPendingOutput(), 32);
    }
}

TEST (TPublicEffect, GuardNoiseGoesToMainInputsOnly)
{
    Rig rig;
    rig.adapter->setSidechainChannels (2);
    rig.run (64);

    const SampleBlock& guard = denormalGuardBlock();
    for (int i = 0; i < 32; ++i)
    {
        const float host = signalAt (0, 32 + i);
        EXPECT_EQ (rig.probe->lastInputs[0][i], host + guard[i]);
        EXPECT_EQ (rig.probe->lastInputs[2][i], signalAt (2, 32 + i));
        EXPECT_EQ (rig.probe->lastInputs[3][i], signalAt (3, 32 + i));
    }
    EXPECT_EQ (rig.probe->lastSidechain, 2);

    // With silence in, the model sees exactly the guard block.
    rig.run (32, true);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (rig.probe->lastInputs[1][i], guard[i]);

    rig.adapter->setSidechainChannels (7);
    EXPECT_EQ (rig.adapter->getSidechainChannels(), 2);
}

TEST (TPublicEffect, MonoInputWithSidechainKeepsChannelOrder)
{
    Rig rig (1, 2);
    rig.adapter->setSidechainChannels (1);
    rig.run (100);
    rig.expectDelayed (32, 0, 0);
    rig.expectDelayed (32, 1, 0);  // the probe copies input 0 to the second output
    // The last model block held host samples 64..95 (after the 32 samples of silence); the
    // side-chain input follows the single main input, without guard noise.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (rig.probe->lastInputs[1][i], signalAt (1, 64 + i)) << i;
}

TEST (TPublicEffect, NoInputsGiveSilenceAndNoOutputsDoNothing)
{
    Rig rig (0, 2);
    rig.run (100);
    for (const auto& channel : rig.produced)
        for (float v : channel)
            ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (rig.probe->processCount, 0);

    Rig none (2, 0);
    none.numOutputs = 0;
    none.run (100);
    EXPECT_EQ (none.probe->processCount, 0);
}

TEST (TPublicEffect, ProcessesInPlaceBuffers)
{
    initialiseDspTables();
    TPublicEffect adapter (new ProbeModel());
    adapter.prepare (2, 2, 48000.0f);
    adapter.reset();

    std::vector<float> left;
    long n = 0;
    for (int size : { 100, 7, 64, 300 })
    {
        std::vector<float> l (static_cast<std::size_t> (size)), r (static_cast<std::size_t> (size));
        for (int i = 0; i < size; ++i, ++n)
        {
            l[std::size_t (i)] = signalAt (0, n);
            r[std::size_t (i)] = signalAt (1, n);
        }
        float* outs[2] = { l.data(), r.data() };
        const float* ins[2] = { l.data(), r.data() };
        adapter.process (outs, ins, size);
        left.insert (left.end(), l.begin(), l.end());
    }
    for (long i = 32; i < long (left.size()); ++i)
        ASSERT_NEAR (left[std::size_t (i)], signalAt (0, i - 32), 1e-6f) << i;
}

TEST (TPublicEffect, ForwardsTheModelsOperations)
{
    Rig rig;
    EXPECT_FLOAT_EQ (rig.adapter->setParameter (0, 0, 7.5f), 0.75f);
    EXPECT_EQ (rig.probe->values[0], 7.5f);
    rig.adapter->setTempo (133.0f);
    EXPECT_EQ (rig.probe->tempo, 133.0f);
    EXPECT_EQ (rig.adapter->getMeterValue (3), 1.5f);
    float data[1] = { 12.0f };
    EXPECT_EQ (rig.adapter->getResponseCurve (6, data, 1), 12);
    EXPECT_EQ (rig.probe->lastCurveKind, 6);
    rig.adapter->decayMeters (20);
    EXPECT_EQ (rig.probe->decayed, 20);
    rig.adapter->setActive (0);
    rig.adapter->setActive (1);
    EXPECT_EQ (rig.probe->resetCount, 1);
    rig.adapter->prepare (1, 2, 96000.0f);
    EXPECT_EQ (rig.probe->sampleRate, 96000.0f);
    EXPECT_EQ (rig.probe->numInputs, 1);
    EXPECT_EQ (rig.adapter->getModel(), rig.probe);
}

TEST (TPublicEffect, ProcessAllocatesNothing)
{
    initialiseDspTables();
    TPublicEffect adapter (new ProbeModel());
    adapter.prepare (2, 2, 44100.0f);
    adapter.setSidechainChannels (2);
    adapter.reset();

    std::vector<float> buffers[6];
    for (auto& b : buffers)
        b.assign (70000, 0.1f);
    float* outs[2] = { buffers[0].data(), buffers[1].data() };
    const float* ins[4] = { buffers[2].data(), buffers[3].data(), buffers[4].data(), buffers[5].data() };

    zor::test::AllocationCounter::Scope scope;
    for (int size : { 512, 100, 7, 1, 0, 33, 70000, 4096 })
        adapter.process (outs, ins, size);
    adapter.reset();
    adapter.process (outs, ins, 512);
    EXPECT_EQ (scope.count(), 0u);
}
