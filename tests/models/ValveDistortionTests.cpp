#include "StageTestSupport.h"

#include "models/ModelFactory.h"
#include "models/ParameterTables.h"
#include "models/ValveDistortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace zor::test;

namespace
{
    constexpr double fs = 44100.0;
    enum { pDrive = 0, pOverdrive = 1, pType = 2, pBias = 3, pFilter = 4, pLevel = 5, pDamping = 6, pParallel = 7, pHpf = 10 };

    std::unique_ptr<ValveDistortion> makeValve (int type, float drive, float bias, float parallel = 100.0f)
    {
        auto m = std::make_unique<ValveDistortion>();
        m->prepare (1, 1, (float) fs);
        m->setParameter (pType, 0, (float) type);
        m->setParameter (pDrive, 0, drive);
        m->setParameter (pBias, 0, bias);
        m->setParameter (pParallel, 0, parallel);
        m->setParameter (pLevel, 0, 0.0f);
        runModel (*m, 1, [] (int, int) { return 0.0f; });
        m->reset();  // during the fade-out: the type applies at once
        return m;
    }

    /** Amplitudes of harmonics 1..5 of a steady sine at f through the model. */
    std::vector<double> harmonics (ValveDistortion& m, double f, float amplitude)
    {
        std::vector<std::vector<float>> out (1);
        const int n = 44100;
        runModel (m, 400 + n / 32 + 1, [&] (int i, int) { return amplitude * (float) std::sin (twoPiD * f * i / fs); }, &out);
        std::vector<double> h;
        for (int k = 1; k <= 5; ++k)
            h.push_back (std::abs (componentAt (out[0], 400 * 32, n, k * f, fs)));
        return h;
    }
}

// Silent until "Level" is set; latency 4 at every setting.
TEST (ValveDistortion, FactoryBuildsItSilentUntilLevelIsSet)
{
    std::unique_ptr<TEffect> model (createEffectModel (329));
    ASSERT_NE (model, nullptr);
    EffectInfo info;
    EXPECT_EQ (model->getInfo (info), ValveDistortionParameterTable);
    EXPECT_EQ (info.parameterCount, 11);
    EXPECT_EQ (info.kindCode, 6);
    EXPECT_EQ (info.latencySamples, 4);

    model->prepare (2, 2, (float) fs);
    std::vector<std::vector<float>> out (2);
    runModel (*model, 50, [] (int i, int) { return 0.5f * (float) std::sin (0.05 * i); }, &out);
    for (float x : out[0])
        ASSERT_EQ (x, 0.0f);
    model->setParameter (pLevel, 0, 0.0f);
    out[0].clear();
    runModel (*model, 50, [] (int i, int) { return 0.5f * (float) std::sin (0.05 * i); }, &out);
    EXPECT_GT (*std::max_element (out[0].begin(), out[0].end()), 0.01f);
}

// Below the knees the curve is straight, so the gain is the drive and bias tables' law:
// e·W = G·B^-0.3·O·0.08 with G = 10^(drive/20)·8.8·(D/T0)^0.7·T0·0.22387213·0.4, D and B read
// from the type's rows at the bias position, times the type's tone peak. Every row at both
// ends of the bias range (b = 1 reads columns 9 and 10 with weight 0.9 on 10).
TEST (ValveDistortion, SmallSignalGainFollowsTheDriveAndBiasRows)
{
    struct Voice { double O, peakDb, peakHz, peakQ; };
    const Voice voices[10] = { { 1.2, 0, 0, 1 }, { 1, 0, 0, 1 }, { 5.841, 0, 0, 1 }, { 0.9, 3, 250, 1.5 }, { 0.9, 3, 450, 1.2 },
                               { 0.9, 3, 800, 1 }, { 0.9, 4, 2000, 0.8 }, { 0.9, 4, 4000, 0.65 }, { 0.4, 10, 632, 0.075 }, { 1, 0, 0, 1 } };
    const double f = binFrequency (300.0, fs, 44100);
    for (int type = 0; type < 10; ++type)
        for (float bias : { 1.0f, 11.0f })
        {
            const float drive = -12.0f;
            auto m = makeValve (type, drive, bias);
            const auto h = harmonics (*m, f, 0.001f);

            const float* T = ValveDistortion::valveDriveTable[type];
            const float* Bt = ValveDistortion::valveBiasTable[type];
            const double D = bias < 5.0f ? T[0] : 0.1 * T[9] + 0.9 * T[10];
            const double B = bias < 5.0f ? Bt[0] : 0.1 * Bt[9] + 0.9 * Bt[10];
            const double G = std::pow (10.0, drive / 20.0) * 8.8 * std::pow (D / T[0], 0.7) * T[0] * 0.22387213 * 0.4;
            double expected = G * std::pow (B, -0.3) * voices[type].O * 0.08;
            if (voices[type].peakDb != 0.0)
                expected *= std::abs (analogPeak (warpedS (f, 4 * fs), voices[type].peakDb, voices[type].peakHz, voices[type].peakQ));
            expected *= std::abs (analogHighPass1 (warpedS (f, 4 * fs), 30.0));

            EXPECT_NEAR (db (h[0] / 0.001), db (expected), 0.15) << "type " << type << " bias " << bias;
        }
}

