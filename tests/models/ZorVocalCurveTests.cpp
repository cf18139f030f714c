// Static curves and times of the vocal channel strip's de-esser and compressor section.
//
// The de-esser is driven with a tone at half the sample rate: its magnitude is constant, so both
// envelopes sit exactly at its amplitude and the side chain's high-pass passes it at unity (the
// bilinear transform puts the analog s -> infinity there). The control law can then be read
// exactly from the reduction meter, and a small probe at the dip shows the depth the audio gets.
//
// The compressor section is measured through the chain with only its section running, against
// the compressor it embeds set up by hand with the section's mapping (amount -> input/output or
// peak reduction/gain, time -> attack/release or time-constant modifier, the 1.5 / 0.6666667
// wrap), and for the FET models against the detector balance and the release's C·R.

#include "CompressorTestSupport.h"
#include "VocalTestSupport.h"

#include "models/FetCompressor.h"
#include "models/OpticalLeveler.h"
#include "models/ParameterTables.h"
#include "support/SineAmplitude.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    constexpr double pi = 3.141592653589793;

    /** The de-esser's control r for steady envelopes A = B = a. */
    double deEsserControl (double a)
    {
        const double loud = std::min (1.0, 40.0 * a);
        return std::max (0.0, loud * loud * a / (a + 1e-5) - 0.1);
    }

    void setUpDeEsser (VocalMultiband& mb, float rate, float amountDb, int model)
    {
        mb.prepare (1, rate);
        mb.setModel (model);
        mb.setDeBoxAmount (0.0f);  // threshold 1: the de-box leaves these levels alone
        mb.setDeEsserFrequency (3000.0f);
        mb.setDeEsserAmount (amountDb);
        mb.reset();
    }

    /** Half-rate carrier of amplitude a plus a probe of amplitude p at fp. */
    float carrier (int n, float a, float p = 0.0f, double fp = 0.0, double rate = 44100.0)
    {
        return ((n & 1) != 0 ? -a : a) + p * (float) std::sin (vocalTwoPi * fp * n / rate);
    }
}

TEST (ZorVocalCurves, DeEsserStaticCurveFollowsItsControlLaw)
{
    const float rate = 44100.0f;
    const int settleBlocks = 276, measureBlocks = 276, n = measureBlocks * 32;
    const double bin = rate / n;
    const double centre = rate / pi * std::atan (pi * 1.8 * 3000.0 / rate);  // the dip's centre after the bilinear map
    const double probe = std::round (centre / bin) * bin;                  // on a DFT bin, like the carrier
    const double probeAnalog = rate / pi * std::tan (pi * probe / rate);
    const double w = vocalTwoPi * 1.8 * 3000.0;

    for (float amountDb : { 6.0f, 15.0f })
        for (float a : { 0.1f, 0.03f, 0.025f, 0.02f, 0.015f, 0.01f, 0.007f })
        {
            SCOPED_TRACE (testing::Message() << amountDb << " dB, level " << a);
            const double k = std::pow (10.0, amountDb / 20.0) - 1.0, r = deEsserControl (a);
            VocalMultiband mb;
            setUpDeEsser (mb, rate, amountDb, 0);
            const float p = 0.003f * a;
            SampleBlock io[2];
            std::vector<float> out;
            double meter = 0.0;
            for (int b = 0; b < settleBlocks + measureBlocks; ++b)
            {
                for (int i = 0; i < 32; ++i)
                    io[0][i] = carrier (b * 32 + i, a, p, probe, rate);
                mb.process (io);
                if (b >= settleBlocks)
                {
                    out.insert (out.end(), io[0].data, io[0].data + 32);
                    meter += mb.deEsserMeter.load() / measureBlocks;
                }
            }
            // The meter shows 1 + k r; the probe passes the dip designed for that r.
            EXPECT_NEAR (meter, 1.0 + k * r, 0.01 * k * (r + 0.1) + 1e-4);
            const double expected = analogMagnitude (1.0, w / 0.7, w * w, 1.0, (1.0 + k * r) * w / 0.7, w * w, probeAnalog);
            EXPECT_NEAR (toDb (sineAmplitudeAt (out.data(), n, probe, rate) / p), toDb (expected), 0.05);
            // The carrier itself sits where the dip is flat.
            EXPECT_NEAR (sineAmplitudeAt (out.data(), n, rate / 2.0, rate) / 2.0, a, 0.002 * a);
        }
}

