#include "StageTestSupport.h"

#include "models/CakeTapeSim.h"
#include "models/ConsoleTape.h"
#include "models/MixBusDSP.h"
#include "models/ModelFactory.h"
#include "models/ParameterTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace zor::test;

namespace
{
    constexpr double fs = 44100.0;
    constexpr double pi = 3.141592653589793;

    enum { mModel = 0, mTrim = 1, mMix = 2, mTolerance = 3, mInstance = 5, mPower = 6, mBus = 7 };
    enum { tRec = 0, tPlay = 1, tSpeed = 2, tBias = 3, tNoise = 4, tWow = 6, tOversampling = 9, tBlend = 10 };

    /** The tolerance filter a channel with factors (t0, t1, t2) should carry: shelf or peak
        near the top of the band, its corner pre-warped, its gain from the mix level b. */
    Complex toleranceReference (double f, const float* t, double b)
    {
        double G = (t[1] - 1.0) * 80.0 * b;
        const double F = std::min (19500.0 * t[2], 0.45 * fs);
        const double warped = fs / pi * std::tan (pi * F / fs);
        const Complex s = warpedS (f, fs);
        if (t[0] >= 1.0)
            return std::abs (G) < 0.01 ? 1.0 : analogHighShelf (s, G < 0 ? G * 2.5 : G, warped, 1, 1);
        return std::abs (G) < 0.01 ? 1.0 : analogPeak (s, G < 0 ? G * 0.6 : G, warped, 2);
    }
}

// Built prepared at 44.1 kHz: a block before the owner's prepare is the same as after
// prepare (2, 2, 44100), finite and not silent.
TEST (MixBusDSP, ProcessesBeforePrepareAsIfPreparedAtFortyFourOne)
{
    MixBusDSP unprepared, prepared;
    prepared.prepare (2, 2, 44100.0f);
    std::vector<std::vector<float>> a (2), b (2);
    auto sine = [] (int i, int c) { return (c == 0 ? 0.5f : 0.3f) * (float) std::sin (0.05 * i); };
    runModel (unprepared, 40, sine, &a);
    runModel (prepared, 40, sine, &b);
    EXPECT_EQ (a, b);
    EXPECT_GT (*std::max_element (a[0].begin(), a[0].end()), 0.3f);
    for (float x : a[0])
        ASSERT_TRUE (std::isfinite (x));
}

// The tolerance table: at each instance channel 0 carries rows k and channel 1 row k + 1, so
// the difference between the two channels' measured responses is the difference of their
// tolerance filters (model 0: no emphasis, voicing shared) and, in model 1, of their voicing
// peaks too. With tolerance off the channels match.
TEST (MixBusDSP, ToleranceTableShowsAsChannelToChannelDifferences)
{
    struct Case { int model; int instance; bool tolerance; float mixDb; };
    const Case cases[] = { { 0, 0, true, 0.0f }, { 0, 1, true, 0.0f }, { 0, 5, true, 0.0f }, { 0, 12, true, 3.0f },
                           { 0, 9, false, 0.0f }, { 1, 3, true, 0.0f }, { 1, 14, true, -2.0f } };
    const double freqs[] = { 1000.0, 3500.0, 4500.0, 12000.0, 17000.0, 19500.0 };
    double largestExpected = 0.0;

    for (const auto& c : cases)
    {
        float t[8];
        for (int i = 0; i < 8; ++i)
            t[i] = c.tolerance ? MixBusDSP::consoleToleranceTable[c.instance + i / 4][i % 4] : 1.0f;
        const double b = std::pow (10.0, c.mixDb / 20.0);

        for (double f0 : freqs)
        {
            const double f = binFrequency (f0, fs, 8192);
            MixBusDSP m;
            m.prepare (2, 2, (float) fs);
            m.setParameter (mModel, 0, (float) c.model);
            m.setParameter (mInstance, 0, (float) c.instance);
            m.setParameter (mTolerance, 0, c.tolerance ? 1.0f : 0.0f);
            m.setParameter (mMix, 0, c.mixDb);
            std::vector<std::vector<float>> out (2);
            runModel (m, 300 + 256, [&] (int i, int) { return 0.01f * (float) std::sin (twoPiD * f * i / fs); }, &out);
            const double measured = db (componentAt (out[0], 300 * 32, 8192, f, fs)) - db (componentAt (out[1], 300 * 32, 8192, f, fs));

            Complex ref0 = toleranceReference (f, t, b), ref1 = toleranceReference (f, t + 4, b);
            if (c.model == 1)
            {
                const Complex s = warpedS (f, fs);
                ref0 *= analogPeak (s, 0.7 * t[2], 4000.0 * t[3], 0.4 * t[1]);
                ref1 *= analogPeak (s, 0.7 * t[6], 4000.0 * t[7], 0.4 * t[5]);
            }
            const double expected = db (ref0) - db (ref1);
            EXPECT_NEAR (measured, expected, 0.05) << "model " << c.model << " instance " << c.instance << " at " << f;
            largestExpected = std::max (largestExpected, std::abs (expected));
            if (! c.tolerance)
            {
                EXPECT_NEAR (measured, 0.0, 0.01);
            }
        }
    }

    // The differences are real: the channels of some instance differ by over half a dB.
    EXPECT_GT (largestExpected, 0.5);
}

