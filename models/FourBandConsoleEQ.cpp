/*
 * Equalises one or two channels block by block through a low band and two mid bells, adds
 * distortion made from that result, then applies the high band and band limiting. Apart from the
 * gliding gains, a setter stores its value and then raises a bit for each design it affects.
 * Before touching audio, process carries out a pending reset, takes the bits, rebuilds those
 * sections on the left channel, copies them to the right and moves the gains on, so a block runs
 * with one set of coefficients. It then follows one of three routes: bypass, a single cued band or
 * the full chain.
 */
#include "models/FourBandConsoleEQ.h"

#include "models/ModelSupport.h"

#include "dsp/SectionCoefficients.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Settings pair a release store in the setter with an acquire load on the audio side. The
    // meter uses relaxed order instead, because no other data depends on it.
    constexpr auto acq = std::memory_order_acquire;
    constexpr auto rel = std::memory_order_release;

    // Band frequencies (Hz) at positions 0, 0.25, 0.5, 0.75 and 1: low, both mids, high.
    constexpr float frequencyPoints[3][5] = {
        { 50.0f, 100.0f, 200.0f, 300.0f, 400.0f },
        { 400.0f, 790.0f, 1450.0f, 2930.0f, 4900.0f },
        { 4900.0f, 7000.0f, 9800.0f, 12000.0f, 15000.0f },
    };

    /** Boost (positive) or cut in dB for a signed control deflection d (-1..1). */
    float gainDbOfDeflection (float d) noexcept
    {
        const float a = std::fabs (d);
        // Two straight pieces meeting at 6 dB, so the outer part of the travel is steeper. A
        // position of 0.9 is a deflection of 0.8 and gives 6 + 15 * 0.2 = 9 dB; full travel gives
        // 12 dB.
        const float db = a < 0.6f ? 10.0f * a : (a < 1.0f ? 6.0f + 15.0f * (a - 0.6f) : 12.0f);
        return d >= 0.0f ? db : -db;
    }

    /** A proportional-Q bell: wider when the gain is small. A cued bell is heard as a band-pass
        of the same centre and width, at the deflection 0.8. */
    void designBell (BiquadSection& s, float fs, float n, float freqHz, bool cued) noexcept
    {
        // A cued bell ignores its own gain position, so a band set flat can still be heard; 0.8
        // gives it 9 dB at the centre.
        const float d = cued ? 0.8f : (n - 0.5f) * 2.0f;
        const float db = gainDbOfDeflection (d);
        if (std::fabs (db) < 0.01f)
        {
            setUnity (s);
            return;
        }

        const float a = std::fabs (d);
        const float w = 6.2831855f * freqHz;
        // k is the damping, the inverse of Q. At full deflection Q is 0.92 + 0.21 = 1.13, while at
        // a deflection of 0.1 it is about 0.26, a much wider curve.
        const float k = 1.0f / (0.92f * std::pow (a, 1.3f) + 0.21f);
        const float G = std::pow (10.0f, std::fabs (db) / 20.0f);
        if (db >= 0.0f)
        {
            // Without the squared and constant terms in the numerator the response falls away on
            // both sides of the centre, where the gain is still G.
            if (cued)
                s.setAnalogCorrected (fs, 0.0f, G * k * w, 0.0f, 1.0f, k * w, w * w);
            else
                s.setAnalogCorrected (fs, 1.0f, G * k * w, w * w, 1.0f, k * w, w * w);
        }
        else
        {
            // A cut swaps the boost's numerator and denominator, so equal boost and cut settings
            // are mirror images in the analog prototype.
            s.setAnalogCorrected (fs, 1.0f, k * w, w * w, 1.0f, G * k * w, w * w);
        }
    }

    void copyToRight (BiquadSection& right, const BiquadSection& left) noexcept { copyCoefficients (right, left); }
}

//==============================================================================
float FourBandConsoleEQ::gainDbOfPosition (float n) noexcept
{
    return gainDbOfDeflection ((n - 0.5f) * 2.0f);
}

