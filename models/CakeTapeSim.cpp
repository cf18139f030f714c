#include "models/CakeTapeSim.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>

using modelkit::meterLevelDb;
using modelkit::copyFiniteBlock;
using modelkit::gainFromDb;
using modelkit::stepSection;

namespace
{
    // Mains hum: 60 Hz and its next three harmonics.
    constexpr float humAngularRates[4] = { 376.98f, 753.96f, 1130.94f, 1507.92f };
    constexpr float humAmplitudes[4] = { 0.3f, 0.0525f, 0.021f, 0.015f };
    constexpr int humRenormaliseCount = 1000000;

    struct SpeedSetting
    {
        float lowPassHz, highPassHz, highPassBiasFactor, emphasisDb, emphasisCorner;
    };

    constexpr SpeedSetting speeds[3] = {
        { 17500.0f, 24.0f, 1.0f, 17.0f, 18220.7f },
        { 9500.0f, 19.0f, 1.0f, 20.0f, 13508.45f },
        { 22000.0f, 36.0f, 0.5f, 16.0f, 24503.7f },
    };
}

//==============================================================================
CakeTapeSim::CakeTapeSim()
{
    for (auto& line : wowLines)
        line = std::make_unique<DelayItem> (16384, false);
    for (auto& m : meters)
        m.setMode (0);
    for (auto& o : oversamplers)
        o.factor = 4;
    tape.setup (2, 2.0f, -1.9f, 0.0f, -0.2f);

    wowSine.setup (3, 0.8f, 0.5f);
    wowRandom.setup (4, 0.8f, 0.5f);
    flutterSine.setup (3, 11.0f, 0.5f);
    flutterRandom.setup (4, 3.5f, 0.5f);

    prepare (2, 2, 44100.0f);
    clearStates_();
}

CakeTapeSim::~CakeTapeSim() = default;

void CakeTapeSim::prepare (int numInputs, int, float newRate)
{
    sampleRate = newRate;
    channels = std::clamp (numInputs, 1, 2);

    for (int c = 0; c < 2; ++c)
    {
        headBump[c].sampleRate = dip[c].sampleRate = newRate;
        for (auto* s : { &tapeLowPass[c], &tapeHighPass[c], &preEmphasis[c], &deEmphasis[c] })
            s->sampleRate = newRate;
        meters[c].setSampleRate (newRate);
    }

    for (int k = 0; k < 4; ++k)
    {
        const float w = humAngularRates[k] / newRate;
        hum[k].stepCosine = (double) std::cos (w);
        hum[k].stepSine = (double) std::sin (w);
    }

    configureSpeedAndBias_();

    for (auto* o : { &wowSine, &wowRandom, &flutterSine, &flutterRandom })
    {
        o->tickRate = newRate / 32.0f;
        o->tickPeriod = 32.0f / newRate;
        o->setup (o->waveform, o->frequency, o->shape);
    }
    wowSmoothing.sampleRate = flutterSmoothing.sampleRate = newRate / 32.0f;
    wowSmoothing.setLowPass (1.7f, 1.2f);
    flutterSmoothing.setLowPass (2.5f, 1.0f);
}

void CakeTapeSim::reset()
{
    resetRequest.raise();
}

void CakeTapeSim::setActive (int state)
{
    const int previous = activeState.exchange (state, std::memory_order_acq_rel);
    active = state;
    if (state == 1 && previous != 1)
        reset();
}

void CakeTapeSim::clearStates_() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        for (auto* s : { &headBump[c], &dip[c] })
            s->clearState();
        for (auto* s : { &tapeLowPass[c], &tapeHighPass[c], &preEmphasis[c], &deEmphasis[c] })
            s->clearState();
        meters[c].reset();
        published[c].publish (meters[c]);
        wowLines[c]->clear();
        oversamplers[c].reset();
    }
    for (auto& h : hum)
    {
        h.cosine = 1.0;
        h.sine = 0.0;
        h.counter = 0;
    }
    for (auto* o : { &wowSine, &wowRandom, &flutterSine, &flutterRandom })
    {
        o->phase = 0;
        o->tick();
    }
    wowSmoothing.clearState();
    flutterSmoothing.clearState();
}

