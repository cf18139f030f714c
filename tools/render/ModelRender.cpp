/*
 * Drives one factory model block by block over whole buffers, and makes and measures the test
 * signals for it. The expected order is to construct a ModelRunner, check isValid, apply the
 * settings, settle, then render; settle and render both go through processBlock. The model keeps
 * its state between calls, so a second render continues from where the first stopped. The signal
 * and measuring functions hold no state and work on plain sample vectors.
 */
#include "tools/render/ModelRender.h"

#include "models/ModelFactory.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace zor::render
{
    bool parseSetting (const std::string& text, bool normalised, ParameterSetting& out)
    {
        const auto equals = text.find ('=');
        // Both sides of the sign must have text: "=1" and "3=" fail here.
        if (equals == std::string::npos || equals == 0 || equals + 1 >= text.size())
            return false;

        const std::string indexText = text.substr (0, equals), valueText = text.substr (equals + 1);
        char* end = nullptr;
        const long index = std::strtol (indexText.c_str(), &end, 10);
        // end must reach the terminator, so "3x=1" is refused. The upper limit also catches
        // strtol's overflow result and keeps the cast to int in range.
        if (end == indexText.c_str() || *end != '\0' || index < 0 || index > 10000)
            return false;
        const float value = std::strtof (valueText.c_str(), &end);
        // strtof accepts "inf" and "nan" and returns infinity on overflow; isfinite keeps these
        // away from the model.
        if (end == valueText.c_str() || *end != '\0' || ! std::isfinite (value))
            return false;

        out.index = static_cast<int> (index);
        out.value = value;
        out.normalised = normalised;
        return true;
    }

    ModelRunner::ModelRunner (int modelId, int numChannels, float sampleRate)
        : channels (std::clamp (numChannels, 1, 2))
    {
        model.reset (createEffectModel (modelId));
        // parameterCount stays 0 here, so apply reports an error for any setting before it touches
        // the null model. The other members that use the model need isValid to be checked first.
        if (model == nullptr)
            return;

        parameterCount = getEffectParameterCount (modelId);
        model->prepare (channels, channels, sampleRate);
        model->reset();
        in.reset (new SampleBlock[2]);
        out.reset (new SampleBlock[8]);
    }

    ModelRunner::~ModelRunner() = default;

    std::string ModelRunner::apply (const std::vector<ParameterSetting>& settings)
    {
        for (const auto& s : settings)
        {
            // Settings before the bad one have already reached the model and stay in force.
            if (s.index < 0 || s.index >= parameterCount)
                return "parameter index " + std::to_string (s.index) + " is outside the model's "
                     + std::to_string (parameterCount) + " parameters";
            // Normalised values are limited to 0 .. 1 here; plain ones are passed on as given.
            if (s.normalised)
                model->setNormalisedParameter (s.index, 0, std::clamp (s.value, 0.0f, 1.0f));
            else
                model->setParameter (s.index, 0, s.value);
        }
        return {};
    }

    int ModelRunner::getLatencySamples()
    {
        EffectInfo info;
        model->getInfo (info);
        return info.latencySamples;
    }

    void ModelRunner::settle (int blocks)
    {
        float block[2][sampleBlockSize];
        float* pointers[2] = { block[0], block[1] };

        for (int b = 0; b < blocks; ++b)
        {
            // processBlock leaves its output in the block, so the silence has to be written again
            // every time. 400 blocks of 32 samples are 12800 samples, about 0.29 s at 44100 Hz.
            for (auto& channel : block)
                std::fill (channel, channel + sampleBlockSize, 0.0f);
            processBlock (pointers);
        }

        model->reset();
    }

    void ModelRunner::processBlock (float* const* blocks) noexcept
    {
        // The host adapter's denormal guard (TPublicEffect): without it, the filters' decaying
        // states fall into denormals after loud input, and silence costs what it never costs
        // in the product.
        const float* guard = denormalGuardBlock().data;
        for (int ch = 0; ch < channels; ++ch)
        {
            // The guard is added to a copy; the caller's block is read here and overwritten only
            // with the output.
            in[ch].copyFrom (blocks[ch]);
            blockAccumulate (in[ch].data, guard);
        }
        model->process (out.get(), in.get(), 0);
        for (int ch = 0; ch < channels; ++ch)
            std::copy (out[ch].data, out[ch].data + sampleBlockSize, blocks[ch]);
    }

    void ModelRunner::render (std::vector<std::vector<float>>& buffers)
    {
        if (buffers.empty())
            return;

        const size_t length = buffers[0].size();
        float block[2][sampleBlockSize];
        float* pointers[2] = { block[0], block[1] };
        for (size_t start = 0; start < length; start += sampleBlockSize)
        {
            // For 100 samples the blocks start at 0, 32, 64 and 96, and the last has n = 4,
            // followed by 28 zeros.
            const size_t n = std::min<size_t> (sampleBlockSize, length - start);
            for (int ch = 0; ch < channels; ++ch)
            {
                // If there are fewer buffers than channels, the last buffer feeds the remaining
                // channels. All inputs are copied before processBlock runs, so writing back in
                // place cannot disturb them. Buffers beyond the channel count stay unchanged.
                const auto& source = buffers[(size_t) std::min<int> (ch, (int) buffers.size() - 1)];
                std::fill (block[ch], block[ch] + sampleBlockSize, 0.0f);
                std::copy (source.begin() + (long) start, source.begin() + (long) (start + n), block[ch]);
            }
            processBlock (pointers);
            for (int ch = 0; ch < channels && ch < (int) buffers.size(); ++ch)
                std::copy (block[ch], block[ch] + n, buffers[(size_t) ch].begin() + (long) start);
        }
    }

    bool parseSignal (const std::string& name, Signal& out)
    {
        if (name == "impulse") out = Signal::impulse;
        else if (name == "sine") out = Signal::sine;
        else if (name == "noise") out = Signal::noise;
        else return false;
        return true;
    }

    std::vector<float> generate (Signal signal, int length, float sampleRate, float frequencyHz, float amplitude)
    {
        // A negative length gives an empty signal.
        std::vector<float> x ((size_t) std::max (length, 0), 0.0f);
        std::uint32_t state = 0x1234567u;
        for (size_t n = 0; n < x.size(); ++n)
        {
            switch (signal)
            {
                case Signal::impulse: x[n] = n == 0 ? amplitude : 0.0f; break;
                case Signal::sine:
                    // The phase is computed from n in double precision, so no error builds up over
                    // a long signal.
                    x[n] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequencyHz * (double) n / sampleRate));
                    break;
                case Signal::noise:
                    // The state wraps modulo 2^32. Its upper 24 bits fit a float exactly and map 0
                    // .. 16777215 to -1 .. just under 1.
                    state = state * 1664525u + 1013904223u;
                    x[n] = amplitude * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
                    break;
            }
        }
        return x;
    }

    double magnitudeAt (const std::vector<float>& x, double frequencyHz, double sampleRate)
    {
        // phasor turns by one step per sample, which saves a sine and cosine for each. The sum is
        // not divided by the length, so it grows with the signal; transferDbAt takes a ratio,
        // where that cancels for buffers of equal length.
        const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * frequencyHz / sampleRate);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (float v : x)
        {
            sum += (double) v * phasor;
            phasor *= step;
        }
        return std::abs (sum);
    }

    double transferDbAt (const std::vector<float>& input, const std::vector<float>& output,
                         double frequencyHz, double sampleRate)
    {
        const double a = magnitudeAt (input, frequencyHz, sampleRate);
        const double b = magnitudeAt (output, frequencyHz, sampleRate);
        // The floors avoid a division by zero and the logarithm of zero: two silent buffers give 0
        // dB. The result means something only where the input has energy at this frequency, as an
        // impulse has everywhere.
        return 20.0 * std::log10 (std::max (b, 1e-30) / std::max (a, 1e-30));
    }

    float peakOf (const std::vector<float>& x) noexcept
    {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::fabs (v));
        return peak;
    }
}
