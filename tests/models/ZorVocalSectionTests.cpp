// The vocal channel strip's equaliser and dynamics sections, each measured against its own
// description: equaliser bands against their analog prototypes, the de-box and de-esser
// static behaviour and listen switches, the expander gate's threshold and hysteresis on a
// burst, the compressor section against the FET compressor it wraps, and the limiter's
// ceiling and resting gain.

#include "VocalTestSupport.h"

#include "models/ParameterTables.h"
#include "support/SineAmplitude.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    std::vector<double> impulseOf (BiquadSection s, int length = 8192)
    {
        s.clearState();
        std::vector<double> h;
        SampleBlock block;
        for (int b = 0; b < length / 32; ++b)
        {
            for (int i = 0; i < 32; ++i)
                block[i] = (b == 0 && i == 0) ? 1.0f : 0.0f;
            s.processBlock (block.data);
            for (int i = 0; i < 32; ++i)
                h.push_back (block[i]);
        }
        return h;
    }

    // Analog prototypes, in the textbook forms each band stands for.
    double peak (double gainDb, double f0, double q, double f)
    {
        const double w = vocalTwoPi * f0, a = std::pow (10.0, std::fabs (gainDb) / 20.0);
        const double boost = analogMagnitude (1.0, a * w / q, w * w, 1.0, w / q, w * w, f);
        return gainDb >= 0.0 ? boost : 1.0 / boost;
    }
    double lowShelf (double gainDb, double f0, double qz, double qp, double f)
    {
        const double w = vocalTwoPi * f0, a = std::pow (10.0, std::fabs (gainDb) / 40.0);
        const double boost = analogMagnitude (1.0, a * w / qz, a * a * w * w, 1.0, w / qp, w * w, f);
        return gainDb >= 0.0 ? boost : 1.0 / boost;
    }
    double highShelf (double gainDb, double f0, double qz, double qp, double f)
    {
        const double w = vocalTwoPi * f0, a = std::pow (10.0, std::fabs (gainDb) / 40.0);
        const double boost = analogMagnitude (a * a, a * w / qz, w * w, 1.0, w / qp, w * w, f);
        return gainDb >= 0.0 ? boost : 1.0 / boost;
    }
    double highPass (double f0, double d, double f)
    {
        const double w = vocalTwoPi * f0;
        return analogMagnitude (1.0, 0.0, 0.0, 1.0, d * w, w * w, f);
    }
    double lowPass (double f0, double d, double f)
    {
        const double w = vocalTwoPi * f0;
        return analogMagnitude (0.0, 0.0, w * w, 1.0, d * w, w * w, f);
    }

    float tone (int n, float f, float rate, float amplitude) { return amplitude * (float) std::sin (vocalTwoPi * f * n / rate); }

    float peakOf (const std::vector<float>& x, std::size_t from = 0)
    {
        float p = 0.0f;
        for (std::size_t i = from; i < x.size(); ++i)
            p = std::max (p, std::fabs (x[i]));
        return p;
    }
}

