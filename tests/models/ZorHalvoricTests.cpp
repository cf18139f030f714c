#include "StageTestSupport.h"

#include "models/EmphasisEnhancer.h"
#include "models/FourBandEnhancer.h"
#include "models/ModelFactory.h"
#include "models/ParameterTables.h"
#include "models/ZorHalvoric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zor::test;

namespace
{
    constexpr double fs = 44100.0;
    enum { fDry = 0, fVocal = 1, fCompression = 2, fWet = 3, fLevel = 4 };
    enum { eDry = 0, eWet = 1, eCompression = 2, eLevel = 3 };
    enum { zModel = 0, zDry = 1, zWet = 2, zVocal = 3, zCompression = 4, zLevel = 5 };

    /** The four-band stage's small-signal response: every band at gain 10 (silent envelopes),
        so the bands sum to 10·(in + 9 kHz high-pass) and, with the vocal flag, to
        10·(3 kHz + 9 kHz high-passes); the raw input joins the wet path. */
    Complex fourBandReference (double f, double dry, double wet, double levelDb, double compression, bool vocal)
    {
        const Complex s = warpedS (f, fs);
        const Complex h3 = analogHighPass2 (s, 3000, 2), h9 = analogHighPass2 (s, 9000, 2);
        const double L = std::pow (10.0, levelDb / 20.0);
        const double gi = std::pow (10.0, (24.0 * compression - 24.0) / 20.0);
        const double go = std::pow (10.0, (18.0 - 20.0 * compression) / 20.0);
        const Complex bands = vocal ? 10.0 * (h3 + h9) : 10.0 * (1.0 + h9);
        return 0.5 * L * wet * go * (gi * bands + 1.0) + dry * L;
    }
}

// Dry, wet, level and compression mixed as out = (bands(in·gi) + in)·0.5·L·Wt·go + in·Dr·L,
// measured at low level against the closed form, with and without the vocal flag.
TEST (FourBandEnhancer, SmallSignalMixFollowsDryWetLevelAndCompression)
{
    struct Case { float dry, wet, level, compression; bool vocal; };
    const Case cases[] = { { 50, 50, 0, 0, false }, { 0, 100, 0, 50, false }, { 100, 0, -6, 50, false },
                           { 20, 80, 6, 100, false }, { 0, 100, 0, 50, true }, { 30, 60, -3, 0, true } };
    for (const auto& c : cases)
        for (double f0 : { 100.0, 1000.0, 6000.0 })
        {
            FourBandEnhancer m;
            m.prepare (1, 1, (float) fs);
            m.setParameter (fDry, 0, c.dry);
            m.setParameter (fWet, 0, c.wet);
            m.setParameter (fLevel, 0, c.level);
            m.setParameter (fCompression, 0, c.compression);
            m.setParameter (fVocal, 0, c.vocal ? 1.0f : 0.0f);
            const double f = binFrequency (f0, fs, 8192);
            const Complex measured = measureGain (m, f, 1e-6f, fs, 0, 1, 200);
            const Complex expected = fourBandReference (f, c.dry / 100.0, c.wet / 100.0, c.level, c.compression / 100.0, c.vocal);
            EXPECT_NEAR (db (measured), db (expected), 0.1) << c.dry << " " << c.wet << " " << c.vocal << " at " << f;
        }
}

// Loud input: each band's gain falls (never below 0.01) and its clipper holds it within
// ±0.5; the output clipper keeps the processed part within ±1, so the output never leaves
// the dry and raw-input parts by more than 0.5·L·Wt·go.
TEST (FourBandEnhancer, ClippersBoundTheWetPathForLoudInput)
{
    FourBandEnhancer m;
    m.prepare (1, 1, (float) fs);
    m.setParameter (fCompression, 0, 100.0f);  // gi 1, go 10^(-2/20)
    std::vector<std::vector<float>> out (1);
    TestNoise noise;
    std::vector<float> in (400 * 32);
    for (auto& x : in)
        x = 8.0f * noise();
    runModel (m, 400, [&] (int i, int) { return in[(size_t) i]; }, &out);
    const double go = std::pow (10.0, -2.0 / 20.0);
    double largest = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double processed = (out[0][i] - in[i] * 0.5) / (0.25 * go) - in[i];
        largest = std::max (largest, std::abs (processed));
    }
    EXPECT_LE (largest, 1.0 + 1e-4);
    EXPECT_GT (largest, 0.9);
    for (int b = 0; b < 4; ++b)
        EXPECT_GT (m.getChannel (0).bands[b].envelope, 9.0f / 110.0f) << b;  // gain at its floor
}

