#pragma once

// Helpers for the compressor models' tests: running a model on a steady tone or a tone burst
// (optionally with a separate side-chain signal) and reading the gain it applies, plus small
// closed-form pieces used by the references (the soft-threshold curve, a bisection).

#include "dsp/TEffect.h"
#include "models/ModelFactory.h"

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace zor::test
{
    constexpr double twoPi = 6.283185307179586;

    inline std::unique_ptr<TEffect> makeModel (int id, float rate, int channels = 2)
    {
        std::unique_ptr<TEffect> model (createEffectModel (id));
        if (model != nullptr)
            model->prepare (channels, channels, rate);
        return model;
    }

    /** Sets plain values by index. */
    inline void setAll (TEffect& model, const std::vector<std::pair<int, float>>& settings)
    {
        for (const auto& [index, value] : settings)
            model.setParameter (index, 0, value);
    }

    /** Runs blocks with the same main input on every channel (amplitude(n) times a sine of
        freq), and, when sidechain is given, that signal on `sidechains` side-chain inputs.
        Returns the first channel's output; calls perBlock after each block. */
    struct ToneRun
    {
        float rate = 44100.0f;
        float freq = 1000.0f;
        int channels = 2;
        int sidechains = 0;
        std::function<float (int)> amplitude;                 // main input envelope
        std::function<float (int)> sidechain;                 // side-chain samples (whole signal)
        std::function<void (int)> perBlock;
        float rightScale = 1.0f;                              // right channel = left * rightScale
    };

    inline std::vector<float> runTone (TEffect& model, const ToneRun& run, int samples,
                                       std::vector<float>* rightOut = nullptr)
    {
        SampleBlock in[4], out[4];
        std::vector<float> left;
        left.reserve ((std::size_t) samples);
        const int blocks = (samples + 31) / 32;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
            {
                const int n = b * 32 + i;
                const float x = run.amplitude (n) * (float) std::sin (twoPi * run.freq * n / run.rate);
                in[0][i] = x;
                in[1][i] = x * run.rightScale;
                for (int s = 0; s < run.sidechains; ++s)
                    in[run.channels + s][i] = run.sidechain ? run.sidechain (n) : 0.0f;
            }
            model.process (out, in, run.sidechains);
            for (int i = 0; i < 32; ++i)
            {
                left.push_back (out[0][i]);
                if (rightOut != nullptr)
                    rightOut->push_back (out[1][i]);
            }
            if (run.perBlock)
                run.perBlock (b);
        }
        left.resize ((std::size_t) samples);
        return left;
    }

    /** RMS of x over [from, to). */
    inline double rms (const std::vector<float>& x, std::size_t from, std::size_t to)
    {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (to - from));
    }

    /** Gain in dB of a steady tone of the given amplitude after settling seconds, measured
        over the last 0.1 s (amplitude / sqrt 2 is the input RMS). */
    inline double steadyGainDb (TEffect& model, float amplitude, float rate, double settle = 1.5,
                                int channels = 2, float freq = 1000.0f)
    {
        ToneRun run;
        run.rate = rate;
        run.freq = freq;
        run.channels = channels;
        run.amplitude = [amplitude] (int) { return amplitude; };
        const int total = (int) (rate * (settle + 0.1));
        const auto out = runTone (model, run, total);
        const double outRms = rms (out, (std::size_t) (rate * settle), out.size());
        return 20.0 * std::log10 (outRms / (amplitude / std::sqrt (2.0)));
    }

    /** Gain (dB) of the tone's own frequency per window, against the input amplitude track:
        the output's component at freq (so offsets and harmonics that the stages add, and
        their decay, do not count) over the amplitude at the window's middle. */
    inline std::vector<double> windowGainsDb (const std::vector<float>& out, const std::function<float (int)>& amplitude,
                                              float rate, double windowSeconds, float freq)
    {
        // Window k starts at the sample nearest k·windowSeconds, so the time axis stays exact.
        const int w = (int) std::lround (rate * windowSeconds);
        std::vector<double> gains;
        for (int k = 0;; ++k)
        {
            const int start = (int) std::lround (k * windowSeconds * rate);
            if (start + w > (int) out.size())
                break;
            double c = 0.0, s = 0.0;
            for (int i = start; i < start + w; ++i)
            {
                const double phase = twoPi * freq * i / rate;
                c += out[(std::size_t) i] * std::cos (phase);
                s += out[(std::size_t) i] * std::sin (phase);
            }
            const double a = 2.0 * std::sqrt (c * c + s * s) / w;
            gains.push_back (20.0 * std::log10 (a / amplitude (start + w / 2)));
        }
        return gains;
    }

    /** The one-sided soft threshold: 0 up to knee, a quadratic knee up to 2·limit - knee, then
        x - limit. */
    inline double softThreshold (double x, double limit, double knee)
    {
        const double end = 2.0 * limit - knee;
        if (x <= knee)
            return 0.0;
        if (x >= end)
            return x - limit;
        return (x - knee) * (x - knee) / (4.0 * (limit - knee));
    }

    /** The root of a decreasing function f on [lo, hi] (f(lo) >= 0 >= f(hi)). */
    inline double bisect (const std::function<double (double)>& f, double lo, double hi)
    {
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            if (f (mid) > 0.0)
                lo = mid;
            else
                hi = mid;
        }
        return 0.5 * (lo + hi);
    }

    /** The FET compressor's detector law for one stage: offset b and slope k of the ratio and
        the attack and release factors per sample from the detector's resistors and capacitor. */
    struct FetLaw
    {
        double offset, slope, ea, er;
    };

    inline FetLaw fetLaw (int ratio, int revision, double attack, double release, double fs)
    {
        static constexpr double laws[5][2] = { { -0.32, 1.0 }, { -0.38, 1.9952624 }, { -0.41, 3.1622777 },
                                               { -0.48, 5.0118723 }, { -0.53, 11.220183 } };
        const auto& law = laws[ratio >= 1 && ratio <= 4 ? ratio : 0];
        const double ra = ((std::pow (30.0, attack) - 1.0) / 29.0 * 0.98 + 0.01) * 25000.0;
        const double rr = ((std::pow (30.0, release) - 1.0) / 29.0 * 0.98 + 0.01) * 5e6;
        const double rrev = revision == 0 ? 1680.0 : revision == 2 ? 280.0 : 680.0;
        const double c = ratio == 4 ? 1.65e-7 : 2.2e-7;
        return { law[0], law[1], 1.0 / (c * fs * (ra + rrev + 470.0 * (25000.0 - ra) / (25470.0 - ra))),
                 1.0 / (c * fs * (rr + 2.7e5 * (5e6 - rr) / (5.27e6 - rr))) };
    }

    /** The gain reduction (dB) at which a steady sine of amplitude a, times the stage's input
        gain, holds the FET detector in balance over a cycle: attack where the target exceeds
        the state, release everywhere. */
    inline double fetBalanceReductionDb (const FetLaw& law, double inputGain, double a, double fs, double freq = 1000.0)
    {
        const int n = (int) (fs * 100.0 / freq);  // 100 cycles
        auto balance = [&] (double g)
        {
            const double d = inputGain / (100.0 * g * g + 1.0);
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double t = (std::fabs (a * std::sin (twoPi * freq * i / fs)) * d + law.offset) * law.slope;
                sum += (t > g ? (t - g) * law.ea : 0.0) - g * law.er;
            }
            return sum;
        };
        if (balance (0.0) <= 0.0)
            return 0.0;
        const double g = bisect (balance, 0.0, 10.0);
        return 20.0 * std::log10 (1.0 / (100.0 * g * g + 1.0));
    }

    /** Magnitude at f of the peaking section of gain, f0 and q as the bilinear transform
        (without prewarping) maps the analog prototype: a boost (s² + A·w0/q·s + w0²) /
        (s² + w0/q·s + w0²) with A the linear gain, a cut its inverse. */
    inline double peakMagnitude (double gainDb, double f0, double q, double f, double fs)
    {
        const double fa = fs / 3.141592653589793 * std::tan (3.141592653589793 * f / fs);
        const double a = std::pow (10.0, std::fabs (gainDb) / 20.0);
        const std::complex<double> s (0.0, fa / f0);
        const auto lo = s * s + s / q + 1.0;
        const auto hi = s * s + s * (a / q) + 1.0;
        return gainDb >= 0.0 ? std::abs (hi / lo) : std::abs (lo / hi);
    }
}