TEST (ZorVocalCurves, DeEsserAttackAndReleaseFollowItsModelsTimes)
{
    // Below the knee (40 a < 1) the control is (40 A)² - 0.1, so the meter gives the envelope A
    // back: it rises as 1 - 2.7185^(-t/attack) and falls as 2.7185^(-t/release).
    struct Case { int model; double attack, release; };
    const Case cases[] = { { 0, 0.0, 0.1 }, { 2, 0.004, 0.3 }, { 3, 0.015, 0.1 }, { 5, 0.0, 0.05 } };
    const float a = 0.024f, amountDb = 15.0f;
    const double k = std::pow (10.0, amountDb / 20.0) - 1.0, lnBase = std::log (2.7185);
    for (float rate : { 44100.0f, 96000.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "model " << c.model << " at " << rate);
            VocalMultiband mb;
            setUpDeEsser (mb, rate, amountDb, c.model);
            const int onBlocks = (int) (1.5 * rate / 32), offBlocks = (int) (4.0 * c.release * rate / 32);
            std::vector<double> envelope;  // A / a per block, from the meter
            SampleBlock io[2];
            for (int b = 0; b < onBlocks + offBlocks; ++b)
            {
                for (int i = 0; i < 32; ++i)
                    io[0][i] = b < onBlocks ? carrier (b * 32 + i, a) : 0.0f;
                mb.process (io);
                const double r = (mb.deEsserMeter.load() - 1.0) / k;
                envelope.push_back (r > 0.0 ? std::sqrt (r + 0.1) / 40.0 / a : 0.0);
            }
            // The time (s) at which track(b) first passes level from the given block on, by
            // logarithmic interpolation between blocks.
            auto crossing = [&] (int from, double level, auto track)
            {
                for (int b = from + 1; b < (int) envelope.size(); ++b)
                {
                    const double x0 = track (envelope[(std::size_t) b - 1]), x1 = track (envelope[(std::size_t) b]);
                    if (x0 > 0.0 && x1 > 0.0 && (x0 - level) * (x1 - level) <= 0.0 && x0 != x1)
                        return (b - 1 + std::log (x0 / level) / std::log (x0 / x1)) * 32.0 / rate;
                }
                return -1.0;
            };
            ASSERT_NEAR (envelope[(std::size_t) onBlocks - 1], 1.0, 0.003);
            if (c.attack > 0.0)
            {
                auto rest = [] (double e) { return e > 0.0 ? 1.0 - e : 0.0; };  // 1 - A/a
                const double measured = (crossing (0, 0.1, rest) - crossing (0, 0.6, rest)) * lnBase / std::log (6.0);
                EXPECT_NEAR (measured, c.attack, 0.05 * c.attack);
            }
            auto level = [] (double e) { return e; };
            const double measured = (crossing (onBlocks, 0.36, level) - crossing (onBlocks, 0.9, level)) * lnBase / std::log (2.5);
            EXPECT_NEAR (measured, c.release, 0.03 * c.release);
        }
}

namespace
{
    /** One of the section's compressor models and the settings it makes in the embedded one. */
    struct SectionModel
    {
        int model;
        bool optical;
        int ratio;      // FET
        int variant;    // FET revision, or the optical model
        float timeBase; // FET
    };

    const SectionModel sectionModels[] = {
        { 0, false, 0, 1, 0.5f }, { 1, false, 3, 1, 0.3f }, { 2, false, 1, 0, 0.5f }, { 3, true, 0, 0, 0.0f }, { 4, true, 0, 1, 0.0f },
    };

    /** The embedded compressor as the section's mapping sets it up, for "Compr Amount" v dB and
        normalised "Compr Time" t. */
    std::unique_ptr<TEffect> embedded (const SectionModel& m, float v, float t, float rate)
    {
        const float n = v / 24.0f;
        if (! m.optical)
        {
            auto fet = makeModel (406, rate, 1);
            setAll (*fet, { { 0, v - 30.0f }, { 1, 6.0f - 0.5f * v }, { 4, (float) m.ratio }, { 16, (float) m.variant },
                            { 10, 0.0f }, { 11, 100.0f }, { 18, 0.0f } });
            fet->setNormalisedParameter (2, 0, 0.7f * t + m.timeBase);
            fet->setNormalisedParameter (3, 0, m.timeBase - 0.7f * t);
            fet->setNormalisedParameter (19, 0, 0.0f);
            fet->setNormalisedParameter (20, 0, 0.0f);
            return fet;
        }
        auto optical = makeModel (413, rate, 1);
        for (int i = 0; i <= 8; ++i)
            optical->setParameter (i, 0, 0.0f);
        setAll (*optical, { { 6, (float) m.variant }, { 10, 100.0f }, { 11, 0.0f }, { 18, 2.0f * t - 1.0f } });
        optical->setNormalisedParameter (0, 0, 0.4f * n + 0.2f);
        optical->setNormalisedParameter (1, 0, 0.7f * n);
        optical->setNormalisedParameter (9, 0, 0.0f);
        optical->setNormalisedParameter (14, 0, 0.0f);
        return optical;
    }

