/*
 * Compresses audio with feedback gain stages, each followed by a tube stage, and mixes the dry
 * signal back in. stages[0] handles mono or left/right, stages[1] and stages[2] handle mid and
 * side. Setters post to a mailbox; process delivers it, carries out a pending reset, scales the
 * inputs and calls processAtRate_, directly at factor 1 or through the oversampling slices
 * otherwise. Stage filters, time constants and meters depend on sampleRate times factor, so a
 * change of either goes through prepare_. The atomics with names ending in Shown serve getInfo and
 * getMeterValue.
 */
#include "models/FetCompressor.h"

#include "models/ModelSupport.h"

#include <algorithm>
#include <cmath>

using modelkit::gainFromDb;
using modelkit::standardSetNormalised;

namespace
{
    constexpr float pi = 3.14159265358979f;
}

//==============================================================================
void FetCompressor::Stage::update() noexcept
{
    // The negated offset is the detector level at which compression starts, and slope scales the
    // excess. Ratio 1 at level 0.5 gives (0.5 - 0.38) * 1.995 = 0.239 as the target state.
    switch (ratio)
    {
        case 1:  offset = -0.38f; slope = 1.9952624f; break;
        case 2:  offset = -0.41f; slope = 3.1622777f; break;
        case 3:  offset = -0.48f; slope = 5.0118723f; break;
        case 4:  offset = -0.53f; slope = 11.220183f; break;
        default: offset = -0.32f; slope = 1.0f; break;
    }

    const double fs = rate;
    // An attack of 0..1 maps exponentially to 250..24750, so 0.5 gives about 4030, and larger
    // values are slower. The 0.01 margins keep ra below 25000, so the last term of ea stays
    // positive.
    const double ra = ((std::pow (30.0, (double) attack) - 1.0) / 29.0 * 0.98 + 0.01) * 25000.0;
    const double rr = ((std::pow (30.0, (double) release) - 1.0) / 29.0 * 0.98 + 0.01) * 5e6;
    const double rrev = revision == 0 ? 1680.0 : revision == 2 ? 280.0 : 680.0;
    const double c = ratio == 4 ? 1.65e-7 : 2.2e-7;
    // Both coefficients are 1 / (c * fs * R), one step of a resistor-capacitor circuit, where the
    // last term is two resistances in parallel. With c = 2.2e-7, rrev = 680 and fs = 88200, attack
    // 0 gives an ea of about 0.037 (0.31 ms) and attack 1 about 0.0020 (5.6 ms).
    ea = 1.0 / (c * fs * (ra + rrev + 470.0 * (25000.0 - ra) / (25470.0 - ra)));
    // With c = 2.2e-7, release 0 to 1 spans about 67 ms to 1.1 s. Ratio 4 has the smaller c, which
    // shortens both attack and release by a quarter.
    er = 1.0 / (c * fs * (rr + 2.7e5 * (5e6 - rr) / (5.27e6 - rr)));

    auto& t = tubes[0];
    if (revision == 0)
    {
        t.setType (1);
        t.harmonicFilter.setHighPass (35.0f);
        t.preFilter.setLowShelf (46.0f, 1.6f);
        // This is rate / pi * tan(pi * f / rate) with f = 9000, the usual corner warping for a
        // bilinear transform: at 88200 Hz it becomes about 9321 Hz. The next case does the same
        // with 3000 Hz.
        t.postFilter.setHighShelf (rate / pi * std::tan (28274.334f / rate), 0.6f);
        t.driveGain = 3.0f;
    }
    else if (revision == 2)
    {
        t.setType (1);
        t.harmonicFilter.setHighPass (9.23f);
        t.preFilter.setLowPassMatched (20000.0f);
        t.postFilter.setHighShelf (rate / pi * std::tan (9424.778f / rate), 1.23f);
        t.driveGain = 1.0f;
    }
    else
    {
        t.setType (0);
        t.setHarmonicCoefficients (0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        t.harmonicFilter.setHighPass (9.23f);
        t.preFilter.setHighPass (9.23f);
        t.postFilter.setLowPassMatched (17000.0f);
        t.driveGain = 0.7f;
    }
    tubes[1].copySettingsFrom (t);
}

void FetCompressor::Stage::setLfSensitivity (float dB) noexcept
{
    lfSensitivity = dB;
    for (auto& d : detector)
    {
        d.sampleRate = rate;
        // The sign is inverted, so positive dB takes bass out of the detector and low notes cause
        // less reduction: 6 dB gives a factor of 0.501.
        d.setLowShelf (90.0f, std::pow (10.0f, -dB / 20.0f));
    }
}

void FetCompressor::Stage::reset() noexcept
{
    for (auto& d : detector)
        d.clearState();
    // A state of 0 means unity gain. The reduction meter and the level controls are left as they
    // are.
    g = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        tubes[c].reset();
        harmonicLevel[c].store (0.0f);
    }
}

