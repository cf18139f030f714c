// One NaN or infinite input sample must not silence the equaliser for good: the channel it
// reaches comes back from its reset state at the end of that block.

#include "EqualiserTestSupport.h"

#include "dsp/TPublicEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zor::test;

namespace
{
    // The name goes into the trace message, so a failure tells which of the three values caused
    // it.
    struct BadSample { const char* name; float value; };

    const BadSample badSamples[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+Inf", std::numeric_limits<float>::infinity() },
        { "-Inf", -std::numeric_limits<float>::infinity() },
    };

    /** Every section, the clipper and the tube stage in use, at 1x or 2x. */
    void setUp (TEffect& model, bool oversampling)
    {
        // The second argument 0 makes the change take effect; a nonzero one would merely ask for
        // the resulting position. Levels and glides then approach these values block by block,
        // which is why a test has to wait before it injects a bad sample.
        for (auto [index, value] : { std::pair { pTvxOn, 1.0f }, { pMidOn, 1.0f }, { pCutOn, 1.0f },
                                     { pPeak1Boost, 6.0f }, { pDipAtten, 3.0f }, { pPeak2Boost, 4.0f },
                                     { pLowBoost, 5.0f }, { pLowAtten, 2.0f }, { pHighBoost, 4.0f },
                                     { pHighAtten, 3.0f }, { pHighCut, 2.0f }, { pLowCut, 2.0f },
                                     { pInLevel, 6.0f }, { pClipLevel, -6.0f },
                                     { pOversampling, oversampling ? 1.0f : 0.0f } })
            model.setParameter (index, 0, value);
    }

    // Depends on nothing but the channel and the absolute sample index, so models run side by side
    // or one after another hear identical input. The channel shifts the first sine by one radian,
    // which keeps left and right different. The sum stays within 0.5 in magnitude.
    float program (int channel, int n)
    {
        return 0.3f * std::sin (0.031f * (float) n + (float) channel) + 0.2f * std::sin (0.0071f * (float) n);
    }

    /** The equaliser, counting its blocks: it can be reset before a chosen block, and it
        notes the block in which a non-finite input sample arrived. */
    struct TracedEqualiser : TVXProgramEQ
    {
        // The reset comes before the base class runs and the counter moves after it, so
        // resetBeforeBlock and poisonedBlock share one numbering, in which 0 is the first block
        // processed.
        void process (SampleBlock* outputs, SampleBlock* inputs, int sidechain) override
        {
            if (blocks == resetBeforeBlock)
                reset();

            // The scan is limited to the channels in use, as a mono caller may leave the second
            // one unset. If several blocks carry a bad sample, the last one is kept.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < sampleBlockSize; ++i)
                    if (! std::isfinite (inputs[ch][i]))
                        poisonedBlock = blocks;

            TVXProgramEQ::process (outputs, inputs, sidechain);
            ++blocks;
        }

        int channels = 2;
        int blocks = 0;
        // Block numbers start at 0, so -1 matches none and the model runs without an added reset.
        int resetBeforeBlock = -1;
        int poisonedBlock = -1;
    };

    // The same count goes to the tracer and to prepare. They must agree, or the scan would skip a
    // channel or read one that was not supplied.
    std::unique_ptr<TracedEqualiser> makeTraced (int channels, bool oversampling)
    {
        auto model = std::make_unique<TracedEqualiser>();
        model->channels = channels;
        model->prepare (channels, channels, 44100.0f);
        setUp (*model, oversampling);
        return model;
    }

    constexpr int settleBlocks = 150;  // the glides arrive after 101 blocks
    // Block 170 is well past the glides, so the poisoned and the reset model hold the same
    // coefficients and can differ in their filter states alone.
    constexpr int poisonBlock = settleBlocks + 20;
    constexpr int totalBlocks = poisonBlock + 40;
}

