#include "support/RealtimeGuard.h"

#include "models/ModelFactory.h"
#include "models/ParameterTables.h"
#include "models/ZorTrenzaDSP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

// One thread moves every parameter, the tempo and the on/off switch, resets and reads the
// meters while another processes inside a realtime scope. Under -DZOR_TSAN=ON any access the
// two threads share without ordering fails the run. Afterwards the model must hold what the
// last writes asked for: the same output as a twin set up quietly.
TEST (ZorTrenzaDSPThreads, SettersTempoAndResetRaceProcessingWithoutLosingWrites)
{
    std::unique_ptr<ZorTrenzaDSP> model (static_cast<ZorTrenzaDSP*> (createEffectModel (418)));
    model->prepare (2, 2, 48000.0f);
    std::atomic<bool> writerDone { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        SampleBlock in[2], out[2];
        std::uint32_t state = 21;
        zor::test::RealtimeScope realtime;
        while (! writerDone.load (std::memory_order_acquire) || blocks.load() < 2000)
        {
            for (int i = 0; i < 32; ++i)
            {
                state = state * 1664525u + 1013904223u;
                in[0][i] = in[1][i] = (float) (state >> 8) / 16777216.0f - 0.5f;
            }
            model->process (out, in, 0);
            for (int i = 0; i < 32; ++i)
                if (! std::isfinite (out[0][i]) || ! std::isfinite (out[1][i]))
                    finite.store (false);
            blocks.fetch_add (1);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds (300) || round < 100; ++round)
    {
        for (int i = 0; i < ZorTrenzaDSPParameterCount; ++i)
            model->setNormalisedParameter (i, 0, (float) ((round * 7 + i * 3) % 11) / 10.0f);
        model->setTempo (60.0f + (float) (round % 120));
        model->setActive (round % 5 == 0 ? 0 : 1);
        if (round % 9 == 0)
            model->reset();
        (void) model->getMeterValue (round % 80);
    }
    // The final settings.
    for (int i = 0; i < ZorTrenzaDSPParameterCount; ++i)
        model->setNormalisedParameter (i, 0, 0.3f);
    model->setTempo (100.0f);
    model->setActive (1);
    writerDone.store (true, std::memory_order_release);
    audio.join();
    EXPECT_TRUE (finite.load());

    // Every last write arrived: the model and a quietly set twin converge on one output.
    std::unique_ptr<ZorTrenzaDSP> twin (static_cast<ZorTrenzaDSP*> (createEffectModel (418)));
    twin->prepare (2, 2, 48000.0f);
    for (int i = 0; i < ZorTrenzaDSPParameterCount; ++i)
        twin->setNormalisedParameter (i, 0, 0.3f);
    twin->setTempo (100.0f);
    model->setParameter (9, 0, 0.0f);  // no random control: both run the same sweep
    twin->setParameter (9, 0, 0.0f);
    SampleBlock in[2], a[2], b[2];
    for (int k = 0; k < 6000; ++k)  // the fade and every glide settle
    {
        model->process (a, in, 0);
        twin->process (b, in, 0);
    }
    model->reset();
    twin->reset();
    model->process (a, in, 0);  // the reset requests are carried out
    twin->process (b, in, 0);
    double worst = 0.0;
    for (int k = 0; k < 200; ++k)
    {
        for (int i = 0; i < 32; ++i)
            in[0][i] = in[1][i] = std::sin (0.01f * (float) (k * 32 + i));
        model->process (a, in, 0);
        twin->process (b, in, 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i)
                worst = std::max (worst, (double) std::fabs (a[c][i] - b[c][i]));
    }
    EXPECT_LT (worst, 1e-4);
}