    /** The section-input amplitude at which the compressor starts to act: the FET's detector
        offset over its input gain, or the optical cell's knee (0.25) over its drive, both behind
        the section's 1.5. */
    double thresholdOf (const SectionModel& m, float v)
    {
        if (m.optical)
            return 0.25 / (1.5 * std::pow (10.0, 34.0 * 0.7 * (v / 24.0) / 20.0));
        return -fetLaw (m.ratio, m.variant, 0.5, 0.5, 44100.0).offset / (1.5 * std::pow (10.0, (v - 6.0) / 20.0));
    }

    /** The section alone in the chain, mono. */
    std::unique_ptr<VocalChain> sectionChain (const SectionModel& m, float v, float timePlain, float rate)
    {
        auto chain = std::make_unique<VocalChain> (1, 1, rate);
        chain->only ({ 4 });
        chain->set (27, (float) m.model);
        chain->set (28, v);
        chain->set (29, timePlain);
        chain->silence (4);
        return chain;
    }

    /** Runs amplitude(n) times a sine of freq through the embedded model, scaled like the section. */
    std::vector<float> runEmbedded (TEffect& model, const std::function<float (int)>& amplitude, float freq, float rate, int samples)
    {
        ToneRun run;
        run.rate = rate;
        run.freq = freq;
        run.channels = 1;
        run.amplitude = [&] (int i) { return 1.5f * amplitude (i); };
        auto out = runTone (model, run, samples);
        for (auto& x : out)
            x *= 0.6666667f;
        return out;
    }

    std::vector<float> runSection (VocalChain& chain, const std::function<float (int)>& amplitude, float freq, float rate, int samples)
    {
        // The chain counts its samples from its construction (the settling silence included).
        const int start = chain.position;
        return chain.run (samples, [&] (int i) { return amplitude (i - start) * (float) std::sin (twoPi * freq * (i - start) / rate); });
    }
}

