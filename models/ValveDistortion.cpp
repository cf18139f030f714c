/*
 * Distorts blocks of audio at four times the sample rate through an asymmetric curve and mixes the
 * result with the undistorted signal. Setters leave values and requests behind, and pickUpChanges_
 * applies them at the head of process. updateDrive_ turns drive, bias and the sounding type into
 * smoothed targets and the curve that shape_ reads. process takes one channel at a time from input
 * high-pass to downsampling, because both channels share the dry and wet buffers.
 */
#include "models/ValveDistortion.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

using modelkit::meterLevelDb;
using modelkit::copyFiniteBlock;
using modelkit::gainFromDb;

namespace
{
    constexpr float halfPi = 1.5707963267948966f;

    void process128 (BiquadSection& s, float* x) noexcept
    {
        for (int i = 0; i < 128; i += sampleBlockSize)
            s.processBlock (x + i);
    }

    // Per type: offset target P = offsetScale·b + offsetBase, shift amount = shiftScale·(1 - b),
    // fold slope = foldScale·b + foldBase, tone peak (dB, Hz, Q; 0 dB = unity), output factor,
    // knee factors.
    struct TypeVoice
    {
        float offsetScale, offsetBase, shiftScale, foldScale, foldBase;
        float peakDb, peakHz, peakQ, output, upperKneeFactor, lowerKneeFactor;
    };

    constexpr TypeVoice typeVoices[10] = {
        { 0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 0.0f, 1000.0f, 1.0f, 1.2f, 0.45f, 0.25f },
        { 0.5f, 0.3f, 0.35f, 0.01f, 0.0f, 0.0f, 1000.0f, 1.0f, 1.0f, 0.45f, 0.5f },
        { 0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 0.0f, 1000.0f, 1.0f, 5.841f, 0.6f, 0.6f },
        { 0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 3.0f, 250.0f, 1.5f, 0.9f, 0.45f, 0.4f },
        { 0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 3.0f, 450.0f, 1.2f, 0.9f, 0.45f, 0.4f },
        { 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 3.0f, 800.0f, 1.0f, 0.9f, 0.45f, 0.4f },
        { 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 4.0f, 2000.0f, 0.8f, 0.9f, 0.45f, 0.7f },
        { 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 4.0f, 4000.0f, 0.65f, 0.9f, 0.45f, 0.7f },
        { 0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 10.0f, 632.0f, 0.075f, 0.4f, 0.35f, 0.25f },
        { 0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 0.0f, 1000.0f, 1.0f, 1.0f, 0.45f, 0.55f },
    };
}

#define ZOR_VALVE_DRIVE_A 72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f
#define ZOR_VALVE_BIAS_A 94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f

// Eleven columns serve ten intervals: updateDrive_ reads columns d and d + 1 with d at most 9.
// Column 0 must not be zero, since the drive is taken relative to it.
const float ValveDistortion::valveDriveTable[10][11] = {
    { 22.3f, 16.9f, 13.0f, 11.2f, 9.7f, 8.4f, 7.5f, 4.6f, 2.65f, 1.57f, 0.9f },
    { ZOR_VALVE_DRIVE_A },
    { 3.612f, 1.302f, 0.875f, 0.6125f, 0.4375f, 0.35f, 0.21f, 0.1575f, 0.0875f, 0.0455f, 0.0175f },
    { ZOR_VALVE_DRIVE_A }, { ZOR_VALVE_DRIVE_A }, { ZOR_VALVE_DRIVE_A }, { ZOR_VALVE_DRIVE_A },
    { ZOR_VALVE_DRIVE_A }, { ZOR_VALVE_DRIVE_A },
    { 51.6f, 18.6f, 12.5f, 8.75f, 6.25f, 5.0f, 3.0f, 2.25f, 1.25f, 0.65f, 0.25f },
};

// Entries must stay above zero, because process divides the input gain by the interpolated bias.
const float ValveDistortion::valveBiasTable[10][11] = {
    { 65.0f, 64.5f, 63.5f, 63.0f, 62.0f, 61.5f, 61.0f, 57.0f, 52.0f, 46.5f, 44.5f },
    { ZOR_VALVE_BIAS_A },
    { 9.1f, 6.16f, 4.48f, 3.92f, 3.36f, 2.8f, 2.38f, 1.722f, 1.358f, 0.98f, 0.77f },
    { ZOR_VALVE_BIAS_A }, { ZOR_VALVE_BIAS_A }, { ZOR_VALVE_BIAS_A }, { ZOR_VALVE_BIAS_A },
    { ZOR_VALVE_BIAS_A }, { ZOR_VALVE_BIAS_A },
    { 65.0f, 44.0f, 32.0f, 28.0f, 24.0f, 20.0f, 17.0f, 7.3f, 2.7f, 1.0f, 0.5f },
};

