/*
 * Compresses blocks of samples with a simulated light-dependent cell, as one linked unit or as
 * separate mid and side units, behind a tube stage on each input. Setters post plain values and
 * reset() raises a request; process() applies both first, scales the inputs, then runs
 * processCore_() directly or through the oversampling slices. Units 1 and 2 supply the tube stages
 * in both modes, while unit 0 does the gain reduction in mono and linked stereo. Coefficients
 * derive from rate, factor, model and k, so changing any of these must end in prepare_() or
 * configure().
 */
#include "models/OpticalLeveler.h"

#include "models/ModelSupport.h"

#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>

using modelkit::gainFromDb;
using modelkit::standardSetNormalised;

namespace
{
    /** 1 - 10^(-2/(fs·T)): reaches 99 % of a step in T seconds. */
    double timeCoefficient (double fs, double seconds) noexcept
    {
        // Double matters here: for 10 s at 176400 Hz the result is about 2.6e-6, while floats just
        // below 1 are spaced about 6e-8 apart, so a float subtraction could be off by a percent or
        // so.
        return 1.0 - std::pow (10.0, -2.0 / (fs * seconds));
    }
}

//==============================================================================
OpticalLevelerChannel::OpticalLevelerChannel() noexcept
{
    detectorClipper.setup (3, 0.35f, 0.0f, 0.25f, 0.0f);
}

// The sections take frequencies without a rate argument, so their sampleRate is written before any
// coefficients are computed. Filter and cell state is kept; reset() clears it.
void OpticalLevelerChannel::prepare (float rate, int channels) noexcept
{
    sampleRate = rate;
    channelCount = channels;
    for (auto* s : { &sidechainFilter[0], &sidechainFilter[1], &preFilter, &postFilter, &tubeLowPass })
        s->sampleRate = rate;
    for (auto* s : { &colourHighPass[0], &colourHighPass[1], &tubeHighPass })
        s->sampleRate = rate;
    tubeLowPass.setLowPass (5000.0f, 1.42f);
    // sidechainSetting holds 1 - n, so this hands the stored n back and recomputes the filter for
    // the new rate.
    setSidechain (1.0f - sidechainSetting);
    configure();
}

// Raising n deepens the cut at a lower frequency and adds gain after it: n = 0 gives peak
// arguments -1, 60 * 6 = 360 and 0.5 with 0 dB, n = 1 gives -19, 60 and 0.35 with 4 dB. The second
// section copies the coefficients but keeps its own state for the right channel.
void OpticalLevelerChannel::setSidechain (float n) noexcept
{
    sidechainSetting = 1.0f - n;
    auto& left = sidechainFilter[0];
    left.setPeak (-18.0f * n - 1.0f, 60.0f * std::pow (6.0f, 1.0f - n), 0.5f - 0.15f * n);
    left.applyGainDb (4.0f * n);
    copyCoefficients (sidechainFilter[1], left);
}

// Turns model, k and sampleRate into coefficients, so it must run again after any of them changes.
// colourFactor is positive for model 1, adding highs as the cell conducts, and negative otherwise,
// removing them.
void OpticalLevelerChannel::configure() noexcept
{
    if (model == 1)
    {
        colourFactor = 0.75f;
        tubeDriveFactor = 0.6f;
        setUnity (preFilter);
        postFilter.setPeak (0.6f, 60.0f, 0.5f);
        attackBase = 0.06f;
    }
    else
    {
        colourFactor = -0.55f;
        tubeDriveFactor = 1.1f;
        preFilter.setPeak (2.5f, 65.0f, 0.7f);
        postFilter.setPeak (-3.2f, 63.0f, 0.6f);
        attackBase = 0.12f;
    }
    tubeClipper.setup (1, 16.0f, -12.0f, 0.0f, 0.0f);
    tubeHighPass.setHighPass (16.0f);
    colourHighPass[0].setHighPass (2500.0f);
    copyCoefficients (colourHighPass[1], colourHighPass[0]);

    const double fs = sampleRate;
    // k shortens the attack and lengthens both releases: with attackBase 0.12, k = 1 gives 0.12 s,
    // 1 s and 10 s, and k = 4 gives 0.03 s, 4 s and 40 s.
    attack = timeCoefficient (fs, attackBase / k);
    fastRelease = timeCoefficient (fs, k);
    slowRelease = timeCoefficient (fs, 10.0 * k);
    // The reading moves once per process() call, so its rates are counted in updates of 32
    // samples: a 40 dB per second fall at 44100 Hz is about 0.029 dB per update, and the rise
    // covers 99 % in 1.5 s.
    fallStep = 40.0f / (sampleRate / 32.0f);
    riseCoefficient = 1.0f - std::pow (10.0f, -2.0f / ((sampleRate / 32.0f) * 1.5f));
}

