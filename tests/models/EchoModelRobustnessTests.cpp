// The robustness table for the echo models, the thread test that moves every parameter, the
// tempo and the active state while another thread processes, and the release time of the
// compressor stage inside both at every rate. Under -DZOR_TSAN=ON any unordered access the
// two threads share fails the run; the realtime guard watches the processing thread.

#include "EchoTestSupport.h"
#include "ModelRunSupport.h"
#include "support/RealtimeGuard.h"

#include "models/MultiHeadDrumEcho.h"
#include "models/StereoTappedDelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace zor::test;

namespace
{
    struct Case
    {
        const char* name;
        int id;
        std::vector<std::pair<int, float>> audible;  // plain settings that make it echo
    };

    const Case cases[] = {
        { "MultiHeadDrumEcho", 412, { { 1, 5.0f }, { 6, 7.0f }, { 7, 1.0f }, { 15, 1.0f }, { 17, 7.0f }, { 18, 2.0f } } },
        { "StereoTappedDelay", 414, { { 32, 1.0f }, { 34, 80.0f }, { 13, 1.0f }, { 25, 1.0f }, { 38, 1.0f } } },
    };

    std::unique_ptr<TEffect> build (const Case& c, float rate)
    {
        std::unique_ptr<TEffect> model (createEffectModel (c.id));
        model->prepare (2, 2, rate);
        for (const auto& [index, value] : c.audible)
            model->setParameter (index, 0, value);
        return model;
    }

    float tone (int n) { return 0.5f * (float) std::sin (2.0 * echo::pi * 440.0 * n / 48000.0); }
}

TEST (EchoModels, RobustnessTable)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Silence in, silence out (the hiss is off unless "Noise" is up).
        {
            auto model = build (c, 48000.0f);
            EXPECT_LT (peakOfBlocks (*model, 3000, [] (int) { return 0.0f; }), 1e-6f);
        }

        // NaN, infinity and 1e30: never a crash; reset clears what they left in the lines.
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
        {
            auto model = build (c, 48000.0f);
            peakOfBlocks (*model, 100, tone);
            peakOfBlocks (*model, 3, [bad] (int) { return bad; });
            peakOfBlocks (*model, 10, tone);
            model->reset();
            EXPECT_TRUE (std::isfinite (peakOfBlocks (*model, 3000, tone))) << bad;
        }

        // Every parameter from end to end while processing, and the tempo: finite, nothing
        // allocated, nothing locked.
        {
            auto model = build (c, 48000.0f);
            EffectInfo info;
            model->getInfo (info);
            RealtimeScope realtime;
            for (int index = 0; index < info.parameterCount; ++index)
            {
                for (int step = 0; step <= 20; ++step)
                {
                    model->setNormalisedParameter (index, 0, (float) step / 20.0f);
                    EXPECT_TRUE (std::isfinite (peakOfBlocks (*model, 4, tone, step * 4))) << index << " " << step;
                }
                model->setNormalisedParameter (index, 0, 0.5f);
            }
            for (float bpm : { 20.0f, 300.0f, 0.0f, 120.0f })
            {
                model->setTempo (bpm);
                EXPECT_TRUE (std::isfinite (peakOfBlocks (*model, 20, tone)));
            }
            for (int index = 0; index < 8; ++index)
                EXPECT_TRUE (std::isfinite (model->getMeterValue (index)));
        }

        // Rates from 22050 to 192000 with a loud tone: finite and bounded.
        for (float rate : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
        {
            auto model = build (c, rate);
            const float peak = peakOfBlocks (*model, (int) (2.0f * rate / 32.0f), [rate] (int n)
                                          { return 0.9f * (float) std::sin (2.0 * echo::pi * 997.0 * n / rate); });
            EXPECT_LT (peak, 20.0f) << rate;
        }
    }
}