#undef ZOR_VALVE_DRIVE_A
#undef ZOR_VALVE_BIAS_A

//==============================================================================
ValveDistortion::ValveDistortion()
{
    dry = static_cast<float*> (alignedMalloc (128 * sizeof (float), 16));
    wet = static_cast<float*> (alignedMalloc (128 * sizeof (float), 16));
    // A destructor does not run for an object whose constructor throws, so whichever buffer was
    // obtained is released here.
    if (dry == nullptr || wet == nullptr)
    {
        alignedFree (dry);
        alignedFree (wet);
        throw std::bad_alloc();
    }
    std::fill (dry, dry + 128, 0.0f);
    std::fill (wet, wet + 128, 0.0f);

    meter.setMode (0);
    prepare (2, 2, 44100.0f);
    clearStates_();
}

ValveDistortion::~ValveDistortion()
{
    alignedFree (dry);
    alignedFree (wet);
}

void ValveDistortion::prepare (int numInputs, int numOutputs, float newRate)
{
    sampleRate = newRate;
    channels = std::clamp (numInputs, 1, 2);
    outputChannels = std::clamp (numOutputs > 0 ? numOutputs : numInputs, 1, 2);

    for (auto& c : channel)
    {
        c.inputHighPass.sampleRate = newRate;
        c.inputHighPass.setHighPass (15.0f);
        // These three run on the upsampled signal. Their rates must be set before updateFilters_
        // and updateDrive_ compute coefficients.
        c.tonePeak.sampleRate = c.highPass.sampleRate = c.filter.sampleRate = 4.0f * newRate;
    }
    updateFilters_();
    updateDrive_();
    meter.setSampleRate (newRate);
}

void ValveDistortion::reset()
{
    resetRequest.raise();
}

void ValveDistortion::setActive (int state)
{
    // The exchange yields the former state in one atomic step, so repeating state 1 does not
    // request another reset.
    const int previous = activeState.exchange (state, std::memory_order_acq_rel);
    active = state;
    if (state == 1 && previous != 1)
        reset();
}

void ValveDistortion::clearStates_() noexcept
{
    for (auto& c : channel)
    {
        c.inputHighPass.clearState();
        c.tonePeak.clearState();
        c.highPass.clearState();
        c.filter.clearState();
        std::fill (std::begin (c.upState), std::end (c.upState), 0.0f);
        std::fill (std::begin (c.downArea), std::end (c.downArea), 0.0f);
        c.z = 1e-6f;
    }
    meter.reset();
    published.publish (meter);

    // A type chosen during a fade-out takes effect now rather than being lost with the fade.
    if (fadeState == 1)
    {
        appliedType = type;
        updateDrive_();
    }
    fadeState = 0;
    fadeLevel = 1.0f;
    priming = true;
}

const ParameterDescriptor* ValveDistortion::getInfo (EffectInfo& info)
{
    info.parameterTable = ValveDistortionParameterTable;
    info.parameterCount = ValveDistortionParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = 4;
    return ValveDistortionParameterTable;
}

float ValveDistortion::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, ValveDistortionParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float ValveDistortion::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&ValveDistortionParameterTable[index], plain);  // clamps plain
    if (queryOnly == 0)
        pending.post (index, plain);
    return n;
}

void ValveDistortion::pickUpChanges_() noexcept
{
    // The reset comes before the deliveries, so a type posted along with it still goes through a
    // fade-out.
    if (resetRequest.take())
        clearStates_();
    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    published.applyPendingDecay (meter);
}

void ValveDistortion::apply_ (int index, float x) noexcept
{
    const float n = parameterPlainToNormalised (&ValveDistortionParameterTable[index], x);
    switch (index)
    {
        case 0: driveDb = x; updateDrive_(); break;
        case 1: overdrive = x >= 0.5f; updateDrive_(); break;
        case 2: type = std::clamp ((int) x, 0, 9); fadeState = 1; break;  // applied when the fade-out ends
        case 3: biasPosition = n; updateDrive_(); break;
        case 4: filterMode = (int) x; updateFilters_(); break;
        case 5: level.setValue (gainFromDb (x)); break;
        case 6: damping.setValue (x > 0.5f ? 0.1f : 1.0f); break;
        case 7: parallel.setValue (n); break;
        case 8: meter.setCalibration (x); break;
        case 9: meter.setCeilingDb (x); break;
        case 10: highPassMode = (int) x; updateFilters_(); break;
        default: break;
    }
}

