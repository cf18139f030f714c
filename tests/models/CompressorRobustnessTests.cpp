// The robustness table for the compressor models, and the thread test that moves every
// parameter (mode and oversampling switches included), reads the meters, resets and switches
// the models while another thread processes. Under -DZOR_TSAN=ON any unordered access the two
// threads share fails the run; the realtime guard watches the processing thread.

#include "CompressorTestSupport.h"
#include "ModelRunSupport.h"
#include "support/RealtimeGuard.h"

#include "models/FourParameterCompressor.h"
#include "models/ParameterTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace zor::test;

namespace
{
    struct Case
    {
        const char* name;
        int id;  // 0: the four-parameter stage
        std::vector<std::pair<int, float>> audible;
    };

    const Case cases[] = {
        { "FetCompressor", 406, { { 11, 100.0f }, { 0, -6.0f }, { 4, 2.0f } } },
        { "VariMuCompressor", 404, { { 1, 6.0f }, { 5, 6.0f } } },
        { "VcaBusCompressor", 411, { { 13, 100.0f }, { 14, 0.0f }, { 0, -10.0f } } },
        { "OpticalLeveler", 413, { { 10, 100.0f }, { 11, 0.0f }, { 1, 60.0f }, { 0, 40.0f } } },
        { "FourParameterCompressor", 0, { { 0, 9.0f }, { 1, 1.0f }, { 2, 3.0f }, { 3, -4.0f } } },
    };

    std::unique_ptr<TEffect> build (const Case& c, float rate)
    {
        std::unique_ptr<TEffect> model;
        if (c.id == 0)
            model = std::make_unique<FourParameterCompressor>();
        else
            model.reset (createEffectModel (c.id));
        setAll (*model, c.audible);
        model->prepare (2, 2, rate);
        return model;
    }

    const ParameterDescriptor* tableOf (TEffect& model, int& count)
    {
        EffectInfo info;
        const auto* table = model.getInfo (info);
        count = info.parameterCount;
        return table;
    }

    // The robustness runs hand over four blocks: both channels and two silent side-chain
    // inputs, with no side chain in use (peakOfBlocks<4>).

    float tone (int n) { return 0.5f * (float) std::sin (twoPi * 440.0 * n / 48000.0); }
}

TEST (CompressorModels, RobustnessTable)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Silence in, silence out (no noise floor in these models).
        {
            auto model = build (c, 48000.0f);
            EXPECT_LT (peakOfBlocks<4> (*model, 2000, [] (int) { return 0.0f; }), 1e-6f);
        }

        // NaN, infinity and 1e30: never a crash, and reset clears whatever they left.
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
        {
            auto model = build (c, 48000.0f);
            peakOfBlocks<4> (*model, 100, tone);
            peakOfBlocks<4> (*model, 3, [bad] (int) { return bad; });
            peakOfBlocks<4> (*model, 10, tone);
            model->reset();
            EXPECT_TRUE (std::isfinite (peakOfBlocks<4> (*model, 200, tone))) << bad;
        }

        // Every parameter from end to end while processing: finite, and nothing allocated.
        {
            auto model = build (c, 48000.0f);
            int count = 0;
            const auto* table = tableOf (*model, count);
            ASSERT_NE (table, nullptr);
            RealtimeScope realtime;
            for (int index = 0; index < count; ++index)
            {
                for (int step = 0; step <= 20; ++step)
                {
                    model->setNormalisedParameter (index, 0, (float) step / 20.0f);
                    EXPECT_TRUE (std::isfinite (peakOfBlocks<4> (*model, 4, tone, step * 4))) << index << " " << step;
                }
                model->setNormalisedParameter (index, 0, 0.0f);
            }
            for (int index = 0; index < count; ++index)
                model->getMeterValue (index);
        }

        // Rates from 22050 to 192000 with a loud tone: finite and bounded.
        for (float rate : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
        {
            auto model = build (c, rate);
            const float peak = peakOfBlocks<4> (*model, (int) (rate / 32.0f), [rate] (int n) { return 0.9f * (float) std::sin (twoPi * 997.0 * n / rate); });
            EXPECT_LT (peak, 100.0f) << rate;
        }
    }
}

TEST (CompressorModels, ThreadsMoveParametersModesAndMetersWhileAudioRuns)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = build (c, 44100.0f);
        int count = 0;
        tableOf (*model, count);
        // At least 500 blocks in a realtime scope, the noise on both channels and the first
        // side-chain input, the side chain switched on and off every 64 blocks.
        ProcessingThread audio (*model, { 500, true, 99, 4, 3, [] (int block) { return (block / 64) % 2; } });

        std::uint32_t state = 7;
        EffectInfo info;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds (150) || round < 50; ++round)
        {
            setRandomParameters (*model, count, state);
            for (int m = 0; m < 8; ++m)
                model->getMeterValue (m);
            model->getMeterValueOfKind (3, 0, 0);
            model->getInfo (info);
            if (round % 10 == 0)
                model->reset();
            if (round % 15 == 0)
                model->setActive (round % 30 == 0 ? 0 : 1);
        }
        model->setActive (1);
        audio.finish();
        EXPECT_TRUE (audio.allFinite());
    }
}
