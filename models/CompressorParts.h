#pragma once

#include "dsp/MeterBallistics.h"
#include "dsp/Oversampler.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"
#include "models/ModelSupport.h"
#include "models/ModelThreading.h"

#include <algorithm>

// Pieces the compressor models share: the four level meters with their shown values, the
// oversampled run of a block in slices, the mid and side solos and the parallel mix.

namespace modelkit
{
    /** Input 1, input 2, output 1 and output 2 level meters (audio thread) and the values the
        meter side reads. */
    struct CompressorMeters
    {
        MeterBallistics& operator[] (int i) noexcept { return meters[i]; }
        MeterBallistics* begin() noexcept { return meters; }
        MeterBallistics* end() noexcept { return meters + 4; }

        /** Audio thread, after each block: the meters' outputs for the readers. */
        void publish() noexcept ZOR_NONBLOCKING
        {
            for (int i = 0; i < 4; ++i)
                shown[i].store (meters[i].output);
        }

        /** Lets every meter fall and publishes them; must not overlap process. */
        void decayMilliseconds (int milliseconds) noexcept
        {
            for (auto& meter : meters)
                meter.decayMilliseconds (milliseconds);
            publish();
        }

        /** The shown level of meter i in dB. */
        float shownDb (int i) const noexcept { return meterLevelDb (shown[i].load()); }

        /** The level of the pair from first (0 inputs, 2 outputs): the first meter alone when
            single (mid/side), the louder of both with two channels, else the first meter (not
            below -1000 dB). */
        float pairDb (int first, bool single, bool stereo) const noexcept
        {
            const float a = shownDb (first);
            if (single)
                return a;
            return stereo ? std::max (a, shownDb (first + 1)) : std::max (a, -1000.0f);
        }

        MeterBallistics meters[4];
        SharedReading shown[4];
    };

    /** Up to two channels and two side chains run at 2x or 4x (at most maxFactor) the rate in
        32-sample slices. */
    template <int maxFactor>
    struct OversampledSlices
    {
        /** Upsamples count input blocks, calls core (sliceOutputs, sliceInputs) once per slice
            and downsamples the first channels outputs into outputs. */
        template <typename Core>
        void process (int factor, SampleBlock* outputs, const SampleBlock* inputs, int count, int channels,
                      Core&& core) noexcept ZOR_NONBLOCKING
        {
            for (int c = 0; c < count; ++c)
            {
                oversamplers[c].storeTail (inputs[c].data);
                if (factor == 4)
                    oversamplers[c].upsample4x (buffers[c], inputs[c].data);
                else
                    oversamplers[c].upsample2x (buffers[c], inputs[c].data);
            }
            for (int slice = 0; slice < factor; ++slice)
            {
                for (int c = 0; c < count; ++c)
                    sliceIn[c].copyFrom (buffers[c] + slice * sampleBlockSize);
                core (sliceOut, sliceIn);
                for (int c = 0; c < channels; ++c)
                    std::copy (sliceOut[c].data, sliceOut[c].data + sampleBlockSize, buffers[c] + slice * sampleBlockSize);
            }
            for (int c = 0; c < channels; ++c)
            {
                if (factor == 4)
                    oversamplers[c].downsample4x (outputs[c].data, buffers[c]);
                else
                    oversamplers[c].downsample2x (outputs[c].data, buffers[c]);
            }
        }

        /** The parallel mix out·level·mix + dry·level·(1 - mix), the dry blocks delayed by the
            oversamplers' latency when factor > 1. */
        void mixParallel (int factor, SampleBlock* outputs, SampleBlock* dry, int channels,
                          float level, float mix) noexcept ZOR_NONBLOCKING
        {
            for (int c = 0; c < channels; ++c)
            {
                if (factor > 1)
                    oversamplers[c].delayBlock (dry[c]);
                for (int i = 0; i < sampleBlockSize; ++i)
                    outputs[c][i] = outputs[c][i] * level * mix + dry[c][i] * level * (1.0f - mix);
            }
        }

        Oversampler oversamplers[4];  // two channels, two side chains
        alignas (16) float buffers[4][maxFactor * sampleBlockSize] = {};
        SampleBlock sliceIn[4], sliceOut[2];
    };

    /** An inactive compressor: the meters fall, the input passes (delayed by the oversamplers'
        latency when factor > 1) and the meters are published. */
    template <int maxFactor>
    void passInactive (CompressorMeters& meters, OversampledSlices<maxFactor>& slices, int factor,
                       SampleBlock* outputs, const SampleBlock* inputs, int channels) noexcept ZOR_NONBLOCKING
    {
        for (int c = 0; c < channels; ++c)
        {
            meters[c].decayBlock();
            meters[2 + c].decayBlock();
            outputs[c].copyFrom (inputs[c]);
            if (factor > 1)
                slices.oversamplers[c].delayBlock (outputs[c]);
        }
        meters.publish();
    }

    /** The solo factors of the mid and side make-up gains: a lone solo silences the other. */
    inline void setSoloScales (SmoothedGain& mid, SmoothedGain& side, bool midSolo, bool sideSolo) noexcept ZOR_NONBLOCKING
    {
        mid.setScaleA (midSolo || ! sideSolo ? 1.0f : 0.0f);
        side.setScaleA (! midSolo || sideSolo ? 1.0f : 0.0f);
    }
}
