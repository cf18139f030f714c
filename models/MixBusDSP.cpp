/*
 * Models a console strip as a per-channel chain of low-frequency cancellation, gain, metering,
 * saturation and filtering, followed by crosstalk between the finished channels. Parameters arrive
 * through a mailbox that process empties first, and most of them end in configureModel_, which
 * rebuilds the whole design from the stored model, mix level, tolerance setting, instance and
 * mode. Meters belong to the audio side; other threads read published copies and leave decay
 * requests there.
 */
#include "models/MixBusDSP.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>

using modelkit::meterLevelDb;
using modelkit::copyFiniteBlock;
using modelkit::gainFromDb;

namespace
{
    constexpr float pi = 3.14159265358979f;

    // Per model: low-frequency amount, emphasis corner and gain, drive limit, output limit,
    // crosstalk high-pass corner, crosstalk amount in channel and in bus mode.
    struct ConsoleVoice
    {
        float lowAmount, emphasisHz, emphasisGain, driveLimit, outputLimit, crosstalkHz, channelCrosstalk, busCrosstalk;
    };

    // Crosstalk amounts are plain gains: -72, -60 and -54 dB in channel mode and -54, -36 and -30
    // dB in bus mode. The first voice has an emphasis corner of 0 because configureModel_ sets its
    // emphasis filters to unity and does not read it.
    constexpr ConsoleVoice voices[3] = {
        { 4.0f, 0.0f, 1.0f, 3.4f, 1.52f, 100.0f, 0.00025118870f, 0.0019952620f },
        { 1.0f, 2700.0f, 2.0f, 2.4f, 1.42f, 4000.0f, 0.001f, 0.015848933f },
        { 8.0f, 3700.0f, 1.3f, 2.8f, 1.42f, 1500.0f, 0.0019952620f, 0.031622775f },
    };
}

// The factors stay within 4 % of 1. The highest instance is 15 and its second channel reads row
// 16, hence 17 rows. Neighbouring instances share a row: channel 1 of instance k has the factors
// of channel 0 of instance k + 1.
const float MixBusDSP::consoleToleranceTable[17][4] = {
    { 1.0000f, 1.0000f, 1.0000f, 1.0000f },
    { 1.0100f, 0.9900f, 1.0400f, 1.0200f },
    { 0.9600f, 0.9800f, 1.0200f, 1.0100f },
    { 0.9634f, 0.9721f, 0.9844f, 1.0179f },
    { 0.9628f, 0.9653f, 1.0146f, 0.9856f },
    { 1.0274f, 0.9857f, 0.9640f, 0.9876f },
    { 0.9624f, 0.9794f, 1.0372f, 1.0270f },
    { 0.9634f, 0.9805f, 1.0049f, 1.0305f },
    { 1.0012f, 1.0086f, 1.0095f, 1.0001f },
    { 0.9760f, 0.9876f, 0.9788f, 0.9632f },
    { 1.0286f, 1.0263f, 0.9764f, 1.0128f },
    { 1.0063f, 0.9835f, 1.0251f, 0.9932f },
    { 0.9667f, 1.0375f, 1.0008f, 1.0221f },
    { 0.9766f, 1.0178f, 1.0044f, 0.9799f },
    { 0.9632f, 1.0363f, 0.9883f, 1.0196f },
    { 0.9875f, 1.0322f, 0.9833f, 0.9995f },
    { 1.0371f, 0.9741f, 0.9796f, 0.9841f },
};

//==============================================================================
MixBusDSP::MixBusDSP()
{
    // The delays must exist before clearStates_, which dereferences them.
    for (auto& d : crosstalkDelay)
        d = std::make_unique<DelayItem> (1024, false);
    lowClipper.setup (0, 0.35f, -0.35f, 0.0f, 0.0f);
    for (auto& m : meters)
        m.setMode (0);

    // Replaces the initial model of -1, with which the configureModel_ call in prepare would
    // return before designing the voice.
    configureModel_ (0);
    prepare (2, 2, 44100.0f);
    clearStates_();
}

MixBusDSP::~MixBusDSP() = default;

void MixBusDSP::prepare (int numInputs, int, float newRate)
{
    sampleRate = newRate;
    channels = std::clamp (numInputs, 1, 2);

    for (int c = 0; c < 2; ++c)
    {
        lowPass[c].sampleRate = 44100.0f;  // its 3 Hz corner scales with the true rate
        for (auto* s : { &preEmphasis[c], &deEmphasis[c], &dcBlocker1[c], &dcBlocker2[c], &crosstalkHighPass[c] })
            s->sampleRate = newRate;
        voicing[c].sampleRate = newRate;
        toleranceFilter[c].sampleRate = newRate;
        meters[c].setSampleRate (newRate);
    }
    // The designs depend on the rates set above, so they are redone last. Filter states are kept;
    // only clearStates_ empties them.
    configureModel_ (model);
}

void MixBusDSP::reset()
{
    resetRequest.raise();
}