void FetCompressor::Stage::process (float* out0, float* out1, const float* in0, const float* in1,
                                    const float* detect0, const float* detect1) noexcept
{
    const bool stereo = channels >= 2;
    const float e = inputLevel.step();
    // The detector filters run on the whole block before any gain; the loop multiplies their
    // output by d, so without a sidechain level follows what leaves the gain cell.
    detector[0].processBlockTo (detectBlock[0].data, detect0);
    if (stereo)
        detector[1].processBlockTo (detectBlock[1].data, detect1);

    double state = g;
    float gain = 1.0f;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        // State 0.1 halves the signal and 0.3 gives a tenth. The state comes from the previous
        // sample, which makes this a feedback compressor.
        gain = state <= 0.0 ? 1.0f : static_cast<float> (1.0 / (100.0 * state * state + 1.0));
        const float d = gain * e;
        float level;
        if (stereo)
        {
            const float x0 = in0[i], x1 = in1[i];
            out0[i] = x0 * d;
            out1[i] = x1 * d;
            // One level from the average of both channels gives them the same gain, so the stereo
            // image stays put. A peak of 0.8 on one side alone counts as 0.4.
            level = (std::fabs (detectBlock[0][i] * d) + std::fabs (detectBlock[1][i] * d)) * 0.5f;
        }
        else
        {
            out0[i] = in0[i] * d;
            level = std::fabs (detectBlock[0][i] * d);
        }
        // The release drain also runs while attacking, so a steady level settles at t * ea / (ea +
        // er), a little under t.
        const double t = (static_cast<double> (level) + offset) * slope;
        if (t > state)
            state += (t - state) * ea - state * er;
        else
            state -= state * er;
    }
    g = state;

    // d / e is the cell's gain.
    float m = meter.load();
    // Takes the gain of the block's last sample. The share is halved above 48 kHz because blocks
    // then pass more quickly.
    m += (gain - m) * (rate <= 48000.0f ? 0.02f : 0.01f);
    meter.store (m);

    const float out = outputLevel.step();
    float* outs[2] = { out0, out1 };
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        SampleBlock io;
        for (int i = 0; i < sampleBlockSize; ++i)
            io[i] = outs[c][i] * out;
        // getMeterValue lowers this level too, so the tube takes the shared value before its block
        // and hands it back after.
        tubes[c].level = harmonicLevel[c].load();
        tubes[c].processBlockMetered (io, scratch);
        harmonicLevel[c].store (tubes[c].level);
        for (int i = 0; i < sampleBlockSize; ++i)
            outs[c][i] = io[i];
    }
}

//==============================================================================
FetCompressor::FetCompressor()
{
    for (auto& o : slices.oversamplers)
        o.factor = 2;
    prepare (2, 2, 44100.0f);
    clear_();
    for (auto& meter : meters)
        meter.setMode (0);
}

void FetCompressor::prepare (int numInputs, int, float newRate)
{
    // Waiting settings go in first, so a new oversampling factor already counts for the rate
    // worked out in prepare_. apply_ changes audio-side state, so prepare must not overlap
    // process.
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    channelCount = std::clamp (numInputs, 1, 2);
    sampleRate = newRate;
    channelsShown.store (channelCount, std::memory_order_release);
    prepare_();
}