void OpticalLevelerChannel::reset() noexcept
{
    for (auto* s : { &sidechainFilter[0], &sidechainFilter[1], &preFilter, &postFilter, &tubeLowPass })
        s->clearState();
    for (auto* s : { &colourHighPass[0], &colourHighPass[1], &tubeHighPass })
        s->clearState();
    V = 0.0;
    // One megohm is what the cell curve gives for a control value of 0, and it makes the compress
    // gain 1.068e6 / 1.068e6 = 1.
    R = 1.0e6f;
    gainReduction.store (0.0f);
    readingState = 0.0f;
    harmonicLevel.store (0.0f);
}

void OpticalLevelerChannel::tubeStage (float* block) noexcept
{
    preFilter.processBlock (block);
    // gainBuffer is only scratch space here. process() of the same unit overwrites it, so the tube
    // stage has to be finished before that call.
    float* s = gainBuffer.data;
    blockCopyScaled (s, block, h * tubeDriveFactor);
    tubeLowPass.processBlock (s);
    tubeClipper.processType1 (s, sampleBlockSize);
    tubeHighPass.processBlock (s);
    // The clipped, filtered copy is added to the pre-filtered signal rather than replacing it, so
    // h sets the amount of added harmonics.
    blockAccumulate (block, s);
    postFilter.processBlock (block);

    // This is a leaky sum, not a peak hold: a steady peak P settles at 0.5 * P * 0.995 / 0.005,
    // about 99.5 * P. Above 48 kHz blocks come more often, hence the slower leak. Tiny values snap
    // to 0 so that the decay ends.
    const float kh = sampleRate <= 48000.0f ? 0.995f : 0.9978f;
    float level = (blockAbsPeak (s) * 0.5f + harmonicLevel.load()) * kh;
    if (level < 1e-8f)
        level = 0.0f;
    harmonicLevel.store (level);
}

// The cell resistance left by one sample sets the gain of the next, which makes the detector a
// feedback loop. In-place use works because the colour block is filled before the output is
// written, but in1 must not share memory with out0, which is complete before in1 is read.
void OpticalLevelerChannel::process (float* out0, float* out1, const float* in0, const float* in1,
                                     const float* detect0, const float* detect1) noexcept
{
    const bool stereo = channelCount >= 2;
    const float g = drive.step();
    const float m = makeup.step();

    sidechainFilter[0].processBlockTo (detectLeft.data, detect0);
    if (stereo)
    {
        sidechainFilter[1].processBlockTo (detectRight.data, detect1);
        // Both channels follow the louder rectified side, so they get the same gain and the stereo
        // image does not shift.
        for (int i = 0; i < sampleBlockSize; ++i)
            detectLeft[i] = std::max (std::fabs (detectLeft[i]), std::fabs (detectRight[i]));
    }
    else
    {
        blockAbs (detectLeft.data);
    }

    // Falls from 2700 at no peak reduction to 810 at full. In limit mode it is added to r, so the
    // detector keeps more signal as the cell conducts: at r = 1000 and peakReduction 0.5 driveGain
    // is about 0.041, against 0.015 in compress mode.
    const float p = (1.0f - 0.7f * peakReduction) * 2700.0f;
    const double fs = sampleRate;
    float r = R;
    double v = V;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        float gain, driveGain;
        if (limit != 0)
        {
            gain = 1.086f * r / (r + 68000.0f);
            driveGain = 1.068f * (p + r) / (r + 2700.0f + 68000.0f);
        }
        else
        {
            gain = driveGain = 1.068f * r / (r + 68000.0f);
        }
        gainBuffer[i] = gain;

        const double e = static_cast<double> (driveGain * detectLeft[i] * g) - v;
        double coefficient;
        // Attack applies while the detector is above the state. Release slows as the state drains:
        // between 0.57 and 0.47 its time runs from 1 s through about 3.2 s at 0.52 to 10 s,
        // meeting both fixed times when k is 1.
        if (e >= 0.0)
            coefficient = attack;
        else if (v > 0.57)
            coefficient = fastRelease;
        else if (v > 0.47)
            coefficient = 1.0 - std::pow (10.0, -2.0 / (fs * std::pow (10.0, (0.57 - v) * 10.0)));
        else
            coefficient = slowRelease;
        v += e * coefficient;

        const float y = detectorClipper.softThresholdSample (static_cast<float> (v));
        cellBuffer[i] = y;
        // Maps 0 to 1 megohm and 1 to 1 kilohm on a logarithmic curve; y = 0.5 gives about 11.5
        // kilohm, a compress gain near 0.154 or -16 dB. Two branches are needed because a negative
        // base raised to 1.5 is NaN.
        r = y < 1.0f ? 1000.0f * std::pow (1000.0f, std::pow (1.0f - y, 1.5f))
                     : 1000.0f * std::pow (1000.0f, -std::pow (y - 1.0f, 1.5f));
    }
    R = r;
    // The floor stops the state decaying into denormal numbers during long silence.
    V = v < 1e-6 ? 1e-6 : v;

    // Samples the gain at the start of the block, without make-up. More reduction moves the
    // reading down at a limited linear rate, and recovery is exponential.
    const float x = 20.0f * std::log10 (gainBuffer[0]);
    float s = readingState;
    if (s > x)
        s = std::max (s - fallStep, x);
    else
        s += (x - s) * riseCoefficient;
    readingState = s;
    gainReduction.store (s);

    // The control value scales the high-passed colour, so an idle cell adds none.
    blockScale (cellBuffer.data, colourFactor);

    SampleBlock colour;
    colourHighPass[0].processBlockTo (colour.data, in0);
    for (int i = 0; i < sampleBlockSize; ++i)
        out0[i] = (in0[i] + colour[i] * cellBuffer[i]) * gainBuffer[i] * m;
    if (stereo)
    {
        colourHighPass[1].processBlockTo (colour.data, in1);
        for (int i = 0; i < sampleBlockSize; ++i)
            out1[i] = (in1[i] + colour[i] * cellBuffer[i]) * gainBuffer[i] * m;
    }
}

