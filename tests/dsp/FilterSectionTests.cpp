#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
    using cd = std::complex<double>;
    constexpr double pi = 3.14159265358979323846;
    constexpr float fs = 48000.0f;

    // Impulse response of a section, run through its block processing.
    template <typename Section>
    std::vector<double> impulseResponse (Section section, int blocks)
    {
        section.clearState();
        std::vector<double> h;
        SampleBlock block;
        for (int b = 0; b < blocks; ++b)
        {
            block.fill (0);
            if (b == 0)
                block[0] = 1.0f;
            section.processBlock (block.data);
            for (int i = 0; i < 32; ++i)
                h.push_back (block[i]);
        }
        return h;
    }

    // Magnitude at f by a direct DFT of the impulse response.
    double dftMagnitude (const std::vector<double>& h, double f, double rate)
    {
        cd sum = 0.0;
        for (std::size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::polar (1.0, -2.0 * pi * f * double (n) / rate);
        return std::abs (sum);
    }

    // The bilinear transform without prewarping maps digital f to the analog frequency
    // 2·fs·tan(π·f/fs): evaluated there, the analog prototype gives the exact digital magnitude.
    double analogAtWarped (const std::function<cd (cd)>& H, double f, double rate)
    {
        const double omega = 2.0 * rate * std::tan (pi * f / rate);
        return std::abs (H (cd (0.0, omega)));
    }

    double w (double f) { return 2.0 * pi * f; }

    cd secondOrder (cd s, double n2, double n1, double n0, double d2, double d1, double d0)
    {
        return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
    }

    struct BiquadCase
    {
        const char* what;
        std::function<void (BiquadSection&)> design;
        std::function<cd (cd)> analog;
    };

    const double testFrequencies[] = { 60, 200, 700, 1500, 4000, 9000, 15000, 21000 };
}

TEST (BiquadSection, DesignsFollowTheirAnalogPrototypesThroughTheBilinearTransform)
{
    const std::vector<BiquadCase> cases = {
        { "low-pass 1 kHz", [] (BiquadSection& s) { s.setLowPass (1000, 1.42f); },
          [] (cd s) { return secondOrder (s, 0, 0, w (1000) * w (1000), 1, 1.42 * w (1000), w (1000) * w (1000)); } },
        { "high-pass 500 Hz", [] (BiquadSection& s) { s.setHighPass (500, 0.7f); },
          [] (cd s) { return secondOrder (s, 1, 0, 0, 1, 0.7 * w (500), w (500) * w (500)); } },
        { "band-pass 2 kHz", [] (BiquadSection& s) { s.setBandPass (2000, 0.5f); },
          [] (cd s) { return secondOrder (s, 0, 0.5 * w (2000), 0, 1, 0.5 * w (2000), w (2000) * w (2000)); } },
        { "peak +9 dB", [] (BiquadSection& s) { s.setPeak (9, 1500, 2); },
          [] (cd s) { const double A = std::pow (10.0, 9.0 / 20.0), x = w (1500);
                      return secondOrder (s, 1, A * x / 2, x * x, 1, x / 2, x * x); } },
        { "peak -9 dB", [] (BiquadSection& s) { s.setPeak (-9, 1500, 2); },
          [] (cd s) { const double A = std::pow (10.0, 9.0 / 20.0), x = w (1500);
                      return secondOrder (s, 1, x / 2, x * x, 1, A * x / 2, x * x); } },
        { "low shelf +6 dB", [] (BiquadSection& s) { s.setLowShelf (6, 300, 0.7f, 0.8f); },
          [] (cd s) { const double A = std::pow (10.0, 6.0 / 40.0), x = w (300);
                      return secondOrder (s, 1, A * x / 0.7, A * A * x * x, 1, x / 0.8, x * x); } },
        { "high shelf +8 dB", [] (BiquadSection& s) { s.setHighShelf (8, 4000, 0.8f, 0.6f); },
          [] (cd s) { const double A = std::pow (10.0, 8.0 / 40.0), x = w (4000);
                      return secondOrder (s, A * A, A * x / 0.8, x * x, 1, x / 0.6, x * x); } },
        { "general prototype", [] (BiquadSection& s) { s.setAnalogBilinear (0.5, 3000, 4e7, 1, 9000, 9e7); },
          [] (cd s) { return secondOrder (s, 0.5, 3000, 4e7, 1, 9000, 9e7); } },
    };

    for (const auto& c : cases)
    {
        BiquadSection section;
        section.sampleRate = fs;
        c.design (section);
        const auto h = impulseResponse (section, 512);

        for (double f : testFrequencies)
        {
            const double expected = analogAtWarped (c.analog, f, fs);
            // The float recursion adds a little rounding noise to the measured response.
            EXPECT_NEAR (dftMagnitude (h, f, fs), expected, 1e-3 * expected + 1e-5) << c.what << " at " << f << " Hz";
            EXPECT_NEAR (section.getMagnitudeAt (float (f)), expected, 2e-4 * expected + 1e-6) << c.what << " at " << f << " Hz";
        }
    }
}