float FourBandConsoleEQ::frequencyOfPosition (int band, float p) noexcept
{
    const auto& points = frequencyPoints[std::clamp (band, 0, 2)];
    const float x = 4.0f * std::clamp (p, 0.0f, 1.0f);
    // Position 1 gives k = 4, which has no right-hand neighbour to interpolate towards, hence the
    // early return. For band 1 at 0.6, x is 2.4, so the result is 1450 + 1480 * 0.4 = 2042 Hz.
    const int k = static_cast<int> (x);
    if (k >= 4)
        return points[4];
    return points[k] + (points[k + 1] - points[k]) * (x - static_cast<float> (k));
}

//==============================================================================
FourBandConsoleEQ::FourBandConsoleEQ()
{
    clipper.setup (1, 1.4f, -1.4f, 0.7f, -0.7f);
    for (auto& o : oversamplers)
        o.factor = 2;
    // Every section gets a valid design here, so the object can process before the host has
    // prepared it with its own rate.
    prepare (2, 2, 44100.0f);
    reset();
}

FourBandConsoleEQ::~FourBandConsoleEQ() = default;

void FourBandConsoleEQ::prepare (int numInputs, int, float newSampleRate)
{
    channelCount.store (std::clamp (numInputs, 1, 2), rel);
    sampleRate = newSampleRate;
    for (auto& c : channels)
    {
        for (auto* s : { &c.low, &c.mid1, &c.mid2, &c.high, &c.bandLimitHighPass, &c.bandLimitLowPass, &c.harmonicsLowPass })
            s->sampleRate = newSampleRate;
        c.highPass11.sampleRate = newSampleRate;
    }

    // This filter depends on the rate alone and has no design bit, so it must be designed here;
    // nothing in process rebuilds it.
    channels[0].highPass11.setHighPass (11.0f);
    copyCoefficients (channels[1].highPass11, channels[0].highPass11);

    // Whatever was asked for so far is part of this full set of designs.
    requests.take();
    // The designs read these running copies, not the atomics, so both must be current before
    // makeDesigns_ is called.
    oversamplingRunning = oversamplingOn.load (acq);
    cueRunning = cue.load (acq);
    makeDesigns_ (designHigh | designMid1 | designMid2 | designLow | designBandLimit | designHarmonics);
}

void FourBandConsoleEQ::reset()
{
    meter.store (0.0f, std::memory_order_relaxed);
    resetRequest.raise();  // carried out by the audio thread before its next block
}

void FourBandConsoleEQ::setActive (int state)
{
    // Repeating the present state does nothing; only a change to 1 asks for a reset, so stale
    // filter states are not heard on return.
    if (state == activeState.load (acq))
        return;
    activeState.store (state, rel);
    active = state;
    if (state == 1)
        reset();
}

void FourBandConsoleEQ::clearStates_() noexcept
{
    for (auto& c : channels)
    {
        for (auto* s : { &c.low, &c.mid1, &c.mid2, &c.high, &c.bandLimitHighPass, &c.bandLimitLowPass, &c.harmonicsLowPass })
            s->clearState();
        c.highPass11.clearState();
    }
    for (auto& o : oversamplers)
        o.reset();
    meter.store (0.0f, std::memory_order_relaxed);
    lowGain.snap();  // the low band keeps its design until its next redesign
}

const ParameterDescriptor* FourBandConsoleEQ::getInfo (EffectInfo& info)
{
    info.parameterTable = FourBandConsoleEQParameterTable;
    info.parameterCount = FourBandConsoleEQParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    // Follows the setting last asked for, which the audio thread may not have switched to yet.
    info.latencySamples = oversamplingOn.load (acq) ? 3 : 0;
    return FourBandConsoleEQParameterTable;
}

//==============================================================================
float FourBandConsoleEQ::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, FourBandConsoleEQParameterTable, FourBandConsoleEQParameterCount,
                                            index, queryOnly, normalised);
}