void FetCompressor::prepare_() noexcept
{
    const float rate = sampleRate * static_cast<float> (factor);
    for (int s = 0; s < 3; ++s)
    {
        auto& stage = stages[s];
        stage.channels = s == 0 ? channelCount : 1;
        stage.rate = rate;
        for (auto& d : stage.detector)
            d.sampleRate = rate;
        for (auto& t : stage.tubes)
            t.setSampleRate (rate);
        stage.update();
        stage.setLfSensitivity (stage.lfSensitivity);
    }
    // The meters are fed inside processAtRate_, so they need the oversampled rate.
    for (auto& meter : meters)
        meter.setSampleRate (rate);
}

void FetCompressor::clear_() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    for (auto& o : slices.oversamplers)
        o.reset();
}

void FetCompressor::reset()
{
    resetRequest.raise();
}

void FetCompressor::setActive (int state)
{
    // Switching back on raises no reset, so stages and oversamplers are not cleared by it.
    active = state;
    activeState.store (state, std::memory_order_release);
}

const ParameterDescriptor* FetCompressor::getInfo (EffectInfo& info)
{
    // The setter stores this value at once, so a latency query right after a change reflects the
    // new factor even before the audio thread has applied it.
    const int f = factorShown.load (std::memory_order_acquire);
    info.parameterTable = FetCompressorParameterTable;
    info.parameterCount = FetCompressorParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = f == 4 ? 4 : f == 2 ? 3 : 0;
    return FetCompressorParameterTable;
}

float FetCompressor::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, FetCompressorParameterTable, FetCompressorParameterCount,
                                  index, queryOnly, normalised);
}

float FetCompressor::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= FetCompressorParameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&FetCompressorParameterTable[index], plain);
    if (queryOnly == 0)
    {
        // The thresholds must match those in apply_, or the reported latency would belong to
        // another factor.
        if (index == 21)
            factorShown.store (plain < 0.5f ? 1 : plain < 1.5f ? 2 : 4, std::memory_order_release);
        mailbox.post (index, plain);
    }
    return n;
}

void FetCompressor::apply_ (int index, float value) noexcept
{
    const float n = parameterPlainToNormalised (&FetCompressorParameterTable[index], value);
    Stage& stereo = stages[0];
    Stage& mid = stages[1];
    Stage& side = stages[2];

    switch (index)
    {
        case 0:
        {
            const float v = std::max (value, -100.0f);
            stereo.inputLevel.setValue (gainFromDb (v + 24.0f));
            mid.inputLevel.setValue (gainFromDb (v + 24.0f));
            meters[0].inputGain = gainFromDb (v + 22.0f);
            break;
        }
        case 1:
            stereo.outputLevel.setValue (gainFromDb (value));
            mid.outputLevel.setValue (gainFromDb (value));
            // Kept for the dry path, which gets the same output gain unless postParallel is on.
            dryOutputGain = gainFromDb (value);
            break;
        case 2: case 3: case 4:
            for (Stage* s : { &stereo, &mid })
            {
                if (index == 2) s->attack = n;
                if (index == 3) s->release = n;
                if (index == 4) s->ratio = static_cast<int> (value);
                s->update();
            }
            break;
        case 5:
        {
            const float v = std::max (value, -100.0f);
            // The side is driven 6 dB harder than the mid, and case 6 takes the same 6 dB off its
            // output, so the two match at equal settings as long as nothing compresses.
            side.inputLevel.setValue (gainFromDb (v + 30.0f));
            meters[1].inputGain = gainFromDb (v + 22.0f);
            break;
        }
        case 6:
            side.outputLevel.setValue (gainFromDb (value - 6.0f));
            drySideGain = gainFromDb (value);
            break;
        case 7: side.attack = n; side.update(); break;
        case 8: side.release = n; side.update(); break;
        case 9: side.ratio = static_cast<int> (value); side.update(); break;
        case 10:
        {
            const bool newMidSide = value > 0.5f;
            if (newMidSide != midSide)
            {
                midSide = newMidSide;
                prepare_();
            }
            midSideShown.store (midSide, std::memory_order_release);
            break;
        }
        case 11: parallel = n; break;
        case 12:
            for (auto& meter : meters)
                meter.setCalibration (value);
            break;
        case 13:
            for (auto& meter : meters)
                meter.setCeilingDb (value);
            break;
        case 14: case 15:
            (index == 14 ? midSolo : sideSolo) = value > 0.5f;
            modelkit::setSoloScales (mid.outputLevel, side.outputLevel, midSolo, sideSolo);
            break;
        case 16:
            for (auto& s : stages)
            {
                s.revision = static_cast<int> (value);
                s.update();
            }
            break;
        case 17: masterInput.setValue (gainFromDb (value)); break;
        case 18: masterOutput.setValue (gainFromDb (value)); break;
        case 19:
        {
            // The bottom of the range uses a fixed 0.001 instead of the curve. Elsewhere a value
            // of 10 becomes 7 dB, a factor of 2.24.
            const float base = n < 0.001f ? 0.001f : gainFromDb (0.7f * value);
            for (auto& s : stages)
                for (auto& t : s.tubes)
                {
                    t.driveBase = base;
                    t.driveTarget = base * t.driveScaleA * t.driveScaleB;
                }
            break;
        }
        case 20:
            for (auto& s : stages)
                s.setLfSensitivity (value);
            break;
        case 21:
        {
            const int newFactor = value < 0.5f ? 1 : value < 1.5f ? 2 : 4;
            // Factor 1 bypasses the oversamplers, so they are left at 2.
            for (auto& o : slices.oversamplers)
                o.factor = newFactor == 1 ? 2 : newFactor;
            if (newFactor != factor)
            {
                // The filters start from silence at the new factor.
                for (auto& o : slices.oversamplers)
                    o.reset();
            }
            factor = newFactor;
            prepare_();
            break;
        }
        case 22: postParallel = value > 0.5f; break;
        default: break;
    }
}