TEST (BiquadSection, ShelfCutsAreExactInversesOfTheirBoosts)
{
    struct Pair { const char* what; std::function<void (BiquadSection&, float gain)> design; };
    const Pair pairs[] = {
        { "low shelf", [] (BiquadSection& s, float g) { s.setLowShelf (g, 250, 0.9f, 0.7f); } },
        { "high shelf", [] (BiquadSection& s, float g) { s.setHighShelf (g, 5000, 0.9f, 0.7f); } },
        { "peak", [] (BiquadSection& s, float g) { s.setPeak (g, 1000, 1.5f); } },
    };

    for (const auto& p : pairs)
    {
        BiquadSection boost, cut;
        boost.sampleRate = cut.sampleRate = 44100.0f;
        p.design (boost, 6.0f);
        p.design (cut, -6.0f);
        for (double f : testFrequencies)
        {
            EXPECT_NEAR (boost.getMagnitudeAt (float (f)) * cut.getMagnitudeAt (float (f)), 1.0, 1e-4) << p.what << " at " << f;
        }
        // The boost reaches its full gain at its own end of the band.
        const float probe = p.what[0] == 'h' ? 20000.0f : (p.what[0] == 'l' ? 10.0f : 1000.0f);
        EXPECT_NEAR (20.0 * std::log10 (boost.getMagnitudeAt (probe)), 6.0, 0.3) << p.what;
    }
}

TEST (BiquadSection, UnityShortcutsAndDcGain)
{
    BiquadSection s;
    s.sampleRate = 44100.0f;
    s.setLowPass (800, 1.0f);
    s.setPeak (0.005f, 1000, 1);
    EXPECT_EQ (s.b0, 1.0f);
    EXPECT_EQ (s.b1, 0.0f);
    EXPECT_EQ (s.b2, 0.0f);
    EXPECT_EQ (s.a1, 0.0f);
    EXPECT_EQ (s.a2, 0.0f);
    for (float f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_FLOAT_EQ (s.getMagnitudeAt (f), 1.0f);

    s.setLowPass (800, 1.0f);
    s.setLowShelf (-0.009f, 100, 1, 1);
    EXPECT_EQ (s.b0, 1.0f);
    s.setLowPass (800, 1.0f);
    s.setHighShelf (0.009f, 100, 1, 1);
    EXPECT_EQ (s.b0, 1.0f);
    s.setLowPass (800, 1.0f);
    s.setDualShelf (100, 1.005f, 5000, 0.995f);
    EXPECT_EQ (s.b0, 1.0f);
    EXPECT_EQ (s.a1, 0.0f);

    s.setLowPass (1000, 1.42f);
    EXPECT_NEAR (s.b0 + s.b1 + s.b2, 1.0f - s.a1 - s.a2, 1e-7f);
}

TEST (BiquadSection, DualShelfHasItsLowAndHighGains)
{
    BiquadSection s;
    s.sampleRate = 44100.0f;
    s.setDualShelf (100, 2.0f, 5000, 0.5f);
    EXPECT_NEAR (s.getMagnitudeAt (10.0f), 2.0f, 0.05f);
    EXPECT_NEAR (s.getMagnitudeAt (20000.0f), 0.5f, 0.03f);
    EXPECT_NEAR ((s.b0 + s.b1 + s.b2) / (1.0f - s.a1 - s.a2), 2.0f, 1e-4f);

    s.setDualShelf (200, 0.25f, 3000, 3.0f);
    EXPECT_NEAR ((s.b0 + s.b1 + s.b2) / (1.0f - s.a1 - s.a2), 0.25f, 1e-4f);
    EXPECT_NEAR (s.getMagnitudeAt (20000.0f), 3.0f, 0.15f);
}

TEST (BiquadSection, ApplyGainScalesTheWholeResponse)
{
    BiquadSection s;
    s.sampleRate = fs;
    s.setPeak (4, 2000, 1);
    const float before = s.getMagnitudeAt (700.0f);
    s.applyGainDb (-6.0f);
    EXPECT_NEAR (s.getMagnitudeAt (700.0f) / before, std::pow (10.0, -6.0 / 20.0), 1e-6);
}

TEST (BiquadSection, DesigningKeepsTheFilterState)
{
    BiquadSection s;
    s.sampleRate = fs;
    s.setLowPass (1000, 1.4f);
    SampleBlock block;
    block.fill (1);
    s.processBlock (block.data);
    const float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    s.setPeak (6, 300, 1);
    s.setAnalogMatched (1, 3000, 2e6f, 1, 30000, 1e8f);
    EXPECT_EQ (s.x1, x1);
    EXPECT_EQ (s.x2, x2);
    EXPECT_EQ (s.y1, y1);
    EXPECT_EQ (s.y2, y2);
}

TEST (BiquadSection, ProcessBlockToMatchesInPlaceAcrossBlocks)
{
    BiquadSection a, b;
    a.sampleRate = b.sampleRate = fs;
    a.setHighShelf (5, 2000, 0.7f, 0.7f);
    b = a;
    SampleBlock in, outA, outB;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 32; ++i)
            in[i] = std::sin (0.1f * float (block * 32 + i));
        outA.copyFrom (in);
        a.processBlock (outA.data);
        b.processBlockTo (outB.data, in.data);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (outA[i], outB[i]);
    }
}