float FourBandConsoleEQ::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= FourBandConsoleEQParameterCount)
        return -1.0f;

    const auto& d = FourBandConsoleEQParameterTable[index];
    plain = modelkit::orFallback (plain, d.minimum);
    // The normalised position is what the filter settings store and what the caller gets back,
    // also for a query, which changes nothing.
    const float n = parameterPlainToNormalised (&d, plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    switch (index)
    {
        // The two levels need no design bit: process reads their targets and steps the gains in
        // every block.
        case 0:  inputTarget.store (modelkit::gainFromDb (plain), rel); break;
        case 1:  outputTarget.store (modelkit::gainFromDb (plain), rel); break;
        // The value must be stored before the request is raised. The other way round, the audio
        // thread could take the request, design from the old value and leave the new one unused.
        case 2:  highFreq.store (n, rel); requests.request (designHigh); break;
        case 3:  highGain.store (n, rel); requests.request (designHigh); break;
        // For the bell and bypass switches the lower half of the range means on; band limiting and
        // oversampling below are on above 0.5.
        case 4:  highBell.store (n < 0.5f, rel); requests.request (designHigh); break;
        case 5:  highBypass.store (n < 0.5f, rel); requests.request (designHigh); break;
        case 6:  mid1Freq.store (n, rel); requests.request (designMid1); break;
        case 7:  mid1Gain.store (n, rel); requests.request (designMid1); break;
        case 8:  mid1Bypass.store (n < 0.5f, rel); requests.request (designMid1); break;
        case 9:  mid2Freq.store (n, rel); requests.request (designMid2); break;
        case 10: mid2Gain.store (n, rel); requests.request (designMid2); break;
        case 11: mid2Bypass.store (n < 0.5f, rel); requests.request (designMid2); break;
        case 12: lowFreq.store (n, rel); requests.request (designLow); break;
        // No request here: process redesigns the low band whenever a step of this glide reports a
        // change.
        case 13: lowGain.setTarget (n); break;
        case 14: lowBell.store (n < 0.5f, rel); requests.request (designLow); break;
        case 15: lowBypass.store (n < 0.5f, rel); requests.request (designLow); break;
        case 16: bandLimitOn.store (plain > 0.5f, rel); requests.request (designBandLimit); break;
        case 17:
            // Moving the cue affects two bands, the one leaving its cued shape and the one
            // entering it, so all four are redesigned.
            cue.store (static_cast<int> (plain), rel);
            requests.request (designHigh | designMid1 | designMid2 | designLow);
            break;
        case 18: oversamplingOn.store (plain > 0.5f, rel); requests.request (designHarmonics); break;
        default: break;
    }
    return n;
}

//==============================================================================
// Designs: made on the left channel's sections and copied to the right.

void FourBandConsoleEQ::designHigh_() noexcept
{
    auto& s = channels[0].high;
    // Cue numbers run upwards in frequency position: 1 low, 2 mid2, 3 mid1, 4 high. A cue
    // overrides the band's bypass.
    const bool cued = cueRunning == 4;
    if (highBypass.load (acq) && ! cued)
        setUnity (s);
    else
    {
        const float n = highGain.load (acq);
        const float f = frequencyOfPosition (2, highFreq.load (acq));
        if (highBell.load (acq))
            designBell (s, sampleRate, n, f, cued);
        else
        {
            const float db = gainDbOfPosition (n);
            // Smaller gains push the corner further below f. With f at 9800 Hz, 12 dB gives 9800 /
            // 1.2 = 8167 Hz and 6 dB about 4093 Hz. A cued shelf uses the same corner for its
            // high-pass.
            const float corner = f / (std::pow (10.0f, (12.0f - std::fabs (db)) / 20.0f) * 1.2f);
            FirstOrderSection shelf;
            shelf.sampleRate = sampleRate;
            if (cued)
                shelf.setHighPass (corner);
            else
                shelf.setHighShelf (corner, std::pow (10.0f, db / 20.0f));
            // The shelf is first order but is stored in the band's biquad, so the processing code
            // need not know which shape is selected.
            modelkit::setFromFirstOrder (s, shelf);
        }
    }
    copyToRight (channels[1].high, s);
}

void FourBandConsoleEQ::designMid_ (int which) noexcept
{
    auto& s = which == 1 ? channels[0].mid1 : channels[0].mid2;
    const bool cued = cueRunning == (which == 1 ? 3 : 2);
    const bool bypassed = (which == 1 ? mid1Bypass : mid2Bypass).load (acq);
    if (bypassed && ! cued)
        setUnity (s);
    else
        designBell (s, sampleRate, (which == 1 ? mid1Gain : mid2Gain).load (acq),
                    frequencyOfPosition (1, (which == 1 ? mid1Freq : mid2Freq).load (acq)), cued);
    copyToRight (which == 1 ? channels[1].mid1 : channels[1].mid2, s);
}

