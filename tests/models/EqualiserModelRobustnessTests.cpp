#include "ConsoleEqualiserTestSupport.h"
#include "support/RealtimeGuard.h"

#include "models/ModelFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

using namespace zor::test::eq;
using zor::test::ProcessingThread;
using zor::test::setRandomParameters;
using zor::test::spreadValue;

// The robustness table every model of the library passes, for the four-band console, the
// stepped broadcast and the console preamp equalisers.

namespace
{
    struct ModelRow
    {
        int id;
        const char* name;
        int oversamplingIndex;  // the "Oversampling" parameter
        int oversampledLatency;
    };

    const ModelRow rows[] = {
        { 410, "FourBandConsoleEQ", 18, 3 },
        { 405, "SteppedBroadcastEQ", 11, 3 },
        { 408, "ConsolePreampEQ", 23, 6 },
    };

    std::unique_ptr<TEffect> build (const ModelRow& row, float fs, int channels = 2)
    {
        std::unique_ptr<TEffect> model (createEffectModel (row.id));
        model->prepare (channels, channels, fs);
        return model;
    }

    int parameterCount (TEffect& model)
    {
        EffectInfo info;
        model.getInfo (info);
        return info.parameterCount;
    }

    struct Noise
    {
        std::uint32_t state = 12345;
        float operator() (int)
        {
            state = state * 1664525u + 1013904223u;
            return (static_cast<float> (state >> 8) / 16777216.0f - 0.5f);
        }
    };

    bool allFinite (const std::vector<float>& x)
    {
        for (float v : x)
            if (! std::isfinite (v))
                return false;
        return true;
    }
}

TEST (EqualiserModels, SilenceGivesSilenceAtEveryRate)
{
    for (const auto& row : rows)
        for (float fs : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
            for (int oversampling : { 0, 1 })
            {
                auto model = build (row, fs);
                model->setParameter (row.oversamplingIndex, 0, (float) oversampling);
                std::vector<float> left, right;
                run (*model, 300, [] (int) { return 0.0f; }, &left, &right);
                for (size_t n = 0; n < left.size(); ++n)
                {
                    ASSERT_EQ (left[n], 0.0f) << row.name << " " << fs << " " << oversampling << " " << n;
                    ASSERT_EQ (right[n], 0.0f) << row.name << " " << fs << " " << oversampling << " " << n;
                }
            }
}

// A NaN, an infinity or a huge sample may poison the recursive sections; a reset clears them,
// and from the next block the output is finite again and decays to silence.
TEST (EqualiserModels, NonFiniteAndHugeInputRecoverAfterAReset)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e30f };
    for (const auto& row : rows)
        for (float value : bad)
            for (int oversampling : { 0, 1 })
            {
                auto model = build (row, 48000.0f);
                model->setParameter (row.oversamplingIndex, 0, (float) oversampling);
                Noise noise;
                run (*model, 20, noise);
                run (*model, 1, [value] (int n) { return n == 5 ? value : 0.1f; });
                run (*model, 20, noise);

                model->reset();
                std::vector<float> out;
                run (*model, 100, noise, &out);
                EXPECT_TRUE (allFinite (out)) << row.name << " " << value << " " << oversampling;
                out.clear();
                run (*model, 4000, [] (int) { return 0.0f; }, &out);
                EXPECT_TRUE (allFinite (out)) << row.name << " " << value << " " << oversampling;
                EXPECT_LT (std::fabs (out.back()), 1e-6f) << row.name << " " << value << " " << oversampling;
            }
}