// Three models run in step: one gets the bad sample, one gets unharmed input, and one gets
// unharmed input but is reset before block 171. The poisoned channel must equal the second model
// up to block 169, be silent in block 170 and equal the third from block 171 on.
TEST (TVXProgramEQNonFinite, OneBadSampleClearsOnlyItsChannelAtTheEndOfTheBlock)
{
    for (const auto& bad : badSamples)
    for (const bool oversampling : { false, true })
    for (const int channels : { 1, 2 })
    {
        // Mono poisons its only channel; stereo poisons the right one and keeps the left.
        const int poisoned = channels - 1;
        SCOPED_TRACE (std::string (bad.name) + (oversampling ? " 2x " : " 1x ") + (channels == 1 ? "mono" : "stereo"));

        auto hit = makeTraced (channels, oversampling);
        auto clean = makeTraced (channels, oversampling);
        auto fresh = makeTraced (channels, oversampling);
        fresh->resetBeforeBlock = poisonBlock + 1;

        SampleBlock in[2], out[3][2];

        for (int b = 0; b < totalBlocks; ++b)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < sampleBlockSize; ++i)
                    in[ch][i] = program (ch, b * sampleBlockSize + i);

            // A copy is poisoned, not the shared input, because the other two models must still
            // receive the good sample in the same block.
            SampleBlock poisonedIn[2] = { in[0], in[1] };
            if (b == poisonBlock)
                poisonedIn[poisoned][13] = bad.value;

            hit->process (out[0], poisonedIn, 0);
            clean->process (out[1], in, 0);
            fresh->process (out[2], in, 0);

            for (int i = 0; i < sampleBlockSize; ++i)
            {
                const float y = out[0][poisoned][i];
                ASSERT_TRUE (std::isfinite (y)) << "block " << b << " sample " << i;

                if (b < poisonBlock)
                {
                    ASSERT_EQ (y, out[1][poisoned][i]) << "block " << b;
                }
                else if (b == poisonBlock)
                {
                    ASSERT_EQ (y, 0.0f) << "sample " << i;  // the block it arrived in is silent
                }
                else
                {
                    ASSERT_EQ (y, out[2][poisoned][i]) << "block " << b << " sample " << i;
                }

                if (channels == 2)
                {
                    // In stereo the left channel must match the unharmed model in the poisoned
                    // block and after it too, so clearing both channels would fail here.
                    ASSERT_EQ (out[0][0][i], out[1][0][i]) << "the other channel, block " << b;
                }
            }
        }

        EXPECT_TRUE (std::isfinite (hit->getMeterValue (0)));
        // Exact equality after the remaining blocks shows that the bad sample left no trace in the
        // clip light.
        EXPECT_EQ (hit->getMeterValue (0), clean->getMeterValue (0));
    }
}

TEST (TVXProgramEQNonFinite, ThroughTheHostAdapterTheOutputStaysFiniteAndMatchesAFreshModel)
{
    constexpr int hostBlock = 100;  // not a multiple of the model's 32, so the adapter buffers
    constexpr int hostBlocks = 90;
    constexpr int badAt = 40 * hostBlock + 57;

    for (const auto& bad : badSamples)
    for (const bool oversampling : { false, true })
    for (const int channels : { 1, 2 })
    {
        const int poisoned = channels - 1;
        SCOPED_TRACE (std::string (bad.name) + (oversampling ? " 2x " : " 1x ") + (channels == 1 ? "mono" : "stereo"));

        // The adapter owns the model; the lambda returns the block the bad sample reached.
        auto run = [&] (TracedEqualiser* model, bool poison, std::vector<float> (&result)[2])
        {
            TPublicEffect adapter (model);
            adapter.prepare (channels, channels, 44100.0f);
            std::vector<float> in[2], out[2];

            // Both vectors get storage even in mono, so both pointers handed to the adapter are
            // valid; just the channels in use are filled.
            for (int ch = 0; ch < 2; ++ch)
            {
                in[ch].resize (hostBlock);
                out[ch].resize (hostBlock);
            }

            for (int b = 0; b < hostBlocks; ++b)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < hostBlock; ++i)
                    {
                        const int n = b * hostBlock + i;
                        in[ch][(size_t) i] = poison && ch == poisoned && n == badAt ? bad.value : program (ch, n);
                    }

                const float* inputs[2] = { in[0].data(), in[1].data() };
                float* outputs[2] = { out[0].data(), out[1].data() };
                adapter.process (outputs, inputs, hostBlock);

                for (int ch = 0; ch < channels; ++ch)
                    result[ch].insert (result[ch].end(), out[ch].begin(), out[ch].end());
            }

            // The block number is copied out before the adapter goes out of scope and takes the
            // model with it.
            return model->poisonedBlock;
        };

        std::vector<float> hit[2], fresh[2];
        const int poisonedBlock = run (makeTraced (channels, oversampling).release(), true, hit);
        // A value of -1 would mean that the bad sample never reached the model, and the comparison
        // below would prove nothing.
        ASSERT_GE (poisonedBlock, 0);

        auto* freshModel = makeTraced (channels, oversampling).release();
        freshModel->resetBeforeBlock = poisonedBlock + 1;
        run (freshModel, false, fresh);

        // Host sample n leaves the adapter 32 samples later, in model block n / 32 + 1.
        const int firstEqual = (poisonedBlock + 1) * sampleBlockSize;
        // By that rule sample 4057 falls in model block 4057 / 32 + 1 = 127, and the comparison
        // starts at 128 * 32 = 4096, under the limit of 4257. The limit makes sure that a long
        // stretch of output is left to compare.
        ASSERT_LT (firstEqual, badAt + 2 * hostBlock);

        for (size_t n = 0; n < hit[poisoned].size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (hit[poisoned][n])) << n;
            if ((int) n >= firstEqual)
            {
                ASSERT_EQ (hit[poisoned][n], fresh[poisoned][n]) << n;
            }
        }
    }
}