void FourBandConsoleEQ::designLow_() noexcept
{
    auto& s = channels[0].low;
    const bool cued = cueRunning == 1;
    if (lowBypass.load (acq) && ! cued)
        setUnity (s);
    else
    {
        // Uses the glide's present value, not its target, so repeated calls from process move the
        // band gradually.
        const float n = lowGain.current();
        const float f = frequencyOfPosition (0, lowFreq.load (acq));
        if (lowBell.load (acq))
            designBell (s, sampleRate, n, f, cued);
        else
        {
            const float db = gainDbOfPosition (n);
            // The reverse of the high shelf: smaller gains push the corner further above f. With f
            // at 200 Hz, 12 dB gives 220 Hz and 6 dB about 439 Hz.
            const float corner = f * std::pow (10.0f, (12.0f - std::fabs (db)) / 20.0f) * 1.1f;
            FirstOrderSection shelf;
            shelf.sampleRate = sampleRate;
            if (cued)
                shelf.setLowPass (corner);
            else
                shelf.setLowShelf (corner, std::pow (10.0f, db / 20.0f));
            modelkit::setFromFirstOrder (s, shelf);
        }
    }
    copyToRight (channels[1].low, s);
}

void FourBandConsoleEQ::designBandLimit_() noexcept
{
    auto& left = channels[0];
    if (bandLimitOn.load (acq))
    {
        left.bandLimitLowPass.setAnalogMatched (0.0f, 0.0f, 1.5790435e10f, 1.0f, 251320.0f, 1.5790435e10f);  // 20 kHz, Q 0.5
        left.bandLimitHighPass.setAnalogBilinear (1.0, 0.0, 0.0, 1.0, 376.98, 35528.48);                   // 30 Hz, Q 0.5
    }
    else
    {
        setUnity (left.bandLimitLowPass);
        setUnity (left.bandLimitHighPass);
    }
    copyToRight (channels[1].bandLimitLowPass, left.bandLimitLowPass);
    copyToRight (channels[1].bandLimitHighPass, left.bandLimitHighPass);
}

void FourBandConsoleEQ::designHarmonics_() noexcept
{
    // With oversampling this filter runs on the doubled samples, so its rate must double too. The
    // polynomial's fourth power reaches four times its input frequency: 16 kHz from 4 kHz, or 28
    // kHz from 7 kHz.
    const float rate = oversamplingRunning ? 2.0f * sampleRate : sampleRate;
    for (auto& c : channels)
        c.harmonicsLowPass.sampleRate = rate;
    channels[0].harmonicsLowPass.setLowPass (oversamplingRunning ? 7000.0f : 4000.0f, 1.42f);
    copyToRight (channels[1].harmonicsLowPass, channels[0].harmonicsLowPass);
}

void FourBandConsoleEQ::makeDesigns_ (unsigned designs) noexcept
{
    if (designs & designHigh) designHigh_();
    if (designs & designMid1) designMid_ (1);
    if (designs & designMid2) designMid_ (2);
    if (designs & designLow) designLow_();
    if (designs & designBandLimit) designBandLimit_();
    if (designs & designHarmonics) designHarmonics_();
}

//==============================================================================
void FourBandConsoleEQ::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    if (resetRequest.take())
        clearStates_();

    // Requests are taken before any setting is read. A setter that arrives in between leaves its
    // bit for the next block, so its change is not lost.
    unsigned designs = requests.take();
    cueRunning = cue.load (acq);
    if (const bool os = oversamplingOn.load (acq); os != oversamplingRunning)
    {
        // The rate of the harmonics path changes: start it, and the half-band filters, clean.
        oversamplingRunning = os;
        for (auto& o : oversamplers)
            o.reset();
        for (auto& c : channels)
            c.harmonicsLowPass.clearState();
        // The setter stores the switch before raising its bit, so a block can see the new rate
        // without the request. Adding the bit here keeps the low-pass from running with the other
        // rate's design.
        designs |= designHarmonics;
    }
    makeDesigns_ (designs);

    inputGain.setValue (inputTarget.load (acq));
    outputGain.setValue (outputTarget.load (acq));
    inputGain.step();
    outputGain.step();
    if (lowGain.step())
        designLow_();

    const int numChannels = channelCount.load (std::memory_order_relaxed);
    float m = meter.load (std::memory_order_relaxed);

    // Designs and gain glides above have already advanced, so bypass does not hold them back.
    // Neither this route nor the cue feeds the meter, which just decays.
    if (activeState.load (acq) == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (oversamplingRunning)
                oversamplers[ch].bypassBlock (outputs[ch], inputs[ch]);
            else
                outputs[ch].copyFrom (inputs[ch]);
        }
    }
    else if (cueRunning != 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& c = channels[ch];
            BiquadSection& band = cueRunning == 1 ? c.low : cueRunning == 2 ? c.mid2 : cueRunning == 3 ? c.mid1 : c.high;
            blockCopyScaled (outputs[ch].data, inputs[ch].data, inputGain.current);
            band.processBlock (outputs[ch].data);
            blockScale (outputs[ch].data, outputGain.current);
        }
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            processChannel_ (ch, outputs[ch], inputs[ch], m);
    }

    // The reading loses 1 percent per block, halving in about 69 blocks. The cut to zero ends the
    // long tail of ever smaller values.
    m *= 0.99f;
    if (m < 1e-8f)
        m = 0.0f;
    meter.store (m, std::memory_order_relaxed);
}

