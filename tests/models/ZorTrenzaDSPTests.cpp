#include "ChorusTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeGuard.h"

#include "models/ModelFactory.h"
#include "models/ParameterTables.h"
#include "models/ZorTrenzaDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace zor::test;

namespace
{
    enum
    {
        pInputMode = 0, pInLevel = 1, pEqOn = 2, pRandom = 9, pTimelineSync = 10, pDual = 11, pStereo = 12,
        pMix = 13, pOutLevel = 14, pEnsemble1SpeedEnv = 18, pDimension1Speed = 37, pDimension1Division = 38,
        pDimension1Sync = 39, pDimension1Depth = 41, pDimension1Amount = 44, pDimension2Amount = 57
    };

    // The "Stereo" setting at which the width stage passes both channels unchanged (w = 1).
    constexpr float unityStereo = -6.1032864f;

    std::unique_ptr<ZorTrenzaDSP> makeTrenza (int inputs = 2, float rate = 44100.0f)
    {
        std::unique_ptr<ZorTrenzaDSP> model (static_cast<ZorTrenzaDSP*> (createEffectModel (418)));
        model->prepare (inputs, 2, rate);
        return model;
    }

    float noise (std::uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 16777216.0f - 0.5f;
    }

    /** Runs blocks with input(n, channel); appends the outputs. */
    template <typename Input>
    void run (ZorTrenzaDSP& m, int blocks, Input&& input, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr,
              int firstSample = 0)
    {
        SampleBlock in[2], out[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
            {
                const int n = firstSample + b * 32 + i;
                in[0][i] = input (n, 0);
                in[1][i] = input (n, 1);
            }
            m.process (out, in, 0);
            for (int i = 0; i < 32; ++i)
            {
                if (left != nullptr)
                    left->push_back (out[0][i]);
                if (right != nullptr)
                    right->push_back (out[1][i]);
            }
        }
    }

    auto noiseInput()
    {
        return [state = std::uint32_t { 5 }] (int, int channel) mutable
        {
            const float x = noise (state);
            return channel == 0 ? x : 0.7f * x;
        };
    }
}

TEST (ZorTrenzaDSP, FactoryBuildsItWithATempoSyncedTableOfSeventyEight)
{
    std::unique_ptr<TEffect> model (createEffectModel (418));
    ASSERT_NE (model, nullptr);
    EffectInfo info;
    EXPECT_EQ (model->getInfo (info), ZorTrenzaDSPParameterTable);
    EXPECT_EQ (info.parameterCount, 78);
    EXPECT_EQ (info.kindCode, 1);
    EXPECT_EQ (info.tempoSynced, 1);
    EXPECT_EQ (info.latencySamples, 0);

    // Clamping at the edges, query-only conversions, out-of-range indices.
    EXPECT_FLOAT_EQ (model->setParameter (pMix, 0, 250.0f), 1.0f);
    EXPECT_FLOAT_EQ (model->setParameter (pStereo, 1, -500.0f), 0.0f);
    EXPECT_FLOAT_EQ (model->setNormalisedParameter (pDimension1Speed, 1, 1.0f), 2.5f);
    EXPECT_EQ (model->setParameter (78, 0, 1.0f), -1.0f);
    EXPECT_EQ (model->setParameter (-1, 0, 1.0f), -1.0f);
    EXPECT_EQ (model->getMeterValue (100), -1000.0f);
    EXPECT_EQ (model->getMeterValue (0), -10000.0f);  // silent meters

    for (int i = 0; i < 16; ++i)
        EXPECT_GT (ZorTrenzaDSP::trenzaDivisionTable[i], 0.0f);
    EXPECT_FLOAT_EQ (ZorTrenzaDSP::trenzaDivisionTable[3], 1.0f);
    EXPECT_FLOAT_EQ (ZorTrenzaDSP::trenzaDivisionTable[15], 0.0416667f);
}