// Every parameter swept from one end to the other and back while audio runs, with resets and
// switching off and on, at the edges of the rate range: the output stays finite, and the audio
// thread (which makes every design) allocates, locks and waits for nothing.
TEST (EqualiserModels, ParameterSweepsStayFiniteAndRealtimeSafeAtEveryRate)
{
    for (const auto& row : rows)
        for (float fs : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        {
            auto model = build (row, fs);
            const int count = parameterCount (*model);
            Noise noise;
            SampleBlock in[2], out[2];
            bool finite = true;
            {
                zor::test::RealtimeScope realtime;
                for (int index = 0; index < count; ++index)
                    for (int step = 0; step <= 64; ++step)
                    {
                        const float x = step <= 32 ? step / 32.0f : (64 - step) / 32.0f;
                        model->setNormalisedParameter (index, 0, x);
                        if (step == 40 && index % 5 == 0)
                            model->reset();
                        if (step == 50 && index % 7 == 0)
                            model->setActive (0);
                        if (step == 55)
                            model->setActive (1);
                        for (int i = 0; i < 32; ++i)
                            in[0][i] = in[1][i] = noise (0);
                        model->process (out, in, 0);
                        for (int i = 0; i < 32; ++i)
                            finite = finite && std::isfinite (out[0][i]) && std::isfinite (out[1][i]);
                    }

                // Every control at either end at once.
                for (float end : { 0.0f, 1.0f })
                {
                    for (int index = 0; index < count; ++index)
                        model->setNormalisedParameter (index, 0, end);
                    for (int b = 0; b < 1200; ++b)
                    {
                        for (int i = 0; i < 32; ++i)
                            in[0][i] = in[1][i] = (b * 32 + i) % 441 == 0 ? 1.0f : 0.3f * noise (0);
                        model->process (out, in, 0);
                        for (int i = 0; i < 32; ++i)
                            finite = finite && std::isfinite (out[0][i]) && std::isfinite (out[1][i]);
                    }
                }
            }
            EXPECT_TRUE (finite) << row.name << " at " << fs;
        }
}

TEST (EqualiserModels, SwitchedOffTheyDelayByTheirLatencyAndNothingElse)
{
    for (const auto& row : rows)
        for (int oversampling : { 0, 1 })
        {
            auto model = build (row, 44100.0f);
            model->setParameter (row.oversamplingIndex, 0, (float) oversampling);
            EffectInfo info;
            model->getInfo (info);
            const int delay = oversampling ? row.oversampledLatency : 0;
            EXPECT_EQ (info.latencySamples, delay) << row.name;

            model->setActive (0);
            std::vector<float> left, right;
            auto ramp = [] (int n) { return 0.001f * (float) (n + 1); };
            run (*model, 4, ramp, &left, &right);
            for (int n = 0; n < 128; ++n)
            {
                const float expected = n < delay ? 0.0f : ramp (n - delay);
                ASSERT_EQ (left[(size_t) n], expected) << row.name << " " << oversampling << " " << n;
                ASSERT_EQ (right[(size_t) n], expected) << row.name << " " << oversampling << " " << n;
            }
        }
}

TEST (EqualiserModels, MonoRunsOneChannelLikeTheLeftOfStereo)
{
    for (const auto& row : rows)
        for (int oversampling : { 0, 1 })
        {
            auto mono = build (row, 44100.0f, 1);
            auto stereo = build (row, 44100.0f, 2);
            for (auto* m : { mono.get(), stereo.get() })
            {
                m->setNormalisedParameter (row.oversamplingIndex, 0, (float) oversampling);
                m->setNormalisedParameter (2, 0, 0.8f);
                m->setNormalisedParameter (3, 0, 0.3f);
            }
            SampleBlock in[2], monoOut[2], stereoOut[2];
            monoOut[1].fill (1);
            Noise noise;
            for (int b = 0; b < 60; ++b)
            {
                for (int i = 0; i < 32; ++i)
                    in[0][i] = in[1][i] = noise (0);
                mono->process (monoOut, in, 0);
                stereo->process (stereoOut, in, 0);
                for (int i = 0; i < 32; ++i)
                {
                    ASSERT_EQ (monoOut[0][i], stereoOut[0][i]) << row.name << " " << b << " " << i;
                    ASSERT_EQ (stereoOut[1][i], stereoOut[0][i]) << row.name;
                    ASSERT_EQ (monoOut[1][i], 1.0f) << row.name;  // a mono model never writes a second channel
                }
            }
        }
}

// One thread moves every parameter, reads the meter and info, resets and switches the model
// while another processes (under -DZOR_TSAN=ON every unordered access fails the run). Once the
// last values are in and the glides have landed, the model sounds as one set up quietly does.
TEST (EqualiserModels, SettersRacingProcessingEndWhereAQuietModelIs)
{
    for (const auto& row : rows)
    {
        auto model = build (row, 44100.0f);
        const int count = parameterCount (*model);
        ProcessingThread audio (*model, { 2000, false, Noise().state });  // at least 2000 blocks of Noise

        std::uint32_t state = 7;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds (250) || round < 200; ++round)
        {
            setRandomParameters (*model, count, state);
            model->getMeterValue (0);
            EffectInfo info;
            model->getInfo (info);
            if (round % 7 == 0)
                model->reset();
            if (round % 11 == 0)
                model->setActive (round % 22 == 0 ? 0 : 1);
        }
        model->setActive (1);
        for (int i = 0; i < count; ++i)
            model->setNormalisedParameter (i, 0, spreadValue (i));
        audio.finish();
        EXPECT_TRUE (audio.allFinite()) << row.name;

        auto quiet = build (row, 44100.0f);
        for (int i = 0; i < count; ++i)
            quiet->setNormalisedParameter (i, 0, spreadValue (i));
        std::vector<float> a, b;
        for (auto* m : { model.get(), quiet.get() })
        {
            runSilence (*m, 1200);
            m->reset();
        }
        run (*model, 64, Noise(), &a);
        run (*quiet, 64, Noise(), &b);
        double peak = 0.0;
        for (float x : b)
            peak = std::max (peak, (double) std::fabs (x));
        ASSERT_GT (peak, 0.0) << row.name;
        // A lost write leaves a switch position or a gain behind and shows as a difference of
        // tenths of a dB or more; what the race may leave is the last bits of the smoothed
        // gains, which settle from wherever the race left them (seen up to -77 dB under the
        // peak on a loaded machine), hence -60 dB.
        for (size_t n = 0; n < a.size(); ++n)
            ASSERT_NEAR (a[n], b[n], 1e-3 * peak) << row.name << " " << n;
    }
}
