// Bit-exact guard of the equaliser's sound and of the blocks it is made of.
//
// Each case renders a fixed program (impulses, a sine sweep, noise and loud bursts, with
// controls moving and gliding) and hashes every output bit (and the clip light) with 64-bit
// FNV-1a. The hashes are compared with tests/models/data/output-reference.txt, recorded from
// the code as it was before any rework of the processing for speed: a rework must keep the
// arithmetic, operation for operation, so these must not change.
//
// The corrected filter designs read the correction tables built into the program, so the
// file keeps one section of hashes per table set, headed by a fingerprint of the tables.
// A deliberate change of the sound (a new design, regenerated correction tables) changes the
// hashes. Then, and only then, record them again:
//
//     ZOR_RECORD_OUTPUT_REFERENCE=1 ./tests/models/models_tests --gtest_filter='OutputReference.*'
//
// which rewrites the section for the tables in this build (keeping the others) in the source
// tree and passes; review and commit it with the change. Sections of table sets that are no
// longer in the tree may be deleted.

#include "EqualiserTestSupport.h"

#include "dsp/BiquadSection.h"
#include "dsp/DesignCorrectionData.h"
#include "dsp/Clipper.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/HalfBandFilters.h"
#include "dsp/Oversampler.h"
#include "dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zor::test;

namespace
{
    // Running hash over everything added so far. The order of the add calls is part of the result,
    // so moving one changes the recorded value even when the audio is the same.
    struct Hash
    {
        std::uint64_t value = 14695981039346656037ull;

        void add (float x) noexcept
        {
            // Hashing the bit pattern rather than the value tells apart results that compare
            // equal, such as 0.0 and -0.0.
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int i = 0; i < 4; ++i)
            {
                // Shifting takes the lowest byte first whatever the machine's byte order.
                value ^= (bits >> (8 * i)) & 0xffu;
                value *= 1099511628211ull;
            }
        }