// getMeterValue for a parameter: its setting (-1..1) times the present envelope; the envelope
// of a steady sine settles at 6 · the rms of its 240 Hz high-pass.
TEST (ZorTrenzaDSP, ParameterMetersScaleTheirSettingByTheEnvelope)
{
    auto m = makeTrenza (1);
    m->setParameter (pEnsemble1SpeedEnv, 0, 100.0f);
    run (*m, 2000, [] (int n, int) { return 0.1f * std::sin (2.0f * 3.14159265f * 1000.0f * (float) n / 44100.0f); });
    const float e = m->getEnvelope();
    const double highPass = 1000.0 / std::sqrt (1000.0 * 1000.0 + 240.0 * 240.0);  // first order, near enough at 1 kHz
    EXPECT_NEAR (e, 6.0 * 0.1 / std::sqrt (2.0) * highPass, 0.02 * e);
    EXPECT_FLOAT_EQ (m->getMeterValue (pEnsemble1SpeedEnv), e);
    m->setParameter (pEnsemble1SpeedEnv, 0, -100.0f);
    EXPECT_FLOAT_EQ (m->getMeterValue (pEnsemble1SpeedEnv), -e);
    EXPECT_GT (m->getMeterValue (0), -40.0f);
}

// out = wet·W + dry·in with the mix law: below 50 % the wet part rises to full, above it the
// dry part falls to none; W measured from a 100 % twin.
TEST (ZorTrenzaDSP, MixFollowsItsTwoSlopesAndOutLevelScalesBoth)
{
    struct Case
    {
        float mix, outDb, wet, dry;
    };
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1.0f }, { 25.0f, 0.0f, 0.5f, 1.0f }, { 50.0f, 0.0f, 1.0f, 1.0f },
        { 75.0f, 0.0f, 1.0f, 0.5f }, { 100.0f, 0.0f, 1.0f, 0.0f }, { 50.0f, -6.0f, g, g },
    };
    for (const auto& c : cases)
    {
        auto wetOnly = makeTrenza(), model = makeTrenza();
        wetOnly->setParameter (pMix, 0, 100.0f);
        model->setParameter (pMix, 0, c.mix);
        model->setParameter (pOutLevel, 0, c.outDb);
        std::vector<float> w, y;
        auto input = noiseInput();
        auto input2 = noiseInput();
        run (*wetOnly, 400, input, &w);
        run (*model, 400, input2, &y);
        auto check = noiseInput();
        double worst = 0.0;
        for (size_t n = 0; n < y.size(); ++n)
        {
            const float x = check ((int) n, 0);
            check ((int) n, 1);
            if (n >= 300 * 32)
                worst = std::max (worst, (double) std::fabs (y[n] - (c.wet * w[n] + c.dry * x)));
        }
        EXPECT_LT (worst, 1e-5) << c.mix << " " << c.outDb;
    }
}

// Width: the sum of the channels is kept and their difference scaled by w = 1.065 · 2n, so
// "Stereo" -100 gives mono and +100 twice the difference of 0.
TEST (ZorTrenzaDSP, StereoScalesTheDifferenceOfTheChannels)
{
    std::vector<float> l[3], r[3];
    const float settings[3] = { -100.0f, 0.0f, 100.0f };
    for (int k = 0; k < 3; ++k)
    {
        auto m = makeTrenza();
        m->setParameter (pMix, 0, 100.0f);
        m->setParameter (pStereo, 0, settings[k]);
        run (*m, 400, noiseInput(), &l[k], &r[k]);
    }
    double sumError = 0.0, monoError = 0.0, ratioError = 0.0, energy = 0.0;
    for (size_t n = 300 * 32; n < l[0].size(); ++n)
    {
        sumError = std::max (sumError, (double) std::fabs ((l[2][n] + r[2][n]) - (l[1][n] + r[1][n])));
        monoError = std::max (monoError, (double) std::fabs (l[0][n] - r[0][n]));
        ratioError = std::max (ratioError, (double) std::fabs ((l[2][n] - r[2][n]) - 2.0f * (l[1][n] - r[1][n])));
        energy = std::max (energy, (double) std::fabs (l[1][n] - r[1][n]));
    }
    EXPECT_GT (energy, 1e-3);
    EXPECT_LT (sumError, 1e-5);
    EXPECT_LT (monoError, 1e-6);
    EXPECT_LT (ratioError, 1e-5);
}

