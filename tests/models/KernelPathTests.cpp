// The equaliser's wide-register (AVX2) kernels against its SSE2 baseline kernels: the same
// program through a model prepared on each path must give the same bits, at 1x and 2x, with
// the clipper working, controls gliding, a NaN burst and an oversampling switch.
//
// ctest also runs the bit-exact output guard on each path (tests/models/CMakeLists.txt). The
// wide run sets ZOR_DSP_WIDE=require: on a CPU without AVX2 this binary then says so and exits
// with 77, which ctest reports as skipped.

#include "EqualiserTestSupport.h"

#include "dsp/WideRegisters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace zor::test;

namespace
{
    const bool wideRequirementChecked = []
    {
        const char* require = std::getenv ("ZOR_DSP_WIDE");
        if (require != nullptr && std::strcmp (require, "require") == 0 && ! wideRegisters::available())
        {
            std::printf ("Skipped: the wide-register (AVX2) kernels cannot run here (the CPU lacks AVX2, or this build has no wide kernels).\n");
            std::exit (77);
        }
        return true;
    }();

    /** Restores the process-wide choice when a test ends. */
    struct PathScope
    {
        explicit PathScope (bool wide) : previous (wideRegisters::setEnabled (wide)) {}
        ~PathScope() { wideRegisters::setEnabled (previous); }
        bool previous;
    };

    std::vector<float> render (bool wide, int channels, bool oversampling)
    {
        std::unique_ptr<TVXProgramEQ> model;
        {
            const PathScope path (wide);
            model = makeEqualiser (44100.0f, channels);
        }
        for (auto [index, value] : { std::pair { pTvxOn, 1.0f }, { pMidOn, 1.0f }, { pCutOn, 1.0f },
                                     { pPeak1Boost, 6.0f }, { pDipAtten, 3.0f }, { pPeak2Boost, 4.0f },
                                     { pLowBoost, 5.0f }, { pLowAtten, 2.0f }, { pHighBoost, 4.0f },
                                     { pHighAtten, 3.0f }, { pHighCut, 2.0f }, { pLowCut, 2.0f },
                                     { pInLevel, 6.0f }, { pClipLevel, -6.0f },
                                     { pOversampling, oversampling ? 1.0f : 0.0f } })
            model->setParameter (index, 0, value);

        std::vector<float> out;
        SampleBlock in[2], result[2];
        std::uint32_t noise = 12345u;
        for (int b = 0; b < 600; ++b)
        {
            if (b == 100)
                for (int index : { pLowBoost, pHighBoost, pBandwidth })
                    model->setParameter (index, 0, 9.0f);
            if (b == 300)
                model->setParameter (pOversampling, 0, oversampling ? 0.0f : 1.0f);
            for (int i = 0; i < 32; ++i)
                for (int ch = 0; ch < channels; ++ch)
                {
                    noise = noise * 1664525u + 1013904223u;
                    const float loud = (b / 50) % 2 == 0 ? 0.3f : 3.0f;
                    in[ch][i] = loud * ((float) (noise >> 8) / 8388608.0f - 1.0f);
                }
            if (b == 200)
                in[channels - 1][7] = std::numeric_limits<float>::quiet_NaN();
            model->process (result, in, 0);
            for (int ch = 0; ch < channels; ++ch)
                out.insert (out.end(), result[ch].data, result[ch].data + 32);
            out.push_back (model->getMeterValue (0));
        }
        return out;
    }
}

TEST (KernelPaths, WideAndBaselineKernelsGiveTheSameBits)
{
    if (! wideRegisters::available())
        GTEST_SKIP() << "no wide-register (AVX2) kernels here (CPU or build): only the baseline ran";

    for (int channels : { 1, 2 })
        for (bool oversampling : { false, true })
        {
            const auto baseline = render (false, channels, oversampling);
            const auto wide = render (true, channels, oversampling);
            ASSERT_EQ (baseline.size(), wide.size());
            EXPECT_EQ (std::memcmp (baseline.data(), wide.data(), baseline.size() * sizeof (float)), 0)
                << channels << " channels, oversampling " << oversampling;
        }
}

TEST (KernelPaths, TheBaselineCanBeForcedAndTheWidePathOnlyRunsWhereTheCpuHasIt)
{
    const PathScope off (false);
    EXPECT_FALSE (wideRegisters::enabled());
    wideRegisters::setEnabled (true);
    EXPECT_EQ (wideRegisters::enabled(), wideRegisters::available());
    std::printf ("wide-register kernels %s\n", wideRegisters::available() ? "available (AVX2)" : "not available on this CPU");
}