// Harmonic content: at every type the distortion grows with drive, and moving the bias
// reshapes it (the even harmonics of the asymmetric curve change by more than 1 dB).
TEST (ValveDistortion, HarmonicsRiseWithDriveAndChangeWithBias)
{
    const double f = binFrequency (200.0, fs, 44100);
    auto distortion = [] (const std::vector<double>& h) { return std::sqrt (h[1] * h[1] + h[2] * h[2] + h[3] * h[3] + h[4] * h[4]) / h[0]; };
    for (int type = 0; type < 10; ++type)
    {
        double previous = 0.0;
        for (float drive : { -12.0f, 0.0f, 12.0f })
        {
            auto m = makeValve (type, drive, 1.0f);
            const double d = distortion (harmonics (*m, f, 1.0f));
            EXPECT_GT (d, previous) << "type " << type << " drive " << drive;
            previous = d;
        }
        auto low = makeValve (type, 6.0f, 1.0f), high = makeValve (type, 6.0f, 11.0f);
        const auto hl = harmonics (*low, f, 1.0f), hh = harmonics (*high, f, 1.0f);
        EXPECT_GT (std::abs (db (hl[1] / hl[0]) - db (hh[1] / hh[0])), 1.0) << "type " << type;
    }
}

// Every table entry (type, bias column, drive at both ends, overdrive off and on, the
// output filters): the output of a full-scale sine stays finite and bounded.
TEST (ValveDistortion, OutputFiniteAtEveryTableEntry)
{
    for (int type = 0; type < 10; ++type)
        for (int column = 0; column <= 10; ++column)
            for (float drive : { -12.0f, 18.0f })
                for (float overdrive : { 0.0f, 1.0f })
                {
                    auto m = makeValve (type, drive, 1.0f + (float) column);
                    m->setParameter (pOverdrive, 0, overdrive);
                    m->setParameter (pFilter, 0, (float) (column % 3));
                    m->setParameter (pHpf, 0, (float) (type % 3));
                    m->setParameter (pLevel, 0, 15.0f);
                    std::vector<std::vector<float>> out (1);
                    runModel (*m, 60, [] (int i, int) { return (float) std::sin (0.07 * i); }, &out);
                    for (float x : out[0])
                        ASSERT_TRUE (std::isfinite (x) && std::fabs (x) < 1000.0f) << type << " " << column << " " << drive << " " << overdrive;
                }
}

// "Dist Type" fades the wet path out in 20 ms (28 blocks at 44.1 kHz), switches, and fades it
// in over 0.3 s; several changes during the fade apply the last; a reset during the fade-out
// applies the chosen type at once.
TEST (ValveDistortion, TypeChangeFadesOutSwitchesAndFadesIn)
{
    auto m = makeValve (0, 0.0f, 1.0f);
    auto silence = [] (int, int) { return 0.0f; };
    m->setParameter (pType, 0, 3.0f);
    runModel (*m, 5, silence);
    m->setParameter (pType, 0, 6.0f);
    runModel (*m, 1, silence);
    EXPECT_EQ (m->getAppliedType(), 0);
    int blocks = 1;
    while (m->getAppliedType() == 0 && blocks < 100)
    {
        runModel (*m, 1, silence);
        ++blocks;
    }
    EXPECT_EQ (m->getAppliedType(), 6);
    EXPECT_EQ (5 + blocks, (int) std::ceil (0.02 * fs / 32));  // from the first change
    const int fadeIn = (int) std::ceil (0.3 * fs / 32);
    runModel (*m, fadeIn / 2, silence);
    EXPECT_NEAR (m->getCrossfadeLevel(), 0.5, 0.02);
    runModel (*m, fadeIn, silence);
    EXPECT_EQ (m->getCrossfadeLevel(), 1.0f);

    m->setParameter (pType, 0, 9.0f);
    runModel (*m, 3, silence);
    m->reset();
    runModel (*m, 1, silence);
    EXPECT_EQ (m->getAppliedType(), 9);
    EXPECT_EQ (m->getCrossfadeLevel(), 1.0f);
}

// Parallel 0 passes the 15 Hz high-passed input through the 4x path undistorted, 4 samples
// late; Output Damping cuts the wet path by 20 dB; a mono input feeds both outputs.
TEST (ValveDistortion, ParallelDampingAndMonoOutputs)
{
    const double f = binFrequency (1000.0, fs, 8192);
    auto clean = makeValve (5, 18.0f, 6.0f, 0.0f);
    const Complex g = measureGain (*clean, f, 0.5f, fs, 0, 1);
    EXPECT_NEAR (std::abs (g), std::abs (analogHighPass1 (warpedS (f, fs), 15.0)), 0.01);
    auto h = harmonics (*clean, binFrequency (200.0, fs, 44100), 0.5f);
    EXPECT_LT (db (h[2] / h[0]), -80.0);

    auto wet = makeValve (0, -12.0f, 1.0f), damped = makeValve (0, -12.0f, 1.0f);
    damped->setParameter (pDamping, 0, 1.0f);
    EXPECT_NEAR (db (measureGain (*damped, f, 0.001f, fs, 0, 1)) - db (measureGain (*wet, f, 0.001f, fs, 0, 1)), -20.0, 0.05);

    ValveDistortion mono;
    mono.prepare (1, 2, (float) fs);
    mono.setParameter (pLevel, 0, 0.0f);
    std::vector<std::vector<float>> out (2);
    runModel (mono, 40, [] (int i, int c) { return c == 0 ? 0.4f * (float) std::sin (0.05 * i) : 0.0f; }, &out);
    EXPECT_EQ (out[0], out[1]);
    EXPECT_GT (*std::max_element (out[1].begin(), out[1].end()), 0.01f);
}