// Dual: the right channel crosses from the first engine to the second in 0.2 s (32/(0.2·fs)
// per block) and back; measured with the first engine at two amounts, so the first engine's
// share of the right output is (X - Y)/(half of the single-engine output).
TEST (ZorTrenzaDSP, DualCrossfadesTheRightChannelInAFifthOfASecond)
{
    for (float fs : { 44100.0f, 96000.0f })
    {
        auto x = makeTrenza (2, fs), y = makeTrenza (2, fs), z = makeTrenza (2, fs);
        for (auto* m : { x.get(), y.get(), z.get() })
        {
            m->setParameter (pMix, 0, 100.0f);
            m->setParameter (pStereo, 0, unityStereo);
            m->setParameter (pDimension2Amount, 0, 30.0f);
            m->setParameter (pDimension1Amount, 0, 50.0f);
        }
        y->setParameter (pDimension1Amount, 0, 25.0f);  // half the first engine's level

        const int settle = 400, on = 600, blocks = settle + 2 * on;
        const int onBlock = settle, offBlock = settle + on;
        std::vector<float> rx, ry, rz;
        auto feed = [&] (ZorTrenzaDSP& m, std::vector<float>& right, bool switches)
        {
            auto input = noiseInput();
            for (int b = 0; b < blocks; ++b)
            {
                if (switches && b == onBlock)
                    m.setParameter (pDual, 0, 1.0f);
                if (switches && b == offBlock)
                    m.setParameter (pDual, 0, 0.0f);
                run (m, 1, input, nullptr, &right, b * 32);
            }
        };
        feed (*x, rx, true);
        feed (*y, ry, true);
        feed (*z, rz, false);

        const double step = 32.0 / (0.2 * fs);
        for (int b = onBlock - 2; b < blocks; b += 7)
        {
            double num = 0.0, den = 0.0;
            for (int i = 0; i < 32; ++i)
            {
                const size_t n = (size_t) (32 * b + i);
                num += (rx[n] - ry[n]) * 0.5 * rz[n];
                den += 0.25 * rz[n] * rz[n];
            }
            const double level = 1.0 - num / den;
            const double expected = b < offBlock ? std::clamp ((b - onBlock + 1) * step, 0.0, 1.0)
                                                 : std::clamp (1.0 - (b - offBlock + 1) * step, 0.0, 1.0);
            EXPECT_NEAR (level, expected, 1e-3) << fs << " block " << b;
        }
    }

    // Before the first block the switch takes effect at once; afterwards it fades.
    auto early = makeTrenza(), late = makeTrenza();
    early->setParameter (pDual, 0, 1.0f);
    run (*late, 1, [] (int, int) { return 0.0f; });
    late->setParameter (pDual, 0, 1.0f);
    run (*early, 1, [] (int, int) { return 0.0f; });
    run (*late, 1, [] (int, int) { return 0.0f; });
    EXPECT_EQ (early->getDualLevel(), 1.0f);
    EXPECT_NEAR (late->getDualLevel(), 32.0f / (0.2f * 44100.0f), 1e-7f);
}