TEST (ZorVocalCurves, CompressorSectionStaticCurveIsItsModelsWithTheMappedSettings)
{
    const float rate = 44100.0f, freq = 1000.0f;
    const int samples = 66150;  // 1.5 s; measured over the last 0.5 s
    auto gainDb = [&] (const std::vector<float>& out, float a) { return toDb (sineAmplitudeAt (out.data() + 44100, 22050, freq, rate) / a); };
    for (const auto& m : sectionModels)
        for (float v : { 12.0f, 24.0f })
        {
            const double threshold = thresholdOf (m, v);
            double linear = 0.0, previous = 1.0;
            for (float levelDb : { -40.0f, -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
            {
                SCOPED_TRACE (testing::Message() << "model " << m.model << ", amount " << v << ", " << levelDb << " dB");
                const float a = (float) (threshold * std::pow (10.0, levelDb / 20.0));
                auto steady = [a] (int) { return a; };
                auto chain = sectionChain (m, v, 0.0f, rate);
                const double section = gainDb (runSection (*chain, steady, freq, rate, samples), a);
                auto reference = embedded (m, v, 0.5f, rate);
                EXPECT_NEAR (section, gainDb (runEmbedded (*reference, steady, freq, rate, samples), a), 0.02);

                if (levelDb == -40.0f)  // far below: the linear gain the reductions are read against
                {
                    linear = section;
                    continue;
                }
                const double reduction = section - linear;
                EXPECT_LE (reduction, previous + 0.02);  // never less reduction at a higher level
                previous = reduction;
                if (levelDb <= (m.optical ? -10.0f : 0.0f))
                {
                    EXPECT_NEAR (reduction, 0.0, 0.05);
                }
                if (levelDb == 20.0f)
                {
                    EXPECT_LT (reduction, -3.0);
                }
                if (! m.optical)
                {
                    const auto law = fetLaw (m.ratio, m.variant, std::clamp (0.35 + m.timeBase, 0.0, 1.0),
                                             std::clamp (m.timeBase - 0.35, 0.0, 1.0), rate);
                    const double expected = fetBalanceReductionDb (law, 1.5 * std::pow (10.0, (v - 6.0) / 20.0), a, rate, freq);
                    EXPECT_NEAR (reduction, expected, 0.5 + 0.05 * std::fabs (expected));
                }
            }
        }
}

TEST (ZorVocalCurves, CompressorSectionAttackAndReleaseAtBothRates)
{
    // A burst from 0.3 to 10 times the threshold and back. The FET's state g behind the cell
    // gain 1/(100 g² + 1) decays with C·R once the detector falls below its offset; every model's
    // attack and release are those of the embedded compressor with the mapped times.
    struct Case { int model; float timePlain; };
    const Case cases[] = { { 0, 0.0f }, { 0, -10.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 3, -10.0f }, { 4, 0.0f } };
    const float freq = 3000.0f;  // 3 cycles per 1 ms window
    const double window = 0.001;
    for (const auto& c : cases)
    {
        const auto& m = sectionModels[c.model];
        const float v = 18.0f, t = (c.timePlain + 10.0f) / 20.0f;
        const double threshold = thresholdOf (m, v);
        const double loudFor = m.optical ? 1.5 : 0.7, quietFor = m.optical ? 2.5 : 0.8;
        double releases[2] = {};
        for (int r = 0; r < 2; ++r)
        {
            const float rate = r == 0 ? 44100.0f : 96000.0f;
            SCOPED_TRACE (testing::Message() << "model " << m.model << ", time " << c.timePlain << ", rate " << rate);
            const int onset = (int) (0.3 * rate), offset = (int) ((0.3 + loudFor) * rate), total = (int) ((0.3 + loudFor + quietFor) * rate);
            const auto amplitude = burst ((float) (0.3 * threshold), (float) (10.0 * threshold), onset, offset);
            auto chain = sectionChain (m, v, c.timePlain, rate);
            auto reference = embedded (m, v, t, rate);
            const auto sectionGains = windowGainsDb (runSection (*chain, amplitude, freq, rate, total), amplitude, rate, window, freq);
            const auto referenceGains = windowGainsDb (runEmbedded (*reference, amplitude, freq, rate, total), amplitude, rate, window, freq);

            const int onW = (int) (0.3 / window), offW = (int) ((0.3 + loudFor) / window);
            struct Times { double attack, release; std::vector<double> gr; };
            auto timesOf = [&] (const std::vector<double>& gains)
            {
                Times times;
                times.gr.resize (gains.size());
                for (std::size_t i = 0; i < gains.size(); ++i)
                    times.gr[i] = gains[i] - gains[(std::size_t) onW - 50];
                const double settled = times.gr[(std::size_t) offW - 10];
                EXPECT_LT (settled, -6.0);
                times.attack = (firstCrossing (times.gr, onW, 0.63 * settled, false) - onW + 0.5) * window;
                times.release = (firstCrossing (times.gr, offW, 0.37 * settled, true) - offW + 0.5) * window;
                return times;
            };
            const Times section = timesOf (sectionGains), ref = timesOf (referenceGains);
            EXPECT_NEAR (section.attack, ref.attack, 0.05 * ref.attack + window);
            EXPECT_NEAR (section.release, ref.release, 0.05 * ref.release + window);
            releases[r] = section.release;

            if (! m.optical)
            {
                std::vector<double> g (section.gr.size());
                for (std::size_t i = 0; i < g.size(); ++i)
                {
                    const double cell = std::pow (10.0, section.gr[i] / 20.0);
                    g[i] = std::sqrt (std::max (0.0, (1.0 / cell - 1.0) / 100.0));
                }
                const double release = std::clamp (m.timeBase - 0.7 * t, 0.0, 1.0);
                const double expected = 1.0 / fetLaw (m.ratio, m.variant, 0.5, release, 1.0).er;  // C·R in seconds
                EXPECT_NEAR (timeConstant (g, offW + 20, window), expected, 0.05 * expected);
            }
        }
        EXPECT_NEAR (releases[1], releases[0], 0.05 * releases[0]) << "model " << m.model << ", time " << c.timePlain;
    }
}