const ParameterDescriptor* CakeTapeSim::getInfo (EffectInfo& info)
{
    info.parameterTable = CakeTapeSimParameterTable;
    info.parameterCount = CakeTapeSimParameterCount;
    info.kindCode = 1;
    info.tempoSynced = 0;
    info.latencySamples = getLatencySamples();
    return CakeTapeSimParameterTable;
}

int CakeTapeSim::getLatencySamples() const noexcept
{
    return pending.latest (9) > 0.5f ? 4 : 0;
}

float CakeTapeSim::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, CakeTapeSimParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float CakeTapeSim::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&CakeTapeSimParameterTable[index], plain);  // clamps plain
    if (queryOnly == 0)
    {
        if (index == 10)
            blendShared.store (n, std::memory_order_relaxed);
        pending.post (index, plain);
    }
    return n;
}

void CakeTapeSim::pickUpChanges_() noexcept
{
    if (resetRequest.take())
        clearStates_();
    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    for (int c = 0; c < 2; ++c)
        published[c].applyPendingDecay (meters[c]);
}

void CakeTapeSim::apply_ (int index, float x) noexcept
{
    const float n = parameterPlainToNormalised (&CakeTapeSimParameterTable[index], x);
    switch (index)
    {
        case 0: recordGain.setValue (gainFromDb (x)); break;
        case 1: playbackGain.setValue (gainFromDb (x)); break;
        case 2: speed = (int) x; configureSpeedAndBias_(); break;
        case 3: bias = (int) x; configureSpeedAndBias_(); break;
        case 4:
            noiseGain.setValue (n * 0.0005f);
            noiseEnabled = x > 0.01f;
            break;
        case 5:
            for (auto& m : meters)
                m.setMode (x >= 0.5f ? 1 : 0);
            break;
        case 6: wowDepth = n * n; break;
        case 7:
            for (auto& m : meters)
                m.setCalibration (x);
            break;
        case 8:
            for (auto& m : meters)
                m.setCeilingDb (x + 1.5f);
            break;
        case 9: oversampling = x > 0.5f; break;
        case 10: blend.setValue (n); break;  // kept for the owner
        default: break;
    }
}

void CakeTapeSim::configureSpeedAndBias_() noexcept
{
    float a;
    if (bias == 1)
    {
        headBump[0].setPeak (8.0f, 96.0f, 0.35f);
        dip[0].setPeak (-0.7f, 370.0f, 0.4f);
        a = 7.0f;
    }
    else
    {
        headBump[0].setPeak (8.0f, 96.0f, 0.3f);
        dip[0].setPeak (-1.4f, 340.0f, 0.45f);
        a = 0.0f;
    }

    const auto& s = speeds[std::clamp (speed, 0, 2)];
    tapeLowPass[0].setLowPassMatched (s.lowPassHz);
    tapeHighPass[0].setHighPass (s.highPassBiasFactor * a + s.highPassHz);

    float E = s.emphasisDb;
    if (bias == 1)
        E -= 9.0f;
    const float f = gainFromDb (E);
    const float w = s.emphasisCorner;
    preEmphasis[0].setAnalogPrototype (f, w * f, 1.0f, w * f);
    deEmphasis[0].setAnalogPrototype (1.0f, w * f, f, w * f);

    copyCoefficients (headBump[1], headBump[0]);
    copyCoefficients (dip[1], dip[0]);
    copyCoefficients (tapeLowPass[1], tapeLowPass[0]);
    copyCoefficients (tapeHighPass[1], tapeHighPass[0]);
    copyCoefficients (preEmphasis[1], preEmphasis[0]);
    copyCoefficients (deEmphasis[1], deEmphasis[0]);
}