// Nyquist-matched designs keep the analog prototype's gain at DC and at half the sample rate.
TEST (NyquistMatchedDesigns, KeepDcAndNyquistGains)
{
    struct Case
    {
        const char* what;
        std::function<void (BiquadSection&)> design;
        std::function<cd (cd)> analog;
        double nyquistTolerance = 2e-3;
    };

    auto firstOrder = [] (float n1, float n0, float d1, float d0) {
        return [=] (BiquadSection& s) {
            FirstOrderSection f;
            f.sampleRate = s.sampleRate;
            f.setAnalogPrototype (n1, n0, d1, d0);
            s.b0 = f.b0; s.b1 = f.b1; s.b2 = 0; s.a1 = f.a1; s.a2 = 0;
        };
    };
    auto firstOrderAnalog = [] (double n1, double n0, double d1, double d0) {
        return [=] (cd s) { return (n1 * s + n0) / (d1 * s + d0); };
    };

    const double wl = 2.0 * 3.14159 * 2000;  // a pole high enough for the match to matter
    const std::vector<Case> cases = {
        { "low-pass prototype", firstOrder (0, float (wl), 1, float (wl)), firstOrderAnalog (0, wl, 1, wl) },
        // Without a zero above DC the design lowers its Nyquist gain slightly on purpose.
        { "high-pass prototype", firstOrder (1, 0, 1, float (wl)), firstOrderAnalog (1, 0, 1, wl), 1e-2 },
        { "high shelf x4", firstOrder (4, 2e4f, 1, 2e4f), firstOrderAnalog (4, 2e4, 1, 2e4) },
        { "zero below pole", firstOrder (1, 5e3f, 1, 4e4f), firstOrderAnalog (1, 5e3, 1, 4e4) },
        { "matched real poles and zeros", [] (BiquadSection& s) { s.setAnalogMatched (1, 3000, 2e6f, 1, 30000, 1e8f); },
          [] (cd s) { return secondOrder (s, 1, 3000, 2e6, 1, 30000, 1e8); } },
        { "matched with first-order numerator", [] (BiquadSection& s) { s.setAnalogMatched (0, 5e3f, 1e8f, 1, 30000, 1e8f); },
          [] (cd s) { return secondOrder (s, 0, 5e3, 1e8, 1, 30000, 1e8); } },
        { "first-order pair", [] (BiquadSection& s) { s.setFirstOrderPair (2, 1e4f, 1, 1e4f, 0, 3e4f, 1, 3e4f); },
          [] (cd s) { return (2.0 * s + 1e4) / (s + 1e4) * 3e4 / (s + 3e4); } },
    };

    for (float rate : { 44100.0f, 96000.0f })
    {
        for (const auto& c : cases)
        {
            BiquadSection s;
            s.sampleRate = rate;
            c.design (s);
            const double dc = (double (s.b0) + s.b1 + s.b2) / (1.0 - s.a1 - s.a2);
            const double nyquist = std::abs (double (s.b0) - s.b1 + s.b2) / std::abs (1.0 + s.a1 - s.a2);
            const double analogDc = std::abs (c.analog (cd (0.0, 0.0)));
            const double analogNyquist = std::abs (c.analog (cd (0.0, pi * rate)));
            EXPECT_NEAR (dc, analogDc, 1e-4 * analogDc + 1e-6) << c.what << " at " << rate;
            EXPECT_NEAR (nyquist, analogNyquist, c.nyquistTolerance * analogNyquist + 1e-6) << c.what << " at " << rate;
        }
    }
}

