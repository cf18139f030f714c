#pragma once

// Running a model in the tests: blocks of a generated input, silence, and a settled impulse
// response.

#include "dsp/SampleBlock.h"
#include "dsp/TEffect.h"

#include <vector>

namespace zor::test
{
    /** Runs blocks of a generated input (the same on both channels); collects the outputs. */
    template <typename Generator>
    void runBlocks (TEffect& model, int blocks, Generator&& input, std::vector<float>* left = nullptr,
                    std::vector<float>* right = nullptr)
    {
        SampleBlock in[2], out[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
                in[0][i] = in[1][i] = input (b * 32 + i);
            model.process (out, in, 0);
            for (int i = 0; i < 32; ++i)
            {
                if (left != nullptr)
                    left->push_back (out[0][i]);
                if (right != nullptr)
                    right->push_back (out[1][i]);
            }
        }
    }

    inline void runSilence (TEffect& model, int blocks)
    {
        runBlocks (model, blocks, [] (int) { return 0.0f; });
    }

    /** Lets glides and level smoothing settle over settleBlocks of silence, clears the states
        and renders an impulse response of the given amplitude, scaled back to unit height. */
    inline std::vector<double> settledImpulseResponse (TEffect& model, int length, float amplitude,
                                                       int settleBlocks = 400)
    {
        runSilence (model, settleBlocks);
        model.reset();
        std::vector<float> out;
        runBlocks (model, (length + 31) / 32, [amplitude] (int n) { return n == 0 ? amplitude : 0.0f; }, &out);
        std::vector<double> h (out.begin(), out.begin() + length);
        for (auto& x : h)
            x /= amplitude;
        return h;
    }
}
