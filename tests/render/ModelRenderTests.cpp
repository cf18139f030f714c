#include "tools/render/ModelRender.h"

#include "dsp/TPublicEffect.h"
#include "models/ModelFactory.h"
#include "models/TVXProgramEQ.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zor::render;

TEST (ModelRender, SettingsParseOnlyWholeIndexEqualsNumber)
{
    struct Case { const char* text; bool ok; int index; float value; };
    const Case cases[] = {
        { "3=-6", true, 3, -6.0f }, { "24=1", true, 24, 1.0f }, { "0=0.25", true, 0, 0.25f },
        { "=1", false, 0, 0 }, { "3=", false, 0, 0 }, { "3", false, 0, 0 }, { "a=1", false, 0, 0 },
        { "3=x", false, 0, 0 }, { "3=1dB", false, 0, 0 }, { "-1=2", false, 0, 0 }, { "2.5=1", false, 0, 0 },
        { "3=nan", false, 0, 0 }, { "3=inf", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        ParameterSetting s { 99, 99.0f, false };
        EXPECT_EQ (parseSetting (c.text, true, s), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ (s.index, c.index) << c.text;
            EXPECT_EQ (s.value, c.value) << c.text;
            EXPECT_TRUE (s.normalised);
        }
        else
            EXPECT_EQ (s.index, 99) << c.text;
    }
}

TEST (ModelRender, RenderingInPiecesEqualsBlockByBlockAndKeepsTheLength)
{
    for (size_t length : { (size_t) 1, (size_t) 31, (size_t) 32, (size_t) 100, (size_t) 1000 })
    {
        ModelRunner whole (419, 2, 44100.0f), blocks (419, 2, 44100.0f);
        ASSERT_TRUE (whole.isValid());
        const auto x = generate (Signal::noise, (int) length, 44100.0f, 0.0f, 0.5f);

        std::vector<std::vector<float>> buffers { x, x };
        whole.render (buffers);
        ASSERT_EQ (buffers[0].size(), length);

        std::vector<float> padded (x);
        padded.resize ((length + 31) / 32 * 32, 0.0f);
        std::vector<float> right (padded);
        for (size_t start = 0; start < padded.size(); start += 32)
        {
            float* pointers[2] = { padded.data() + start, right.data() + start };
            blocks.processBlock (pointers);
        }
        for (size_t n = 0; n < length; ++n)
            ASSERT_EQ (buffers[0][n], padded[n]) << length << " " << n;
    }
}

TEST (ModelRender, UnknownModelsAndIndicesAreRefused)
{
    EXPECT_FALSE (ModelRunner (416, 2, 44100.0f).isValid());
    ModelRunner runner (419, 2, 44100.0f);
    EXPECT_FALSE (runner.apply ({ { 26, 1.0f, false } }).empty());
    EXPECT_TRUE (runner.apply ({ { 24, 1.0f, false } }).empty());
    EXPECT_EQ (runner.getLatencySamples(), 3);
}

TEST (ModelRender, GainAtAFrequencyComesFromTheTransformOfBothSignals)
{
    const auto impulse = generate (Signal::impulse, 4096, 48000.0f, 0.0f, 0.5f);
    auto halved = impulse;
    for (auto& v : halved)
        v *= 0.5f;
    EXPECT_NEAR (transferDbAt (impulse, halved, 1000.0, 48000.0), -6.0206, 1e-3);

    const auto sine = generate (Signal::sine, 48000, 48000.0f, 1000.0f, 1.0f);
    EXPECT_NEAR (magnitudeAt (sine, 1000.0, 48000.0), 24000.0, 1.0);  // N/2 for a whole number of cycles
    EXPECT_NEAR (peakOf (sine), 1.0f, 1e-4f);
}

TEST (ModelRender, SettlingLetsTheGlidesArriveBeforeTheInput)
{
    // A large low boost glides for about a hundred blocks; after settling, an impulse meets
    // the final filter, so settling longer changes nothing while not settling does.
    auto impulseAfter = [] (int settleBlocks)
    {
        ModelRunner runner (419, 1, 44100.0f);
        EXPECT_TRUE (runner.apply ({ { 14, 10.0f, false }, { 18, 8.0f, false } }).empty());
        if (settleBlocks > 0)
            runner.settle (settleBlocks);
        std::vector<std::vector<float>> buffers { generate (Signal::impulse, 2048, 44100.0f, 0.0f, 0.5f) };
        runner.render (buffers);
        return buffers[0];
    };

    const auto settled = impulseAfter (400);
    EXPECT_EQ (settled, impulseAfter (800));
    EXPECT_NE (settled, impulseAfter (0));
}

TEST (ModelRender, BlocksTakeTheHostAdaptersPathWithItsDenormalGuard)
{
    // Loud noise, then silence, through the runner and through the product's host adapter: the
    // same model gives the same bits, the silent tail included (where only the guard differs).
    ModelRunner runner (419, 2, 44100.0f);
    ASSERT_TRUE (runner.isValid());
    ASSERT_TRUE (runner.apply ({ { 14, 10.0f, false }, { 18, 8.0f, false } }).empty());

    TPublicEffect adapter (createEffectModel (419));
    adapter.prepare (2, 2, 44100.0f);
    adapter.reset();
    adapter.setParameter (14, 0, 10.0f);
    adapter.setParameter (18, 0, 8.0f);

    const auto noise = generate (Signal::noise, 32 * 100, 44100.0f, 0.0f, 0.9f);
    for (int block = 0; block < 300; ++block)
    {
        alignas (16) float left[32] {}, right[32] {};
        if (block < 100)
        {
            std::copy (noise.begin() + 32 * block, noise.begin() + 32 * (block + 1), left);
            std::copy (noise.begin() + 32 * block, noise.begin() + 32 * (block + 1), right);
        }
        float viaAdapter[2][32];
        const float* inputs[2] = { left, right };
        float* outputs[2] = { viaAdapter[0], viaAdapter[1] };
        adapter.process (outputs, inputs, 32);

        float* blocks[2] = { left, right };
        runner.processBlock (blocks);
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (left[i], viaAdapter[0][i]) << "block " << block << ", sample " << i;
            ASSERT_EQ (right[i], viaAdapter[1][i]) << "block " << block << ", sample " << i;
        }
    }
}