// Channel mode scales the output by trim · mix^0.2; bus mode leaves it at unity. Crosstalk,
// read from a silent channel beside a sine: -k·(crosstalk high-pass)·(1 + 0.4·z^-88), with k
// the model's amount for channel or bus mode.
TEST (MixBusDSP, BusAndChannelModesDifferInOutputGainAndCrosstalk)
{
    struct Case { int model; int bus; double amountDb; double highPassHz; };
    const Case cases[] = { { 0, 0, -72.0, 100.0 }, { 0, 1, -54.0, 100.0 }, { 1, 0, -60.0, 4000.0 },
                           { 1, 1, -36.0, 4000.0 }, { 2, 0, -54.0, 1500.0 }, { 2, 1, -30.0, 1500.0 } };
    const double f = 1000.0 * fs / 8800.0;  // whole periods in 8800 samples, and in the 88-sample echo
    for (const auto& c : cases)
    {
        MixBusDSP m;
        m.prepare (2, 2, (float) fs);
        m.setParameter (mModel, 0, (float) c.model);
        m.setParameter (mBus, 0, (float) c.bus);
        m.setParameter (mTolerance, 0, 0.0f);
        std::vector<std::vector<float>> out (2);
        runModel (m, 300 + 275, [&] (int i, int ch) { return ch == 0 ? 0.01f * (float) std::sin (twoPiD * f * i / fs) : 0.0f; }, &out);
        const double ratio = db (componentAt (out[1], 300 * 32, 8800, f, fs)) - db (componentAt (out[0], 300 * 32, 8800, f, fs));
        const double expected = c.amountDb + db (1.4) + db (analogHighPass1 (warpedS (f, fs), c.highPassHz));
        EXPECT_NEAR (ratio, expected, 0.1) << c.model << " " << c.bus;
    }

    // Output gain: trim 3 dB and mix 5 dB give 3 + 5 · 0.2 = 4 dB in channel mode, 0 in bus mode
    // (model 0, tolerance off: nothing else at 1 kHz depends on them).
    for (int bus : { 0, 1 })
    {
        auto gainAt = [bus] (float trim, float mix)
        {
            MixBusDSP m;
            m.prepare (2, 2, (float) fs);
            m.setParameter (mBus, 0, (float) bus);
            m.setParameter (mTolerance, 0, 0.0f);
            m.setParameter (mTrim, 0, trim);
            m.setParameter (mMix, 0, mix);
            return db (measureGain (m, binFrequency (1000.0, fs, 8192), 0.01f, fs));
        };
        EXPECT_NEAR (gainAt (3.0f, 5.0f) - gainAt (0.0f, 0.0f), bus == 0 ? 4.0 : 0.0, 0.02) << bus;
    }
}

