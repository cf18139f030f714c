// The vocal channel strip as a chain: section switching and solos, latency and the bypass,
// channel handling, the query channel, tempo, and the mic pre, tape and delay sections (the
// last two with a recording stand-in for the stage they wrap).

#include "VocalTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace zor::test;

namespace
{
    float noise (int n)
    {
        std::uint32_t s = (std::uint32_t) n * 2654435761u + 12345u;
        s ^= s >> 13;
        s *= 1274126177u;
        return (float) (s >> 8) / 16777216.0f - 0.5f;
    }

    float maxDifference (const std::vector<float>& a, const std::vector<float>& b, int shift = 0)
    {
        float d = 0.0f;
        for (std::size_t i = (std::size_t) shift; i < a.size(); ++i)
            d = std::max (d, std::fabs (a[i] - b[i - (std::size_t) shift]));
        return d;
    }

    /** A stage that records what it is told and outputs gain x its input. */
    class RecordingStage : public TEffect
    {
    public:
        explicit RecordingStage (const ParameterDescriptor* t, int n, float g) : table (t), count (n), gain (g) {}
        void reset() override {}
        const ParameterDescriptor* getInfo (EffectInfo& info) override
        {
            info.parameterTable = table;
            info.parameterCount = count;
            return table;
        }
        float setNormalisedParameter (int index, int, float n) override
        {
            normalised[table[index].name] = n;
            return setParameter (index, 0, parameterNormalisedToPlain (&table[index], n));
        }
        float setParameter (int index, int, float plain) override
        {
            plainValues[table[index].name] = plain;
            return 0.0f;
        }
        void setTempo (float bpm) override { tempo = bpm; }
        void process (SampleBlock* out, SampleBlock* in, int) override
        {
            for (int c = 0; c < 2; ++c)
                blockCopyScaled (out[c].data, in[c].data, gain);
        }

        const ParameterDescriptor* table;
        int count;
        float gain;
        float tempo = 0.0f;
        std::map<std::string, float> plainValues, normalised;
    };
}

TEST (ZorVocalChain, SectionsOffPassTheInputTimesTheMasterGains)
{
    for (int channels : { 1, 2 })
    {
        VocalChain chain (channels, channels);
        chain.only ({});
        chain.silence (10);
        auto out = chain.run (2048, noise);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (out[(std::size_t) i], noise (320 + i)) << channels;

        chain.set (61, -6.0f);
        chain.silence (200);
        out = chain.run (64, noise);
        EXPECT_NEAR (out[10], noise (chain.position - 64 + 10) * std::pow (10.0f, -6.0f / 20.0f), 1e-6f);
    }
}

TEST (ZorVocalChain, SoloRunsOnlyTheSoloedSectionAndPowerStillMutesIt)
{
    VocalChain chain;
    chain.only ({ 0, 1, 3, 4, 5, 6, 8 });
    chain.set (36, 12.0f);      // EQ low gain: audibly different from the input
    chain.set (33, 1.0f);       // EQ solo
    chain.silence (300);

    std::vector<float> states (9);
    ASSERT_EQ (chain.model->getResponseCurve (4, states.data(), 9), 9);
    for (int s = 0; s < 9; ++s)
    {
        int state = 0;
        std::memcpy (&state, &states[(std::size_t) s], sizeof state);
        EXPECT_EQ (state, s == 5 ? 2 : (s == 2 || s == 7) ? 0 : 1) << s;
    }

    // Only the EQ runs: the output is the equaliser's alone (compare with a chain running just it).
    VocalChain reference;
    reference.only ({ 5 });
    reference.set (36, 12.0f);
    reference.silence (300);
    const auto a = chain.run (4096, noise);
    const auto b = reference.run (4096, noise);
    EXPECT_LT (maxDifference (a, b), 1e-6f);

    // Switching the soloed EQ off runs nothing at all.
    chain.set (32, 0.0f);
    chain.silence (2);
    const auto c = chain.run (1024, noise);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (c[(std::size_t) i], noise (chain.position - 1024 + i));
}