//==============================================================================
OpticalLeveler::OpticalLeveler()
{
    for (auto& unit : units)
        unit.prepare (44100.0f, 2);
    for (auto& o : slices.oversamplers)
        o.factor = 2;
    // Narrows units 1 and 2 to one channel each, which the first loop had prepared with two.
    prepare (2, 2, 44100.0f);
    for (auto& unit : units)
        unit.reset();
    for (auto& o : slices.oversamplers)
        o.reset();
    for (auto& meter : meters)
        meter.setMode (0);
}

void OpticalLeveler::prepare (int newInputs, int, float newRate)
{
    // Pending values go in first, so a posted oversampling factor already counts in the rate that
    // prepare_() computes.
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    numInputs = std::clamp (newInputs, 1, 2);
    sampleRate = newRate;
    inputsShown.store (numInputs, std::memory_order_release);
    prepare_();
}

// Everything in the core runs at the oversampled rate, for example 48000 * 4 = 192000. Units 1 and
// 2 stay mono because each handles one channel, or mid or side.
void OpticalLeveler::prepare_() noexcept
{
    const float rate = sampleRate * static_cast<float> (factor);
    units[0].prepare (rate, numInputs);
    units[1].prepare (rate, 1);
    units[2].prepare (rate, 1);
    for (auto& meter : meters)
        meter.setSampleRate (rate);
}

void OpticalLeveler::reset()
{
    // Only raises the request; filters and cells keep their state until the next process() call
    // takes it.
    resetRequest.raise();
}

void OpticalLeveler::setActive (int state)
{
    active = state;
    activeState.store (state, std::memory_order_release);
}

const ParameterDescriptor* OpticalLeveler::getInfo (EffectInfo& info)
{
    // Uses the factor last requested, so the latency can change before the audio thread has
    // rebuilt for it.
    const int f = factorShown.load (std::memory_order_acquire);
    info.parameterTable = OpticalLevelerParameterTable;
    info.parameterCount = OpticalLevelerParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = f == 4 ? 4 : f == 2 ? 3 : 0;
    return OpticalLevelerParameterTable;
}

float OpticalLeveler::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, OpticalLevelerParameterTable, OpticalLevelerParameterCount,
                                  index, queryOnly, normalised);
}

// Returns the normalised value, or -1 for an index outside the table. A non-zero queryOnly
// converts without posting anything.
float OpticalLeveler::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= OpticalLevelerParameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&OpticalLevelerParameterTable[index], plain);
    if (queryOnly == 0)
    {
        // The thresholds must match case 17 of apply_(), or the reported latency would belong to
        // another factor: 0, 1 and 2 mean 1x, 2x and 4x.
        if (index == 17)
            factorShown.store (plain > 1.5f ? 4 : plain > 0.5f ? 2 : 1, std::memory_order_release);
        mailbox.post (index, plain);
    }
    return n;
}