void MixBusDSP::clearStates_() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        for (auto* s : { &lowPass[c], &voicing[c], &toleranceFilter[c] })
            s->clearState();
        for (auto* s : { &preEmphasis[c], &deEmphasis[c], &dcBlocker1[c], &dcBlocker2[c], &crosstalkHighPass[c] })
            s->clearState();
        crosstalkDelay[c]->clear();
        meters[c].reset();
        // Publishes the cleared meter at once, so a reader does not see the old level until the
        // next block.
        published[c].publish (meters[c]);
    }
}

const ParameterDescriptor* MixBusDSP::getInfo (EffectInfo& info)
{
    info.parameterTable = MixBusDSPParameterTable;
    info.parameterCount = MixBusDSPParameterCount;
    info.kindCode = 1;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    return MixBusDSPParameterTable;
}

float MixBusDSP::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, MixBusDSPParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float MixBusDSP::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&MixBusDSPParameterTable[index], plain);  // clamps plain
    if (queryOnly == 0)
        pending.post (index, plain);
    return n;
}

void MixBusDSP::pickUpChanges_() noexcept
{
    if (resetRequest.take())
        clearStates_();
    // A reset comes before new values, and decay requests from decayMeters reach the meters last,
    // still ahead of the block's metering.
    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    for (int c = 0; c < 2; ++c)
        published[c].applyPendingDecay (meters[c]);
}

void MixBusDSP::apply_ (int index, float x) noexcept
{
    switch (index)
    {
        case 0:
            if ((int) x != model)
                configureModel_ ((int) x);
            break;
        case 1:
            inputTrimDb = x;
            trimGain.setValue (gainFromDb (x));
            break;
        case 2:
            mixLevelDb = x;
            mixGain.setValue (gainFromDb (x));
            // The mix level is more than a gain: it also sets the drive limit and the strength of
            // the tolerance filter, so a change needs a new design.
            configureModel_ (model);
            break;
        case 3: toleranceOn = x > 0.5f; configureModel_ (model); break;
        case 4:
            for (auto& m : meters)
                m.setMode (x >= 0.5f ? 1 : 0);
            break;
        case 5: instance = (int) x; configureModel_ (model); break;
        case 6: power = (int) x; break;
        case 7: busMode = (int) x; configureModel_ (model); break;
        case 8:
            for (auto& m : meters)
                m.setCalibration (x);
            break;
        case 9:
            for (auto& m : meters)
                m.setCeilingDb (x);
            break;
        default: break;
    }
}

void MixBusDSP::tolerances_ (float* t) const noexcept
{
    // Entries 0 to 3 come from row k and 4 to 7 from row k + 1: instance 3 starts channel 0 with
    // 0.9634 and channel 1 with 0.9628. With tolerances off, the factors are 1.
    const int k = std::clamp (instance, 0, 15);
    for (int i = 0; i < 8; ++i)
        t[i] = toleranceOn ? consoleToleranceTable[k + i / 4][i % 4] : 1.0f;
}

void MixBusDSP::configureModel_ (int newModel) noexcept
{
    model = newModel;
    const float L = mixLevelDb;
    const float b = gainFromDb (L);
    const float c = gainFromDb (1.6f * L + 3.6f);
    const float fs = sampleRate;
    float t[8];
    tolerances_ (t);

    lowPass[0].setLowPass (3.0f, 1.0f);
    copyCoefficients (lowPass[1], lowPass[0]);

    // An unknown model must not index the voices table. The number is still stored, while the
    // designs below stay as they were.
    if (model < 0 || model > 2)
        return;
    const auto& v = voices[model];
    lowAmount = v.lowAmount;

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* tc = t + 4 * ch;  // t0..t3 for channel 0, t4..t7 for channel 1
        if (model == 0)
        {
            setUnity (preEmphasis[ch]);
            setUnity (deEmphasis[ch]);
        }
        else
        {
            preEmphasis[ch].setHighShelf (v.emphasisHz * tc[0], v.emphasisGain * tc[1]);
            // The reciprocal gain at the same corner undoes the pre-emphasis, for example 2
            // against 0.5. What stays audible is its effect on the saturation between the two.
            deEmphasis[ch].setHighShelf (v.emphasisHz * tc[0], 1.0f / (v.emphasisGain * tc[1]));
        }

        // The tolerance moves only the positive limit, which makes the clipping uneven: model 0
        // with a factor of 1.04 clips at about +1.581 and -1.52.
        outputClipper[ch].setup (0, v.outputLimit * tc[2], -v.outputLimit, 1.42f, -1.42f);
        dcBlocker1[ch].setHighPass (13.0f);
        dcBlocker2[ch].setHighPass (13.0f);

        if (model == 0)
        {
            if (ch == 0)
                voicing[0].setDualShelf (150.0f, 1.035142183f, 3000.0f, 0.9332543f);
            else
                copyCoefficients (voicing[1], voicing[0]);
        }
        else if (model == 1)
            voicing[ch].setPeak (0.7f * tc[2], 4000.0f * tc[3], 0.4f * tc[1]);
        else
            setUnity (voicing[ch]);

        crosstalkHighPass[ch].setHighPass (v.crosstalkHz * tc[1]);

        // Tolerance filter near the top of the band, its corner pre-warped. The corner is kept
        // below 0.45 fs, so that at low rates the pre-warp never folds it past Nyquist.
        float G = (tc[1] - 1.0f) * 80.0f * b;
        // At 44100 Hz the cap is 19845 Hz, so 19500 passes and is warped to about 76.4 kHz, while
        // a factor of 1.04 would ask for 20280 and is capped.
        const float F = std::min (19500.0f * tc[2], 0.45f * fs);
        const float warped = fs / pi * std::tan (pi * F / fs);
        if (tc[0] >= 1.0f)
            toleranceFilter[ch].setHighShelf (G < 0.0f ? G * 2.5f : G, warped, 1.0f, 1.0f);
        else
            toleranceFilter[ch].setPeak (G < 0.0f ? G * 0.6f : G, warped, 2.0f);
    }

    // A higher mix level lowers the limit, so the saturation sets in earlier. Model 0 has 3.4 /
    // 1.51, about 2.25, at 0 dB and about 0.89 at +5 dB.
    driveSaturator.setup (2, v.driveLimit / c, -10.0f, 0.0f, -8.0f);
    crosstalkAmount = (busMode != 0 ? v.busCrosstalk : v.channelCrosstalk) * t[2];
}

