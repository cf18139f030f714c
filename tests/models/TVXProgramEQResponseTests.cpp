/*
 * Checks the equaliser's frequency response at two levels: the digital sections against formulas
 * for their analog circuits, and the display curve against sound rendered through the model. A
 * typical test applies a list of settings, runs silent blocks until the glides land and then reads
 * the sections of channel 0. The curve needs no such wait, because it is drawn from the target
 * values. The later tests cover the curve query itself: its position conversions, odd arguments,
 * cached sizes and refresh after a change.
 */
#include "EqualiserTestSupport.h"
#include "dsp/NaiveDft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace zor::test;

namespace
{
    // One control change in the parameter's own units, not as a 0 to 1 position. An empty list of
    // these stands for the model's initial settings.
    struct Setting
    {
        int parameter;
        float value;
    };

    using Settings = std::vector<Setting>;

    // Applying a list merely sets targets for the gliding controls. The sections reach them after
    // enough blocks have run, so callers that read coefficients must run the model first.
    void apply (TVXProgramEQ& model, const Settings& settings)
    {
        for (const auto& s : settings)
            model.setParameter (s.parameter, 0, s.value);
    }

    // Both ends are included, because the exponent runs from 0 to 1; the decimal point in 1.0
    // keeps the division out of integers. The count must be at least 2, as one point would divide
    // zero by zero. From 20 to 19845 Hz in 100 points, neighbours are about 7 % apart.
    std::vector<double> logFrequencies (double from, double to, int count)
    {
        std::vector<double> f;
        for (int i = 0; i < count; ++i)
            f.push_back (from * std::pow (to / from, i / (count - 1.0)));
        return f;
    }

    /** Largest dB distances between a digital response (of f in Hz) and its analog reference
        (of w in rad/s): below fs/8, and from there up to 0.45 fs. */
    struct Errors
    {
        double low = 0.0, high = 0.0;
    };

    // The two functions take different units, hence the factor 2 pi for the analog one. At 44100
    // Hz the sweep ends at 19845 Hz and the bands meet at 5512.5 Hz. A larger fromHz keeps a deep
    // stop band at the low end out of the comparison.
    Errors worstErrorDb (const std::function<double (double)>& digital, double fs,
                         const std::function<double (double)>& analog, double fromHz = 20.0)
    {
        Errors worst;
        for (double f : logFrequencies (fromHz, 0.45 * fs, 100))
        {
            const double e = std::fabs (toDb (digital (f)) - toDb (analog (2.0 * M_PI * f)));
            // A reference, so the maximum is written back into whichever field of the result the
            // frequency belongs to.
            auto& band = f <= fs / 8 ? worst.low : worst.high;
            band = std::max (band, e);
        }
        return worst;
    }

    // The section is captured by reference, so the returned function must not outlive the model
    // that owns it. The checks below use it up within the same call.
    template <typename Section>
    std::function<double (double)> magnitudeOf (const Section& s)
    {
        return [&s] (double f) { return (double) s.getMagnitudeAt ((float) f); };
    }

}