//==============================================================================
void FetCompressor::processAtRate_ (SampleBlock* outputs, const SampleBlock* inputs, int sc) noexcept
{
    const float m = masterOutput.step();
    const float p = parallel;
    const float wet = p * m;
    const float dry = (1.0f - p) * m;

    if (midSide && channelCount >= 2)
    {
        SampleBlock& midIn = work[0];
        SampleBlock& sideIn = work[1];
        SampleBlock& midDet = work[2];
        SampleBlock& sideDet = work[3];
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // Halving here lets the plain sum and difference at the end restore the channels: 0.8
            // and 0.2 become 0.5 and 0.3, then 0.8 and 0.2 again.
            midIn[i] = (inputs[0][i] + inputs[1][i]) * 0.5f;
            sideIn[i] = (inputs[0][i] - inputs[1][i]) * 0.5f;
            // A single sidechain channel keys both stages. Without one, the detector blocks stay
            // unwritten and the stages listen to their own input.
            if (sc == 1)
                midDet[i] = sideDet[i] = inputs[2][i];
            else if (sc >= 2)
            {
                midDet[i] = (inputs[2][i] + inputs[3][i]) * 0.5f;
                sideDet[i] = (inputs[2][i] - inputs[3][i]) * 0.5f;
            }
        }
        meters[0].processBlock (midIn.data);
        meters[1].processBlock (sideIn.data);

        SampleBlock& midOut = work[4];
        SampleBlock& sideOut = work[5];
        stages[1].process (midOut.data, nullptr, midIn.data, nullptr, sc > 0 ? midDet.data : midIn.data, nullptr);
        stages[2].process (sideOut.data, nullptr, sideIn.data, nullptr, sc > 0 ? sideDet.data : sideIn.data, nullptr);
        // The dry signal has had the master input gain but not the stage's input level.
        const float midDry = dry * (postParallel ? 1.0f : dryOutputGain);
        const float sideDry = dry * (postParallel ? 1.0f : drySideGain);
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            midOut[i] = midOut[i] * wet + midIn[i] * midDry;
            sideOut[i] = sideOut[i] * wet + sideIn[i] * sideDry;
        }
        // Measured before decoding, so in this mode meters 2 and 3 show mid and side rather than
        // left and right.
        meters[2].processBlock (midOut.data);
        meters[3].processBlock (sideOut.data);
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            outputs[0][i] = midOut[i] + sideOut[i];
            outputs[1][i] = midOut[i] - sideOut[i];
        }
        return;
    }

    const bool stereo = channelCount >= 2;
    meters[0].processBlock (inputs[0].data);
    if (stereo)
        meters[1].processBlock (inputs[1].data);

    // Sidechain channels follow the main ones: with two channels and sc = 1 both detectors read
    // inputs[2], with sc = 2 they read inputs[2] and inputs[3]. A mono signal uses the first
    // sidechain channel alone.
    const float* det0 = sc > 0 ? inputs[channelCount].data : inputs[0].data;
    const float* det1 = stereo ? (sc > 0 ? inputs[channelCount + (sc >= 2 ? 1 : 0)].data : inputs[1].data) : nullptr;
    stages[0].process (work[4].data, stereo ? work[5].data : nullptr, inputs[0].data,
                       stereo ? inputs[1].data : nullptr, det0, det1);
    const float dryGain = dry * (postParallel ? 1.0f : dryOutputGain);
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        for (int i = 0; i < sampleBlockSize; ++i)
            outputs[c][i] = work[4 + c][i] * wet + inputs[c][i] * dryGain;
        meters[2 + c].processBlock (outputs[c].data);
    }
}

