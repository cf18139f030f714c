#include "models/MultiHeadDrumEcho.h"

#include <algorithm>
#include <cmath>

using modelkit::gainFromDb;
using modelkit::meterLevelDb;
using modelkit::standardSetNormalised;

namespace
{
    constexpr float headFractions[EchoDrum::headCount] = { 0.261f, 0.503f, 0.745f, 1.0f };
    constexpr int top = 0, twin = 1, bottom = 2;

    void copyDesign (FirstOrderSection& to, const FirstOrderSection& from) noexcept
    {
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.a1 = from.a1;
    }

    void copyDesign (BiquadSection& to, const BiquadSection& from) noexcept
    {
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.b2 = from.b2;
        to.a1 = from.a1;
        to.a2 = from.a2;
    }

    void makeUnity (BiquadSection& s) noexcept
    {
        s.b0 = 1.0f;
        s.b1 = s.b2 = s.a1 = s.a2 = 0.0f;
    }
}

MultiHeadDrumEcho::MultiHeadDrumEcho()
{
    silentBlock.fill (0);
    prepare (2, 2, 44100.0f);
    resetNow_();
    compressor.setParameter (0, 0, 9.0f);
    compressor.setParameter (1, 0, 1.0f);
    compressor.setParameter (2, 0, 3.0f);
    compressor.setParameter (3, 0, -4.0f);
}

MultiHeadDrumEcho::~MultiHeadDrumEcho() = default;  // the drums free their delay lines

void MultiHeadDrumEcho::prepare (int newInputs, int newOutputs, float newRate)
{
    takeRequests_();

    numInputs = std::clamp (newInputs, 1, 2);
    numOutputs = std::clamp (newOutputs <= 0 ? numInputs : newOutputs, 1, 2);
    sampleRate = newRate;

    compressor.prepare (numInputs, numInputs, newRate);
    for (auto& drum : drums)
        drum.prepare (newRate);
    for (auto* s : { &toneShelf[0], &toneShelf[1] })
        s->sampleRate = newRate;
    for (auto* s : { &band1[0], &band1[1], &band2[0], &band2[1] })
        s->sampleRate = newRate;
    updateTone_();
    updateHeadTimes_();
    updateEqualiser_();
}

void MultiHeadDrumEcho::reset()
{
    resetRequest.raise();
}

void MultiHeadDrumEcho::setActive (int state)
{
    if (state == active)
        return;
    active = state;
    activeState.store (state, std::memory_order_release);
    if (state == 1)
        reset();
}

void MultiHeadDrumEcho::resetNow_() noexcept
{
    compressor.reset();
    for (auto& s : toneShelf)
        s.clearState();
    for (auto* s : { &band1[0], &band1[1], &band2[0], &band2[1] })
        s->clearState();
    for (auto& drum : drums)
        drum.reset();
}

const ParameterDescriptor* MultiHeadDrumEcho::getInfo (EffectInfo& info)
{
    info.parameterTable = MultiHeadDrumEchoParameterTable;
    info.parameterCount = MultiHeadDrumEchoParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 1;
    info.latencySamples = 0;
    return MultiHeadDrumEchoParameterTable;
}

float MultiHeadDrumEcho::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, MultiHeadDrumEchoParameterTable, MultiHeadDrumEchoParameterCount,
                                  index, queryOnly, normalised);
}

float MultiHeadDrumEcho::setParameter (int index, int queryOnly, float plain)
{
    return modelkit::postPlainParameter (mailbox, MultiHeadDrumEchoParameterTable, MultiHeadDrumEchoParameterCount, index, queryOnly, plain);
}

void MultiHeadDrumEcho::setTempo (float bpm)
{
    // A tempo of zero, below or not finite leaves the last usable one.
    if (std::isfinite (bpm) && bpm > 0.0f)
        postedTempo.post (bpm);
}