// Every section against the magnitude of its circuit, worked out here in double precision.
// The corrected designs follow the analog response to the top of the band; the tolerance is
// the bound the shipped correction tables reach on these prototypes.
TEST (TVXProgramEQResponse, SectionsFollowTheirAnalogCircuitsAtEveryRate)
{
    // A case pairs settings with a check that receives the settled sections and the sample rate
    // and returns the two worst distances. The check carries its analog formula along, so one loop
    // can run circuits of quite different shapes.
    struct Family
    {
        const char* name;
        double toleranceDb;  // above fs/8; below it every design is within 0.3 dB
        std::vector<std::pair<Settings, std::function<Errors (const TVXProgramEQ::ChannelSections&, double)>>> cases;
    };

    std::vector<Family> families (6);
    families[0].name = "peak 1";
    families[1].name = "dip";
    families[2].name = "peak 2";
    families[3].name = "high boost";
    families[4].name = "cuts";
    families[5].name = "low network and high attenuation";
    // Above fs/8 the corrected second-order designs and the Nyquist-matched first-order ones
    // are near, not on, the analog curve; the high-band bounds are what they reach today.
    families[0].toleranceDb = families[1].toleranceDb = families[2].toleranceDb = 0.25;
    families[3].toleranceDb = 1.0;
    families[4].toleranceDb = 2.0;  // third-order stop bands, 40 to 60 dB down
    families[5].toleranceDb = 1.0;

    // Five positions by three boosts give 15 cases for either peak section. The circuit formulas
    // take the control as a fraction, so a boost of 4 becomes 0.4. The smallest one, 0.1, probes
    // the bottom of the range.
    for (int pos = 0; pos <= 4; ++pos)
        for (float boost : { 10.0f, 4.0f, 0.1f })
        {
            const double b = boost / 10.0;
            families[0].cases.push_back ({ { { pPeak1Freq, (float) pos }, { pPeak1Boost, boost } },
                [=] (const auto& s, double fs) { return worstErrorDb (magnitudeOf (s.peak1), fs, [=] (double w) { return peakMagnitude (peak1C[pos], peak1L[pos], 800, 2500, 12.3, b, w); }); } });
            families[2].cases.push_back ({ { { pPeak2Freq, (float) pos }, { pPeak2Boost, boost } },
                [=] (const auto& s, double fs) { return worstErrorDb (magnitudeOf (s.peak2), fs, [=] (double w) { return peakMagnitude (peak2C[pos], peak2L[pos], 3500, 10000, 11.7, b, w); }); } });
        }

    for (int pos = 0; pos <= 10; ++pos)
        for (float atten : { 10.0f, 5.0f })
        {
            const double b = atten / 10.0;
            families[1].cases.push_back ({ { { pDipFreq, (float) pos }, { pDipAtten, atten } },
                [=] (const auto& s, double fs) { return worstErrorDb (magnitudeOf (s.dip), fs, [=] (double w) { return dipMagnitude (dipC[pos], dipL[pos], b, w); }); } });
        }

    // The four pairs cover full boost at both ends of the bandwidth control, a middle setting, and
    // no boost with some bandwidth left in.
    for (int pos = 0; pos <= 6; ++pos)
        for (auto [boost, bandwidth] : { std::pair { 10.0f, 0.0f }, std::pair { 10.0f, 10.0f }, std::pair { 5.0f, 5.0f }, std::pair { 0.0f, 3.0f } })
        {
            const double hb = boost / 10.0, bw = bandwidth / 10.0;
            families[3].cases.push_back ({ { { pHighFreq, (float) pos }, { pHighBoost, boost }, { pBandwidth, bandwidth } },
                [=] (const auto& s, double fs) { return worstErrorDb (magnitudeOf (s.passiveHigh), fs, [=] (double w) { return highBoost (pos, hb, bw).magnitude (w); }); } });
        }

    // The cuts are a second-order and a first-order section in series, so their magnitudes
    // multiply. The opposite cut is put at its off end, 10 for the high cut and 0 for the low cut.
    for (float p : { 0.5f, 1.0f, 1.5f, 4.3f, 9.0f, 10.0f })
        families[4].cases.push_back ({ { { pLowCut, p }, { pHighCut, 10.0f } },
            [=] (const auto& s, double fs) {
                // From position 1 upwards the sweep starts at half the cut frequency, since 2.0 /
                // 4 is one half. Further down the response is so small that tiny coefficient
                // errors would turn into large dB errors. Position 0.5 is compared from 20 Hz.
                return worstErrorDb ([&s] (double f) { return (double) s.lowCut2.getMagnitudeAt ((float) f) * s.lowCut1.getMagnitudeAt ((float) f); },
                                     fs, [=] (double w) { return lowCutMagnitude (p, w); }, p >= 1.0f ? 2.0 * cutFrequencyHz (lowCutHz, p) / 4 : 20.0); } });
    for (float p : { 0.0f, 1.0f, 5.5f, 9.5f, 10.0f })
        families[4].cases.push_back ({ { { pHighCut, p }, { pLowCut, 0.0f } },
            [=] (const auto& s, double fs) {
                return worstErrorDb ([&s] (double f) { return (double) s.highCut2.getMagnitudeAt ((float) f) * s.highCut1.getMagnitudeAt ((float) f); },
                                     fs, [=] (double w) { return highCutMagnitude (p, w); }); } });
    for (int pos = 0; pos <= 2; ++pos)
        families[5].cases.push_back ({ { { pAttenSel, (float) pos }, { pHighAtten, 10.0f } },
            [=] (const auto& s, double fs) { return worstErrorDb (magnitudeOf (s.highAttenuation), fs, [=] (double w) { return highAttenuationMagnitude (pos, 1.0, w); }); } });

    // Boost alone, attenuation alone and both together, because the two controls act in one
    // network and their combined curve is not covered by testing them apart.
    for (int pos = 0; pos <= 3; ++pos)
        for (auto setting : { std::pair { 10.0f, 0.0f }, std::pair { 0.0f, 10.0f }, std::pair { 6.0f, 4.0f } })
        {
            const double lb = setting.first / 10.0, la = setting.second / 10.0;
            families[5].cases.push_back ({ { { pLowFreq, (float) pos }, { pLowBoost, setting.first }, { pLowAtten, setting.second } },
                [=] (const auto& s, double fs) { return worstErrorDb (magnitudeOf (s.passiveLow), fs, [=] (double w) { return lowNetwork (pos, lb, la).magnitude (w); }); } });
        }

    // The 106 cases run at three rates, which makes 318 models. A fresh model per case keeps the
    // settings of one case out of the next.
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& family : families)
        {
            Errors worst;
            for (const auto& [settings, check] : family.cases)
            {
                auto model = makeEqualiser ((float) fs);
                apply (*model, settings);
                // A glide over its full range takes 101 blocks, so 120 are enough from any
                // starting point.
                runSilence (*model, 120);  // glides land
                const Errors e = check (model->getChannelSections (0), fs);
                worst.low = std::max (worst.low, e.low);
                worst.high = std::max (worst.high, e.high);
                // The bound applies case by case, and the message names just the first setting of
                // the case. The running maximum serves the printed summary, which shows how much
                // margin a family has left at a rate.
                EXPECT_LT (e.low, 0.3) << family.name << " at " << fs << ", parameter " << settings[0].parameter << " = " << settings[0].value;
                EXPECT_LT (e.high, family.toleranceDb) << family.name << " at " << fs << ", parameter " << settings[0].parameter << " = " << settings[0].value;
            }
            std::printf ("%-34s fs %6.0f: worst %.3f dB below fs/8, %.3f dB above\n", family.name, fs, worst.low, worst.high);
        }
}