void OpticalLeveler::apply_ (int index, float v) noexcept
{
    const float n = parameterPlainToNormalised (&OpticalLevelerParameterTable[index], v);
    // The two pieces meet at n = 0.1, where 28 * 0.1 - 5.8 = -3 dB is 0.708 and 7.07 * 0.1 is
    // 0.707. The linear piece reaches exact silence at 0; the top is 22.2 dB.
    auto makeupValue = [n] { return n >= 0.1f ? gainFromDb (28.0f * n - 5.8f) : 7.07f * n; };

    switch (index)
    {
        // The main controls feed unit 0 and unit 1 together, so the linked and mid units hold the
        // same settings when the mode changes.
        case 0:
            units[0].makeup.setValue (makeupValue());
            units[1].makeup.setValue (makeupValue());
            break;
        case 1:
            for (int u : { 0, 1 })
            {
                units[u].drive.setValue (gainFromDb (34.0f * n));
                units[u].peakReduction = n;
            }
            break;
        case 2: units[0].limit = units[1].limit = static_cast<int> (v); break;
        case 3: units[2].makeup.setValue (makeupValue()); break;
        case 4: units[2].drive.setValue (gainFromDb (34.0f * n)); units[2].peakReduction = n; break;
        case 5: units[2].limit = static_cast<int> (v); break;
        case 6:
            for (auto& unit : units)
            {
                unit.model = static_cast<int> (v);
                unit.configure();
            }
            break;
        case 7: inputLevel.setValue (gainFromDb (v)); inputLevel.snap(); break;
        case 8: midSide = v > 0.5f; midSideShown.store (midSide, std::memory_order_release); break;
        case 9:
            for (auto& unit : units)
                unit.setSidechain (n);
            break;
        case 10: parallelMix.setValue (n); parallelMix.snap(); break;
        case 11: outputLevel.setValue (gainFromDb (v)); outputLevel.snap(); break;
        case 12:
            for (auto& meter : meters)
                meter.setCalibration (v);
            break;
        case 13:
            for (auto& meter : meters)
                meter.setCeilingDb (v);
            break;
        case 14:
            // Unit 0 is left out because its tube stage does not run. The lowest thousandth of the
            // range gives 0.02, about -34 dB, instead of -15 dB.
            units[1].h = units[2].h = n >= 0.001f ? gainFromDb (v) : 0.02f;
            break;
        case 15: midSolo = v > 0.5f; modelkit::setSoloScales (units[1].makeup, units[2].makeup, midSolo, sideSolo); break;
        case 16: sideSolo = v > 0.5f; modelkit::setSoloScales (units[1].makeup, units[2].makeup, midSolo, sideSolo); break;
        case 17:
        {
            const int newFactor = v > 1.5f ? 4 : v > 0.5f ? 2 : 1;
            if (newFactor != factor)
                for (auto& o : slices.oversamplers)
                    o.reset();  // the filters start from silence at the new factor
            if (newFactor > 1)
                for (auto& o : slices.oversamplers)
                    o.factor = newFactor;
            // prepare_() reads factor, so the assignment has to come first. The oversamplers keep
            // their last factor when oversampling is switched off.
            factor = newFactor;
            prepare_();
            break;
        }
        case 18:
            for (auto& unit : units)
            {
                // A modifier of -1, 0 or 1 gives k = 0.25, 1 or 4.
                unit.k = std::pow (2.0f, 2.0f * v);
                unit.configure();
            }
            break;
        default: break;
    }
}