namespace zor::test
{
    /** A tone that jumps from quiet to loud at `onset` and back to quiet at `offset` (samples). */
    inline std::function<float (int)> burst (float quiet, float loud, int onset, int offset)
    {
        return [=] (int n) { return n >= onset && n < offset ? loud : quiet; };
    }

    /** First window index at or after `from` where values cross `level` (upwards when rising). */
    inline int firstCrossing (const std::vector<double>& values, int from, double level, bool rising)
    {
        for (int i = from; i < (int) values.size(); ++i)
            if (rising ? values[(std::size_t) i] >= level : values[(std::size_t) i] <= level)
                return i;
        return -1;
    }

    /** Time (s) for a decaying track (starting at window `from`) to fall from its value at
        `from` to 1/e of it, by linear interpolation between windows. */
    inline double timeConstant (const std::vector<double>& track, int from, double windowSeconds)
    {
        const double start = track[(std::size_t) from];
        const double target = start / std::exp (1.0);
        for (int i = from + 1; i < (int) track.size(); ++i)
            if (track[(std::size_t) i] <= target)
            {
                const double a = track[(std::size_t) i - 1], b = track[(std::size_t) i];
                const double frac = (a - target) / (a - b);
                return ((i - 1 - from) + frac) * windowSeconds;
            }
        return -1.0;
    }
}