TEST (ZorVocalEqualiser, BandsFollowTheirPrototypes)
{
    const float fs = 44100.0f;
    enum Band { low, mid, high, lowCut };
    struct Case
    {
        const char* name;
        VocalEqualiser::Settings s;
        Band band;
        std::function<double (double)> analog;
        double top;        // highest frequency compared
        double toleranceDb;
    };
    auto settings = [] (int model, float gL, float gM, float gH)
    {
        VocalEqualiser::Settings s;
        s.model = model;
        s.lowGain = gL;
        s.midGain = gM;
        s.highGain = gH;
        s.lowFreq = 150.0f;
        s.midFreq = 2000.0f;
        s.highFreq = 6000.0f;
        s.lowCutFreq = 120.0f;
        s.lowCutOn = true;
        return s;
    };
    const double qM0 = 9.4574 / std::pow (2000.0, 0.25) * (0.31 * 0.75 + 0.49);
    const Case cases[] = {
        { "model 0 low shelf", settings (0, 0.6f, 0, 0), low, [] (double f) { return lowShelf (14.5 * 0.6, (0.43 * 0.6 + 1.0) * 150.0, 0.51 - 0.042, 0.51 - 0.042, f); }, 4000.0, 0.2 },
        { "model 1 low peak cut", settings (1, -0.8f, 0, 0), low, [] (double f) { return peak (-12.8, 150.0, 2.0, f); }, 4000.0, 0.2 },
        { "model 3 low shelf", settings (3, 0.5f, 0, 0), low, [] (double f) { return lowShelf (8.0, 150.0 * 0.825, 1.15 * 0.51, 0.8 * 0.51, f); }, 4000.0, 0.2 },
        { "model 4 low peak", settings (4, 0.3f, 0, 0), low, [] (double f) { return peak (4.2, 150.0, 0.7 * 0.3 + 0.9, f); }, 4000.0, 0.2 },
        { "model 6 low high-pass", settings (6, 0.0f, 0, 0), low, [] (double f) { return highPass (15.0 * std::pow (150.0, 0.7), 0.5, f); }, 4000.0, 0.2 },
        { "model 0 mid peak", settings (0, 0, 0.75f, 0), mid, [qM0] (double f) { return peak (12.0, 2000.0, qM0, f); }, 16000.0, 0.3 },
        { "model 2 mid peak cut", settings (2, 0, -0.5f, 0), mid, [] (double f) { return peak (-7.0, 2000.0, 0.26 * 0.5 + 0.46, f); }, 16000.0, 0.3 },
        { "model 6 mid peak", settings (6, 0, 0.4f, 0), mid, [] (double f) { return peak (6.0, 2000.0, 0.8, f); }, 5000.0, 0.3 },
        { "model 0 high shelf", settings (0, 0, 0, 0.5f), high, [] (double f) { return highShelf (8.0, 3000.0, 0.5, 0.5, f); }, 16000.0, 0.3 },
        { "model 0 high shelf cut", settings (0, 0, 0, -0.5f), high, [] (double f) { return highShelf (-8.0, 3000.0, 0.5, 0.5, f); }, 16000.0, 0.3 },
        { "model 6 high low-pass", settings (6, 0, 0, 0.0f), high, [] (double f) { return lowPass (4.0 * std::pow (6000.0, 0.7), 0.5, f); }, 2500.0, 0.3 },
        { "model 0 low cut", settings (0, 0, 0, 0), lowCut, [] (double f) { return highPass (0.96 * 120.0, 1.7, f); }, 4000.0, 0.2 },
        { "model 2 low cut", settings (2, 0, 0, 0), lowCut, [] (double f) { return highPass (1.1 * 120.0, 2.2, f); }, 4000.0, 0.2 },
    };

    VocalEqualiser eq;
    eq.prepare (fs);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        eq.apply (c.s);
        const auto& sections = eq.getSections (0);
        const BiquadSection& s = c.band == low ? sections.low : c.band == mid ? sections.mid : c.band == high ? sections.high : sections.lowCut;
        const auto h = impulseOf (s);
        for (double f = 30.0; f <= c.top; f *= 1.25)
            EXPECT_NEAR (toDb (responseAt (h, f, fs)), toDb (c.analog (f)), c.toleranceDb) << f;
        // The right channel follows the left design.
        EXPECT_EQ (eq.getSections (1).mid.b0, sections.mid.b0);
    }
}

TEST (ZorVocalEqualiser, PassiveLowBandAndFlatModelZero)
{
    // Model 2's low band: the network with C = 4.7 uF / f and the boost leg's resistor.
    VocalEqualiser eq;
    eq.prepare (48000.0f);
    VocalEqualiser::Settings s;
    s.model = 2;
    s.lowFreq = 100.0f;
    s.lowGain = 0.5f;
    eq.apply (s);
    const double C = 4.7e-6 / 100.0, Rb = 1e6, Rc = (37000.0 - 12000.0) / 0.8 - 2800.0;
    const double X = 164000.0 * C * Rb * Rc, Y = 6.724e9 * C * C * Rb * Rc;
    const auto h = impulseOf (eq.getSections (0).low, 16384);
    for (double f : { 20.0, 50.0, 100.0, 300.0, 1000.0, 3000.0 })
        EXPECT_NEAR (toDb (responseAt (h, f, 48000.0)),
                     toDb (analogMagnitude (Y, 6.724e9 * C * Rb + X, 82000.0 * Rb + Rc * Rb,
                                            1.47928e12 * C * C * Rc + Y, 6.76008e9 * C * Rc + X, 82220.0 * Rc + Rc * Rb, f)), 0.2) << f;

    // Model 0 with every gain at 0 and the low cut off: the 12 Hz high-pass and the +0.5 dB air
    // peak only.
    VocalChain chain (1, 1);
    chain.only ({ 5 });
    chain.silence (300);
    std::vector<float> out = chain.run (16384, [start = chain.position] (int n) { return n == start ? 1.0f : 0.0f; });
    std::vector<double> response (out.begin(), out.end());
    EXPECT_NEAR (toDb (responseAt (response, 1000.0, 44100.0)), 0.0, 0.1);
    EXPECT_NEAR (toDb (responseAt (response, 8000.0, 44100.0)), 0.5, 0.1);
    EXPECT_NEAR (toDb (responseAt (response, 12.0, 44100.0)), -3.0, 0.5);
}

