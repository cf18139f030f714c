/*
 * Pushes models from a case table through silence, corrupt samples, noise and parameter changes,
 * and checks that the output stays finite. The first test builds a new model for each rate and
 * feeds it in a fixed order: silence while its state is fresh, then bad bursts each followed by
 * noise, then a reset and the sweep. The second lets a writer thread change one shared model while
 * the test's own thread processes. Set-up stays outside the real-time and allocation scopes, so
 * that only the calls under test count.
 */
#include "StageTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeGuard.h"

#include "models/CakeTapeSim.h"
#include "models/ConsoleTape.h"
#include "models/EmphasisEnhancer.h"
#include "models/FourBandEnhancer.h"
#include "models/MixBusDSP.h"
#include "models/ModelFactory.h"
#include "models/ValveDistortion.h"
#include "models/ZorHalvoric.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace zor::test;

namespace
{
    struct StageCase
    {
        const char* name;
        // A factory rather than an instance, so that no rate inherits filter or meter state from
        // the one before it.
        std::function<std::unique_ptr<TEffect>()> make;
        std::vector<std::pair<int, float>> busy;  // settings that switch every part on
    };

    std::vector<StageCase> stageCases()
    {
        return {
            { "MixBusDSP", [] { return std::make_unique<MixBusDSP>(); }, { { 0, 1 }, { 2, 6 }, { 5, 7 } } },
            { "CakeTapeSim", [] { return std::make_unique<CakeTapeSim>(); }, { { 0, 12 }, { 6, 60 }, { 9, 1 } } },
            { "ConsoleTape", [] { return std::unique_ptr<TEffect> (createEffectModel (407)); }, { { 1, 2 }, { 14, 40 }, { 19, 1 } } },
            { "ValveDistortion", [] { return std::unique_ptr<TEffect> (createEffectModel (329)); }, { { 5, 0 }, { 0, 18 }, { 1, 1 }, { 10, 2 } } },
            { "FourBandEnhancer", [] { return std::make_unique<FourBandEnhancer>(); }, { { 3, 100 } } },
            { "EmphasisEnhancer", [] { return std::make_unique<EmphasisEnhancer>(); }, { { 1, 100 } } },
            { "ZorHalvoric", [] { return std::unique_ptr<TEffect> (createEffectModel (409)); }, { { 0, 1 }, { 2, 100 } } },
        };
    }

    void expectFinite (const std::vector<std::vector<float>>& out, const char* what, float fs, const char* name)
    {
        // ASSERT_TRUE returns from this helper only: one bad sample gives one failure, and the
        // calling test goes on to the next burst.
        for (const auto& channel : out)
            for (float x : channel)
                ASSERT_TRUE (std::isfinite (x)) << name << " " << fs << " " << what;
    }
}