void FetCompressor::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    if (resetRequest.take())
        clear_();

    // Stepped before the active check, so the gain keeps gliding while the model is inactive.
    const float masterIn = masterInput.step();
    const int sc = std::clamp (sidechainChannels, 0, 2);

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        modelkit::passInactive (meters, slices, factor, outputs, inputs, channelCount);
        return;
    }

    const int count = channelCount + sc;
    // The count includes the sidechain, so the master input gain scales the key signal too.
    for (int c = 0; c < count; ++c)
        blockCopyScaled (scaled[c].data, inputs[c].data, masterIn);

    if (factor == 1)
        processAtRate_ (outputs, scaled, sc);
    else
        slices.process (factor, outputs, scaled, count, channelCount,
                        [this, sc] (SampleBlock* sliceOut, const SampleBlock* sliceIn)
                        { processAtRate_ (sliceOut, sliceIn, sc); });
    meters.publish();
}

void FetCompressor::decayMeters (int milliseconds)
{
    meters.decayMilliseconds (milliseconds);
}

float FetCompressor::getMeterValue (int index)
{
    // The same condition as in processAtRate_: mid/side needs two channels, otherwise stages[0]
    // does the work.
    const bool ms = midSideShown.load (std::memory_order_acquire) && channelsShown.load (std::memory_order_acquire) >= 2;
    const bool stereo = channelsShown.load (std::memory_order_acquire) >= 2;

    auto reduction = [] (Stage& s)
    {
        const float v = s.meter.load();
        // Each read moves the stored gain 4 % back toward 1, so the display recovers even with no
        // audio running, and faster polling speeds it up. A stored 0.5 is returned as -6.02 dB and
        // becomes 0.52.
        s.meter.store (v + (1.0f - v) * 0.04f);
        return 20.0f * std::log10 (std::max (v, 1e-30f));
    };
    auto harmonics = [] (Stage& s)
    {
        float largest = 0.0f;
        for (auto& h : s.harmonicLevel)
        {
            float l = h.load();
            // Reading fades this as well, by 2 % per call, down to exact zero below 1e-7, which is
            // reported as -1000. A largest level of 0.1 shows as -7.
            l -= 0.02f * l;
            if (l < 1e-7f)
                l = 0.0f;
            h.store (l);
            largest = std::max (largest, l);
        }
        return largest > 0.0f ? 7.0f * std::log10 (largest) : -1000.0f;
    };

    switch (index)
    {
        case 0: return reduction (ms ? stages[1] : stages[0]);
        case 1: return ms ? reduction (stages[2]) : 0.0f;
        case 2: return meters.pairDb (0, ms, stereo);
        case 3: return ms ? meters.shownDb (1) : 0.0f;
        case 4: return meters.pairDb (2, ms, stereo);
        case 5: return ms ? meters.shownDb (3) : 0.0f;
        case 6: return harmonics (ms ? stages[1] : stages[0]);
        case 7: return ms ? harmonics (stages[2]) : 0.0f;
        default: return 0.0f;
    }
}