// Power 0: the output is the input, and the meters fall block by block; silent meters read
// -10000; one channel has no crosstalk and meter 1 reads meter 0.
TEST (MixBusDSP, PowerOffPassesInputAndMonoUsesOneMeter)
{
    MixBusDSP m;
    m.prepare (2, 2, (float) fs);
    EXPECT_EQ (m.getMeterValue (0), -10000.0f);
    std::vector<std::vector<float>> out (2);
    runModel (m, 300, [] (int i, int) { return 0.5f * (float) std::sin (0.03 * i); });
    const float loud = m.getMeterValue (0);
    EXPECT_GT (loud, -30.0f);

    m.setParameter (mPower, 0, 0.0f);
    runModel (m, 20, [] (int i, int c) { return (float) (c + 1) * 0.1f * (float) std::sin (0.2 * i); }, &out);
    for (int i = 0; i < 640; ++i)
    {
        ASSERT_EQ (out[0][(size_t) i], 0.1f * (float) std::sin (0.2 * i));
        ASSERT_EQ (out[1][(size_t) i], 0.2f * (float) std::sin (0.2 * i));
    }
    runModel (m, 400, [] (int, int) { return 0.3f; });
    EXPECT_LT (m.getMeterValue (0), loud - 3.0f);

    MixBusDSP mono;
    mono.prepare (1, 1, (float) fs);
    mono.setParameter (mBus, 0, 1.0f);
    mono.setParameter (mModel, 0, 2.0f);
    runModel (mono, 50, [] (int i, int c) { return c == 0 ? 0.5f * (float) std::sin (0.03 * i) : 0.0f; });
    EXPECT_EQ (mono.getMeterValue (1), mono.getMeterValue (0));
}

//==============================================================================
// The signal path of the tape at low level: record and playback gains (1.162 and its 7 %
// compensation: 1.1752 at 0 dB), the tape low-pass, high-pass and dip of each speed and bias.
// The emphasis pair cancels; the head bump shapes only the hiss and hum (below).
TEST (CakeTapeSim, FrequencyResponseFollowsSpeedAndBias)
{
    struct Speed { double lowPassHz, highPassHz, highPassBias; };
    const Speed speeds[] = { { 17500, 24, 1 }, { 9500, 19, 1 }, { 22000, 36, 0.5 } };
    const double freqs[] = { 30, 60, 340, 1000, 5000, 9500, 15000 };

    for (int speed = 0; speed < 3; ++speed)
        for (int bias = 0; bias < 2; ++bias)
            for (double f0 : freqs)
            {
                const double f = binFrequency (f0, fs, 8192);
                CakeTapeSim tape;
                tape.prepare (2, 2, (float) fs);
                tape.setParameter (tSpeed, 0, (float) speed);
                tape.setParameter (tBias, 0, (float) bias);
                const double measured = db (measureGain (tape, f, 0.001f, fs, 0, 3, 600));

                const Complex s = warpedS (f, fs);
                const double a = bias == 1 ? 7.0 : 0.0;
                const Complex path = 1.162 * 1.01134 * analogLowPass1 (Complex (0, twoPiD * f), speeds[speed].lowPassHz)
                                     * analogHighPass1 (s, speeds[speed].highPassBias * a + speeds[speed].highPassHz)
                                     * (bias == 1 ? analogPeak (s, -0.7, 370, 0.4) : analogPeak (s, -1.4, 340, 0.45));
                EXPECT_NEAR (measured, db (path), f > 12000 ? 0.8 : 0.3) << "speed " << speed << " bias " << bias << " at " << f;
            }
}