//==============================================================================
void CakeTapeSim::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    pickUpChanges_();

    for (int ch = 0; ch < channels; ++ch)
        copyFiniteBlock (guarded[ch].data, inputs[ch].data);

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            meters[ch].decayBlock();
            published[ch].publish (meters[ch]);
            if (oversampling)
                oversamplers[ch].bypassBlock (outputs[ch], guarded[ch]);
            else
                outputs[ch].copyFrom (guarded[ch]);
        }
        return;
    }

    const float gR = recordGain.step() * 1.162f;
    const float playback = playbackGain.step();
    const float gP = gR > 1.0f ? playback * ((gR - 1.0f) * 0.07f + 1.0f) : playback;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = outputs[ch].data;
        blockCopyScaled (out, guarded[ch].data, gR);
        meters[ch].processBlock (out);
        published[ch].publish (meters[ch]);

        preEmphasis[ch].processBlock (out);
        if (oversampling)
        {
            auto& o = oversamplers[ch];
            o.storeTail (out);
            o.upsample4x (upsampled, out);
            tape.process (upsampled, 128);
            o.downsample4x (out, upsampled);
        }
        else
        {
            tape.process (out, sampleBlockSize);
        }
        deEmphasis[ch].processBlock (out);
        blockScale (out, gP);
    }

    if (noiseEnabled)
        addHissAndHum_ (outputs);

    for (int ch = 0; ch < channels; ++ch)
    {
        tapeLowPass[ch].processBlock (outputs[ch].data);
        tapeHighPass[ch].processBlock (outputs[ch].data);
        dip[ch].processBlock (outputs[ch].data);
    }

    if (wowDepth > 0.0f)
        wowAndFlutter_ (outputs);
}

void CakeTapeSim::addHissAndHum_ (SampleBlock* outputs) noexcept
{
    float* H = humBlock.data;
    for (int i = 0; i < sampleBlockSize; ++i)
        H[i] = 0.0f;

    for (int k = 0; k < 4; ++k)
    {
        auto& h = hum[k];
        const float A = humAmplitudes[k];
        const bool renormalise = h.counter >= humRenormaliseCount;
        if (! renormalise)
            h.counter += sampleBlockSize;
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // Once in a long while the phasor restarts exactly at (1, 0) near its peak, so
            // that rounding never lets its length drift.
            if (renormalise && h.cosine > 0.96 && h.counter > 0)
            {
                h.cosine = 1.0;
                h.sine = 0.0;
                h.counter = 0;
            }
            H[i] += A * (float) h.cosine;
            const double c = h.cosine * h.stepCosine - h.sine * h.stepSine;
            const double s = h.sine * h.stepCosine + h.cosine * h.stepSine;
            h.cosine = c;
            h.sine = s;
        }
    }

    const float u = noiseGain.step();
    const bool stereo = channels >= 2;
    if (stereo)
        for (int i = 0; i < sampleBlockSize; ++i)
            humInverted[i] = -H[i];

    noiseBlock.fill (2);
    blockAccumulate (H, noiseBlock.data);
    headBump[0].processBlock (H);
    blockAccumulateScaled (outputs[0].data, H, u);

    if (stereo)
    {
        noiseBlock.fill (2);
        blockAccumulate (humInverted.data, noiseBlock.data);
        headBump[1].processBlock (humInverted.data);
        blockAccumulateScaled (outputs[1].data, humInverted.data, u);
    }
}

void CakeTapeSim::wowAndFlutter_ (SampleBlock* outputs) noexcept
{
    const float s1 = stepSection (wowSmoothing, wowRandom.tick());
    wowSine.setup (3, 0.8f + 0.2f * s1, wowSine.shape);
    const float W = wowSine.tick() + 1.02f;

    const float s2 = stepSection (flutterSmoothing, flutterRandom.tick());
    flutterSine.setup (3, 11.0f + 1.6f * s2, flutterSine.shape);
    const float F = flutterSine.tick() + 1.05f;

    const float target = std::max (1.0f, (0.007f * W + 0.0004f * F) * wowDepth * sampleRate);

    const int start = wowDelay;
    wowLines[0]->writeBlock (outputs[0].data);
    const int reached = wowLines[0]->readBlockCubic (outputs[0].data, start, target, 1.0f);
    if (channels >= 2)
    {
        wowLines[1]->writeBlock (outputs[1].data);
        wowLines[1]->readBlockCubic (outputs[1].data, start, target, 1.0f);
    }
    wowDelay = reached;
}

float CakeTapeSim::getMeterValue (int index)
{
    if (index == 0)
        return meterLevelDb (published[0].read(), -10000.0f) - 1.5f;
    if (index == 1)
        return meterLevelDb (published[channels >= 2 ? 1 : 0].read(), -10000.0f) - 1.5f;
    return 0.0f;
}

void CakeTapeSim::decayMeters (int milliseconds)
{
    for (auto& p : published)
        p.decay (milliseconds);
}