// Switching off fades to the dry signal by 0.0002 per block while the engines run on;
// switching on fades back. T measured against an always-on twin (at 100 % mix: out = T·W +
// (1 - T)·in).
TEST (ZorTrenzaDSP, SwitchingOffFadesToDryInFiveThousandBlocksAndBack)
{
    auto m = makeTrenza(), twin = makeTrenza();
    for (auto* p : { m.get(), twin.get() })
        p->setParameter (pMix, 0, 100.0f);
    std::vector<float> y, w;
    auto a = noiseInput(), b = noiseInput();
    run (*m, 100, a, &y);
    run (*twin, 100, b, &w);
    m->setActive (0);
    EXPECT_EQ (m->isActive(), 0);
    run (*m, 6000, a, &y, nullptr, 3200);
    m->setActive (1);
    run (*m, 3000, a, &y, nullptr, 3200 + 6000 * 32);
    run (*twin, 9000, b, &w, nullptr, 3200);

    auto in = noiseInput();
    std::vector<float> x;
    for (size_t n = 0; n < y.size(); ++n)
    {
        x.push_back (in ((int) n, 0));
        in ((int) n, 1);
    }
    for (int block : { 100, 1000, 2599, 4999, 5000, 5500, 6100, 6600, 7600, 8999 })
    {
        double num = 0.0, den = 0.0;
        for (int i = 0; i < 32; ++i)
        {
            const size_t n = (size_t) (32 * block + i);
            num += (y[n] - x[n]) * (w[n] - x[n]);
            den += (w[n] - x[n]) * (w[n] - x[n]);
        }
        const int off = block - 100 + 1;  // blocks processed since setActive (0)
        const double expected = block < 6100 ? std::max (0.0, 1.0 - 0.0002 * off) : std::min (1.0, 0.0002 * (block - 6100 + 1));
        EXPECT_NEAR (num / den, expected, 1e-3) << block;
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (y[(size_t) (32 * 5500 + i)], x[(size_t) (32 * 5500 + i)]);  // dry only
}

// The dimension sweep's period read from the output at two tempi: the engine's own sync or
// "Timeline Sync" follow the tempo through the division (bpm/(bars·240) Hz); with neither the
// speed control holds, and the timeline switch leaves "Dual" alone.
TEST (ZorTrenzaDSP, SyncedSweepFollowsSetTempoThroughTheDivision)
{
    struct Case
    {
        bool engineSync, timelineSync;
        int division;
        float bpm, expectedHz;
    };
    const Case cases[] = {
        { true, false, 3, 120.0f, 0.5f }, { true, false, 3, 90.0f, 0.375f },
        { false, true, 5, 120.0f, 1.0f }, { false, true, 5, 150.0f, 1.25f },
        { false, false, 5, 150.0f, 0.7f },
    };
    for (const auto& c : cases)
    {
        auto m = makeTrenza();
        m->setParameter (pMix, 0, 100.0f);
        m->setParameter (pStereo, 0, -100.0f);  // mono: both outputs carry the left voice alone
        m->setParameter (pDimension1Speed, 0, 0.7f);
        m->setParameter (pDimension1Division, 0, (float) c.division);
        m->setParameter (pDimension1Sync, 0, c.engineSync ? 1.0f : 0.0f);
        m->setParameter (pTimelineSync, 0, c.timelineSync ? 1.0f : 0.0f);
        m->setTempo (c.bpm);
        for (int e = 0; e < 2; ++e)
            bypassFilters (m->getDimensionEngine (e));

        const int spacing = 512;
        std::vector<float> left, right;
        const int blocks = (int) (3.2f / c.expectedHz * 44100.0f / 32.0f);
        run (*m, blocks, [] (int n, int ch) { return ch == 0 && n % 512 == 0 ? 1e-3f : 0.0f; }, &left, &right);
        EXPECT_EQ (m->getDualLevel(), 0.0f);

        // Crossings of the sweep's middle (base + range/2 at depth 50 %), by interpolation.
        const double middle = (0.0041 + 0.00298 / 2.0) * 44100.0;
        std::vector<double> crossings;
        double previous = 0.0, previousTime = 0.0;
        for (int n = 8 * spacing; n + spacing <= (int) right.size(); n += spacing)
        {
            const auto blips = findBlips (right, n, spacing, 1e-5f);
            ASSERT_EQ (blips.size(), 1u);
            const double d = blips[0].delay - middle;
            if (n > 8 * spacing && (d > 0.0) != (previous > 0.0))
                crossings.push_back (previousTime + (n - previousTime) * previous / (previous - d));
            previous = d;
            previousTime = n;
        }
        ASSERT_GE (crossings.size(), 4u);
        const double period = 2.0 * (crossings.back() - crossings.front()) / (double) (crossings.size() - 1) / 44100.0;
        EXPECT_NEAR (1.0 / period, c.expectedHz, 0.005 * c.expectedHz) << c.bpm;
    }
}

// Input mode picks the engine; switching away stops it where it was, and it resumes from
// that state.
TEST (ZorTrenzaDSP, InputModeSelectsAnEngineAndLeavesTheOthersAsTheyWere)
{
    auto m = makeTrenza();
    run (*m, 50, noiseInput());
    const auto phase = m->getDimensionEngine (0).oscillator.phase;
    const auto written = m->getDimensionEngine (0).combs[0].writePos;
    const auto ensemblePhase = m->getEnsembleEngine (0).oscillators[0].phase;

    m->setParameter (pInputMode, 0, 1.0f);
    run (*m, 37, noiseInput());
    EXPECT_EQ (m->getDimensionEngine (0).oscillator.phase, phase);
    EXPECT_EQ (m->getDimensionEngine (0).combs[0].writePos, written);
    EXPECT_NE (m->getEnsembleEngine (0).oscillators[0].phase, ensemblePhase);

    m->setParameter (pInputMode, 0, 0.0f);
    run (*m, 1, noiseInput());
    EXPECT_NE (m->getDimensionEngine (0).oscillator.phase, phase);
}

// One input feeds both sides: the same as a stereo input carrying it twice (with the envelope
// amounts at 0, where the envelope's input scale does not matter).
TEST (ZorTrenzaDSP, MonoInputFeedsBothSidesOfEveryEngine)
{
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        auto mono = makeTrenza (1), stereo = makeTrenza (2);
        for (auto* m : { mono.get(), stereo.get() })
            m->setParameter (pInputMode, 0, mode);
        std::vector<float> ml, mr, sl, sr;
        std::uint32_t s1 = 3, s2 = 3;
        run (*mono, 200, [&] (int, int ch) { return ch == 0 ? noise (s1) : 0.0f; }, &ml, &mr);
        float held = 0.0f;
        run (*stereo, 200, [&] (int, int ch) { if (ch == 0) held = noise (s2); return held; }, &sl, &sr);
        for (size_t n = 0; n < ml.size(); ++n)
        {
            ASSERT_FLOAT_EQ (ml[n], sl[n]) << mode << " " << n;
            ASSERT_FLOAT_EQ (mr[n], sr[n]) << mode << " " << n;
        }
    }
}

