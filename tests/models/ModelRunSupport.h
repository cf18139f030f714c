#pragma once

// Running a model in the tests: blocks of a generated input, silence, a settled impulse
// response, the peak of a run, and the two sides of a thread race (a processing thread on
// noise, and random parameter moves).

#include "dsp/SampleBlock.h"
#include "dsp/TEffect.h"
#include "support/RealtimeGuard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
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

    /** Runs blocks of a generated input (the same on the first two of Blocks inputs, starting
        at firstBlock); returns the largest |output| of the first two channels, infinity when
        any of them is not finite. */
    template <int Blocks = 2, typename Generator>
    float peakOfBlocks (TEffect& model, int blocks, Generator&& input, int firstBlock = 0)
    {
        SampleBlock in[Blocks], out[Blocks];
        float peak = 0.0f;
        for (int b = firstBlock; b < firstBlock + blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
                in[0][i] = in[1][i] = input (b * 32 + i);
            model.process (out, in, 0);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 32; ++i)
                    peak = std::isfinite (out[ch][i]) ? std::max (peak, std::fabs (out[ch][i])) : std::numeric_limits<float>::infinity();
        }
        return peak;
    }

    /** The next value of the tests' linear congruential generator, uniform in [0, 1). */
    inline float nextUniform (std::uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f;
    }

    /** Sets parameters 0 to count - 1, in order, to normalised values drawn from state. */
    inline void setRandomParameters (TEffect& model, int count, std::uint32_t& state)
    {
        for (int index = 0; index < count; ++index)
            model.setNormalisedParameter (index, 0, nextUniform (state));
    }

    /** A normalised value in [0.05, 0.95] that differs from index to index: the last values a
        race test writes, and sets again on a quiet twin. */
    inline float spreadValue (int index) { return 0.05f + 0.9f * std::fmod (0.37f * (float) index, 1.0f); }

    /** The processing side of a thread race: a thread that runs blocks of noise (the same on
        the first noiseInputs inputs) through the model until finish() has been called and at
        least minimumBlocks have run, and notes any output of the first two channels that is
        not finite. */
    class ProcessingThread
    {
    public:
        struct Options
        {
            int minimumBlocks = 2000;
            bool realtime = false;             // process inside a RealtimeScope
            std::uint32_t seed = 99;           // of the noise (nextUniform - 0.5)
            int blocks = 2;                    // input and output blocks handed to process
            int noiseInputs = 2;               // how many of the inputs get the noise
            int (*sidechain) (int block) = nullptr;  // side-chain channels by block count (0 when null)
        };

        ProcessingThread (TEffect& modelToRun, const Options& optionsToUse)
            : model (modelToRun), options (optionsToUse), in ((std::size_t) options.blocks),
              out ((std::size_t) options.blocks), thread ([this] { run_(); })
        {
        }

        ~ProcessingThread() { finish(); }

        /** Lets the thread stop once it has run its blocks, and waits for it. */
        void finish()
        {
            writerDone.store (true, std::memory_order_release);
            if (thread.joinable())
                thread.join();
        }

        bool allFinite() const { return finite.load(); }
        int blocksProcessed() const { return processed.load(); }

    private:
        void run_()
        {
            std::optional<RealtimeScope> realtime;
            if (options.realtime)
                realtime.emplace();
            std::uint32_t state = options.seed;
            while (! writerDone.load (std::memory_order_acquire) || processed.load() < options.minimumBlocks)
            {
                for (int i = 0; i < 32; ++i)
                {
                    const float x = nextUniform (state) - 0.5f;
                    for (int ch = 0; ch < options.noiseInputs; ++ch)
                        in[(std::size_t) ch][i] = x;
                }
                model.process (out.data(), in.data(), options.sidechain != nullptr ? options.sidechain (processed.load()) : 0);
                for (int i = 0; i < 32; ++i)
                    if (! std::isfinite (out[0][i]) || ! std::isfinite (out[1][i]))
                        finite.store (false);
                processed.fetch_add (1);
            }
        }

        TEffect& model;
        const Options options;
        std::vector<SampleBlock> in, out;
        std::atomic<bool> writerDone { false };
        std::atomic<int> processed { 0 };
        std::atomic<bool> finite { true };
        std::thread thread;  // last: starts once everything above is in place
    };
}
