/*
 * Turns four posted parameters into the gains, slope and release coefficient of a feedback
 * compressor core, and designs the core's detector and make-up filters for the current rate.
 * Setters only store values; process delivers them, then carries out a requested reset, then runs
 * the core. Since prepare empties the same mailbox and writes the same core, the two must not
 * overlap.
 */
#include "models/FourParameterCompressor.h"

#include "models/ModelSupport.h"

#include <algorithm>
#include <cmath>

using modelkit::standardSetNormalised;

const ParameterDescriptor FourParameterCompressor::parameterTable[parameterCount] = {
    { 0, 0.0f, 36.0f, "Sustain", "dB" },
    { 1, 0.4f, 2.5f, "Release", "sec" },
    { 0, 0.0f, 10.0f, "Ratio", nullptr },
    { 0, -24.0f, 0.0f, "Level", "dB" },
};

FourParameterCompressor::FourParameterCompressor()
{
    prepare (2, 2, 44100.0f);
    core.reset();
}

void FourParameterCompressor::prepare (int numInputs, int, float sampleRate)
{
    // Values posted before the preparation take part in it.
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });

    // The output count is ignored: the core gets as many outputs as inputs.
    const int channels = std::clamp (numInputs, 1, 2);
    core.prepare (channels, channels, sampleRate);
    const float fs = core.sampleRate;

    core.threshold = std::pow (10.0f, -9.0f / 20.0f);
    // The attack falls to 1 % (10^-2) in 20 ms, whereas the release falls to 1/2.718 in its stated
    // time. At 44100 Hz that is 882 samples and a coefficient of about 0.9948.
    core.attackCoef = std::pow (10.0f, -2.0f / (0.02f * fs));
    // A Release delivered above was converted with the previous rate, so the coefficient is worked
    // out again now that the core has the new one.
    updateRelease_();

    core.detectorFilter[0].sampleRate = fs;
    core.detectorFilter[0].setHighPass (200.0f);
    core.detectorFilter[1].sampleRate = fs;
    // Both detector sections share one design. Copying the coefficients singly leaves the second
    // section's running state alone.
    core.detectorFilter[1].b0 = core.detectorFilter[0].b0;
    core.detectorFilter[1].b1 = core.detectorFilter[0].b1;
    core.detectorFilter[1].a1 = core.detectorFilter[0].a1;

    core.setLinearGainMode (0);

    BiquadSection makeup;
    makeup.sampleRate = sampleRate;
    makeup.setDualShelf (100.0f, 0.85f, 18000.0f, 0.85f);
    for (auto& f : core.makeupFilter)
    {
        f.b0 = makeup.b0;
        f.b1 = makeup.b1;
        f.b2 = makeup.b2;
        f.a1 = makeup.a1;
        f.a2 = makeup.a2;
        f.sampleRate = makeup.sampleRate;
    }
}

void FourParameterCompressor::reset()
{
    resetRequest.raise();
}

const ParameterDescriptor* FourParameterCompressor::getInfo (EffectInfo& info)
{
    info.parameterTable = parameterTable;
    info.parameterCount = parameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    return parameterTable;
}

float FourParameterCompressor::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, parameterTable, parameterCount, index, queryOnly, normalised);
}

float FourParameterCompressor::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&parameterTable[index], plain);
    if (queryOnly == 0)
        mailbox.post (index, plain);
    return n;
}

void FourParameterCompressor::apply_ (int index, float plain) noexcept
{
    const float n = parameterPlainToNormalised (&parameterTable[index], plain);
    switch (index)
    {
        case 0: core.inputGain.setValue (std::pow (10.0f, plain / 20.0f)); break;
        case 1: releaseSeconds = plain; updateRelease_(); break;
        // The slope runs from -1 at n = 0 to -5 at n = 1; n = 0.5 gives -3.
        case 2: core.slope = -(1.0f + 4.0f * n); break;
        case 3: core.outputGain.setValue (std::pow (10.0f, plain / 20.0f)); break;
        default: break;
    }
}

void FourParameterCompressor::updateRelease_() noexcept
{
    // 2.718 as the library has always used it (not e): a time constant within 0.02 % of the
    // Release time.
    core.releaseCoef = std::pow (2.718f, -1.0f / (releaseSeconds * core.sampleRate));
}

void FourParameterCompressor::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    if (resetRequest.take())
        core.reset();
    core.processBlock (outputs, inputs, sidechainChannels);
}