// Reset clears meters, envelope and every line and filter but keeps the settings and glides.
TEST (ZorTrenzaDSP, ResetClearsStatesAndKeepsSettings)
{
    auto m = makeTrenza();
    m->setParameter (pMix, 0, 100.0f);
    m->setParameter (pEnsemble1SpeedEnv, 0, 100.0f);
    run (*m, 200, noiseInput());
    ASSERT_GT (m->getMeterValue (0), -60.0f);
    m->reset();
    std::vector<float> out;
    run (*m, 40, [] (int, int) { return 0.0f; }, &out);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (m->getMeterValue (pEnsemble1SpeedEnv), 1e-6f);  // the envelope back at its floor
    EXPECT_LT (m->getMeterValue (0), -60.0f);
}

// The robustness table: every rate from 22050 to 192000 Hz and every engine, dual on.
// Silence gives silence; NaN, infinity and 1e30 bursts leave the output finite once the input
// is (and after a reset); every parameter swept from end to end keeps it finite and neither
// allocates nor blocks.
TEST (ZorTrenzaDSP, RobustAcrossRatesBadInputAndParameterSweeps)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f };
    for (float fs : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (float mode : { 0.0f, 1.0f, 2.0f })
        {
            auto m = makeTrenza (2, fs);
            m->setParameter (pInputMode, 0, mode);
            m->setParameter (pDual, 0, 1.0f);
            m->setParameter (pRandom, 0, 100.0f);
            m->setParameter (pEqOn, 0, 1.0f);

            std::vector<float> l, r;
            run (*m, 100, [] (int, int) { return 0.0f; }, &l, &r);
            for (size_t n = 0; n < l.size(); ++n)
                ASSERT_TRUE (l[n] == 0.0f && r[n] == 0.0f) << fs << " " << mode;

            for (float value : bad)
            {
                l.clear();
                r.clear();
                run (*m, 3, [value] (int n, int) { return n % 7 == 0 ? value : 0.3f; });
                run (*m, 300, noiseInput(), &l, &r);
                for (size_t n = 0; n < l.size(); ++n)
                    ASSERT_TRUE (std::isfinite (l[n]) && std::isfinite (r[n])) << fs << " " << mode << " " << value;
            }
            m->reset();

            SampleBlock in[2], out[2];
            std::uint32_t state = 11;
            RealtimeScope realtime;
            AllocationCounter::Scope allocations;
            for (int step = 0; step <= 20; ++step)
                for (int i = 0; i < ZorTrenzaDSPParameterCount; ++i)
                {
                    if (i == pInputMode || i == pEqOn)
                        continue;
                    m->setNormalisedParameter (i, 0, (float) step / 20.0f);
                    for (int k = 0; k < 32; ++k)
                        in[0][k] = in[1][k] = noise (state);
                    m->process (out, in, 0);
                    for (int k = 0; k < 32; ++k)
                        ASSERT_TRUE (std::isfinite (out[0][k]) && std::isfinite (out[1][k])) << fs << " " << i;
                }
            m->setTempo (0.0f);
            m->setActive (0);
            m->process (out, in, 0);
            EXPECT_EQ (allocations.count(), 0u);
        }
}