// The hiss: white noise through the head bump (+8 dB at 96 Hz). The hum is in opposite phase
// on the two channels, so L + R carries the shaped hiss alone: its level near 96 Hz against
// 1 kHz is the head bump's (with the path's high-pass and dip). L - R carries the hum.
TEST (CakeTapeSim, HeadBumpShapesTheHissAndHumIsInOppositePhase)
{
    for (int bias = 0; bias < 2; ++bias)
    {
        CakeTapeSim tape;
        tape.prepare (2, 2, (float) fs);
        tape.setParameter (tBias, 0, (float) bias);
        tape.setParameter (tNoise, 0, 10.0f);
        std::vector<std::vector<float>> out (2);
        const int n = 4096, segments = 60;
        runModel (tape, 100 + segments * n / 32, [] (int, int) { return 0.0f; }, &out);

        auto bandPower = [&] (const std::vector<float>& sum, double lo, double hi)
        {
            double p = 0.0;
            for (int seg = 0; seg < segments; ++seg)
                for (int k = (int) std::ceil (lo * n / fs); k <= (int) (hi * n / fs); ++k)
                    p += std::norm (componentAt (sum, 3200 + seg * n, n, k * fs / n, fs));
            return p / (1 + (int) (hi * n / fs) - (int) std::ceil (lo * n / fs));
        };
        std::vector<float> sum (out[0].size()), difference (out[0].size());
        for (size_t i = 0; i < sum.size(); ++i)
        {
            sum[i] = out[0][i] + out[1][i];
            difference[i] = out[0][i] - out[1][i];
        }
        const double measured = 10.0 * std::log10 (bandPower (sum, 85, 110) / bandPower (sum, 900, 1100));

        auto shape = [bias] (double f)
        {
            const Complex s = warpedS (f, fs);
            return std::abs (analogPeak (s, 8, 96, bias == 1 ? 0.35 : 0.3) * analogHighPass1 (s, bias == 1 ? 31 : 24)
                             * (bias == 1 ? analogPeak (s, -0.7, 370, 0.4) : analogPeak (s, -1.4, 340, 0.45)));
        };
        double expected = 0.0, reference = 0.0;
        int bins = 0, referenceBins = 0;
        for (int k = (int) std::ceil (85.0 * n / fs); k <= (int) (110.0 * n / fs); ++k, ++bins)
            expected += std::pow (shape (k * fs / n), 2.0);
        for (int k = (int) std::ceil (900.0 * n / fs); k <= (int) (1100.0 * n / fs); ++k, ++referenceBins)
            reference += std::pow (shape (k * fs / n), 2.0);
        expected = 10.0 * std::log10 ((expected / bins) / (reference / referenceBins));
        EXPECT_NEAR (measured, expected, 1.0) << bias;
        EXPECT_GT (measured, 5.0);

        // The 60 Hz hum: 0.3 · u per channel, so 0.6 · u in L - R (u = 0.0005 at full noise),
        // and nothing of it in L + R.
        const double hum = std::abs (componentAt (difference, 3200, 44100, 60.0, fs));
        const double humShape = std::abs (analogPeak (warpedS (60, fs), 8, 96, bias == 1 ? 0.35 : 0.3)
                                          * analogHighPass1 (warpedS (60, fs), bias == 1 ? 31 : 24)
                                          * (bias == 1 ? analogPeak (warpedS (60, fs), -0.7, 370, 0.4) : analogPeak (warpedS (60, fs), -1.4, 340, 0.45)));
        EXPECT_NEAR (db (hum), db (0.6 * 0.0005 * humShape), 0.5);
        EXPECT_LT (std::abs (componentAt (sum, 3200, 44100, 60.0, fs)), hum * 0.05);
    }

    // Noise level 0.01 or below: neither hiss nor hum, so silence stays exact.
    CakeTapeSim quiet;
    quiet.setParameter (tNoise, 0, 0.01f);
    std::vector<std::vector<float>> out (2);
    runModel (quiet, 200, [] (int, int) { return 0.0f; }, &out);
    for (float x : out[0])
        ASSERT_EQ (x, 0.0f);
}