TEST (ZorVocalChain, OversamplingLatencyAndTheDelayedBypass)
{
    for (auto [setting, latency] : { std::pair { 0, 0 }, std::pair { 1, 3 }, std::pair { 2, 4 } })
    {
        VocalChain chain;
        chain.only ({ 0 });        // the mic pre at unity: only the oversampling filters act
        chain.set (64, (float) setting);
        chain.silence (2);
        EffectInfo info;
        chain.model->getInfo (info);
        EXPECT_EQ (info.latencySamples, latency);
        EXPECT_EQ (chain.model->getOversamplingFactor(), setting == 0 ? 1 : setting == 1 ? 2 : 4);

        // The processed path peaks `latency` samples late; so does the inactive bypass.
        auto impulse = [start = chain.position] (int n) { return n == start + 64 ? 1.0f : 0.0f; };
        const auto out = chain.run (256, impulse);
        const auto peak = std::max_element (out.begin(), out.end(), [] (float x, float y) { return std::fabs (x) < std::fabs (y); }) - out.begin();
        EXPECT_NEAR ((double) peak, 64.0 + latency, 1.0) << setting;

        chain.model->setActive (0);
        auto impulse2 = [start = chain.position] (int n) { return n == start + 64 ? 1.0f : 0.0f; };
        const auto bypassed = chain.run (256, impulse2);
        EXPECT_EQ (bypassed[(std::size_t) (64 + latency)], 1.0f) << setting;
    }
}

TEST (ZorVocalChain, MonoInputGivesTwoEqualOutputsUntilTheSpace)
{
    VocalChain chain (1, 2);
    chain.only ({ 0, 3, 4, 5, 8 });
    chain.set (28, 12.0f);
    chain.silence (50);
    std::vector<float> right;
    const auto left = chain.run (4096, noise, &right);
    EXPECT_EQ (maxDifference (left, right), 0.0f);

    chain.set (43, 1.0f);          // the space makes them differ (a stereo response)
    chain.set (46, 10.0f);
    chain.silence (100);
    const auto l2 = chain.run (8192, noise, &right);
    EXPECT_GT (maxDifference (l2, right), 1e-3f);
}

TEST (ZorVocalChain, QueryChannel)
{
    VocalChain chain;
    float f = 22.0f;
    EXPECT_EQ (chain.model->getResponseCurve (3, &f, 325), 0);
    f = 0.0f;
    EXPECT_EQ (chain.model->getResponseCurve (5, &f, 325), 22);
    f = 325.0f;
    EXPECT_EQ (chain.model->getResponseCurve (5, &f, 325), (int) (22.0f * 909.0909f));

    // The EQ curve writes at most count values, whatever the kind.
    chain.set (38, 9.0f);
    std::vector<float> data (400, 12345.0f);
    EXPECT_EQ (chain.model->getResponseCurve (2, data.data(), 100), 100);
    EXPECT_EQ (data[100], 12345.0f);
    EXPECT_EQ (chain.model->getResponseCurve (2, data.data(), 400), 325);
    EXPECT_EQ (data[325], 12345.0f);
    std::vector<float> states (4, 12345.0f);
    chain.model->getResponseCurve (4, states.data(), 3);
    EXPECT_EQ (states[3], 12345.0f);

    // The curve is the product of the bands: the mid peak shows at its frequency (700 Hz).
    float at700 = 700.0f;
    const int p = chain.model->getResponseCurve (3, &at700, 325);
    EXPECT_NEAR (data[(std::size_t) p], 16.0f * 0.6f, 0.6f);
    EXPECT_NEAR (data[0], 0.0f, 0.2f);

    // Band positions and levels of the analyser.
    std::vector<float> bands (325);
    const int bandCount = chain.model->getResponseCurve (0, bands.data(), 325);
    EXPECT_GT (bandCount, 50);
    int previous = -1;
    for (int k = 0; k < bandCount; ++k)
    {
        int position = 0;
        std::memcpy (&position, &bands[(std::size_t) k], sizeof position);
        EXPECT_GT (position, previous);
        previous = position;
    }
    EXPECT_EQ (chain.model->getResponseCurve (1, bands.data(), 10), 10);
}