void MultiHeadDrumEcho::setMaskBit_ (int drumSet, bool record, int bit, bool on) noexcept
{
    auto change = [=] (EchoDrum& d)
    {
        int& mask = record ? d.recordMask : d.playMask;
        mask = on ? (mask | (1 << bit)) : (mask & ~(1 << bit));
    };
    if (drumSet == top)
    {
        change (drums[top]);
        change (drums[twin]);
    }
    else
        change (drums[bottom]);
}

void MultiHeadDrumEcho::takeRequests_() noexcept
{
    bool times = false, tone = false, equaliser = false;
    mailbox.deliver ([&] (int index, float v)
    {
        const float n = parameterPlainToNormalised (&MultiHeadDrumEchoParameterTable[index], v);
        const int step = (int) (v + 0.5f);
        switch (index)
        {
            case 0:
                for (auto& d : drums)
                    d.inputGainTarget = gainFromDb (v);
                break;
            case 1: mixTarget = n; break;
            case 2: levelTarget = gainFromDb (v); break;
            case 3: drumTime = v; times = true; break;
            case 4: syncDivision = echomodel::syncDivisionOf (v); times = true; break;
            case 5: sync = v > 0.5f; times = true; break;
            case 6: drums[top].feedbackTarget = drums[twin].feedbackTarget = n; break;
            case 7: drums[top].selectorMode = drums[twin].selectorMode = step; break;
            case 8: case 9: case 10: case 11: setMaskBit_ (top, false, index - 8, v > 0.5f); break;
            case 12: case 13: case 14: case 15: setMaskBit_ (top, true, index - 12, v > 0.5f); break;
            case 16: timeMultiplier = v; times = true; break;
            case 17: drums[bottom].feedbackTarget = n; break;
            case 18: drums[bottom].selectorMode = step; break;
            case 19: case 20: case 21: case 22: setMaskBit_ (bottom, false, index - 19, v > 0.5f); break;
            case 23: case 24: case 25: case 26: setMaskBit_ (bottom, true, index - 23, v > 0.5f); break;
            case 27: tonePosition = n; tone = true; break;
            case 28: stereoMode = step; break;
            case 29:
                for (auto& d : drums)
                    d.wowDepth = 0.9f * n * n + 0.1f;
                break;
            case 30: equaliserOn = v > 0.5f; equaliser = true; break;
            case 31: band1Gain = v; equaliser = true; break;
            case 32: band1Frequency = v; equaliser = true; break;
            case 33: band1Q = v; equaliser = true; break;
            case 34: band2Gain = v; equaliser = true; break;
            case 35: band2Frequency = v; equaliser = true; break;
            case 36: band2Q = v; equaliser = true; break;
            case 37:
                if (step != rightDrum)
                {
                    drums[step == 1 ? bottom : twin].reset();
                    rightDrum = step;
                    rightDrumShown.store (step, std::memory_order_release);
                }
                break;
            case 38:
            {
                const float noise = n == 0.0f ? 0.0f : std::pow (10.0f, (36.0f * n - 64.0f) / 20.0f);
                for (auto& d : drums)
                    d.noiseLevel = noise;
                break;
            }
            default: break;
        }
    });

    float bpm = 0.0f;
    if (postedTempo.take (bpm))
    {
        tempo = bpm;
        times = true;
    }
    if (times)
        updateHeadTimes_();
    if (tone)
        updateTone_();
    if (equaliser)
        updateEqualiser_();
}

void MultiHeadDrumEcho::updateTone_() noexcept
{
    toneShelf[0].setHighShelf (700.0f, std::pow (10.0f, (12.0f * tonePosition - 15.0f) / 20.0f));
    copyDesign (toneShelf[1], toneShelf[0]);
}

void MultiHeadDrumEcho::updateHeadTimes_() noexcept
{
    const float t = sync ? syncDivision * 240.0f / tempo : drumTime;
    const float tt = std::clamp (t, 0.07f, 1.36f);
    const float tb = std::clamp (std::min (t * timeMultiplier, 1.35f), 0.07f, 1.36f);

    for (int d = 0; d < 3; ++d)
    {
        const float time = d == bottom ? tb : tt;
        for (int h = 0; h < EchoDrum::headCount; ++h)
            drums[d].setBaseTime (h, time * headFractions[h]);
        const float f = std::sqrt (0.301f / time);
        drums[d].setWowFrequencies (0.92f * f, 2.0f * f);
    }
}