//==============================================================================
void OpticalLeveler::processCore_ (SampleBlock* outputs, const SampleBlock* inputs, int sc) noexcept
{
    const bool stereo = numInputs >= 2;
    work[0] = inputs[0];
    units[1].tubeStage (work[0].data);
    if (stereo)
    {
        work[1] = inputs[1];
        units[2].tubeStage (work[1].data);
    }

    // A single input takes this path even with mid/side switched on.
    if (! midSide || ! stereo)
    {
        meters[0].processBlock (work[0].data);
        if (stereo)
            meters[1].processBlock (work[1].data);
        // Sidechain blocks follow the main inputs. In stereo one sidechain channel gives inputs[2]
        // to both detectors, and two give inputs[2] and inputs[3].
        const float* det0 = sc > 0 ? inputs[numInputs].data : work[0].data;
        const float* det1 = stereo ? (sc > 0 ? inputs[sc + 1].data : work[1].data) : nullptr;
        units[0].process (outputs[0].data, stereo ? outputs[1].data : nullptr, work[0].data,
                          stereo ? work[1].data : nullptr, det0, det1);
        meters[2].processBlock (outputs[0].data);
        if (stereo)
            meters[3].processBlock (outputs[1].data);
        return;
    }

    SampleBlock& m = msBlocks[0];
    SampleBlock& s = msBlocks[1];
    SampleBlock& dm = msBlocks[2];
    SampleBlock& ds = msBlocks[3];
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        // Side enters its unit at four times the level of the mid scaling and is multiplied by
        // 0.25 afterwards. At unity gain, 0.6 and 0.2 become m = 0.4 and s = 0.8, then s = 0.2,
        // and the sum and difference return 0.6 and 0.2.
        m[i] = (work[0][i] + work[1][i]) * 0.5f;
        s[i] = (work[0][i] - work[1][i]) * 2.0f;
        if (sc == 1)
            dm[i] = ds[i] = inputs[2][i];
        else if (sc >= 2)
        {
            dm[i] = (inputs[2][i] + inputs[3][i]) * 0.5f;
            ds[i] = (inputs[2][i] - inputs[3][i]) * 2.0f;
        }
    }
    meters[0].processBlock (m.data);
    meters[1].processBlock (s.data);
    units[1].process (m.data, nullptr, m.data, nullptr, sc > 0 ? dm.data : m.data, nullptr);
    units[2].process (s.data, nullptr, s.data, nullptr, sc > 0 ? ds.data : s.data, nullptr);
    blockScale (s.data, 0.25f);
    meters[2].processBlock (m.data);
    meters[3].processBlock (s.data);
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        outputs[0][i] = m[i] + s[i];
        outputs[1][i] = m[i] - s[i];
    }
}

void OpticalLeveler::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    if (resetRequest.take())
    {
        for (auto& unit : units)
            unit.reset();
        for (auto& o : slices.oversamplers)
            o.reset();
    }

    // The smoothers step before the inactive check, so they keep moving while the effect is
    // bypassed.
    const float in = inputLevel.step();
    const float level = outputLevel.step();
    const float p = parallelMix.step();
    // Two main inputs plus two sidechain channels fill the four scaled blocks, so a higher count
    // would overrun them.
    const int sc = std::clamp (sidechainChannels, 0, 2);

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        modelkit::passInactive (meters, slices, factor, outputs, inputs, numInputs);
        return;
    }

    const int count = numInputs + sc;
    for (int c = 0; c < count; ++c)
        blockCopyScaled (scaled[c].data, inputs[c].data, in);

    if (factor == 1)
        processCore_ (outputs, scaled, sc);
    else
        slices.process (factor, outputs, scaled, count, numInputs,
                        [this, sc] (SampleBlock* sliceOut, const SampleBlock* sliceIn)
                        { processCore_ (sliceOut, sliceIn, sc); });

    slices.mixParallel (factor, outputs, scaled, numInputs, level, p);
    meters.publish();
}

void OpticalLeveler::decayMeters (int milliseconds)
{
    meters.decayMilliseconds (milliseconds);
}

float OpticalLeveler::getMeterValue (int index)
{
    const bool stereo = inputsShown.load (std::memory_order_acquire) >= 2;
    const bool ms = midSideShown.load (std::memory_order_acquire);
    // Reading also fades the stored level by 2 %, so the display falls faster when polled more
    // often. Levels below 1e-5 report -1000; otherwise 1 reads 0 and 10 reads 7.
    auto harmonics = [] (OpticalLevelerChannel& unit)
    {
        const float l = unit.harmonicLevel.load() * 0.98f;
        unit.harmonicLevel.store (l);
        return l < 1e-5f ? -1000.0f : 7.0f * std::log10 (l);
    };

    switch (index)
    {
        case 0: return (ms ? units[1] : units[0]).gainReduction.readThenScale (0.96f);
        case 1: return ms ? units[2].gainReduction.readThenScale (0.96f) : 0.0f;
        case 2: return meters.pairDb (0, ms, stereo);
        case 3: return ms ? meters.shownDb (1) : 0.0f;
        case 4: return meters.pairDb (2, ms, stereo);
        case 5: return ms ? meters.shownDb (3) : 0.0f;
        case 6: return harmonics (units[1]);
        case 7: return harmonics (units[2]);
        default: return 0.0f;
    }
}