TEST (ZorVocalChain, TempoReachesTheDelaySection)
{
    VocalChain chain;
    chain.model->setTempo (93.0f);
    chain.silence (1);
    EXPECT_EQ (chain.model->getTempoApplied(), 93.0f);
    chain.model->setTempo (140.0f);
    chain.silence (1);
    EXPECT_EQ (chain.model->getTempoApplied(), 140.0f);

    auto stage = std::make_unique<RecordingStage> (MultiHeadDrumEchoParameterTable, MultiHeadDrumEchoParameterCount, 1.0f);
    auto* recorder = stage.get();
    VocalDelay delay (std::move (stage));
    delay.setTempo (77.0f);
    EXPECT_EQ (recorder->tempo, 77.0f);
}

TEST (ZorVocalChain, DelaySectionSetsItsEchoAndLevel)
{
    auto stage = std::make_unique<RecordingStage> (MultiHeadDrumEchoParameterTable, MultiHeadDrumEchoParameterCount, 1.0f);
    auto* echo = stage.get();
    VocalDelay delay (std::move (stage));
    EXPECT_EQ (echo->plainValues["Mix"], 4.0f);
    EXPECT_EQ (echo->plainValues["Time"], 0.33f);
    EXPECT_EQ (echo->plainValues["sync_speed"], 5.0f);

    struct { int model; const char* name; float value; } rows[] = {
        { 3, "Feedback Top", 0.0f }, { 3, "Feedback Bot", 0.0f }, { 4, "EQ1 Freq", 524.0f },
        { 4, "EQ2 Gain", -1.7f }, { 6, "Selector Top", 2.0f }, { 1, "2nd Time Mult", 1.15f }, { 6, "Tone", -2.0f },
    };
    for (const auto& r : rows)
    {
        delay.setModel (r.model);
        EXPECT_EQ (echo->plainValues[r.name], r.value) << r.model << " " << r.name;
    }

    delay.setAmount (0.0f);
    EXPECT_EQ (echo->normalised["Mix"], 0.0f);
    delay.setAmount (1.0f);
    SampleBlock io[2];
    for (int b = 0; b < 300; ++b)
    {
        io[0].fill (1);
        io[1].fill (1);
        delay.process (io, 2);
    }
    EXPECT_NEAR (io[0][0], std::pow (10.0f, 4.0f / 20.0f), 1e-4f);
    delay.setTime (0.5f);
    delay.setSync (1.0f);
    EXPECT_EQ (echo->plainValues["Time"], 0.5f);
    EXPECT_EQ (echo->plainValues["sync_onoff"], 1.0f);
}

TEST (ZorVocalChain, DelaySectionFollowsTheTempoWithTheDrumEcho)
{
    // The section's own drum echo, synced: an impulse's first echo comes back after a time
    // that scales with the beat, so 90 bpm puts it 120/90 times as late as 120 bpm.
    auto firstEchoAt = [] (float bpm)
    {
        VocalDelay delay (makeVocalEchoStage());
        EXPECT_NE (delay.getStage(), nullptr);
        delay.prepare (2, 44100.0f);
        delay.setAmount (1.0f);
        delay.setSync (1.0f);
        delay.setTempo (bpm);
        SampleBlock io[2];
        const int quiet = 40;  // the impulse itself and the dry path's first samples
        for (int b = 0; b < 44100 * 3 / 32; ++b)
        {
            io[0].fill (0);
            io[1].fill (0);
            if (b == 4)
                io[0][0] = io[1][0] = 1.0f;
            delay.process (io, 2);
            for (int i = 0; i < 32; ++i)
            {
                const int n = (b - 4) * 32 + i;
                if (n > quiet && std::fabs (io[0][i]) > 0.02f)
                    return n / 44100.0;
            }
        }
        return -1.0;
    };

    const double at120 = firstEchoAt (120.0f);
    const double at90 = firstEchoAt (90.0f);
    ASSERT_GT (at120, 0.05) << at120;
    std::printf ("first echo: %.4f s at 120 bpm, %.4f s at 90 bpm\n", at120, at90);
    EXPECT_NEAR (at90 / at120, 120.0 / 90.0, 0.02);
}