void MultiHeadDrumEcho::updateEqualiser_() noexcept
{
    if (! equaliserOn)
    {
        for (auto* s : { &band1[0], &band1[1], &band2[0], &band2[1] })
            makeUnity (*s);
        return;
    }

    if (band1Q < 0.20001f)
        band1[0].setLowShelf (band1Gain, band1Frequency, 0.7f, 0.7f);
    else if (band1Q > 19.99999f)
        band1[0].setHighPass (band1Frequency, std::pow (0.1f, band1Gain / 30.0f) * 0.707f);
    else
        band1[0].setPeak (band1Gain, band1Frequency, band1Q);

    if (band2Q < 0.20001f)
        band2[0].setHighShelf (band2Gain, band2Frequency, 0.7f, 0.7f);
    else if (band2Q > 19.99999f)
        band2[0].setLowPass (band2Frequency, std::pow (0.1f, band2Gain / 30.0f) * 0.707f);
    else
        band2[0].setPeak (band2Gain, band2Frequency, band2Q);

    copyDesign (band1[1], band1[0]);
    copyDesign (band2[1], band2[0]);
}

void MultiHeadDrumEcho::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    takeRequests_();
    if (resetRequest.take())
        resetNow_();
    const bool activeNow = (activeState.load (std::memory_order_acquire) != 0);

    // The dry input, kept: the outputs may be the inputs.
    SampleBlock dry[2];
    dry[0].copyFrom (inputs[0]);
    if (numInputs >= 2)
        dry[1].copyFrom (inputs[1]);

    const float m = echomodel::glide (mix, mixTarget);
    const float l = echomodel::glide (level, levelTarget);

    compressor.process (compressed, dry, 0);
    const SampleBlock& left = activeNow ? compressed[0] : silentBlock;
    const SampleBlock& right = activeNow ? compressed[numInputs >= 2 ? 1 : 0] : silentBlock;

    if (numOutputs < 2)
        drums[top].process (outputs[0], left, feedbackBlock[0], activeNow, -1000.0f, -1000.0f);
    else
    {
        if (stereoMode == 1)
            std::swap (feedbackBlock[0], feedbackBlock[1]);
        else if (stereoMode == 2)
            for (int i = 0; i < sampleBlockSize; ++i)
                feedbackBlock[0][i] = feedbackBlock[1][i] = 0.55f * (feedbackBlock[0][i] + feedbackBlock[1][i]);

        drums[top].process (outputs[0], left, feedbackBlock[0], activeNow, -1000.0f, -1000.0f);
        if (rightDrum == 0)
            drums[twin].process (outputs[1], right, feedbackBlock[1], activeNow,
                                 drums[top].getWowValue1(), drums[top].getWowValue2());
        else
            drums[bottom].process (outputs[1], right, feedbackBlock[1], activeNow, -1000.0f, -1000.0f);
    }

    const float wetGain = m * l * 0.89f, dryGain = (1.0f - m) * l;
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        float* out = outputs[ch].data;
        toneShelf[ch].processBlock (out);
        band1[ch].processBlock (out);
        band2[ch].processBlock (out);
        const float* d = dry[std::min (ch, numInputs - 1)].data;
        for (int i = 0; i < sampleBlockSize; ++i)
            out[i] = out[i] * wetGain + d[i] * dryGain;
    }

    for (int d = 0; d < 3; ++d)
        meterOutputs[d].store (drums[d].getMeterOutput());
}

float MultiHeadDrumEcho::getMeterValue (int index)
{
    switch (index)
    {
        case 0:
        {
            const float topLevel = meterLevelDb (meterOutputs[top].load());
            if (rightDrumShown.load (std::memory_order_acquire) == 0)
                return std::max (topLevel, meterLevelDb (meterOutputs[twin].load()));
            return topLevel;
        }
        case 1: return meterLevelDb (meterOutputs[bottom].load());
        default: return -1000.0f;
    }
}