// Low level: the gain stays at e^2.5, so the wet path is 0.08·12.18·4·(pre-emphasis) — a
// shelf 12 dB down below about 380 Hz rising to 1.5 kHz, and a 20 kHz low-pass.
TEST (EmphasisEnhancer, LowLevelPathIsThePreEmphasis)
{
    for (double f0 : { 200.0, 600.0, 1500.0, 5000.0, 12000.0 })
    {
        EmphasisEnhancer m;
        m.prepare (1, 1, (float) fs);
        m.setParameter (eDry, 0, 0.0f);
        m.setParameter (eWet, 0, 100.0f);
        const double f = binFrequency (f0, fs, 8192);
        const double measured = db (measureGain (m, f, 1e-5f, fs, 0, 1, 200));
        const Complex s (0.0, twoPiD * f);
        const Complex emphasis = (0.42 * s + 1000.0) / (0.42 * s + 4000.0) * (125660.0 / (s + 125660.0));
        const Complex highPass = analogHighPass2 (warpedS (f, fs), 16, 1.2) * analogHighPass1 (warpedS (f, fs), 16);
        EXPECT_NEAR (measured, db (0.08 * 12.182494 * 4.0 * emphasis * highPass), 0.25) << f;
    }
}

// High level: the detector's log level E follows ln(d^2) of its weighted output d = W·g·x
// and the gain is g = e^(-E/2), so the loop settles where g^2·|W|·|x| stays constant: the wet
// output g·x grows by half the input's level in dB (2:1), and between two frequencies it
// stands as the square root of |x|/|W| (x the pre-emphasised input, W the detector's
// weighting: a rising shelf from about 1.6 kHz over 16 and 50 Hz high-passes).
TEST (EmphasisEnhancer, DetectorSettlesTheGainOnTheWeightedOutput)
{
    auto wetLevel = [] (double f, float amplitude)
    {
        EmphasisEnhancer m;
        m.prepare (1, 1, (float) fs);
        m.setParameter (eDry, 0, 0.0f);
        m.setParameter (eWet, 0, 100.0f);
        return std::abs (measureGain (m, f, amplitude, fs, 0, 1, 600)) * amplitude;
    };
    auto emphasised = [] (double f)
    {
        const Complex s (0.0, twoPiD * f);
        return std::abs ((0.42 * s + 1000.0) / (0.42 * s + 4000.0) * (125660.0 / (s + 125660.0)));
    };
    auto weighting = [] (double f)
    {
        const Complex s (0.0, twoPiD * f);
        return std::abs ((0.0396 * s + 400.0) / (0.0396 * s + 3400.0) * s / (s + 314.15) * analogHighPass2 (warpedS (f, fs), 16, 1.2));
    };
    const double f1 = binFrequency (500.0, fs, 8192), f2 = binFrequency (5000.0, fs, 8192);
    EXPECT_NEAR (db (wetLevel (f1, 3.0f)) - db (wetLevel (f1, 0.3f)), 10.0, 1.0);
    EXPECT_NEAR (db (wetLevel (f2, 1.0f)) - db (wetLevel (f2, 0.1f)), 10.0, 1.0);
    for (float a : { 0.3f, 1.0f })
        EXPECT_NEAR (db (wetLevel (f1, a)) - db (wetLevel (f2, a)),
                     0.5 * db ((emphasised (f1) / weighting (f1)) / (emphasised (f2) / weighting (f2))), 0.5) << a;

    // Below the detector's floor (level -5) nothing is held: a 10 dB step stays 10 dB.
    EXPECT_NEAR (db (wetLevel (f1, 0.03f)) - db (wetLevel (f1, 0.003f)), 20.0, 0.1);
}

