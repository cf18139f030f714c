#pragma once

#include "dsp/TEffect.h"

#include <memory>
#include <string>
#include <vector>

/** Offline running and measuring of the library's models, shared by the command-line renderer
    and the benchmarks. Plain C++: audio files are the renderer's business. */
namespace zor::render
{
    /** One parameter assignment from the command line: "index=value" (plain value) or
        "index=value" with normalised set (0..1 through the model's curve). */
    struct ParameterSetting
    {
        int index = 0;
        float value = 0.0f;
        bool normalised = false;
    };

    /** Parses "index=value"; false (and nothing written) for anything else. */
    bool parseSetting (const std::string& text, bool normalised, ParameterSetting& out);

    /** A factory model prepared for a channel count and rate, run in 32-sample blocks. */
    class ModelRunner
    {
    public:
        /** The model stays null when the factory has no model for the id. */
        ModelRunner (int modelId, int channels, float sampleRate);
        ~ModelRunner();

        bool isValid() const noexcept { return model != nullptr; }
        TEffect& getModel() noexcept { return *model; }
        int getParameterCount() const noexcept { return parameterCount; }
        int getChannels() const noexcept { return channels; }

        /** Applies the settings in order; returns an error text for an index outside the
            model's table (nothing after it is applied), or an empty string. */
        std::string apply (const std::vector<ParameterSetting>& settings);

        /** The model's latency at its current settings, in samples. */
        int getLatencySamples();

        /** Lets glides and smoothed levels reach their targets (silent blocks, 400 unless
            told), then resets the model so that the signal starts from cleared states. */
        void settle (int blocks = 400);

        /** Processes one 32-sample block per channel in place (channels pointers). Like the
            host adapter (TPublicEffect), adds the denormal guard block to every input block
            first, so that offline runs and benchmarks take the product's path. */
        void processBlock (float* const* blocks) noexcept;

        /** Renders whole channel buffers in place; a last partial block is padded with silence
            and cut back afterwards. Every buffer must have the same length. */
        void render (std::vector<std::vector<float>>& buffers);

    private:
        std::unique_ptr<TEffect> model;
        int parameterCount = 0;
        int channels = 1;
        std::unique_ptr<SampleBlock[]> in, out;
    };

    enum class Signal
    {
        impulse,  // one sample of the amplitude, then silence
        sine,
        noise     // uniform white noise from a fixed seed, peak amplitude
    };

    /** Parses "impulse", "sine" or "noise". */
    bool parseSignal (const std::string& name, Signal& out);

    std::vector<float> generate (Signal signal, int length, float sampleRate, float frequencyHz, float amplitude);

    /** |X(f)| of a buffer by a direct transform (double precision). */
    double magnitudeAt (const std::vector<float>& x, double frequencyHz, double sampleRate);

    /** Gain in dB from input to output at f: 20 log10 (|OUT(f)| / |IN(f)|). */
    double transferDbAt (const std::vector<float>& input, const std::vector<float>& output,
                         double frequencyHz, double sampleRate);

    /** Largest absolute sample. */
    float peakOf (const std::vector<float>& x) noexcept;
}
