#pragma once

// Helpers for the console and broadcast equaliser models' tests: building and running a model
// from the factory, and analog responses evaluated in double precision from polynomials in s.

#include "dsp/TEffect.h"
#include "models/ModelFactory.h"
#include "ModelRunSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zor::test::eq
{
    using Complex = std::complex<double>;

    template <typename Model>
    std::unique_ptr<Model> make (int modelId, float sampleRate = 44100.0f, int channels = 2)
    {
        std::unique_ptr<Model> model (static_cast<Model*> (createEffectModel (modelId)));
        model->prepare (channels, channels, sampleRate);
        return model;
    }

    struct Setting
    {
        int parameter;
        float value;
    };

    inline void apply (TEffect& model, std::initializer_list<Setting> settings)
    {
        for (const auto& s : settings)
            model.setParameter (s.parameter, 0, s.value);
    }

    /** Runs blocks of a generated input (the same on every channel); collects the outputs. */
    template <typename Generator>
    void run (TEffect& model, int blocks, Generator&& input, std::vector<float>* left = nullptr,
              std::vector<float>* right = nullptr)
    {
        runBlocks (model, blocks, std::forward<Generator> (input), left, right);
    }

    using zor::test::runSilence;

    /** A polynomial in s, lowest power first, evaluated at s. */
    inline Complex polynomial (std::initializer_list<double> c, Complex s)
    {
        Complex sum = 0.0, power = 1.0;
        for (double x : c)
        {
            sum += x * power;
            power *= s;
        }
        return sum;
    }

    /** An analog magnitude as a function of the angular frequency. */
    using Analog = std::function<double (double)>;

    inline double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1e-30)); }

    /** Worst dB distances between a digital response (of f in Hz) and its analog reference:
        up to fs/8, and from there to 0.45 fs. Points where the reference is more than floorDb
        down are left out (stop bands). */
    struct Errors
    {
        double low = 0.0, high = 0.0;
    };

    inline Errors worstErrorDb (const std::function<double (double)>& digital, double fs, const Analog& analog,
                                double fromHz = 20.0, double floorDb = -60.0)
    {
        Errors worst;
        for (int i = 0; i < 120; ++i)
        {
            const double f = fromHz * std::pow (0.45 * fs / fromHz, i / 119.0);
            const double reference = toDb (analog (2.0 * M_PI * f));
            if (reference < floorDb)
                continue;
            const double e = std::fabs (toDb (digital (f)) - reference);
            auto& band = f <= fs / 8 ? worst.low : worst.high;
            band = std::max (band, e);
        }
        return worst;
    }

    /** The worst errors met so far, by family. */
    using WorstErrors = std::map<std::string, Errors>;

    inline void noteWorst (WorstErrors& worst, const std::string& family, const Errors& e)
    {
        auto& w = worst[family];
        w.low = std::max (w.low, e.low);
        w.high = std::max (w.high, e.high);
    }

    /** Prints a line per family (its name left-aligned in nameWidth characters). */
    inline void printWorst (const WorstErrors& worst, double fs, int nameWidth = 10)
    {
        for (const auto& [name, e] : worst)
            std::printf ("%-*s fs %6.0f: worst %.3f dB up to fs/8, %.3f dB above\n", nameWidth, name.c_str(), fs, e.low, e.high);
    }

    /** The magnitude of a chain of sections at f. */
    template <typename... Sections>
    std::function<double (double)> chain (const Sections&... sections)
    {
        return [&sections...] (double f) { return (1.0 * ... * (double) sections.getMagnitudeAt ((float) f)); };
    }

    /** |DTFT| of h at f (double precision). */
    inline double dftMagnitude (const std::vector<double>& h, double f, double fs)
    {
        const Complex step = std::polar (1.0, -2.0 * M_PI * f / fs);
        Complex phasor = 1.0, sum = 0.0;
        for (double x : h)
        {
            sum += x * phasor;
            phasor *= step;
        }
        return std::abs (sum);
    }

    /** Settles levels and glides, clears the states and renders an impulse response. */
    inline std::vector<double> impulseResponse (TEffect& model, int length, float amplitude = 1e-3f)
    {
        return settledImpulseResponse (model, length, amplitude, 600);
    }

    inline float sine (int n, double freq, double amplitude, double fs = 44100.0)
    {
        return (float) (amplitude * std::sin (2.0 * M_PI * freq * n / fs));
    }
}