//==============================================================================
TEST (ZorHalvoric, FactoryBuildsItAndMapsDryWetAndCompression)
{
    std::unique_ptr<TEffect> model (createEffectModel (409));
    ASSERT_NE (model, nullptr);
    EffectInfo info;
    EXPECT_EQ (model->getInfo (info), ZorHalvoricParameterTable);
    EXPECT_EQ (info.parameterCount, 6);
    EXPECT_EQ (info.kindCode, 6);
    EXPECT_EQ (info.latencySamples, 0);

    ZorHalvoric m;
    m.setParameter (zDry, 0, 50.0f);
    m.setParameter (zWet, 0, 80.0f);
    runModel (m, 1, [] (int, int) { return 0.0f; });
    runModel (m, 1, [] (int, int) { return 0.0f; });  // the stages apply what they were given
    EXPECT_FLOAT_EQ (m.getFourBand().getDryTarget(), 0.25f);
    EXPECT_NEAR (m.getFourBand().getWetTarget(), 0.64f * 0.6f, 1e-6f);  // compression 50 %

    for (float k : { 0.0f, 100.0f })
    {
        m.setParameter (zCompression, 0, k);
        runModel (m, 2, [] (int, int) { return 0.0f; });
        EXPECT_NEAR (m.getFourBand().getWetTarget(), 0.64f * (k == 0.0f ? 0.3f : 0.9f), 1e-6f) << k;
        EXPECT_NEAR (m.getFourBand().getCompressionInputGain(), std::pow (10.0f, (k / 100.0f * 24.0f - 24.0f) / 20.0f), 1e-6f);
    }

    // The emphasis stage takes its values when it next runs.
    m.setParameter (zModel, 0, 1.0f);
    runModel (m, 1, [] (int, int) { return 0.0f; });
    EXPECT_FLOAT_EQ (m.getEmphasis().getDryTarget(), 0.25f);
    EXPECT_FLOAT_EQ (m.getEmphasis().getWetTarget(), 0.64f);

    // Output: the running stage times the model's level.
    ZorHalvoric a, b;
    b.setParameter (zLevel, 0, -6.0f);
    const double f = binFrequency (1000.0, fs, 8192);
    EXPECT_NEAR (db (measureGain (b, f, 1e-4f, fs, 0, 1)) - db (measureGain (a, f, 1e-4f, fs, 0, 1)), -6.0, 0.01);
}

// Switching the model clears the stage switched to (it starts from silence); setting the
// current model clears nothing; the meter follows only the emphasis stage; inactive, the
// input passes unchanged.
TEST (ZorHalvoric, ModelSwitchClearsTheStageSwitchedToAndMeterFollowsEmphasis)
{
    ZorHalvoric m;
    m.prepare (1, 1, (float) fs);
    auto loud = [] (int i, int) { return 0.8f * (float) std::sin (0.03 * i); };
    runModel (m, 200, loud);
    EXPECT_GT (m.getFourBand().getChannel (0).bands[0].envelope, 0.01f);
    EXPECT_EQ (m.getMeterValue (0), -10000.0f);  // the emphasis stage has not run

    m.setParameter (zModel, 0, 0.0f);
    runModel (m, 1, loud);
    runModel (m, 1, loud);
    const float kept = m.getFourBand().getChannel (0).bands[0].envelope;
    EXPECT_GT (kept, 0.01f);

    m.setParameter (zModel, 0, 1.0f);
    runModel (m, 200, loud);
    EXPECT_GT (m.getMeterValue (0), -40.0f);
    EXPECT_LT (m.getEmphasis().getChannel (0).gain, 12.0f);  // the detector has pulled the gain down
    m.setParameter (zModel, 0, 0.0f);
    runModel (m, 1, [] (int, int) { return 0.0f; });
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (m.getFourBand().getChannel (0).bands[b].envelope, 0.0f) << b;

    m.setParameter (zModel, 0, 1.0f);
    runModel (m, 1, [] (int, int) { return 0.0f; });
    EXPECT_FLOAT_EQ (m.getEmphasis().getChannel (0).gain, 12.182494f);
    EXPECT_EQ (m.getEmphasis().getChannel (0).logLevel, -5.0f);

    m.setActive (0);
    std::vector<std::vector<float>> out (1);
    runModel (m, 20, loud, &out);
    for (int i = 0; i < 640; ++i)
        ASSERT_EQ (out[0][(size_t) i], loud (i, 0));
}