// The robustness table of every stage and model here, at every rate from 22050 to 192000 Hz:
// silence gives silence (below 1e-6: the valve's bias shift leaves a trace far below that);
// NaN, infinity and 1e30 bursts never make the output non-finite, during or after them; every
// parameter swept from end to end keeps it finite and neither allocates nor blocks.
TEST (StageModels, RobustAcrossRatesBadInputAndParameterSweeps)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f };
    for (const auto& c : stageCases())
        for (float fs : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        {
            auto m = c.make();
            ASSERT_NE (m, nullptr) << c.name;
            m->prepare (2, 2, fs);
            for (const auto& [index, value] : c.busy)
                m->setParameter (index, 0, value);

            std::vector<std::vector<float>> out (2);
            // 200 blocks are 6400 samples per channel, 0.29 s at 22050 Hz but only 0.033 s at
            // 192000 Hz.
            runModel (*m, 200, [] (int, int) { return 0.0f; }, &out);
            for (const auto& channel : out)
                for (float x : channel)
                    ASSERT_LT (std::fabs (x), 1e-6f) << c.name << " " << fs;

            TestNoise noise;
            for (float value : bad)
            {
                // runModel appends, so the old samples must go; clearing the inner vectors keeps
                // out at two channels.
                for (auto& channel : out)
                    channel.clear();
                // Over these 96 samples the bad value lands on 0, 7, ... 91, 14 times per channel,
                // with 0.3 between.
                runModel (*m, 3, [value] (int n, int) { return n % 7 == 0 ? value : 0.3f; }, &out);
                // There is no reset in between: the model has to recover by itself from whatever
                // state the burst left.
                runModel (*m, 200, [&] (int, int) { return noise(); }, &out);
                expectFinite (out, "after bad input", fs, c.name);
            }
            m->reset();

            EffectInfo info;
            const auto* table = m->getInfo (info);
            ASSERT_NE (table, nullptr);
            SampleBlock in[2], o[2];
            RealtimeScope realtime;
            AllocationCounter::Scope allocations;
            // Each parameter moves by a tenth and then gets one block, so neighbours are briefly a
            // step apart: when parameter 0 reaches 0.3, the later ones are still at 0.2.
            for (int step = 0; step <= 10; ++step)
                for (int i = 0; i < info.parameterCount; ++i)
                {
                    m->setNormalisedParameter (i, 0, (float) step / 10.0f);
                    for (int k = 0; k < 32; ++k)
                    {
                        in[0][k] = noise();
                        in[1][k] = noise();
                    }
                    m->process (o, in, 0);
                    for (int k = 0; k < 32; ++k)
                        ASSERT_TRUE (std::isfinite (o[0][k]) && std::isfinite (o[1][k])) << c.name << " " << fs << " " << i;
                    (void) m->getMeterValue (0);
                }
            m->setActive (0);
            m->process (o, in, 0);
            m->setActive (1);
            m->decayMeters (100);
            m->process (o, in, 0);
            EXPECT_EQ (allocations.count(), 0u) << c.name;
        }
}

// Setters, meters, reset and setActive from another thread while the audio thread processes:
// the output stays finite and the audio thread never allocates or blocks.
TEST (StageModels, SettersRaceProcessingWithoutBlocking)
{
    for (int id : { 407, 329, 409 })
    {
        std::unique_ptr<TEffect> m (createEffectModel (id));
        m->prepare (2, 2, 48000.0f);
        EffectInfo info;
        m->getInfo (info);
        std::atomic<bool> stop { false };
        std::thread writer ([&]
        {
            // The writer needs its own generator, since TestNoise has plain, unsynchronised state.
            TestNoise noise;
            int i = 0;
            while (! stop.load())
            {
                // The noise lies in [-0.5, 0.5), so the shifted value covers [0, 1).
                m->setNormalisedParameter (i % info.parameterCount, 0, noise() + 0.5f);
                (void) m->getMeterValue (i % 5);
                if (i % 97 == 0)
                    m->reset();
                // Alternates off and on: i = 0 gives 0, 89 gives 1, 178 gives 0.
                if (i % 89 == 0)
                    m->setActive ((i / 89) % 2);
                if (i % 53 == 0)
                    m->decayMeters (20);
                ++i;
            }
        });

        SampleBlock in[2], o[2];
        TestNoise noise;
        // Collected here and checked after the join: an ASSERT in the loop would leave the test
        // with the thread still joinable, and its destructor would end the program.
        bool finite = true;
        {
            // This scope closes before join, which is allowed to block.
            RealtimeScope realtime;
            for (int b = 0; b < 4000; ++b)
            {
                for (int k = 0; k < 32; ++k)
                    in[0][k] = in[1][k] = noise();
                m->process (o, in, 0);
                for (int k = 0; k < 32; ++k)
                    finite = finite && std::isfinite (o[0][k]) && std::isfinite (o[1][k]);
            }
        }
        stop.store (true);
        writer.join();
        EXPECT_TRUE (finite) << id;
    }
}
