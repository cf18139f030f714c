#include "dsp/SpectrumAnalyser.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    struct Band { int position; int bin; };

    /** The band table recomputed here, in double, from its definition. */
    std::vector<Band> referenceTable (int n, int firstBin, int bands, double top)
    {
        const double d = 44100.0 / n, e = firstBin * d, f = std::log (top / e);
        std::vector<Band> table;
        int previous = -100;
        for (int i = 0;; ++i)
        {
            const int l = static_cast<int> (std::log (((firstBin + i) * d + 0.001) / e) * bands / f);
            if (l < previous + 2)
                break;
            table.push_back ({ l, firstBin + i });
            previous = l;
        }
        for (int j = previous + 2; j < bands; j += 2)
            table.push_back ({ j, static_cast<int> (std::pow (top / e, static_cast<double> (j) / bands) * e / d) });
        return table;
    }

    void sineBlock (SampleBlock* blocks, int channels, long& phase, double frequency, double rate, float amplitude)
    {
        for (int i = 0; i < 32; ++i, ++phase)
            for (int c = 0; c < channels; ++c)
                blocks[c][i] = amplitude * static_cast<float> (std::sin (2.0 * 3.14159265358979 * frequency * static_cast<double> (phase) / rate));
    }
}

TEST (SpectrumAnalyser, BandTableOfTheVocalDisplay)
{
    SpectrumAnalyser analyser (2048, 1, 325, 20000.0f);
    const auto expected = referenceTable (2048, 1, 325, 20000.0);
    ASSERT_EQ (analyser.bandCount, 110);
    ASSERT_EQ (expected.size(), 110u);
    for (int k = 0; k < analyser.bandCount; ++k)
    {
        EXPECT_EQ (analyser.bandPositions[k], expected[static_cast<std::size_t> (k)].position) << k;
        EXPECT_EQ (analyser.bandBins[k], expected[static_cast<std::size_t> (k)].bin) << k;
    }
    EXPECT_EQ (analyser.bandBins[0], 1);
    EXPECT_EQ (analyser.bandPositions[0], 0);
    EXPECT_LE (analyser.bandPositions[analyser.bandCount - 1], 324);

    // 48 kHz keeps every sample, 96 kHz every second; the table stays that of 44.1 kHz.
    for (float rate : { 48000.0f, 96000.0f, 192000.0f })
    {
        analyser.prepare (2, rate);
        EXPECT_EQ (analyser.decimation, rate == 48000.0f ? 1 : (rate == 96000.0f ? 2 : 4));
        EXPECT_EQ (analyser.bandCount, 110);
        EXPECT_EQ (analyser.bandBins[60], expected[60].bin);
    }
}

TEST (SpectrumAnalyser, FirstAnalysisAtBlock44ThenFallsBy1Point4DbToAFloor)
{
    SpectrumAnalyser analyser (2048, 1, 325, 20000.0f);
    analyser.prepare (2, 44100.0f);
    analyser.reset();
    SampleBlock in[2];
    long phase = 0;
    const int probe = 60;   // a band above the low bins
    const double frequency = analyser.bandBins[probe] * 44100.0 / 2048.0;
    for (int block = 1; block <= 44; ++block)
    {
        sineBlock (in, 2, phase, frequency, 44100.0, 0.5f);
        {
            zor::test::RealtimeScope realtime;
            analyser.processBlock (in);
        }
        if (block < 44)
        {
            ASSERT_EQ (analyser.bandLevels[probe], -1000.0f) << block;
        }
    }
    const float loud = analyser.bandLevels[probe];
    EXPECT_GT (loud, 0.0f);

    // Silence: once the ring holds no more of the tone (after two hops), one analysis per 32
    // blocks, each 1.4 dB lower, until the floor holds it.
    for (auto& b : in)
        b.fill (0);
    for (int block = 0; block < 64; ++block)
        analyser.processBlock (in);
    float previous = analyser.bandLevels[probe];
    int analyses = 0;
    for (int block = 0; block < 32 * 200; ++block)
    {
        {
            zor::test::RealtimeScope realtime;
            analyser.processBlock (in);
        }
        if (analyser.bandLevels[probe] != previous)
        {
            ++analyses;
            const float expected = std::max (previous - 1.4f, SpectrumAnalyser::bandLevelFloor);
            ASSERT_NEAR (analyser.bandLevels[probe], expected, 1e-3f) << analyses;
            previous = analyser.bandLevels[probe];
        }
    }
    EXPECT_EQ (previous, SpectrumAnalyser::bandLevelFloor);
    EXPECT_GT (analyses, 100);
    for (int k = 0; k < analyser.bandCount; ++k)
        EXPECT_GE (analyser.bandLevels[k], SpectrumAnalyser::bandLevelFloor) << k;
}

TEST (SpectrumAnalyser, AtDoubleRateEverySecondSampleIsAnalysed)
{
    // The decimated signal runs at 48 kHz but is read with 44.1 kHz bin widths, so a tone at
    // f Hz shows in the bin of f x 44100 / 48000.
    SpectrumAnalyser analyser (2048, 1, 325, 20000.0f);
    analyser.prepare (1, 96000.0f);
    analyser.reset();
    const int probe = 70;
    const double binFrequency = analyser.bandBins[probe] * 44100.0 / 2048.0;
    const double frequency = binFrequency * 48000.0 / 44100.0;   // decimated rate 48 kHz read as 44.1 kHz
    SampleBlock in[1];
    long phase = 0;
    // Hops come every 1024 decimated samples = 64 blocks; the levels 12 blocks after the first.
    for (int block = 1; block <= 64 + 12; ++block)
    {
        sineBlock (in, 1, phase, frequency, 96000.0, 0.5f);
        analyser.processBlock (in);
        if (block < 76)
        {
            ASSERT_EQ (analyser.bandLevels[probe], -1000.0f) << block;
        }
    }
    const float atTone = analyser.bandLevels[probe];
    EXPECT_GT (atTone, analyser.bandLevels[probe - 8] + 20.0f);
    EXPECT_GT (atTone, analyser.bandLevels[probe + 8] + 20.0f);
}