namespace
{
    /** |DTFT| of h at f, summed with a rotating phasor (exact enough in double for 2 s). */
    double dftMagnitude (const std::vector<double>& h, double f, double fs)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * f / fs);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (double x : h)
        {
            sum += x * phasor;
            phasor *= step;
        }
        return std::abs (sum);
    }

    // A first-order high-pass: at the corner the ratio is 1 / sqrt(2), or -3 dB. With a corner of
    // 12.5 Hz, 22 Hz comes out at about -1.2 dB.
    double analogHighPass (double cornerHz, double f)
    {
        return f / std::hypot (f, cornerHz);
    }

    // Indexed by the low-frequency position, 0 to 3. The corner in Hz is the low boost as a
    // fraction times the slope, plus the offset: position 0 at full boost gives 1 * 4 + 7 = 11 Hz.
    const double subsonicSlope[] = { 4, 5, 5, 6 }, subsonicOffset[] = { 7, 8, 9, 10 };
}

// The panel's curve against the sound: an impulse rendered through the model and transformed.
// The curve is a display: it shows the low network at 80 % of its level in dB, the fixed bump
// and 32 kHz low-pass at half, adds a subsonic roll-off of its own, and leaves out the levels,
// the 9 Hz high-pass and the tube stage's shelves. Those terms are taken off the measurement;
// what remains must be the curve within 0.1 dB.
TEST (TVXProgramEQResponse, CurveAgreesWithTheMeasuredResponseForEveryControl)
{
    // A row is applied to a fresh model, so controls it leaves out keep their initial values, and
    // the empty first row tests those values alone.
    const std::vector<Settings> table = {
        {},
        { { pLowFreq, 0 }, { pLowBoost, 10 }, { pLowAtten, 0 } },
        { { pLowFreq, 3 }, { pLowBoost, 0 }, { pLowAtten, 10 } },
        { { pLowFreq, 1 }, { pLowBoost, 5 }, { pLowAtten, 5 } },
        { { pHighFreq, 0 }, { pHighBoost, 10 }, { pBandwidth, 0 } },
        { { pHighFreq, 6 }, { pHighBoost, 10 }, { pBandwidth, 10 } },
        { { pHighFreq, 3 }, { pHighBoost, 6 }, { pBandwidth, 4 }, { pHighAtten, 7 }, { pAttenSel, 0 } },
        { { pHighAtten, 10 }, { pAttenSel, 2 } },
        { { pTvxLevel, 6 } },
        { { pTvxOn, 0 } },
        { { pPeak1Freq, 0 }, { pPeak1Boost, 10 } },
        { { pPeak1Freq, 4 }, { pPeak1Boost, 3 } },
        { { pDipFreq, 0 }, { pDipAtten, 10 } },
        { { pDipFreq, 5 }, { pDipAtten, 6 } },
        { { pDipFreq, 10 }, { pDipAtten, 10 } },
        { { pPeak2Freq, 0 }, { pPeak2Boost, 10 } },
        { { pPeak2Freq, 4 }, { pPeak2Boost, 10 }, { pPeak1Boost, 0 }, { pDipAtten, 0 } },
        { { pMidLevel, -6 } },
        { { pMidOn, 0 } },
        { { pLowCut, 0.5f } },
        { { pLowCut, 1.5f } },
        { { pLowCut, 10 } },
        { { pHighCut, 0 } },
        { { pHighCut, 9.5f } },
        { { pHighCut, 10 } },
        { { pCutOn, 0 } },
        { { pInLevel, 6 }, { pOutLevel, -3 }, { pCalibration, -24 } },
        { { pTvxOn, 0 }, { pMidOn, 0 }, { pCutOn, 0 } },
    };

    const double fs = 44100.0;
    constexpr int count = 200;
    for (size_t t = 0; t < table.size(); ++t)
    {
        auto model = makeEqualiser ((float) fs);
        apply (*model, table[t]);
        float curve[count];
        // The curve is taken before a single block has run. It can still be held against the
        // settled sound below, because it shows targets and not the momentary glide positions.
        ASSERT_EQ (model->getResponseCurve (6, curve, count), count);

        // 88200 samples are two seconds at this rate, long enough for the low-frequency sections
        // to ring out. The section and tube references are read for the correction terms, which
        // must come from the same settled designs that shaped this response.
        const auto h = settledImpulseResponse (*model, 88200, 1e-3f);
        const auto& s = model->getChannelSections (0);
        const auto& tube = model->getTubeStage (0);

        float in = 0.0f, out = 0.0f, lowBoost = 0.7f, lowFreq = 2.0f;  // the model's initial low boost and frequency
        bool tvxOn = true;
        // Collects the row's values that enter the correction. The levels of the two equaliser
        // sections are not among them, since the curve shows those and they must remain in the
        // measurement.
        for (const auto& setting : table[t])
        {
            if (setting.parameter == pInLevel) in = setting.value;
            if (setting.parameter == pOutLevel) out = setting.value;
            if (setting.parameter == pLowBoost) lowBoost = setting.value / 10.0f;
            if (setting.parameter == pLowFreq) lowFreq = setting.value;
            if (setting.parameter == pTvxOn) tvxOn = setting.value > 0.5f;
        }
        const double subsonicHz = lowBoost * subsonicSlope[(int) lowFreq] + subsonicOffset[(int) lowFreq];

        double worst = 0.0;
        for (int i = 0; i < count; ++i)
        {
            // The curve's own grid: 22 Hz times 909.0909 is 20 kHz, which would be point 200.
            // Dividing by count and not by count - 1 leaves that end out, so the last point lies
            // near 19.3 kHz.
            const double f = 22.0 * std::pow (909.0909, i / (double) count);
            if (f > 0.45 * fs)
                break;
            const float ff = (float) f;
            double expected = toDb (dftMagnitude (h, f, fs)) - in - out
                            - toDb (tube.preFilter.getMagnitudeAt (ff) * tube.postFilter.getMagnitudeAt (ff))
                            - toDb (s.highPass9.getMagnitudeAt (ff))
                            - 0.5 * toDb (s.lowBump.getMagnitudeAt (ff) * s.lowPass32k.getMagnitudeAt (ff))
                            + toDb (analogHighPass (subsonicHz, f));
            // The measurement holds the low network in full and the curve 80 % of its dB, so a
            // fifth is taken off: a measured +10 dB must be drawn as +8 dB. With the section
            // switched off it is not in the sound, and nothing may be subtracted.
            if (tvxOn)
                expected -= 0.2 * toDb (s.passiveLow.getMagnitudeAt (ff));
            // Deep in a cut the float rendering's own noise shows (from -20 dB down a few
            // hundredths of a dB, below -60 dB the noise floor itself): only the curve's
            // audible range is held to 0.1 dB.
            if (expected < -60.0)
                continue;
            const double tolerance = expected > -20.0 ? 0.1 : 0.5;
            // The maximum covers just the range held to 0.1 dB, so the looser points in a deep cut
            // cannot fail the summary check after the loop.
            if (expected > -20.0)
                worst = std::max (worst, std::fabs (curve[i] - expected));
            EXPECT_NEAR (curve[i], expected, tolerance) << "setting " << t << " at " << f << " Hz";
        }
        EXPECT_LT (worst, 0.1) << "setting " << t;
    }
}