TEST (ZorVocalChain, MicPreUnityAndPhase)
{
    VocalChain chain;
    chain.only ({ 0 });
    chain.silence (300);
    const auto out = chain.run (1024, noise);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (out[(std::size_t) i], noise (chain.position - 1024 + i), 1e-6f);

    chain.set (4, 1.0f);
    chain.silence (300);
    const auto inverted = chain.run (1024, noise);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (inverted[(std::size_t) i], -noise (chain.position - 1024 + i), 1e-6f);

    // A tube voicing changes the sound, and stays finite on a loud input.
    chain.set (4, 0.0f);
    chain.set (2, 2.0f);
    chain.set (3, 15.0f);
    chain.silence (300);
    const auto driven = chain.run (4096, [] (int n) { return 0.9f * (float) std::sin (n * 0.05); });
    float peak = 0.0f;
    for (float x : driven)
        peak = std::max (peak, std::fabs (x));
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.1f);
}

TEST (ZorVocalChain, TapeBlendsOnce)
{
    // Blend 0 returns the input times the tape level, whatever the model.
    for (int model : { 0, 4, 7, 8, 9 })
    {
        VocalChain chain;
        chain.only ({ 1 });
        chain.set (8, (float) model);
        chain.set (9, 12.0f);
        chain.set (10, 0.0f);
        chain.set (11, -6.0f);
        chain.silence (400);
        const auto out = chain.run (1024, noise);
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (out[(std::size_t) i], noise (chain.position - 1024 + i) * std::pow (10.0f, -6.0f / 20.0f), 1e-5f) << model;

        if (model < 8)
            continue;
        // Full blend: the saturator's output alone (it clips a loud sine).
        chain.set (10, 10.0f);
        chain.set (11, 0.0f);
        chain.silence (400);
        const auto clipped = chain.run (4096, [] (int n) { return 0.9f * (float) std::sin (n * 0.03); });
        float peak = 0.0f;
        for (float x : clipped)
            peak = std::max (peak, std::fabs (x));
        EXPECT_LT (peak, 0.9f * std::pow (10.0f, 12.0f / 20.0f) * 0.5f) << model;
    }

    // The section blends the stage's (fully processed) output once: 2x at blend 0.25 gives
    // 2x + (x - 2x) x 0.75 = 1.25x.
    auto stage = std::make_unique<RecordingStage> (CakeTapeSimParameterTable, CakeTapeSimParameterCount, 2.0f);
    auto* tapeStage = stage.get();
    VocalTape tape (std::move (stage));
    tape.prepare (2, 44100.0f);
    tape.setModel (4);
    EXPECT_EQ (tapeStage->plainValues["Tape Speed"], 1.0f);
    EXPECT_EQ (tapeStage->plainValues["Bias"], 1.0f);
    tape.setAmount (5.0f);
    EXPECT_EQ (tapeStage->plainValues["Rec Level"], 2.0f);
    EXPECT_EQ (tapeStage->plainValues["Play Back Level"], -2.0f);
    tape.setBlend (0.25f);
    EXPECT_EQ (tapeStage->normalised["Blend"], 0.25f);

    alignas (16) float left[32], right[32];
    float* slices[2] = { left, right };
    for (int i = 0; i < 32; ++i)
        left[i] = right[i] = 0.1f * (float) i;
    tape.process (slices, 2);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ (left[i], 0.125f * (float) i);
}