TEST (ZorVocalDynamics, DeBoxCutsAboveItsThresholdOnly)
{
    const float rate = 44100.0f;
    // Amount 0 puts the threshold at 1: a loud tone at the box frequency is not cut.
    VocalMultiband mb;
    mb.prepare (1, rate);
    mb.setDeBoxAmount (0.0f);
    mb.setDeBoxFrequency (400.0f);
    EXPECT_EQ (mb.getThreshold(), 1.0f);
    SampleBlock io[2];
    for (int b = 0; b < 2000; ++b)
    {
        for (int i = 0; i < 32; ++i)
            io[0][i] = tone (b * 32 + i, 400.0f, rate, 0.4f);
        mb.process (io);
    }
    EXPECT_EQ (mb.getDeBoxGain(), 1.0f);

    // 15 dB: threshold 10^(-22.5/20); the settled gain lies on the curve (e/T)^(1/3.4 - 1) for
    // an envelope between 0.6 and 1 times the detector's amplitude (2 x 0.4 for a mono input).
    mb.setDeBoxAmount (15.0f);
    for (int b = 0; b < 4000; ++b)
    {
        for (int i = 0; i < 32; ++i)
            io[0][i] = tone (b * 32 + i, 400.0f, rate, 0.4f);
        mb.process (io);
    }
    const double T = std::pow (10.0, -22.5 / 20.0), x = 1.0 / 3.4 - 1.0;
    EXPECT_LT (mb.getDeBoxGain(), std::pow (0.6 * 0.8 / T, x) * 1.02);
    EXPECT_GT (mb.getDeBoxGain(), std::pow (0.8 / T, x) * 0.98);
}

TEST (ZorVocalDynamics, DeEsserDipsSibilanceByItsAmountAndListens)
{
    const float rate = 44100.0f, freq = 3000.0f;
    auto settled = [&] (float f, float amount, bool deEsserListen, bool deBoxListen = false)
    {
        VocalMultiband mb;
        mb.prepare (1, rate);
        mb.setDeBoxAmount (0.0f);
        mb.setDeBoxFrequency (f);
        mb.setDeEsserFrequency (freq);
        mb.setDeEsserAmount (amount);
        mb.setDeEsserListen (deEsserListen);
        mb.setDeBoxListen (deBoxListen);
        SampleBlock io[2];
        std::vector<float> out;
        for (int b = 0; b < 3000; ++b)
        {
            for (int i = 0; i < 32; ++i)
                io[0][i] = tone (b * 32 + i, f, rate, 0.3f);
            mb.process (io);
            if (b >= 1622)
                out.insert (out.end(), io[0].data, io[0].data + 32);
        }
        return sineAmplitudeAt (out.data(), (int) out.size(), f, rate);
    };

    // A loud tone at the dip (1.8 x the frequency) is cut by 1 + k r, r = B/A - 0.1 where B/A
    // is the side-chain high-pass's gain there.
    const double x = 1.8, hp = x * x / std::sqrt ((x * x - 1.0) * (x * x - 1.0) + 1.42 * 1.42 * x * x);
    for (float amount : { 6.0f, 12.0f })
    {
        const double k = std::pow (10.0, amount / 20.0) - 1.0;
        EXPECT_NEAR (toDb (settled (1.8f * freq, amount, false) / 0.3), -toDb (1.0 + k * (hp - 0.1)), 1.0) << amount;
    }
    // Far below the side chain nothing is cut.
    EXPECT_NEAR (settled (200.0f, 12.0f, false), 0.3, 0.003);
    // Listening: only the side chain (the 200 Hz tone through the high-pass at 3 kHz) ...
    const double r = 200.0 / 3000.0;
    EXPECT_NEAR (settled (200.0f, 12.0f, true), 0.3 * r * r / std::sqrt ((1.0 - r * r) * (1.0 - r * r) + 1.42 * 1.42 * r * r), 2e-4);
    // ... or the de-box detector: the doubled mono input through the band-pass (0 dB at its centre).
    EXPECT_NEAR (settled (500.0f, 0.0f, false, true), 0.6, 0.01);
}