TEST (TVXProgramEQResponse, CurveWithEverySectionOffShowsTheFixedFilters)
{
    auto model = makeEqualiser();
    for (int p : { pTvxOn, pMidOn, pCutOn })
        model->setParameter (p, 0, 0.0f);
    constexpr int count = 300;
    float curve[count];
    ASSERT_EQ (model->getResponseCurve (6, curve, count), count);

    // Analog bump (+0.8 dB at 42 Hz, q 0.56), 32 kHz low-pass, both at half their dB, and
    // the subsonic high-pass at 0.7 · 5 + 9 Hz (the default low boost and low frequency).
    const double w0 = 2 * M_PI * 42, A = std::pow (10.0, 0.8 / 20), q = 0.56;
    // Numerator first, then denominator. At w0 the outer terms cancel in both, which leaves the
    // ratio of the middle ones, A, or +0.8 dB; the curve draws half of it, +0.4 dB.
    const AnalogBiquad bump { 1, A * w0 / q, w0 * w0, 1, w0 / q, w0 * w0 };
    for (int i = 0; i < count; ++i)
    {
        const double f = 22.0 * std::pow (909.0909, i / (double) count);
        // Up to 2 kHz the low-pass takes off less than 0.02 dB, so the comparison rests almost
        // wholly on the bump and the subsonic roll-off.
        if (f > 2000.0)
            break;
        const double lowPass = 32000.0 / std::hypot (f, 32000.0);
        const double expected = 0.5 * toDb (bump.magnitude (2 * M_PI * f) * lowPass) + toDb (analogHighPass (12.5, f));
        EXPECT_NEAR (curve[i], expected, 0.02) << f;
    }
}