// Saturation: 2·sin(x/2) above zero, a sine knee from -0.2 down to -1.9 below. At 100 Hz
// (emphasis and de-emphasis near unity) the third harmonic relative to the fundamental follows
// that curve applied to the recorded sine, and rises with the record level.
TEST (CakeTapeSim, ThirdHarmonicRisesWithRecordLevelAlongTheTapeCurve)
{
    auto curve = [] (double x)
    {
        if (x > 0.0)
            return x < pi ? 2.0 * std::sin (x / 2.0) : 2.0;
        if (x < -0.2)
        {
            const double r = -1.7, end = -0.2 + r * pi / 2.0;
            return x > end ? -0.2 + r * std::sin ((x + 0.2) / r) : -1.9;
        }
        return x;
    };

    const double f = binFrequency (100.0, fs, 44100);
    double previous = -400.0;
    for (float recDb : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
    {
        CakeTapeSim tape;
        tape.prepare (2, 2, (float) fs);
        tape.setParameter (tRec, 0, recDb);
        tape.setParameter (tPlay, 0, 0.0f);
        tape.setParameter (tOversampling, 0, 1.0f);
        std::vector<std::vector<float>> out (2);
        runModel (tape, 200 + 44100 / 32 + 1, [&] (int i, int) { return 0.5f * (float) std::sin (twoPiD * f * i / fs); }, &out);
        const double measured = db (componentAt (out[0], 6400, 44100, 3 * f, fs)) - db (componentAt (out[0], 6400, 44100, f, fs));

        // The reference: the curve over one period of the recorded sine.
        const double amplitude = 0.5 * 1.162 * std::pow (10.0, recDb / 20.0);
        Complex h1 = 0.0, h3 = 0.0;
        for (int i = 0; i < 4096; ++i)
        {
            const double phase = twoPiD * i / 4096.0;
            const double y = curve (amplitude * std::sin (phase));
            h1 += y * std::polar (1.0, -phase);
            h3 += y * std::polar (1.0, -3.0 * phase);
        }
        const double expected = db (std::abs (h3) / std::abs (h1));
        EXPECT_NEAR (measured, expected, 1.5) << recDb;
        EXPECT_GT (measured, previous + 3.0) << recDb;
        previous = measured;
    }
}

// Wow and flutter: the delay is (0.007·W + 0.0004·F)·D·fs samples with W = wow sine + 1.02 and
// F = flutter sine + 1.05 and D = (position)^2: read from an impulse train, its mean is
// 0.00756·D·fs, it stays within [0.00016, 0.01496]·D·fs and swings at the wow rate
// (0.6 to 1 Hz). The cubic read sits 3 samples further back. Depth 0: no delay at all.
TEST (CakeTapeSim, WowAndFlutterDelayFollowsDepthAndWowRate)
{
    for (float position : { 50.0f, 100.0f })
    {
        const double D = std::pow (position / 100.0, 2.0);
        CakeTapeSim tape;
        tape.prepare (1, 1, (float) fs);
        tape.setParameter (tWow, 0, position);
        const int spacing = 1024;
        std::vector<std::vector<float>> out (1);
        const int blocks = 20 * 44100 / 32;
        runModel (tape, blocks, [&] (int i, int) { return i % spacing == 0 ? 0.5f : 0.0f; }, &out);

        std::vector<double> delays;
        for (int start = 10 * spacing; start + spacing < (int) out[0].size(); start += spacing)
        {
            // The copy's peak, refined by a parabola through its neighbours.
            int best = 1;
            for (int k = 1; k < spacing - 1; ++k)
                if (std::fabs (out[0][(size_t) (start + k)]) > std::fabs (out[0][(size_t) (start + best)]))
                    best = k;
            const double a = out[0][(size_t) (start + best - 1)], b = out[0][(size_t) (start + best)], c = out[0][(size_t) (start + best + 1)];
            const double denominator = a - 2.0 * b + c;
            delays.push_back (best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0) - 3.0);
        }
        double mean = 0.0, lo = 1e9, hi = -1e9;
        for (double d : delays)
        {
            mean += d;
            lo = std::min (lo, d);
            hi = std::max (hi, d);
        }
        mean /= (double) delays.size();
        EXPECT_NEAR (mean, 0.00756 * D * fs, 0.1 * 0.00756 * D * fs) << position;
        EXPECT_GE (lo, 0.00016 * D * fs - 2.0);
        EXPECT_LE (hi, 0.01496 * D * fs + 2.0);
        EXPECT_GT (hi - lo, 0.008 * D * fs);

        int crossings = 0;
        for (size_t i = 1; i < delays.size(); ++i)
            if ((delays[i - 1] - mean) * (delays[i] - mean) < 0.0)
                ++crossings;
        const double seconds = (double) delays.size() * spacing / fs;
        const double rate = crossings / 2.0 / seconds;
        EXPECT_GT (rate, 0.5) << position;
        EXPECT_LT (rate, 1.3) << position;
    }

    CakeTapeSim still;
    std::vector<std::vector<float>> out (1);
    runModel (still, 10, [] (int i, int) { return i == 100 ? 1.0f : 0.0f; }, &out);
    EXPECT_GT (std::fabs (out[0][100]), 0.5f);
}