        void add (const float* x, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                add (x[i]);
        }
    };

    /** The test program: silence with impulses, a logarithmic sine sweep, noise and loud
        bursts that drive the clipper and the tube stage, then a decaying tail. */
    struct Program
    {
        explicit Program (float rate) : fs (rate) {}

        // The position comes from n, but the noise sections also advance a generator, so each
        // channel's samples must be requested once each and in rising order. The sections last a
        // quarter of a second: 1800 blocks of 32 samples are 57600 samples, about 1.3 s at 44.1
        // kHz but only 0.6 s at 96 kHz, where the render ends inside the sweep.
        float sample (int n, int channel)
        {
            const double t = n / static_cast<double> (fs);
            const int second = static_cast<int> (t * 4.0);  // quarter-second sections
            switch (second % 8)
            {
                // At 44.1 kHz the impulses fall on samples 17, 3017, 6017 and 9017. Unequal values
                // of opposite sign give the two channels both a common part and a difference.
                case 0:  return (n % 3000 == 17) ? (channel == 0 ? 0.9f : -0.6f) : 0.0f;
                case 1:
                case 2:
                {
                    // 20 Hz to 20 kHz over half a second.
                    const double u = t - std::floor (t * 4.0) / 4.0 + (second % 8 == 2 ? 0.25 : 0.0);
                    const double f0 = 20.0, k = std::log (1000.0) / 0.5;
                    // Integral of the rising frequency f0 * exp (k * u), less its value at u = 0.
                    // Halfway, at u = 0.25, the frequency is about 632 Hz. Using the momentary
                    // frequency times u instead would sweep too fast.
                    const double phase = 2.0 * 3.141592653589793 * f0 * (std::exp (k * u) - 1.0) / k;
                    return static_cast<float> ((channel == 0 ? 0.7 : 0.5) * std::sin (phase));
                }
                case 3:  return noise (channel) * 0.6f;
                case 4:  return noise (channel) * 3.0f;  // well into the clipper
                // The channel number is added as a phase in radians, so the second channel is not
                // a copy of the first.
                case 5:  return static_cast<float> (1.8 * std::sin (2.0 * 3.141592653589793 * 110.0 * t + channel));
                case 6:  return noise (channel) * 1e-3f;
                default: return 0.0f;
            }
        }

        // Linear congruential generator that relies on unsigned 32-bit wrap-around. The upper 24
        // bits fit a float exactly and map to -1 up to just below 1. Each channel has its own
        // state, so a mono render gets the same first channel as a stereo one.
        float noise (int channel) noexcept
        {
            auto& s = state[channel & 1];
            s = s * 1664525u + 1013904223u;
            return static_cast<float> (s >> 8) / 8388608.0f - 1.0f;
        }

        float fs;
        std::uint32_t state[2] = { 12345u, 987654321u };
    };

    struct EqualiserCase
    {
        const char* name;
        int channels;
        float rate;
        bool oversampling;
        int blocks;
        // Called before each block with its index; left empty for a render with steady controls.
        std::function<void (TVXProgramEQ&, int block)> moves;
    };

    // Starting point of each equaliser render, on which the later moves build. Changing a value
    // here changes the hash of every equaliser case.
    void setAllSectionsOn (TVXProgramEQ& m)
    {
        const std::pair<int, float> settings[] = {
            { pCutOn, 1 }, { pInLevel, 3 }, { pOutLevel, -2 }, { pClipLevel, -3 }, { pMidOn, 1 }, { pMidLevel, 2 },
            { pPeak1Freq, 2 }, { pPeak1Boost, 6 }, { pDipFreq, 4 }, { pDipAtten, 5 }, { pPeak2Freq, 3 },
            { pPeak2Boost, 6 }, { pTvxOn, 1 }, { pTvxLevel, 1 }, { pLowBoost, 5 }, { pLowAtten, 3 }, { pLowFreq, 1 },
            { pBandwidth, 5 }, { pHighBoost, 6 }, { pHighAtten, 4 }, { pHighFreq, 3 }, { pAttenSel, 1 },
            { pHighCut, 7 }, { pLowCut, 2 }, { pCalibration, -18 },
        };
        for (const auto& [index, value] : settings)
            m.setParameter (index, 0, value);
    }

    // Glides reversing mid-way, selectors and levels moving, sections and the clipper
    // switching, a stretch of bypass.
    void typicalMoves (TVXProgramEQ& m, int block)
    {
        switch (block)
        {
            case 100: m.setParameter (pLowBoost, 0, 10); m.setParameter (pHighBoost, 0, 0); m.setParameter (pBandwidth, 0, 1); break;
            case 150: m.setParameter (pLowBoost, 0, 0); m.setParameter (pHighAtten, 0, 10); break;
            case 300: m.setParameter (pLowFreq, 0, 3); m.setParameter (pHighFreq, 0, 6); m.setParameter (pAttenSel, 0, 2); break;
            case 400: m.setParameter (pPeak1Freq, 0, 4); m.setParameter (pDipAtten, 0, 10); m.setParameter (pPeak2Boost, 0, 1); break;
            case 500: m.setParameter (pLowCut, 0, 5.5f); m.setParameter (pHighCut, 0, 3.25f); break;
            case 600: m.setParameter (pMidOn, 0, 0); m.setParameter (pLowAtten, 0, 10); break;
            case 650: m.setParameter (pMidOn, 0, 1); m.setParameter (pCutOn, 0, 0); break;
            case 700: m.setParameter (pCutOn, 0, 1); m.setParameter (pTvxOn, 0, 0); break;
            case 750: m.setParameter (pTvxOn, 0, 1); m.setParameter (pClipLevel, 0, 1); break;
            case 800: m.setParameter (pClipLevel, 0, -12); m.setParameter (pCalibration, 0, -6); break;
            // Bypass lasts from block 900 to 950, and the input level changes in the same step
            // that ends it.
            case 900: m.setActive (0); break;
            case 950: m.setActive (1); m.setParameter (pInLevel, 0, -6); break;
            case 1000: m.setParameter (pHighCut, 0, 10); m.setParameter (pLowCut, 0, 0); break;
            default: break;
        }

        // Dense automation of the levels for a stretch.
        if (block >= 1100 && block < 1400)
        {
            // u rises from 0 to 299/300, one step per block, so the output level climbs from -6 to
            // just under 4.
            const float u = static_cast<float> (block - 1100) / 300.0f;
            m.setParameter (pOutLevel, 0, -6.0f + 10.0f * u);
            m.setParameter (pMidLevel, 0, 3.0f - 6.0f * u);
            m.setParameter (pTvxLevel, 0, -2.0f + 4.0f * u);
            m.setParameter (pLowCut, 0, 1.0f + 4.0f * u);
        }
        // Full-range jumps every 100 blocks: 0 at 1400, 10 at 1500, 0 at 1600 and 10 at 1700.
        if (block >= 1400 && block % 100 == 0)
            for (int index : { pLowBoost, pLowAtten, pBandwidth, pHighBoost, pHighAtten })
                m.setParameter (index, 0, (block / 100) % 2 ? 10.0f : 0.0f);
    }

    // Oversampling switched on and off while audio runs, also in bypass.
    void oversamplingSwitches (TVXProgramEQ& m, int block)
    {
        typicalMoves (m, block);
        // Switches on at block 85, off at 255, on at 425 and so on. The switch at 935 falls inside
        // the bypass of blocks 900 to 950, so moving either schedule could lose that case. In a
        // render that starts with oversampling on, the write at 85 changes nothing and the first
        // real switch is at 255.
        if (block % 170 == 85)
            m.setParameter (pOversampling, 0, (block / 170) % 2 ? 0.0f : 1.0f);
    }

    // Renders one case from a new model and a new program, so cases do not affect each other and
    // can run in any order. Controls move before the block is filled and processed, and each block
    // adds its output channels first and then the meter value.
    std::uint64_t renderEqualiser (const EqualiserCase& c)
    {
        auto model = makeEqualiser (c.rate, c.channels);
        setAllSectionsOn (*model);
        model->setParameter (pOversampling, 0, c.oversampling ? 1.0f : 0.0f);

        Program program (c.rate);
        Hash hash;
        SampleBlock in[2], out[2];
        for (int b = 0; b < c.blocks; ++b)
        {
            if (c.moves)
                c.moves (*model, b);
            // Swapping these two loops would leave the input unchanged, because the generators are
            // separate per channel; skipping or repeating a sample would not.
            for (int i = 0; i < 32; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    in[ch][i] = program.sample (b * 32 + i, ch);
            model->process (out, in, 0);
            for (int ch = 0; ch < c.channels; ++ch)
                hash.add (out[ch].data, 32);
            hash.add (model->getMeterValue (0));
        }
        return hash.value;
    }

    // The blocks on their own, including the tube types and clipper types the equaliser
    // does not use.
    std::uint64_t renderTubeStage (int tubeType, float rate)
    {
        TubeStage stage;
        stage.setType (tubeType);
        stage.setSampleRate (rate);
        stage.harmonicFilter.setHighPass (10.0f);
        // The two shelf gains are reciprocals, about +6 dB before the stage and -6 dB after it, at
        // the same frequency.
        stage.preFilter.setLowShelf (34.0f, 1.9952624f);
        stage.postFilter.setLowShelf (34.0f, 0.5011872f);
        stage.setHarmonicCoefficients (0.008f, 0.005f, 0.005f, 0.005f, 0.0033f, 0.0025f);
        // The gain starts at 1.3 while the first target is 1.5, so the render begins away from its
        // target.
        stage.driveGain = 1.3f;

        Program program (rate);
        Hash hash;
        SampleBlock io, scratch;
        for (int b = 0; b < 1500; ++b)
        {
            // Steps the target down at block 700 and to zero at block 1200, leaving 300 blocks at
            // zero drive.
            stage.driveTarget = b < 700 ? 1.5f : (b < 1200 ? 0.5f : 0.0f);
            for (int i = 0; i < 32; ++i)
                io[i] = 1.5f * program.sample (b * 32 + i, 0);
            stage.processBlockMetered (io, scratch);
            hash.add (io.data, 32);
            // The scratch block is hashed too, so what the stage leaves there counts as output: a
            // rework that fills it differently fails even if io matches.
            hash.add (scratch.data, 32);
            hash.add (stage.level);
        }
        return hash.value;
    }

    // One clipper goes through its three block calls in turn, block by block, so anything a call
    // leaves in the object reaches the next. The input peaks at about 5.1 in the loud noise, far
    // beyond the 0.9 and -0.7 passed to setup.
    std::uint64_t renderClipper (int type)
    {
        Clipper clipper;
        clipper.setup (type, 0.9f, -0.7f, 0.5f, -0.4f);
        Program program (44100.0f);
        Hash hash;
        alignas (16) float x[64];
        for (int b = 0; b < 800; ++b)
        {
            for (int i = 0; i < 64; ++i)
                x[i] = 1.7f * program.sample (b * 64 + i, 0);
            if (b % 3 == 0)
            {
                // The return value is hashed as well as the samples, which are changed in place
                // and added after the branches.
                hash.add (clipper.processMeasured (x, 64));
            }
            else if (b % 3 == 1)
            {
                clipper.process (x, 64);
            }
            else
            {
                // Runs for every type passed in, not just type 1. The single-sample call is fed a
                // sample that has already been processed.
                clipper.processType1 (x, 64);
                hash.add (clipper.softThresholdSample (x[5]));
            }
            hash.add (x, 64);
        }
        return hash.value;
    }

    // Any factor other than 4 takes the 2x path. The wide signal is hashed between the two
    // conversions, so a change in the upsampler shows even if the downsampler would hide it.
    std::uint64_t renderOversampler (int factor)
    {
        Oversampler o;
        o.factor = factor;
        Program program (44100.0f);
        Hash hash;
        SampleBlock block;
        // Room for 32 samples at 4x; the 2x path uses and hashes just the first 64.
        alignas (16) float wide[128];
        for (int b = 0; b < 1200; ++b)
        {
            for (int i = 0; i < 32; ++i)
                block[i] = program.sample (b * 32 + i, 0);
            // The last 50 of every 200 blocks go through the bypass, which exercises the change in
            // both directions while the object keeps its state.
            if (b % 200 >= 150)
            {
                o.bypassBlock (block, block);
            }
            else if (factor == 4)
            {
                // Has to come before the downsampler, which overwrites the block with its own
                // output.
                o.storeTail (block.data);
                o.upsample4x (wide, block.data);
                hash.add (wide, 128);
                o.downsample4x (block.data, wide);
            }
            else
            {
                o.storeTail (block.data);
                o.upsample2x (wide, block.data);
                hash.add (wide, 64);
                o.downsample2x (block.data, wide);
            }
            // Runs on both paths, so the delay sees an unbroken stream across a change to or from
            // bypass.
            o.delayBlock (block);
            hash.add (block.data, 32);
        }
        return hash.value;
    }

    // Chains four filters so that the in-place and the two-buffer calls are both used: a through
    // the peak, into b through the low-pass, b through the shelf, then back into a through the
    // high-pass. At the end a holds the final output and b the shelf's; the first two stages show
    // only through these.
    std::uint64_t renderSections()
    {
        BiquadSection peak, low;
        FirstOrderSection shelf, high;
        peak.setPeak (6.0f, 1000.0f, 0.7f);
        low.setLowPass (5000.0f, 1.42f);
        shelf.setLowShelf (100.0f, 2.0f);
        high.setHighPass (30.0f);
        Program program (44100.0f);
        Hash hash;
        SampleBlock a, b;
        for (int n = 0; n < 1200; ++n)
        {
            for (int i = 0; i < 32; ++i)
                a[i] = program.sample (n * 32 + i, 0);
            peak.processBlock (a.data);
            low.processBlockTo (b.data, a.data);
            shelf.processBlock (b.data);
            high.processBlockTo (a.data, b.data);
            hash.add (a.data, 32);
            hash.add (b.data, 32);
        }
        return hash.value;
    }

    // The keys are the names stored in the reference file. Renaming, adding or removing a case
    // therefore needs a new recording, names must not contain spaces, and a repeated name would
    // replace the earlier result.
    std::map<std::string, std::uint64_t> renderAll()
    {
        const EqualiserCase cases[] = {
            { "equaliser-stereo-1x", 2, 44100.0f, false, 1800, typicalMoves },
            { "equaliser-stereo-2x", 2, 44100.0f, true, 1800, typicalMoves },
            { "equaliser-mono-1x", 1, 44100.0f, false, 1800, typicalMoves },
            { "equaliser-mono-2x", 1, 44100.0f, true, 1800, typicalMoves },
            { "equaliser-stereo-2x-96k", 2, 96000.0f, true, 1800, typicalMoves },
            { "equaliser-stereo-steady-2x", 2, 44100.0f, true, 600, nullptr },
            { "equaliser-stereo-switching", 2, 44100.0f, false, 1800, oversamplingSwitches },
            { "equaliser-mono-switching", 1, 48000.0f, true, 1800, oversamplingSwitches },
        };

        std::map<std::string, std::uint64_t> hashes;
        for (const auto& c : cases)
            hashes[c.name] = renderEqualiser (c);
        for (int type : { 0, 1, 2 })
        {
            hashes["tube-type" + std::to_string (type) + "-44k"] = renderTubeStage (type, 44100.0f);
            hashes["tube-type" + std::to_string (type) + "-88k"] = renderTubeStage (type, 88200.0f);
        }
        for (int type = 0; type <= 4; ++type)
            hashes["clipper-type" + std::to_string (type)] = renderClipper (type);
        hashes["oversampler-2x"] = renderOversampler (2);
        hashes["oversampler-4x"] = renderOversampler (4);
        hashes["sections"] = renderSections();
        return hashes;
    }

    std::filesystem::path referenceFile()
    {
        // The suite is compiled with the source tree's path; the environment may override it.
        std::filesystem::path root = ZOR_SOURCE_DIR;
        // Read at run time, so a moved source tree needs no rebuild. A variable that is set but
        // empty still wins and makes the path relative to the working directory.
        if (const char* env = std::getenv ("ZOR_SOURCE_DIR"))
            root = env;
        return root / "tests" / "models" / "data" / "output-reference.txt";
    }

    std::string toHex (std::uint64_t value)
    {
        // Sixteen digits and the terminating zero. Padding with zeros keeps the width fixed, so
        // hashes can be compared as text.
        char text[17];
        std::snprintf (text, sizeof text, "%016" PRIx64, value);
        return text;
    }

    /** Fingerprint of the correction tables the designs read ("none" without tables). */
    std::string tablesFingerprint()
    {
        const double* values = getDesignCorrectionValues();
        if (values == nullptr)
            return "none";
        std::uint64_t h = 14695981039346656037ull;
        // Hashes the doubles as they lie in memory, so the result depends on the machine's byte
        // order, unlike Hash::add.
        const auto* bytes = reinterpret_cast<const unsigned char*> (values);
        for (std::size_t i = 0; i < designCorrectionValueCount * sizeof (double); ++i)
        {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
        return toHex (h);
    }

    using Sections = std::map<std::string, std::map<std::string, std::string>>;  // tables -> case -> hash

    // A file that cannot be opened yields an empty map, which the test then reports as a missing
    // section. A "tables" line selects the section for the lines after it, so that word cannot be
    // a case name. If a case is repeated within a section, the last one counts.
    Sections readReference()
    {
        Sections sections;
        std::ifstream file (referenceFile());
        std::string line, current;
        while (std::getline (file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields (line);
            std::string name, hex;
            fields >> name >> hex;
            if (name == "tables")
                current = hex;
            else
                sections[current][name] = hex;
        }
        return sections;
    }

    // Replaces the whole file, so the caller has to pass the sections it wants to keep along with
    // the new one. The ordered maps write sections and cases in sorted order, which keeps an
    // unchanged section identical. Only the heading below survives as a comment.
    bool writeReference (const Sections& sections)
    {
        std::filesystem::create_directories (referenceFile().parent_path());
        std::ofstream file (referenceFile());
        file << "# Output hashes of tests/models/OutputReferenceTests.cpp, one section per set of\n"
                "# correction tables (\"tables\" and the tables' fingerprint), then one case per line.\n";
        for (const auto& [tables, cases] : sections)
        {
            file << "tables " << tables << '\n';
            for (const auto& [name, hex] : cases)
                file << name << ' ' << hex << '\n';
        }
        return file.good();
    }
}

// Renders everything first, then either records or compares. The existing file is read before the
// recording branch because writing starts from an empty file.
TEST (OutputReference, EveryOutputBitMatchesTheRecordedReference)
{
    std::map<std::string, std::string> rendered;
    for (const auto& [name, value] : renderAll())
        rendered[name] = toHex (value);

    const std::string tables = tablesFingerprint();
    auto sections = readReference();

    // Just the first character is tested, so a value of 0 or an empty one still compares.
    if (const char* record = std::getenv ("ZOR_RECORD_OUTPUT_REFERENCE"); record != nullptr && record[0] == '1')
    {
        sections[tables] = rendered;
        ASSERT_TRUE (writeReference (sections)) << "cannot write " << referenceFile();
        return;
    }

    const auto it = sections.find (tables);
    // Must stop the test here, since the iterator is dereferenced below.
    ASSERT_NE (it, sections.end()) << "no output reference for the correction tables of this build (" << tables
                                   << ") in " << referenceFile() << "; if the tables changed on purpose, record it"
                                      " as the head of the test file says";
    const auto& expected = it->second;

    // Catches recorded cases that are no longer rendered, which the loop over the rendered ones
    // cannot see.
    EXPECT_EQ (expected.size(), rendered.size());
    for (const auto& [name, hex] : rendered)
    {
        const auto e = expected.find (name);
        ASSERT_NE (e, expected.end()) << name << " has no recorded reference";
        // Does not stop the test, so one run lists every differing case up to a missing one and
        // shows which blocks changed.
        EXPECT_EQ (e->second, hex) << name << " differs from the recorded output";
    }
}