//==============================================================================
void MixBusDSP::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    pickUpChanges_();

    const float gT = trimGain.step();
    const float gM = mixGain.step();

    for (int ch = 0; ch < channels; ++ch)
        copyFiniteBlock (guarded[ch].data, inputs[ch].data);

    // With power off the input copy passes through and the meters fall back. The gains have
    // already stepped, so they keep moving towards their targets.
    if (power == 0)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            meters[ch].decayBlock();
            published[ch].publish (meters[ch]);
            outputs[ch].copyFrom (guarded[ch]);
        }
        return;
    }

    // In channel mode a fifth of the mix level in dB is added to the trim, so +10 dB gives +2 dB.
    // Bus mode ignores both here; the mix level still acts through lowGain and the drive limit.
    const float gO = busMode == 0 ? gT * std::pow (gM, 0.2f) : 1.0f;
    const float lowGain = -lowAmount * gM;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = guarded[ch].data;
        float* out = outputs[ch].data;

        // The negative gain turns the addition of the input into a subtraction of its lows. The
        // clipper bounds how much can be taken away.
        lowPass[ch].processBlockTo (out, in);
        blockScale (out, lowGain);
        lowClipper.process (out, sampleBlockSize);
        blockAccumulate (out, in);

        blockScale (out, gO);
        // Metered after the input gain and before the saturation, so the reading shows the drive
        // level, not the output.
        meters[ch].processBlock (out);
        published[ch].publish (meters[ch]);

        preEmphasis[ch].processBlock (out);
        driveSaturator.process (out, sampleBlockSize);
        voicing[ch].processBlock (out);
        toleranceFilter[ch].processBlock (out);
        outputClipper[ch].process (out, sampleBlockSize);
        dcBlocker1[ch].processBlock (out);
        dcBlocker2[ch].processBlock (out);
        deEmphasis[ch].processBlock (out);
    }

    if (channels >= 2 && crosstalkAmount > 0.0f)
    {
        const float k = crosstalkAmount;
        const int delay = (int) (sampleRate * 0.002f);
        // Both leaks are taken before either output is changed, otherwise the second would contain
        // part of the first.
        crosstalkHighPass[0].processBlockTo (crossA.data, outputs[0].data);
        crosstalkHighPass[1].processBlockTo (crossB.data, outputs[1].data);

        blockScale (crossB.data, -k);
        blockAccumulate (outputs[0].data, crossB.data);
        // Each leak is inverted and followed by a 0.4 echo 2 ms later, 88 samples at 44100 Hz.
        // With k = 0.0316, a high-passed 1.0 in the other channel adds -0.0316 and then about
        // -0.0126.
        crosstalkDelay[0]->writeBlock (crossB.data);
        crosstalkDelay[0]->addBlockScaled (outputs[0].data, delay, 0.4f);

        blockScale (crossA.data, -k);
        blockAccumulate (outputs[1].data, crossA.data);
        crosstalkDelay[1]->writeBlock (crossA.data);
        crosstalkDelay[1]->addBlockScaled (outputs[1].data, delay, 0.4f);
    }
}

float MixBusDSP::getMeterValue (int index)
{
    if (index == 0)
        return meterLevelDb (published[0].read());
    // With one channel the second meter repeats the first, as channel 1 is not processed. Other
    // indices give 0.
    if (index == 1)
        return meterLevelDb (published[channels >= 2 ? 1 : 0].read());
    return 0.0f;
}

void MixBusDSP::decayMeters (int milliseconds)
{
    for (auto& p : published)
        p.decay (milliseconds);
}
