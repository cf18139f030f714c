// The stereo tapped delay: the six taps at their ratios (both sets), the synced reference tap
// at two tempi, a clock that moves without clicks, the regeneration hi-cut, the age control,
// the tap normalisation and bounded regeneration.

#include "EchoTestSupport.h"

#include "models/ParameterTables.h"
#include "models/StereoTappedDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace zor::test::echo;

namespace
{
    // Parameter indices.
    constexpr int dryL = 2, dryR = 3, wetL = 4, wetR = 5, ageIndex = 7, regenOnOff = 32, quantize = 33,
                  regenLevel = 34, regenHiCut = 35, regenTapIndex = 36, stereoModeIndex = 37, delayMode = 38,
                  syncDivision = 39, delayFixed = 40, cvMix = 41;

    int tapOnIndex (int k, int ch) { return (ch == 0 ? 9 : 21) + 2 * k; }

    /** Wet only, no clock modulation, only the taps in `taps` on (both channels). */
    std::unique_ptr<StereoTappedDelay> makeDelay (float fs, std::initializer_list<int> taps)
    {
        initialiseEffectModelLibrary();
        auto d = std::make_unique<StereoTappedDelay>();
        d->prepare (2, 2, fs);
        for (const auto& [index, value] : std::vector<std::pair<int, float>> {
                 { dryL, 0 }, { dryR, 0 }, { wetL, 100 }, { wetR, 100 }, { cvMix, 0 } })
            d->setParameter (index, 0, value);
        for (int k = 0; k < 6; ++k)
            for (int ch = 0; ch < 2; ++ch)
                d->setParameter (tapOnIndex (k, ch), 0, std::find (taps.begin(), taps.end(), k) != taps.end() ? 1.0f : 0.0f);
        return d;
    }

    /** Silence for `settle` seconds (fades and glides), then an impulse; the outputs from it. */
    Buffers impulseResponse (TEffect& d, float fs, double seconds, float amplitude = 0.02f, double settle = 0.5)
    {
        const int at = 32 * (int) (settle * fs / 32.0);
        const int length = at + 32 * (int) (seconds * fs / 32.0);
        Buffers in (2, impulse (length, at, amplitude));
        auto out = run (d, in, 2);
        for (auto& ch : out)
            ch.erase (ch.begin(), ch.begin() + at);
        return out;
    }
}

TEST (StereoTappedDelay, SixTapsAtTheirFixedRatiosInBothSets)
{
    constexpr float fs = 48000.0f;
    for (float q : { 0.0f, 100.0f })
        for (int k = 0; k < 6; ++k)
        {
            SCOPED_TRACE (testing::Message() << "quantize " << q << " tap " << k + 1);
            auto d = makeDelay (fs, { k });
            d->setParameter (quantize, 0, q);
            d->setParameter (delayMode, 0, 1.0f);
            d->setParameter (delayFixed, 0, 1.0f);  // clock scale 150
            const double number = q > 0.0f ? StereoTappedDelay::quantizedTaps[k] : StereoTappedDelay::irregularTaps[k];
            const double expected = number * 150.0 / 300000.0;
            const auto out = impulseResponse (*d, fs, expected + 0.05);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (peakIndex (out[(std::size_t) ch], 0, (int) out[0].size()) / fs, expected, 0.0003) << ch;
            EXPECT_NEAR (d->getMeterValue (k + 1), expected, 1e-5);
        }
}