// "Blend" is kept for the owner and not applied: the output does not change with it. The
// latency is 4 samples with oversampling, and a low-level sine comes out about that much
// later.
TEST (CakeTapeSim, BlendIsLeftToTheOwnerAndOversamplingAddsFourSamples)
{
    CakeTapeSim a, b;
    b.setParameter (tBlend, 0, 0.0f);
    EXPECT_FLOAT_EQ (a.getBlend(), 1.0f);
    EXPECT_FLOAT_EQ (b.getBlend(), 0.0f);
    std::vector<std::vector<float>> outA (2), outB (2);
    auto sine = [] (int i, int) { return 0.4f * (float) std::sin (0.02 * i); };
    runModel (a, 100, sine, &outA);
    runModel (b, 100, sine, &outB);
    EXPECT_EQ (outA, outB);

    EffectInfo info;
    a.getInfo (info);
    EXPECT_EQ (info.latencySamples, 0);
    a.setParameter (tOversampling, 0, 1.0f);
    a.getInfo (info);
    EXPECT_EQ (info.latencySamples, 4);

    // A low-level sine (the tape curve linear) comes out 4 samples later with oversampling on.
    const double f = binFrequency (500.0, fs, 8192);
    CakeTapeSim plain, over;
    over.setParameter (tOversampling, 0, 1.0f);
    const Complex g0 = measureGain (plain, f, 0.001f, fs);
    const Complex g1 = measureGain (over, f, 0.001f, fs);
    const double delay = -std::arg (g1 / g0) / (twoPiD * f / fs);
    EXPECT_NEAR (delay, 4.0, 0.5);  // the half-band filters' group delay at 500 Hz: about 3.6
    EXPECT_NEAR (std::abs (g1 / g0), 1.0, 0.01);
}