void FourBandConsoleEQ::processChannel_ (int ch, SampleBlock& out, const SampleBlock& in, float& m) noexcept
{
    auto& c = channels[ch];
    float* o = out.data;
    // The input is read only here; everything later works in the output buffer. scratch, work and
    // the clipper are shared by both channels, so channels must run one after the other.
    blockCopyScaled (o, in.data, inputGain.current);
    c.low.processBlock (o);
    c.mid1.processBlock (o);
    c.mid2.processBlock (o);

    // The harmonics: a low-passed, clipped copy through a low-order polynomial, added back.
    float* x = scratch.data;
    std::copy (o, o + sampleBlockSize, x);
    if (oversamplingRunning)
    {
        auto& os = oversamplers[ch];
        // Must come before downsample2x, which overwrites x with the harmonics.
        os.storeTail (x);
        os.upsample2x (work, x);
        // The doubled block is filtered as two ordinary blocks, earlier half first, because the
        // filter state carries from one to the next.
        c.harmonicsLowPass.processBlock (work);
        c.harmonicsLowPass.processBlock (work + sampleBlockSize);
        clipper.process (work, 2 * sampleBlockSize);
        // Only the left channel drives the meter, so stereo does not count twice. The peak is of
        // the squared, clipped signal, before the polynomial.
        if (ch == 0)
        {
            float peak = 0.0f;
            for (float w : work)
                peak = std::max (peak, w * w);
            m += 0.1f * peak;
        }
        for (float& w : work)
            w = 0.125f * w * w + 0.04f * w * w * w + 0.005f * w * w * w * w;
        os.downsample2x (x, work);
        // The direct signal is delayed before the harmonics are added to it; getInfo reports 3
        // samples for this path.
        os.delayBlock (out);
    }
    else
    {
        c.harmonicsLowPass.processBlock (x);
        clipper.process (x, sampleBlockSize);
        if (ch == 0)
        {
            float peak = 0.0f;
            for (int i = 0; i < sampleBlockSize; ++i)
                peak = std::max (peak, std::fabs (x[i] * x[i]));
            m += 0.1f * peak;
        }
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // 0.125·x² + 0.0375·x³ + 0.0046875·x⁴
            const float s = 0.125f * x[i] * x[i];
            // Sharing s saves multiplications. For x = 1, s is 0.125, v is 0.140625 and the result
            // 0.1671875, matching the sum of the three coefficients.
            const float v = s * (x[i] + s);
            x[i] = s + 0.3f * v;
        }
    }

    blockAccumulate (o, x);
    // The even powers are never negative and so add a steady offset, which this high-pass removes;
    // it has to follow the sum. The high band also comes after it, so its gain shapes the
    // harmonics but does not drive them, unlike the low and mid bands.
    c.highPass11.processBlock (o);
    c.high.processBlock (o);
    c.bandLimitHighPass.processBlock (o);
    c.bandLimitLowPass.processBlock (o);
    blockScale (o, outputGain.current);
}

float FourBandConsoleEQ::getMeterValue (int)
{
    // Stays at 0 up to a reading of 0.2 and reaches 1 at about 0.533. Squaring dims the lower
    // part: 0.4 gives 0.6, then 0.36.
    const float v = std::min (1.0f, 3.0f * std::max (0.0f, meter.load (std::memory_order_relaxed) - 0.2f));
    return v * v;
}