TEST (NyquistMatchedDesigns, MatchedSplitFallsBackToBilinearForComplexPoles)
{
    BiquadSection matched, plain;
    matched.sampleRate = plain.sampleRate = 44100.0f;
    matched.setAnalogMatched (1, 2000, 4e7f, 1, 3000, 9e7f);
    plain.setAnalogBilinear (1, 2000, 4e7f, 1, 3000, 9e7f);
    EXPECT_EQ (matched.b0, plain.b0);
    EXPECT_EQ (matched.b1, plain.b1);
    EXPECT_EQ (matched.b2, plain.b2);
    EXPECT_EQ (matched.a1, plain.a1);
    EXPECT_EQ (matched.a2, plain.a2);
}

TEST (FirstOrderSection, BilinearDesignsFollowTheirAnalogPrototypes)
{
    struct Case
    {
        const char* what;
        std::function<void (FirstOrderSection&)> design;
        std::function<cd (cd)> analog;
    };
    const std::vector<Case> cases = {
        { "low-pass 800 Hz", [] (FirstOrderSection& s) { s.setLowPass (800); }, [] (cd s) { return w (800) / (s + w (800)); } },
        { "high-pass 150 Hz", [] (FirstOrderSection& s) { s.setHighPass (150); }, [] (cd s) { return s / (s + w (150)); } },
    };

    for (const auto& c : cases)
    {
        FirstOrderSection s;
        s.sampleRate = fs;
        c.design (s);
        const auto h = impulseResponse (s, 512);
        for (double f : testFrequencies)
        {
            const double expected = analogAtWarped (c.analog, f, fs);
            EXPECT_NEAR (dftMagnitude (h, f, fs), expected, 2e-4 * expected + 1e-6) << c.what << " at " << f;
            EXPECT_NEAR (s.getMagnitudeAt (float (f)), expected, 2e-4 * expected + 1e-6) << c.what << " at " << f;
        }
    }
}

TEST (FirstOrderSection, ShelvesHaveTheirGainsAtTheirEnds)
{
    struct Case { const char* what; bool high; float gain; };
    const Case cases[] = { { "high x4", true, 4.0f }, { "high x0.25", true, 0.25f }, { "low x3", false, 3.0f }, { "low x0.3", false, 0.3f } };

    for (const auto& c : cases)
    {
        FirstOrderSection s;
        s.sampleRate = 44100.0f;
        if (c.high)
            s.setHighShelf (1000, c.gain);
        else
            s.setLowShelf (1000, c.gain);

        const double dc = (double (s.b0) + s.b1) / (1.0 - s.a1);
        const double nyquist = std::abs (double (s.b0) - s.b1) / (1.0 + s.a1);
        const double wantDc = c.high ? 1.0 : c.gain;
        EXPECT_NEAR (dc, wantDc, 1e-4) << c.what;
        // At the Nyquist frequency the analog shelf has almost reached its far gain.
        EXPECT_NEAR (nyquist, c.high ? c.gain : 1.0, 0.02 * (c.high ? c.gain : 1.0)) << c.what;
        const auto h = impulseResponse (s, 256);
        EXPECT_NEAR (dftMagnitude (h, 3000, 44100), s.getMagnitudeAt (3000), 1e-4) << c.what;
    }

    FirstOrderSection unity;
    unity.setLowPass (500);
    unity.setLowShelf (200, 1.005f);
    EXPECT_EQ (unity.b0, 1.0f);
    EXPECT_EQ (unity.b1, 0.0f);
    EXPECT_EQ (unity.a1, 0.0f);
}