TEST (StereoTappedDelay, SyncedReferenceTapLandsOnTheNoteAtTwoTempi)
{
    constexpr float fs = 44100.0f;
    const struct { float bpm; int regenTapSetting; int tap; double seconds; } cases[] = {
        { 120.0f, 3, 5, 0.5 },       // a quarter note on tap 6
        { 90.0f, 3, 5, 2.0 / 3.0 },
        { 120.0f, 2, 3, 0.5 },       // tap 4 is the reference when it regenerates
        { 90.0f, 2, 3, 2.0 / 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, tap " << c.tap + 1);
        auto d = makeDelay (fs, { c.tap });
        d->setParameter (delayMode, 0, 2.0f);
        d->setParameter (syncDivision, 0, 6.0f);
        d->setParameter (regenTapIndex, 0, (float) c.regenTapSetting);
        d->setTempo (c.bpm);
        const auto out = impulseResponse (*d, fs, c.seconds + 0.05);
        const double measured = peakIndex (out[0], 0, (int) out[0].size()) / fs;
        std::printf ("  %.0f bpm tap %d: %.5f s\n", c.bpm, c.tap + 1, measured);
        EXPECT_NEAR (measured, c.seconds, 0.0003);
    }
}

TEST (StereoTappedDelay, MovingTheClockGlidesWithoutClicks)
{
    // Tap 6 on a steady tone while "Delay Fixed" moves in delay mode 0: the clock smoother
    // glides the delay, so the output's largest sample-to-sample step stays that of the signal
    // (a shorter delay raises the pitch for a moment: at most doubled) and it never fades.
    constexpr float fs = 48000.0f;
    auto d = makeDelay (fs, { 5 });
    d->setParameter (delayFixed, 0, 4.0f);
    const int block = 32, settleBlocks = 1500, moveBlocks = 1500;
    const int length = block * (settleBlocks + 2 * moveBlocks);
    std::vector<float> tone ((std::size_t) length);
    for (int n = 0; n < length; ++n)
        tone[(std::size_t) n] = 0.3f * (float) std::sin (2.0 * pi * 200.0 * n / fs);
    const auto out = run (*d, { tone, tone }, 2, [&] (int b)
    {
        if (b == settleBlocks)
            d->setParameter (delayFixed, 0, 1.0f);     // longest
        if (b == settleBlocks + moveBlocks)
            d->setParameter (delayFixed, 0, 5.0f);     // shortest
    })[0];

    auto largestStep = [&] (int from, int to)
    {
        float s = 0.0f;
        for (int i = from + 1; i < to; ++i)
            s = std::max (s, std::fabs (out[(std::size_t) i] - out[(std::size_t) i - 1]));
        return s;
    };
    const int moveStart = block * settleBlocks, secondMove = block * (settleBlocks + moveBlocks);
    const float own = largestStep (moveStart - 20000, moveStart);
    EXPECT_GT (own, 0.001f);
    EXPECT_LE (largestStep (moveStart, secondMove), own * 1.02f);
    EXPECT_LE (largestStep (secondMove, length), own * 2.0f);

    // No fade: every 10 ms window of the moves keeps most of the level.
    for (int from = moveStart; from + 480 <= length; from += 480)
        ASSERT_GT (peakIn (out, from, from + 480), 0.3f * peakIn (out, moveStart - 4800, moveStart)) << from;
}

TEST (StereoTappedDelay, RegenerationRunsThroughTheHiCutNetwork)
{
    // Tap 6 at 0.333 s regenerates: the second echo over the first is the regeneration gain
    // times the line and the hi-cut. Between two hi-cut settings the line cancels, leaving
    // the ratio of the two networks' analog responses.
    constexpr float fs = 96000.0f;
    const double tapTime = 3330.0 * 30.0 / 300000.0;
    auto echoRatio = [&] (float hiCutHz, bool on)
    {
        auto d = makeDelay (fs, { 5 });
        d->setParameter (delayMode, 0, 1.0f);
        d->setParameter (delayFixed, 0, 5.0f);  // clock scale 30
        d->setParameter (regenOnOff, 0, on ? 1.0f : 0.0f);
        d->setParameter (regenLevel, 0, 100.0f);
        d->setParameter (regenTapIndex, 0, 3.0f);
        d->setParameter (regenHiCut, 0, hiCutHz);
        const auto out = impulseResponse (*d, fs, 2.0 * tapTime + 0.2)[0];
        const int first = (int) ((tapTime - 0.01) * fs), second = (int) ((2.0 * tapTime - 0.01) * fs), span = 16384;
        std::vector<double> ratios;
        for (double f : { 200.0, 1000.0, 2000.0, 4000.0 })
            ratios.push_back (magnitudeAt (out, second, second + span, f, fs) / magnitudeAt (out, first, first + span, f, fs));
        return ratios;
    };

    // The network at position n, from its resistors and capacitors.
    auto network = [] (double n, double f)
    {
        const double p = std::pow (15.0, 1.0 - n);
        const double r1 = ((p - 1.0) / 14.0 * 0.98 + 0.01) * 810000.0, r2 = 820000.0 - r1;
        double g = 1.0 - 0.4 * (1.0 - n);
        if (n < 0.1)
            g *= 3.0 * n + 0.7;
        return analogMagnitude (0.0, g * (4.0 * r1 + 0.0002 * r1 * r2), g * 20000.0 * (r1 + r2),
                                1.08e-9 * r1 * r2, 4.108 * r2 + 0.108 * r1 + 0.0002 * r1 * r2, 20000.0 * (r1 + r2),
                                2.0 * pi * f);
    };

    const auto dark = echoRatio (900.0f, true), bright = echoRatio (10000.0f, true);  // the two ends
    const double freqs[4] = { 200.0, 1000.0, 2000.0, 4000.0 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (db (dark[(std::size_t) i] / bright[(std::size_t) i]), db (network (0.0, freqs[i]) / network (1.0, freqs[i])), 0.3)
            << freqs[i];
    // The two ends differ by about 8 dB at 4 kHz: the network is really in the loop.
    EXPECT_GT (std::fabs (db (dark[3] / bright[3]) - db (dark[0] / bright[0])), 6.0);

    // Without regeneration the tap sounds once.
    for (double r : echoRatio (10000.0f, false))
        EXPECT_LT (r, 1e-4);
}

TEST (StereoTappedDelay, AgeDarkensTheLineAndMovesTheStageLevel)
{
    // Tap 6's impulse response at Age 100 % over Age 0 %: the two line low-passes' analog
    // responses (bilinear, no prewarping) and the stage level (1.5 a - 8 dB: +3 dB).
    constexpr float fs = 48000.0f;
    const double tapTime = 3330.0 * 30.0 / 300000.0;
    auto response = [&] (float agePercent)
    {
        auto d = makeDelay (fs, { 5 });
        d->setParameter (delayMode, 0, 1.0f);
        d->setParameter (delayFixed, 0, 5.0f);
        d->setParameter (ageIndex, 0, agePercent);
        return impulseResponse (*d, fs, tapTime + 0.2, 0.005f)[0];
    };
    const auto young = response (0.0f), old = response (100.0f);
    auto lines = [] (double a, double w)
    {
        const double w1 = std::pow (2.1, -a) * 59639.996, k = a <= 0.0 ? 1.0 / (0.7 * a + 1.5) : 0.6666667;
        const double w2 = std::pow (2.1, -a) * 66601.766;
        return analogMagnitude (0, 0, w1 * w1, 1, k * w1, w1 * w1, w) * analogMagnitude (0, 0, w2 * w2, 1, 1.6666666 * w2, w2 * w2, w);
    };
    const int from = (int) ((tapTime - 0.005) * fs), to = from + 8192;
    for (double f : { 500.0, 3000.0, 6000.0, 10000.0, 15000.0 })
    {
        const double w = 2.0 * pi * warped (f, fs);
        const double measured = db (magnitudeAt (old, from, to, f, fs) / magnitudeAt (young, from, to, f, fs));
        EXPECT_NEAR (measured, db (lines (1.0, w) / lines (-1.0, w)) + 3.0, 0.3) << f;
    }
}

TEST (StereoTappedDelay, TwelveTapsOnScaleTheWetSumBySixToTheMinusPointFour)
{
    constexpr float fs = 48000.0f;
    const double tapTime = 3330.0 * 30.0 / 300000.0;
    auto tapSix = [&] (std::initializer_list<int> taps)
    {
        auto d = makeDelay (fs, taps);
        d->setParameter (delayMode, 0, 1.0f);
        d->setParameter (delayFixed, 0, 5.0f);
        const auto out = impulseResponse (*d, fs, tapTime + 0.05)[0];
        return peakIn (out, (int) ((tapTime - 0.01) * fs), (int) ((tapTime + 0.01) * fs));
    };
    EXPECT_NEAR (tapSix ({ 0, 1, 2, 3, 4, 5 }) / tapSix ({ 5 }), std::pow (6.0, -0.4), 0.002);
}

TEST (StereoTappedDelay, RegenerationAtTheMaximumStaysBoundedOverAMinuteOfNoise)
{
    constexpr float fs = 44100.0f;
    for (int mode : { 0, 2 })
    {
        SCOPED_TRACE (testing::Message() << "stereo mode " << mode);
        auto d = makeDelay (fs, { 0, 1, 2, 3, 4, 5 });
        for (const auto& [index, value] : std::vector<std::pair<int, float>> {
                 { 0, 18.0f }, { ageIndex, 100.0f }, { regenOnOff, 1.0f }, { regenLevel, 100.0f }, { regenHiCut, 10000.0f },
                 { stereoModeIndex, (float) mode }, { delayMode, 1.0f }, { delayFixed, 5.0f }, { cvMix, 50.0f }, { 43, 60.0f } })
            d->setParameter (index, 0, value);
        const int length = 32 * (int) (60.0f * fs / 32.0f);
        const auto out = run (*d, { noise (length, 1.0f, 3u), noise (length, 1.0f, 4u) }, 2);
        float early = 0.0f, late = 0.0f;
        for (const auto& ch : out)
        {
            for (float x : ch)
                ASSERT_TRUE (std::isfinite (x));
            early = std::max (early, peakIn (ch, 0, length / 6));
            late = std::max (late, peakIn (ch, length - length / 6, length));
        }
        std::printf ("  stereo mode %d: peak over the first 10 s %.3f, over the last 10 s %.3f\n", mode, early, late);
        EXPECT_LT (late, 6.0f);
        EXPECT_LT (late, early * 1.5f);
    }
}
