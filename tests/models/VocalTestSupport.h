#pragma once

// Helpers for the vocal channel strip's tests: building the chain, switching its sections,
// running it on generated signals and measuring a section's frequency response.

#include "models/ModelFactory.h"
#include "models/ZorVocalProcessor.h"

#include <cmath>
#include <complex>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zor::test
{
    constexpr double vocalTwoPi = 6.283185307179586;

    /** The power switch of each section, in section order. */
    constexpr int vocalPowers[9] = { 0, 6, 12, 17, 25, 32, 43, 50, 58 };

    struct VocalChain
    {
        VocalChain (int inputs = 2, int outputs = 2, float rate = 44100.0f) : rate (rate), outputs (outputs)
        {
            model.reset (static_cast<ZorVocalProcessor*> (createEffectModel (415)));
            model->prepare (inputs, outputs, rate);
        }

        void set (int index, float plain) { model->setParameter (index, 0, plain); }
        void setN (int index, float n) { model->setNormalisedParameter (index, 0, n); }

        /** Only the named sections run (every other power switch off). */
        void only (std::initializer_list<int> on)
        {
            for (int s = 0; s < 9; ++s)
                set (vocalPowers[s], 0.0f);
            for (int s : on)
                set (vocalPowers[s], 1.0f);
        }

        /** Runs blocks of in(n) on both input channels (right = in(n) * rightScale); returns the
            outputs (left, and right when asked). */
        std::vector<float> run (int samples, const std::function<float (int)>& in,
                                std::vector<float>* right = nullptr, float rightScale = 1.0f)
        {
            SampleBlock ins[2], outs[2];
            std::vector<float> left;
            for (int b = 0; b < (samples + 31) / 32; ++b)
            {
                for (int i = 0; i < 32; ++i)
                {
                    const float x = in (position + i);
                    ins[0][i] = x;
                    ins[1][i] = x * rightScale;
                }
                position += 32;
                model->process (outs, ins, 0);
                for (int i = 0; i < 32; ++i)
                {
                    left.push_back (outs[0][i]);
                    if (right != nullptr)
                        right->push_back (outputs > 1 ? outs[1][i] : outs[0][i]);
                }
            }
            left.resize ((std::size_t) samples);
            if (right != nullptr)
                right->resize ((std::size_t) samples);
            return left;
        }

        void silence (int blocks) { run (blocks * 32, [] (int) { return 0.0f; }); }

        std::unique_ptr<ZorVocalProcessor> model;
        float rate;
        int outputs;
        int position = 0;
    };

    /** |H(e^jw)| of an impulse response at f. */
    inline double responseAt (const std::vector<double>& h, double f, double rate)
    {
        std::complex<double> sum;
        for (std::size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::polar (1.0, -vocalTwoPi * f * (double) n / rate);
        return std::abs (sum);
    }

    inline double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1e-30)); }

    /** The analog magnitude of (n2 s² + n1 s + n0) / (d2 s² + d1 s + d0) at f. */
    inline double analogMagnitude (double n2, double n1, double n0, double d2, double d1, double d0, double f)
    {
        const std::complex<double> s (0.0, vocalTwoPi * f);
        return std::abs (((n2 * s + n1) * s + n0) / ((d2 * s + d1) * s + d0));
    }
}