TEST (EchoModels, CompressorStageHoldsItsReleaseTimeAtEveryRate)
{
    initialiseEffectModelLibrary();
    MultiHeadDrumEcho echo;
    StereoTappedDelay delay;
    SampleBlock in[2], out[2];
    for (float rate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);
        echo.prepare (2, 2, rate);
        delay.prepare (2, 2, rate);
        echo.process (out, in, 0);
        delay.process (out, in, 0);
        for (const FourParameterCompressor* stage : { &echo.getCompressor(), &delay.getCompressor() })
        {
            // The core's law e^(-g) with g decaying by releaseCoef per sample: 1 s as set
            // (2.718 rather than e: 0.02 % long; at 192 kHz the float coefficient, a step of
            // 6e-8 below 1, is 0.4 % long), and the 4.34 ms attack.
            const auto& core = stage->getCore();
            EXPECT_FLOAT_EQ (core.sampleRate, rate);
            EXPECT_NEAR (-1.0 / (rate * std::log ((double) core.releaseCoef)), 1.0, 0.006);
            EXPECT_NEAR (-1.0 / (rate * std::log ((double) core.attackCoef)), 1.0 / (100.0 * std::log (10.0)), 5e-5);
        }
    }
}

TEST (EchoModels, ThreadsMoveParametersTempoAndStateWhileAudioRuns)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = build (c, 44100.0f);
        EffectInfo info;
        model->getInfo (info);
        const int count = info.parameterCount;
        ProcessingThread audio (*model, { 500, true });  // at least 500 blocks, in a realtime scope

        std::uint32_t state = 7;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds (150) || round < 50; ++round)
        {
            setRandomParameters (*model, count, state);
            model->setTempo (60.0f + (float) (round % 120));
            for (int m = 0; m < 8; ++m)
                model->getMeterValue (m);
            EffectInfo fresh;  // callers preset the tail before each call
            model->getInfo (fresh);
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

TEST (EchoModels, InfoClampingQueriesAndMeters)
{
    initialiseEffectModelLibrary();
    std::unique_ptr<TEffect> echo (createEffectModel (412)), delay (createEffectModel (414));

    EffectInfo a, b;
    echo->getInfo (a);
    delay->getInfo (b);
    EXPECT_EQ (a.parameterCount, 39);
    EXPECT_EQ (a.kindCode, 6);
    EXPECT_EQ (a.tempoSynced, 1);
    EXPECT_EQ (a.tailSamples, 16384);
    EXPECT_EQ (b.parameterCount, 44);
    EXPECT_EQ (b.kindCode, 1);
    EXPECT_EQ (b.tempoSynced, 1);
    EXPECT_EQ (b.tailSamples, 16384 + 131072);
    EXPECT_EQ (a.latencySamples + b.latencySamples, 0);

    // Clamping returns the edge's position; indices outside the table change nothing.
    EXPECT_FLOAT_EQ (echo->setParameter (3, 1, 5.0f), 1.0f);
    EXPECT_FLOAT_EQ (echo->setParameter (27, 1, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (delay->setParameter (40, 1, -3.0f), 0.0f);
    EXPECT_EQ (echo->setParameter (39, 0, 1.0f), -1.0f);
    EXPECT_EQ (delay->setParameter (-1, 0, 1.0f), -1.0f);

    // A query changes nothing: tap 6 stays at 30 · 3330 / 300000 s after a queried
    // "Delay Fixed" in delay mode 1, and moves once the value is set.
    SampleBlock in[2], out[2];
    delay->prepare (2, 2, 48000.0f);
    delay->setParameter (38, 0, 1.0f);
    delay->setParameter (40, 0, 5.0f);
    for (int i = 0; i < 600; ++i)
        delay->process (out, in, 0);
    EXPECT_NEAR (delay->getMeterValue (6), 0.333, 1e-4);
    delay->setParameter (40, 1, 1.0f);
    for (int i = 0; i < 600; ++i)
        delay->process (out, in, 0);
    EXPECT_NEAR (delay->getMeterValue (6), 0.333, 1e-4);
    delay->setParameter (40, 0, 1.0f);
    for (int i = 0; i < 600; ++i)
        delay->process (out, in, 0);
    EXPECT_NEAR (delay->getMeterValue (6), 1.665, 1e-4);

    // Meters: silence reads -10000 dB, indices past the last give -1000.
    echo->prepare (2, 2, 48000.0f);
    for (int i = 0; i < 100; ++i)
        echo->process (out, in, 0);
    EXPECT_EQ (echo->getMeterValue (0), -10000.0f);
    EXPECT_EQ (echo->getMeterValue (1), -10000.0f);
    EXPECT_EQ (echo->getMeterValue (2), -1000.0f);
    EXPECT_EQ (delay->getMeterValue (0), -10000.0f);
    EXPECT_EQ (delay->getMeterValue (7), -1000.0f);
}