TEST (ZorVocalDynamics, ExpanderGateThresholdAndHysteresisOnABurst)
{
    const float rate = 44100.0f;
    VocalCompressor comp;
    comp.prepare (1, rate);
    comp.setGate (-59.0f);
    EXPECT_FALSE (comp.gateEnabled());
    comp.setGate (-58.9f);
    EXPECT_TRUE (comp.gateEnabled());

    const float T = std::pow (10.0f, -30.0f / 20.0f);
    comp.setGate (-30.0f);
    SampleBlock io[2];
    int n = 0;
    // amplitude: the detector is twice the (mono) input at 500 Hz, the band-pass's centre.
    auto run = [&] (float seconds, float detectorAmplitude)
    {
        for (int b = 0; b < (int) (seconds * rate / 32.0f); ++b, n += 32)
        {
            for (int i = 0; i < 32; ++i)
                io[0][i] = tone (n + i, 500.0f, rate, 0.5f * detectorAmplitude);
            comp.process (io);
        }
        return comp.getGateGain();
    };

    EXPECT_LT (run (1.0f, 0.5f * T), 0.125f);      // below: (e/T)^3 with e <= T/2
    EXPECT_NEAR (run (1.5f, 3.0f * T), 1.0f, 1e-4f); // well above: open
    const float closed = run (1.0f, 0.2f * T);
    EXPECT_LT (closed, 0.01f);

    // The detector follows the burst at once, but the gate opens at the release pace (99 % in
    // 0.3 s) ...
    const float opening = 1.0f - (1.0f - closed) * std::pow (10.0f, -2.0f * 0.01f / 0.3f);
    EXPECT_NEAR (run (0.01f, 6.0f * T), opening, 0.02f);
    EXPECT_GT (run (0.3f, 6.0f * T), 0.98f);
    // ... and stays open until the envelope, falling at the same pace, drops below the
    // threshold (6T -> T takes 0.3 log10(6) / 2 = 0.117 s); then it closes within milliseconds.
    EXPECT_GT (run (0.05f, 0.2f * T), 0.98f);
    EXPECT_LT (run (0.25f, 0.2f * T), 0.05f);
}

TEST (ZorVocalDynamics, CompressorSectionReducesMoreAsTheAmountRises)
{
    const float rate = 44100.0f;
    auto reductionDb = [&] (int model, float amount, float level)
    {
        VocalChain chain (1, 1, rate);
        chain.only ({ 4 });
        chain.set (27, (float) model);
        chain.set (28, amount);
        chain.silence (10);
        const auto out = chain.run (44100, [&] (int i) { return tone (i, 1000.0f, rate, level); });
        return toDb (sineAmplitudeAt (out.data() + 22050, 22050, 1000.0, rate) / level);
    };
    for (int model : { 0, 1, 2, 3, 4 })
    {
        SCOPED_TRACE (model);
        const double quiet = reductionDb (model, 24.0f, 0.001f), loud = reductionDb (model, 24.0f, 0.5f);
        EXPECT_LT (loud, quiet - 3.0);      // compresses a loud signal
        EXPECT_LT (reductionDb (model, 24.0f, 0.5f), reductionDb (model, 6.0f, 0.5f) - 1.0);
    }
}

TEST (ZorVocalDynamics, LimiterCeilingAndRestingGain)
{
    for (float threshold : { 0.0f, -12.0f, -27.0f })
    {
        SCOPED_TRACE (threshold);
        VocalChain chain;
        chain.only ({ 8 });
        chain.set (60, threshold);
        chain.silence (10);

        // A quiet constant leaves the control at 0 and the gain at exactly T x h.
        const auto quiet = chain.run (4410, [] (int) { return 0.001f; });
        EXPECT_EQ (chain.model->getLimiter().getControl(), 0.0f);
        EXPECT_NEAR (quiet.back() / 0.001f, std::pow (10.0f, -threshold / 20.0f), 1e-4f);

        // A loud burst (noise and a sine at +12 dBFS): no output sample beyond the clipper's 0.995.
        std::vector<float> right;
        const auto loud = chain.run (44100, [] (int n) { return 4.0f * (float) std::sin (n * 0.07) + ((n * 7919) % 101 - 50) * 0.02f; }, &right);
        EXPECT_LE (peakOf (loud), 0.995f);
        EXPECT_LE (peakOf (right), 0.995f);
        EXPECT_GT (peakOf (loud), 0.8f);
        EXPECT_LT (chain.model->getMeterValue (80), 0.0f);
    }
}