//==============================================================================
TEST (ConsoleTape, FactoryBuildsItAndForwardsMixLevelAndPower)
{
    std::unique_ptr<TEffect> model (createEffectModel (407));
    ASSERT_NE (model, nullptr);
    EffectInfo info;
    EXPECT_EQ (model->getInfo (info), ConsoleTapeParameterTable);
    EXPECT_EQ (info.parameterCount, 20);
    EXPECT_EQ (info.kindCode, 1);
    EXPECT_EQ (info.latencySamples, 0);
    model->setParameter (19, 0, 1.0f);
    model->getInfo (info);
    EXPECT_EQ (info.latencySamples, 4);
    EXPECT_EQ (model->setParameter (20, 0, 1.0f), -1.0f);

    // "Mix Level" keeps only its maximum: -1000 passes as minus infinity.
    EXPECT_FLOAT_EQ (model->setParameter (4, 1, 20.0f), 1.0f);
    EXPECT_FLOAT_EQ (model->setParameter (4, 1, -1000.0f), 0.0f);
    EXPECT_FLOAT_EQ (model->setNormalisedParameter (4, 1, 0.0f), -1000.0f);

    const double f = binFrequency (1000.0, fs, 8192);
    auto gainAt = [&] (float mixDb, float consolePower)
    {
        ConsoleTape m;
        m.prepare (2, 2, (float) fs);
        m.setParameter (4, 0, mixDb);
        m.setParameter (0, 0, consolePower);
        return std::abs (measureGain (m, f, 0.001f, fs));
    };
    const double unity = gainAt (0.0f, 1.0f);
    EXPECT_NEAR (gainAt (-24.0f, 1.0f) / unity, 0.0631, 0.001);
    EXPECT_LT (gainAt (-1000.0f, 1.0f), 1e-6);
    EXPECT_NEAR (gainAt (-1000.0f, 0.0f), gainAt (0.0f, 0.0f), 1e-9);  // fixed 1.02 with the consoles off
}

// With the consoles and the tape switched off the chain is the fixed 1.02 gain alone (and
// the tape's 4 samples with oversampling on); setActive (0) does the same through the stored
// switches, and (1) brings them back. The tape-output meter falls while the tape is off.
// Meter index 1 follows "Meter Tape In/Out".
TEST (ConsoleTape, SwitchesActiveFlagAndMeterSource)
{
    auto input = [] (int i, int c) { return (c == 0 ? 0.3f : -0.2f) * (float) std::sin (0.01 * i); };
    for (bool viaActive : { false, true })
        for (float oversampling : { 0.0f, 1.0f })
        {
            ConsoleTape m;
            m.prepare (2, 2, (float) fs);
            m.setParameter (19, 0, oversampling);
            runModel (m, 400, input);
            const float meterOn = m.getMeterValue (4);
            if (viaActive)
                m.setActive (0);
            else
            {
                m.setParameter (0, 0, 0.0f);
                m.setParameter (9, 0, 0.0f);
            }
            std::vector<std::vector<float>> out (2);
            runModel (m, 50, input, &out, 3200);
            const int d = oversampling > 0.5f ? 4 : 0;
            for (int i = 32; i < 1600; ++i)
                for (int c = 0; c < 2; ++c)
                    ASSERT_NEAR (out[(size_t) c][(size_t) i], input (3200 + i - d, c) * 1.02f, 1e-6f) << viaActive << " " << oversampling;
            runModel (m, 400, input);
            EXPECT_LT (m.getMeterValue (4), meterOn - 1.0f);

            if (viaActive)
            {
                m.setActive (1);
                out[0].clear();
                runModel (m, 50, input, &out, 4800);
                double difference = 0.0;
                for (int i = 0; i < 1600; ++i)
                    difference += std::fabs (out[0][(size_t) i] - input (4800 + i - d, 0) * 1.02f);
                EXPECT_GT (difference, 0.1);  // the stages act again
            }
        }

    ConsoleTape m;
    m.prepare (2, 2, (float) fs);
    runModel (m, 100, input);
    EXPECT_EQ (m.getMeterValue (1), m.getMeterValue (3));
    m.setParameter (16, 0, 1.0f);
    EXPECT_EQ (m.getMeterValue (1), m.getMeterValue (4));
    EXPECT_GT (m.getMeterValue (0), -40.0f);
    EXPECT_GT (m.getMeterValue (2), -40.0f);
    m.reset();
    runModel (m, 1, [] (int, int) { return 0.0f; });
    EXPECT_LT (m.getMeterValue (4), -100.0f);
}