void ValveDistortion::updateFilters_() noexcept
{
    auto& c0 = channel[0];
    switch (filterMode)
    {
        case 1: c0.filter.setPeak (-9.0f, 9000.0f, 2.0f); break;
        case 2: c0.filter.setPeak (-15.0f, 6500.0f, 2.0f); break;
        default: setUnity (c0.filter); break;
    }

    switch (highPassMode)
    {
        case 1:
            c0.highPass.setHighPass (1000.0f, 1.8f);
            c0.highPass.applyGainDb (6.0f);
            break;
        case 2:
            c0.highPass.setHighPass (4000.0f, 2.0f);
            c0.highPass.applyGainDb (9.0f);
            break;
        default:
        {
            // A first-order 30 Hz design is placed in the biquad by zeroing b2 and a2, so process
            // can run the same section in all three modes.
            FirstOrderSection firstOrder;
            firstOrder.sampleRate = 4.0f * sampleRate;
            firstOrder.setHighPass (30.0f);
            c0.highPass.b0 = firstOrder.b0;
            c0.highPass.b1 = firstOrder.b1;
            c0.highPass.a1 = firstOrder.a1;
            c0.highPass.b2 = c0.highPass.a2 = 0.0f;
            break;
        }
    }
    copyCoefficients (channel[1].filter, c0.filter);
    copyCoefficients (channel[1].highPass, c0.highPass);
}

void ValveDistortion::updateDrive_() noexcept
{
    const int t = appliedType;
    const float b = biasPosition;
    // For b = 0.5 the product is 4.95, hence d = 4 and f = 0.95; for type 0 the drive is 9.7 ·
    // 0.05 + 8.4 · 0.95 = 8.465. At b = 1, d is 9 and f is 0.9, so d + 1 stays inside the row.
    const int d = std::clamp ((int) (9.9f * b), 0, 9);
    const float f = 9.9f * b - (float) d;

    const float* T = valveDriveTable[t];
    const float D = T[d] * (1.0f - f) + T[d + 1] * f;
    // The power of 0.7 narrows the table's range while leaving column 0 as it is: for type 0 at b
    // = 1, D is 0.967 and the term becomes about 2.48, against 22.3 at b = 0.
    inputGain.setValue (gainFromDb (driveDb) * (overdrive ? 160.0f : 8.8f) * std::pow (D / T[0], 0.7f)
                        * T[0] * 0.22387213f * 0.4f);

    const float* Bt = valveBiasTable[t];
    biasValue.setValue (Bt[d] * (1.0f - f) + Bt[d + 1] * f);

    const auto& v = typeVoices[t];
    offset.setValue (v.offsetScale * b + v.offsetBase);
    shiftAmount = v.shiftScale * (1.0f - b);
    foldSlope = v.foldScale * b + v.foldBase;
    outputFactor = v.output;
    if (v.peakDb == 0.0f)
        setUnity (channel[0].tonePeak);
    else
        channel[0].tonePeak.setPeak (v.peakDb, v.peakHz, v.peakQ);
    copyCoefficients (channel[1].tonePeak, channel[0].tonePeak);

    // The curve follows the offset's present value, which trails its new target.
    const float p = offset.current;
    auto& s = shaper;
    // For an offset of 0.2 the limits are 0.35 and -0.65. At an offset of 0.8 the upper formula
    // would give -0.1; the floor keeps the upper range positive and its inverse finite.
    s.upperLimit = std::max (0.02f, 0.5f - 0.75f * p);
    s.lowerLimit = -0.5f - 0.75f * p;
    s.upperKnee = s.upperLimit * v.upperKneeFactor;
    s.lowerKnee = s.lowerLimit * v.lowerKneeFactor;
    s.upperRange = s.upperLimit - s.upperKnee;
    s.lowerRange = s.lowerLimit - s.lowerKnee;
    s.upperRangeInverse = 1.0f / s.upperRange;
    s.lowerRangeInverse = 1.0f / s.lowerRange;
    // A sine leaves the knee with slope 1 and peaks a quarter period later, so the curve meets its
    // limit with slope 0 at this point. With offset 0.2 and type 0 the upper knee is 0.1575, the
    // range 0.1925 and the end about 0.46.
    s.upperEnd = s.upperKnee + s.upperRange * halfPi;
    s.lowerEnd = s.lowerKnee + s.lowerRange * halfPi;
}

