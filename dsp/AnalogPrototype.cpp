#include "dsp/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

BaseFilter::BaseFilter (int filterOrder, int historyLengthToUse) noexcept
    : order (std::clamp (filterOrder, 0, maxOrder)),
      historyLength (std::clamp (historyLengthToUse < 0 ? filterOrder : historyLengthToUse, 0, maxHistoryLength))
{
    // Not virtual calls on purpose: the arrays are set up before any derived part exists.
    BaseFilter::allocateCoefficients();
    BaseFilter::allocateHistory();
}

void BaseFilter::allocateCoefficients() noexcept { BaseFilter::clearCoefficients(); }
void BaseFilter::allocateHistory() noexcept      { BaseFilter::clearHistory(); }

void BaseFilter::clearCoefficients() noexcept
{
    analogDenominator.fill (0.0);
    analogNumerator.fill (0.0);
    digitalA.fill (0.0);
    digitalB.fill (0.0);
}

void BaseFilter::clearHistory() noexcept
{
    inputHistory.fill (0.0);
    outputHistory.fill (0.0);
}

void BaseFilter::copyHistoryFrom (const BaseFilter& other) noexcept
{
    const int n = std::min (historyLength, other.historyLength) + 1;
    std::copy_n (other.inputHistory.begin(), n, inputHistory.begin());
    std::copy_n (other.outputHistory.begin(), n, outputHistory.begin());
}

void BaseFilter::processBlock (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = processSample (in[i]);
}

double BiquadraticFilter::processSample (double x) noexcept
{
    const double y = digitalB[0] * x + digitalB[1] * inputHistory[1] + digitalB[2] * inputHistory[2]
                   - digitalA[1] * outputHistory[1] - digitalA[2] * outputHistory[2];
    inputHistory[2] = inputHistory[1];
    inputHistory[1] = x;
    outputHistory[2] = outputHistory[1];
    outputHistory[1] = y;
    return y;
}

void BiquadraticFilter::processBlock (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = processSample (in[i]);
}

void analyseSection (SectionAnalysis& out, BaseFilter& analog, double sampleRate) noexcept
{
    auto& num = analog.analogNumerator;
    const auto& den = analog.analogDenominator;
    const int n = analog.order;

    const bool has2 = n >= 2 && num[2] != 0.0;
    const bool has1 = n >= 1 && num[1] != 0.0;
    const bool has0 = num[0] != 0.0;

    double gain = 1.0;
    if (has0)
        gain = num[0] / den[0];
    else if (has2)
        gain = num[2];
    else if (has1)
        gain = num[1] / std::sqrt (den[0]);
    out.gain = gain;

    for (int i = 0; i <= n; ++i)
        num[i] /= gain;

    const double w = M_PI * sampleRate;
    const double re = num[0] - num[n] * w * w;
    const double im = w * num[1];
    const double dre = den[0] - den[n] * w * w;
    const double dim = w * den[1];
    out.nyquistMagnitude = std::sqrt ((re * re + im * im) / (dre * dre + dim * dim));

    out.naturalFrequency = std::sqrt (den[0]);
    out.damping = den[1] / out.naturalFrequency;

    if (has2 && ! has1 && ! has0)
    {
        out.zeroRatio = 1.0;
        out.zeroDamping = 0.0;
    }
    else if (! has2 && (has1 != has0))
    {
        out.zeroRatio = 0.0;
        out.zeroDamping = 0.0;
    }
    else if (has2 && ! has1 && has0)
    {
        out.zeroRatio = std::sqrt (num[2]);
        out.zeroDamping = 0.0;
    }
    else if (has1 && (has0 != has2))
    {
        out.zeroRatio = num[1] / out.naturalFrequency;
        out.zeroDamping = 0.0;
    }
    else if (has2 && has1 && has0)
    {
        out.zeroRatio = std::sqrt (num[n]);
        out.zeroDamping = num[1] / (out.naturalFrequency * out.zeroRatio);
    }

    for (int i = 0; i <= n; ++i)
        num[i] *= gain;
}