// Query 3 turns a frequency into a point index and query 5 turns an index into a frequency, both
// truncated to an integer and both read from data[0]. With 300 points, 1000 Hz gives index 168 and
// index 150 gives 663 Hz. The constant 6.812445 is the natural logarithm of 909.0909, so one
// formula inverts the other.
TEST (TVXProgramEQResponse, CurveQueriesConvertPositionsAndLeaveOtherKindsAlone)
{
    auto model = makeEqualiser();
    float data[4] = { 1000.0f, 7.0f, 7.0f, 7.0f };
    EXPECT_EQ (model->getResponseCurve (3, data, 300), (int) (300 * std::log (1000.0 / 22.0) / 6.812445));
    data[0] = 150.0f;
    EXPECT_EQ (model->getResponseCurve (5, data, 300), (int) (22.0 * std::pow (909.0909, 150.0 / 300.0)));
    data[0] = 0.0f;
    EXPECT_EQ (model->getResponseCurve (5, data, 300), 22);

    data[0] = 1.0f;
    // For these kinds a return of 0 must go with an untouched buffer; the values 1 and 7 are there
    // to reveal a stray write.
    for (int kind : { 0, 1, 2, 4, 7 })
    {
        EXPECT_EQ (model->getResponseCurve (kind, data, 4), 0);
        EXPECT_EQ (data[0], 1.0f);
        EXPECT_EQ (data[1], 7.0f);
    }

    // Nothing odd reaches the arithmetic.
    EXPECT_EQ (model->getResponseCurve (6, nullptr, 10), 0);
    EXPECT_EQ (model->getResponseCurve (6, data, 0), 0);
    EXPECT_EQ (model->getResponseCurve (5, data, -3), 0);
    // A negative frequency has no real logarithm, and converting the resulting NaN to an integer
    // would be undefined, so the query must answer 0 before it gets that far.
    data[0] = -5.0f;
    EXPECT_EQ (model->getResponseCurve (3, data, 300), 0);
}