// Shapes one upsampled block in place. z is a slowly decaying bias added to the input: it grows
// when negative peaks are compressed and pushes the following samples upwards, so the clipping
// depends on what came before.
void ValveDistortion::shape_ (float* x, float& z) const noexcept
{
    const auto& s = shaper;
    const float shift = 0.02f * shiftAmount;
    for (int i = 0; i < 128; ++i)
    {
        const float c = x[i] + z;
        float y = c, fold = 0.0f;
        if (c > s.upperKnee)
            y = c < s.upperEnd ? s.upperKnee + s.upperRange * std::sin ((c - s.upperKnee) * s.upperRangeInverse) : s.upperLimit;
        else if (c < s.lowerKnee)
        {
            if (c > s.lowerEnd)
                y = s.lowerKnee + s.lowerRange * std::sin ((c - s.lowerKnee) * s.lowerRangeInverse);
            else
            {
                y = s.lowerLimit;
                // The distance past the end is scaled by foldSlope and bends the curve back up:
                // with a slope of 0.56, an input 0.1 beyond the end comes out 0.056 above the
                // lower limit.
                fold = s.lowerEnd - c;
            }
        }
        z = 0.9994f * z + std::max (0.0f, y - c) * shift;
        x[i] = y + fold * foldSlope;
    }
    // Keeps z from decaying into denormal numbers during silence.
    z = std::max (z, 1e-6f);
}

//==============================================================================
void ValveDistortion::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    pickUpChanges_();

    // The inputs in use are copied before the first output is written, so outputs may share
    // buffers with them.
    for (int ch = 0; ch < channels; ++ch)
        copyFiniteBlock (channel[ch].guarded.data, inputs[ch].data);

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        meter.decayBlock();
        published.publish (meter);
        // The inactive path still upsamples and downsamples, so its delay matches the active path.
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& c = channel[ch];
            cubicUpsample4x (c.upState, dry, c.guarded.data);
            halfBandDownsample4x (c.downArea, outputs[ch].data, dry);
        }
        if (outputChannels > channels)
            outputs[1].copyFrom (outputs[0]);
        return;
    }

    offset.slew (0.0002f);
    const float B = biasValue.step();

    // At 44100 Hz a block lowers the level by 32 / 882, about 0.036, so a full fade-out takes 28
    // blocks. The new type is applied in the block where the level is 0, so F silences the
    // distorted path and hides the jump in curve and tone.
    if (fadeState == 1)
    {
        fadeLevel -= 32.0f / (0.02f * sampleRate);
        if (fadeLevel <= 0.0f)
        {
            fadeLevel = 0.0f;
            fadeState = 2;
            appliedType = type;
            updateDrive_();
        }
    }
    else if (fadeState == 2)
    {
        fadeLevel += 32.0f / (0.3f * sampleRate);
        if (fadeLevel >= 1.0f)
        {
            fadeLevel = 1.0f;
            fadeState = 0;
        }
    }
    // The square scales both the shaper's input and its output, so at half level each is
    // multiplied by 0.25.
    const float F = fadeLevel * fadeLevel;

    const float Gi = inputGain.step();
    const float Lv = level.step();
    const float Dm = damping.step();
    const float Pm = parallel.step();
    const float e = Gi * F / B;
    // Raising the bias lowers e, and the power of B gives part of that back; the smaller overdrive
    // constant offsets part of the higher input gain.
    const float W = std::pow (B, 0.7f) * F * outputFactor * Dm * (overdrive ? 0.05f : 0.08f) * Pm;

    // The meter shows the level driving the shaper. In stereo, averaging absolute values keeps
    // opposite channels from cancelling: 0.5 and -0.5 read as 0.5 times e, not 0.
    if (channels == 1)
        blockCopyScaled (meterScratch.data, channel[0].guarded.data, e);
    else
        for (int i = 0; i < sampleBlockSize; ++i)
            meterScratch[i] = (std::fabs (channel[0].guarded[i]) + std::fabs (channel[1].guarded[i])) * 0.5f * e;
    meter.processBlock (meterScratch.data);
    published.publish (meter);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& c = channel[ch];
        float* out = outputs[ch].data;
        c.inputHighPass.processBlockTo (out, c.guarded.data);
        cubicUpsample4x (c.upState, dry, out);
        for (int i = 0; i < 128; ++i)
            wet[i] = dry[i] * e;
        process128 (c.tonePeak, wet);
        shape_ (wet, c.z);
        // Taking the first sample as history keeps a constant offset from reaching the high-pass
        // as a step and clicking.
        if (priming)
            c.highPass.x1 = c.highPass.x2 = wet[0];
        process128 (c.highPass, wet);
        process128 (c.filter, wet);
        for (int i = 0; i < 128; ++i)
            wet[i] = dry[i] * (1.0f - Pm) + wet[i] * W;
        halfBandDownsample4x (c.downArea, out, wet);
        blockScale (out, Lv);
    }
    // Cleared after the loop so that both channels are primed.
    priming = false;
    if (outputChannels > channels)
        outputs[1].copyFrom (outputs[0]);
}

float ValveDistortion::getMeterValue (int index)
{
    return index == 0 ? meterLevelDb (published.read()) : 0.0f;
}

void ValveDistortion::decayMeters (int milliseconds)
{
    published.decay (milliseconds);
}