TEST (TVXProgramEQResponse, CurveOfAnyLengthMatchesTheCachedOneOnTheSameGrid)
{
    auto model = makeEqualiser();
    model->setParameter (pHighBoost, 0, 9.0f);
    std::vector<float> small (512), large (2048), half (256);
    ASSERT_EQ (model->getResponseCurve (6, small.data(), 512), 512);
    ASSERT_EQ (model->getResponseCurve (6, large.data(), 2048), 2048);  // beyond the cache
    ASSERT_EQ (model->getResponseCurve (6, half.data(), 256), 256);     // a clean cache of another size
    for (int i = 0; i < 256; ++i)
    {
        // Point i of 256, 2i of 512 and 8i of 2048 are the same fraction of the range: 100 / 256 =
        // 200 / 512 = 800 / 2048. These fractions are exact in binary, so the frequencies agree to
        // the bit and exact equality is fair.
        EXPECT_EQ (large[(size_t) (8 * i)], half[(size_t) i]);
        EXPECT_EQ (small[(size_t) (2 * i)], half[(size_t) i]);
    }
}

TEST (TVXProgramEQResponse, CurveShowsTheTargetWhileAGlideRunsAndFollowsEveryChange)
{
    auto gliding = makeEqualiser();
    auto landed = makeEqualiser();
    float before[256], during[256], after[256];
    gliding->getResponseCurve (6, before, 256);

    for (auto* m : { gliding.get(), landed.get() })
    {
        m->setParameter (pHighBoost, 0, 10.0f);
        m->setParameter (pLowAtten, 0, 8.0f);
    }
    // Just one model gets to run. The other has its new targets but no block processed since, so
    // its sections still hold the old design while its curve must already show the new one.
    runSilence (*landed, 150);
    gliding->getResponseCurve (6, during, 256);
    landed->getResponseCurve (6, after, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ (during[i], after[i]);
    // Point 200 of 256 is near 4.5 kHz. A rise of more than 3 dB there rules out that both models
    // returned the curve from before the change.
    EXPECT_GT (during[200] - before[200], 3.0f);

    // A cached curve changes with every setter that reaches it.
    for (auto [parameter, value] : { std::pair { pPeak2Freq, 3.0f }, std::pair { pLowCut, 5.0f }, std::pair { pMidLevel, -3.0f },
                                     std::pair { pAttenSel, 0.0f }, std::pair { pCutOn, 0.0f } })
    {
        float was[256], now[256];
        landed->getResponseCurve (6, was, 256);
        landed->setParameter (parameter, 0, value);
        landed->getResponseCurve (6, now, 256);
        EXPECT_NE (std::vector<float> (was, was + 256), std::vector<float> (now, now + 256)) << parameter;
    }
}

TEST (TVXProgramEQResponse, PeakOneIsFlatWithoutBoostAndResonatesAtItsCircuitFrequency)
{
    auto model = makeEqualiser();
    model->setParameter (pPeak1Freq, 0, 0.0f);
    model->setParameter (pPeak1Boost, 0, 0.1f);  // b = 0.01, below the pot's floor
    // One block is enough, because the peak controls do not glide: the section is designed from
    // the new value in the next block. The result must be an exact pass-through, b0 = 1 with the
    // other coefficients at 0.
    runSilence (*model, 1);
    const auto& flat = model->getChannelSections (0).peak1;
    EXPECT_EQ (flat.b0, 1.0f);
    EXPECT_EQ (flat.b1, 0.0f);
    EXPECT_EQ (flat.b2, 0.0f);
    EXPECT_EQ (flat.a1, 0.0f);
    EXPECT_EQ (flat.a2, 0.0f);

    model->setParameter (pPeak1Boost, 0, 10.0f);
    runSilence (*model, 1);
    double best = 0.0, bestHz = 0.0;
    // Steps of 0.1 Hz are far finer than the 2 Hz tolerance. The expected peak follows from 1 uF
    // and 0.56 H, the parts of position 0.
    for (double f = 150.0; f < 300.0; f += 0.1)
        if (const double m = model->getChannelSections (0).peak1.getMagnitudeAt ((float) f); m > best)
        {
            best = m;
            bestHz = f;
        }
    EXPECT_NEAR (bestHz, 1.0 / (2 * M_PI * std::sqrt (1e-6 * 0.56)), 2.0);  // 212.7 Hz
}
