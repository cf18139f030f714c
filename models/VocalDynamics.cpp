/*
 * Computes gain changes for three in-place dynamics stages: a band cut with a dynamic dip, a gated
 * compressor and a feedback limiter. Each gain worked out here comes from detection shared by the
 * channels and is applied equally to both, so the stereo image holds. Setters turn controls into
 * thresholds, exponents and coefficients, while process carries envelopes and filter states from
 * block to block. The time constants and filter designs depend on the rate, so prepare has to run
 * before process whenever the rate or channel count changes.
 */
#include "models/VocalDynamics.h"

#include "dsp/SectionCoefficients.h"
#include "models/VocalChainSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // One row per model. Ratio, attack and release (in seconds) drive the de-box, e becomes the
    // band filters' damping as 1 / e, so 0.4 gives 2.5, and the two esser times go to both
    // envelope followers of the de-esser.
    struct MultibandModel
    {
        float ratio, attack, release, e, esserAttack, esserRelease;
    };

    // setModel clamps its index to 0..5, so the row count and that clamp must change together.
    constexpr MultibandModel multibandModels[6] = {
        { 3.4f, 0.02f, 0.5f, 0.4f, 0.001f, 0.1f },
        { 3.4f, 0.02f, 0.5f, 1.0f, 0.001f, 0.1f },
        { 2.0f, 0.04f, 1.0f, 0.4f, 0.004f, 0.3f },
        { 3.4f, 0.08f, 0.5f, 0.4f, 0.015f, 0.1f },
        { 5.0f, 0.015f, 0.5f, 0.4f, 0.001f, 0.1f },
        { 3.4f, 0.005f, 0.2f, 0.4f, 0.001f, 0.05f },
    };

    /** The attack factor of the de-box and the gate: reaches 99 % in 1.05 times the time. */
    float attackCoefficient (float seconds, float rate) noexcept { return vocal::timeCoefficient (1.05f * seconds, rate); }

    /** The sum of the channels as a detector (a mono input counts twice). */
    void sumChannels (float* out, const SampleBlock* io, int channels) noexcept
    {
        // Doubling a mono input gives the same detector level as two identical channels, so a
        // threshold acts alike in both cases: a sample of 0.1 yields 0.2 either way.
        if (channels >= 2)
            blockAdd (out, io[0].data, io[1].data);
        else
            blockCopyScaled (out, io[0].data, 2.0f);
    }

    /** A listen position moved by step towards its target, stopping at it (and set to it
        once within 0.001). */
    float stepTowards (float position, float target, float step) noexcept
    {
        if (position < target)
            position = std::min (position + step, target);
        else if (position > target)
            position = std::max (position - step, target);
        return std::fabs (position - target) < 0.001f ? target : position;
    }
}

//==============================================================================
VocalMultiband::VocalMultiband() noexcept
{
    prepare (1, 44100.0f);
    reset();
}

void VocalMultiband::prepare (int newChannels, float newRate) noexcept
{
    channels = std::clamp (newChannels, 1, 2);
    rate = newRate;
    // The filter designs take no rate argument and rely on the section's own sampleRate, so it is
    // set before designDeBox_ and setDeEsserFrequency run.
    for (auto* s : { &detectorBand, &boxBand[0], &boxBand[1], &sideChain[0], &sideChain[1], &dip })
        s->sampleRate = rate;
    controlLowPass.sampleRate = rate;
    controlLowPass.setLowPass (700.0f);
    fullBand.prepare (channels, rate);
    sibilance.prepare (channels, rate);
    // The de-box position moves once per 32-sample block and the de-esser position once per
    // sample, hence the 32 here. Both cross from 0 to 1 in 0.1 s: at 44100 Hz that is about
    // 0.00726 per block or 0.000227 per sample.
    deBoxListenStep = 32.0f / (0.1f * rate);
    deEsserListenStep = 1.0f / (0.1f * rate);
    designDeBox_();
    setDeEsserFrequency (deEsserFreq);
}

// Drops the running state but keeps settings and coefficients. The listen positions and the level
// jump to their targets, so the first block after a reset starts without a fade.
void VocalMultiband::reset() noexcept
{
    for (auto* s : { &detectorBand, &boxBand[0], &boxBand[1], &sideChain[0], &sideChain[1], &dip })
        s->clearState();
    controlLowPass.clearState();
    fullBand.reset();
    sibilance.reset();
    for (auto& d : dipState)
        std::fill (std::begin (d), std::end (d), 0.0f);
    envelope = 0.0f;
    g = 1.0f;
    deBoxListen = deBoxListenTarget;
    deEsserListen = deEsserListenTarget;
    level.snap();
}

void VocalMultiband::setModel (int model) noexcept
{
    const auto& m = multibandModels[std::clamp (model, 0, 5)];
    // Above the threshold the gain is (envelope / threshold) ^ exponent. Ratio 3.4 gives -0.706,
    // so an envelope at twice the threshold yields a gain of 0.61: of 6 dB over, about 1.8 dB
    // remain.
    exponent = 1.0f / m.ratio - 1.0f;
    attackTime = m.attack;
    releaseTime = m.release;
    damping = 1.0f / m.e;
    for (auto* f : { &fullBand, &sibilance })
    {
        f->setAttackTime (m.esserAttack);
        f->setReleaseTime (m.esserRelease);
    }
    // The times and the damping stored above take effect only through this redesign.
    designDeBox_();
}

// Turns the stored times, frequency and damping into coefficients. The detector and both channel
// filters share one design, so the band that is measured is also the band that is cut.
void VocalMultiband::designDeBox_() noexcept
{
    attack = attackCoefficient (attackTime, rate);
    release = vocal::timeCoefficient (releaseTime, rate);
    detectorBand.setBandPass (deBoxFreq, damping);
    boxBand[0].setBandPass (deBoxFreq, damping);
    copyCoefficientsAndRate (boxBand[1], boxBand[0]);
}

// The control lowers the threshold by 1.5 dB per dB: 12 puts it at -18 dB, or 0.126. The
// reciprocal is kept so that the sample loop multiplies instead of dividing.
void VocalMultiband::setDeBoxAmount (float dB) noexcept
{
    threshold = std::pow (10.0f, -1.5f * dB / 20.0f);
    inverseThreshold = 1.0f / threshold;
}

void VocalMultiband::setDeBoxFrequency (float hz) noexcept
{
    deBoxFreq = hz;
    designDeBox_();
}

// k scales the detected sibilance into the depth of the dip. At 0 dB k is 0 and the dip is flat; 6
// dB gives a k of about 1.
void VocalMultiband::setDeEsserAmount (float dB) noexcept
{
    k = vocal::dbToGain (dB) - 1.0f;
}

void VocalMultiband::setDeEsserFrequency (float hz) noexcept
{
    deEsserFreq = hz;
    sideChain[0].setHighPass (hz, 1.42f);
    copyCoefficientsAndRate (sideChain[1], sideChain[0]);
}

// Follows the band-passed channel sum, derives one gain per sample and adds band * (gain - 1) to
// each channel. A gain of 1 leaves the signal unchanged; 0.6 takes away 40 % of its band part.
void VocalMultiband::deBox_ (SampleBlock* io) noexcept
{
    sumChannels (detector.data, io, channels);
    detectorBand.processBlock (detector.data);

    float e = envelope, gain = g;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float d = std::fabs (detector[i]);
        // The level is smoothed here and the gain again below. Attack serves a rising envelope but
        // a falling gain, so both move quickly when the band gets louder.
        e += (d - e) * (d > e ? attack : release);
        // The test also keeps a zero envelope away from pow, where the negative exponent would
        // give infinity.
        const float c = e > threshold ? std::pow (e * inverseThreshold, exponent) : 1.0f;
        gain += (c - gain) * (c < gain ? attack : release);
        factor[i] = gain - 1.0f;
    }
    envelope = e;
    g = gain;
    deBoxMeter.store (gain, std::memory_order_relaxed);

    const float position = deBoxListen;
    for (int c = 0; c < channels; ++c)
    {
        float* x = io[c].data;
        boxBand[c].processBlockTo (band.data, x);
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float out = x[i] + band[i] * factor[i];
            // Listening fades over to the detector signal, which is the filtered sum, so both
            // channels then carry the same sound.
            x[i] = out + (detector[i] - out) * position;
        }
    }
    deBoxListen = stepTowards (deBoxListen, deBoxListenTarget, deBoxListenStep);
}

// Weighs the high-passed level against the full level to get a control signal, then runs a dip
// whose depth follows it sample by sample. The control is common to both channels.
void VocalMultiband::deEss_ (SampleBlock* io) noexcept
{
    for (int c = 0; c < channels; ++c)
        sideChain[c].processBlockTo (side[c].data, io[c].data);
    // Both followers have to read their input before the loop below overwrites io.
    fullBand.processBlock (envelopeA, io);
    sibilance.processBlock (envelopeB, side);

    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float a = envelopeA[i];
        // Fades the control out for quiet input: the weight is 1 from an envelope of 0.025
        // upwards, and its square is 0.25 at 0.0125.
        const float loud = std::min (1.0f, 40.0f * a);
        // The ratio of the envelopes makes the detection independent of level; 1e-5 avoids a
        // division by zero and 0.1 is a dead zone. Envelopes of 0.1 and 0.05 give about 0.5 - 0.1
        // = 0.4.
        control[i] = std::max (0.0f, loud * loud * envelopeB[i] / (a + 1e-5f) - 0.1f);
    }
    controlLowPass.processBlock (control.data);
    deEsserMeter.store (1.0f + k * control[0], std::memory_order_relaxed);

    // A dip of depth 1/(1 + k·r) at w, designed per sample; each channel keeps its own state.
    const double w = twoPi * 1.8 * static_cast<double> (deEsserFreq);
    float listen = deEsserListen;
    const float target = deEsserListenTarget;
    const float step = listen < target ? deEsserListenStep : listen > target ? -deEsserListenStep : 0.0f;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        // Numerator and denominator differ only in the damping term, so the gain at the centre is
        // 1 / (1 + k * control): 0.4 with k = 1 gives 0.71, about -2.9 dB. The centre lies at 1.8
        // times deEsserFreq, 9 kHz for 5000.
        dip.setAnalogBilinear (1.0, w / 0.7, w * w, 1.0, (1.0 + k * control[i]) * w / 0.7, w * w);
        for (int c = 0; c < channels; ++c)
        {
            float* s = dipState[c];  // x1, x2, y1, y2
            const float x = io[c][i];
            // a1 and a2 are added, so the section must hold its feedback coefficients with the
            // sign already turned.
            const float y = dip.b0 * x + dip.b1 * s[0] + dip.b2 * s[1] + dip.a1 * s[2] + dip.a2 * s[3];
            s[1] = s[0];
            s[0] = x;
            s[3] = s[2];
            s[2] = y;
            io[c][i] = y * (1.0f - listen) + listen * side[c][i];
        }
        listen += step;
    }
    // The ramp is checked only once per block, so a last step past the target is pulled back here;
    // the sign of step tells from which side it came.
    if ((step > 0.0f && listen > target) || (step < 0.0f && listen < target))
        listen = target;
    deEsserListen = listen;
}

void VocalMultiband::process (SampleBlock* io) noexcept
{
    // The de-esser detects on the signal the de-box has already cut, so swapping the two changes
    // its control.
    deBox_ (io);
    deEss_ (io);
    const float l = level.step();
    for (int c = 0; c < channels; ++c)
        blockScale (io[c].data, l);
}

//==============================================================================
VocalCompressor::VocalCompressor()
{
    // Looks the parameter up by name. The setters further down use fixed indices instead and so
    // depend on the order of the parameter tables.
    auto setFet = [this] (const char* name, float plain)
    { fet.setParameter (vocal::parameterIndex (FetCompressorParameterTable, FetCompressorParameterCount, name), 0, plain); };
    auto setFetN = [this] (const char* name, float n)
    { fet.setNormalisedParameter (vocal::parameterIndex (FetCompressorParameterTable, FetCompressorParameterCount, name), 0, n); };
    setFet ("Input", -24.0f);
    setFet ("Output", 0.0f);
    setFetN ("Attack", 0.5f);
    setFetN ("Release", 0.5f);
    setFet ("Ratio", 2.0f);
    setFet ("Side Input", -24.0f);
    setFet ("Side Output", 0.0f);
    setFetN ("Side Attack", 0.5f);
    setFetN ("Side Release", 0.5f);
    setFet ("Side Ratio", 2.0f);
    setFet ("Mode", 0.0f);
    setFet ("Parallel", 100.0f);
    setFet ("Meter calibration", -14.0f);
    setFet ("Fondo scala meter", 3.0f);
    setFet ("Revision", 1.0f);
    setFet ("Master In Level", 0.0f);
    setFet ("Master Output", 0.0f);
    setFetN ("Harmonics", 0.0f);
    setFetN ("LF Sens", 0.0f);
    setFet ("Oversampling", 0.0f);

    for (int i = 0; i <= 8; ++i)
        optical.setParameter (i, 0, 0.0f);
    auto setOpt = [this] (const char* name, float plain)
    { optical.setParameter (vocal::parameterIndex (OpticalLevelerParameterTable, OpticalLevelerParameterCount, name), 0, plain); };
    optical.setNormalisedParameter (vocal::parameterIndex (OpticalLevelerParameterTable, OpticalLevelerParameterCount, "Sidechain"), 0, 0.0f);
    setOpt ("Parallel", 100.0f);
    setOpt ("Output", 0.0f);
    setOpt ("Meter calibration", -14.0f);
    setOpt ("Fondo scala meter", 3.0f);
    optical.setNormalisedParameter (vocal::parameterIndex (OpticalLevelerParameterTable, OpticalLevelerParameterCount, "Harmonics"), 0, 0.0f);
    setOpt ("Oversampling", 0.0f);
    setOpt ("Time Constant modifier", 0.0f);

    // current starts out null and process uses it unchecked, so it has to point at a compressor
    // before the first block.
    current.store (&fet);
    gateBand.setBandPass (500.0f, 1.0f);
    prepare (1, 44100.0f);
}

void VocalCompressor::prepare (int newChannels, float newRate) noexcept
{
    channels = std::clamp (newChannels, 1, 2);
    rate = newRate;
    gateBand.sampleRate = rate;
    gateBand.setBandPass (500.0f, 1.0f);
    gateAttack = attackCoefficient (0.002f, rate);
    gateRelease = vocal::timeCoefficient (0.3f, rate);
    fet.prepare (channels, channels, rate);
    optical.prepare (channels, channels, rate);
}

void VocalCompressor::reset() noexcept
{
    gateBand.clearState();
    gateEnvelope = 0.0f;
    gateGain = 1.0f;
    fet.reset();
    optical.reset();
}

// Sets up the chosen compressor, then makes it the active one. The optical cases leave timeBase
// alone, so the FET compressor keeps the base of its last model.
void VocalCompressor::setModel (int model) noexcept
{
    const int fetRevision = vocal::parameterIndex (FetCompressorParameterTable, FetCompressorParameterCount, "Revision");
    const int fetRatio = vocal::parameterIndex (FetCompressorParameterTable, FetCompressorParameterCount, "Ratio");
    const int opticalModel = vocal::parameterIndex (OpticalLevelerParameterTable, OpticalLevelerParameterCount, "Model");
    switch (model)
    {
        case 1: fet.setParameter (fetRevision, 0, 1.0f); fet.setParameter (fetRatio, 0, 3.0f); timeBase = 0.3f; break;
        case 2: fet.setParameter (fetRevision, 0, 0.0f); fet.setParameter (fetRatio, 0, 1.0f); timeBase = 0.5f; break;
        case 3: optical.setParameter (opticalModel, 0, 0.0f); break;
        case 4: optical.setParameter (opticalModel, 0, 1.0f); break;
        default: fet.setParameter (fetRevision, 0, 1.0f); fet.setParameter (fetRatio, 0, 0.0f); timeBase = 0.5f; break;
    }
    // Published after the parameter calls with release order, which pairs with the acquire load in
    // meterValue.
    current.store (model >= 3 ? static_cast<TEffect*> (&optical) : static_cast<TEffect*> (&fet), std::memory_order_release);
    applyTimes_();
}

// Drives the FET input up and takes back half of it at the output: v = 24 gives -6 dB in and -6 dB
// out. The optical compressor gets the same control as n, so a model change needs no new amount.
void VocalCompressor::setAmount (float v, float n) noexcept
{
    fet.setParameter (0, 0, v - 30.0f);       // "Input"
    fet.setParameter (1, 0, 6.0f - 0.5f * v); // "Output"
    optical.setNormalisedParameter (1, 0, 0.7f * n);         // "Peak Reduction"
    optical.setNormalisedParameter (0, 0, 0.4f * n + 0.2f);  // "Gain"
}

void VocalCompressor::setTime (float n) noexcept
{
    time = n;
    applyTimes_();
}

void VocalCompressor::applyTimes_() noexcept
{
    // Attack and release move apart from timeBase by the same distance: time 0.2 on a base of 0.5
    // gives 0.64 and 0.36.
    fet.setNormalisedParameter (2, 0, 0.7f * time + timeBase);  // "Attack"
    fet.setNormalisedParameter (3, 0, timeBase - 0.7f * time);  // "Release"
    optical.setParameter (18, 0, 2.0f * time - 1.0f);          // "Time Constant modifier"
}

void VocalCompressor::setLfSensitivity (float n) noexcept
{
    fet.setNormalisedParameter (20, 0, n);     // "LF Sens"
    optical.setNormalisedParameter (9, 0, n);  // "Sidechain"
}

void VocalCompressor::setLevel (float dB) noexcept
{
    fet.setParameter (18, 0, dB);      // "Master Output"
    optical.setParameter (11, 0, dB);  // "Output"
}

void VocalCompressor::setGate (float dB) noexcept
{
    // Settings at or below -59 dB switch the gate off. Its envelope and gain then stand still and
    // carry on from there once it is switched on again.
    gateOn = dB > -59.0f;
    gateThreshold = std::pow (10.0f, dB / 20.0f);
}

void VocalCompressor::process (SampleBlock* io) noexcept
{
    if (gateOn)
    {
        sumChannels (detector.data, io, channels);
        gateBand.processBlock (detector.data);
        const float inverse = 1.0f / gateThreshold;
        float e = gateEnvelope, gain = gateGain;
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float d = std::fabs (detector[i]);
            e += (d - e) * (d > e ? gateAttack : gateRelease);
            float c = 1.0f;
            if (e < gateThreshold)
            {
                const float r = e * inverse;
                // The cube makes a steep expander: an envelope at half the threshold gives a gain
                // of 0.125, so 6 dB under becomes 24 dB under.
                c = r * r * r;
            }
            gain += (c - gain) * (c < gain ? gateAttack : gateRelease);
            // The sample has been read by now, so its slot is reused to hold the gain for the
            // channel loop.
            detector[i] = gain;
        }
        gateEnvelope = e;
        gateGain = gain;
        const float* guard = denormalGuardBlock().data;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < sampleBlockSize; ++i)
                io[c][i] = (io[c][i] * detector[i] + guard[i]) * 1.5f;
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            blockScale (io[c].data, 1.5f);
    }

    // The compressor writes to io, so it gets its input from a copy.
    for (int c = 0; c < channels; ++c)
        scratch[c] = io[c];
    current.load (std::memory_order_relaxed)->process (io, scratch, 0);
    // Undoes the gain of 1.5 applied on both paths above, so the compressor sees about 3.5 dB more
    // level while the section stays at unity around it.
    for (int c = 0; c < channels; ++c)
        blockScale (io[c].data, 0.6666667f);
}

float VocalCompressor::meterValue() noexcept
{
    return current.load (std::memory_order_acquire)->getMeterValue (0);
}

//==============================================================================
VocalLimiter::VocalLimiter() noexcept
{
    clipper.setup (1, 0.995f, -0.995f, 0.85f, -0.85f);
    setThreshold (0.0f, 1.0f);
}

void VocalLimiter::prepare (int newChannels, float newRate) noexcept
{
    channels = std::clamp (newChannels, 1, 2);
    rate = newRate;
}

void VocalLimiter::reset() noexcept
{
    L = S1 = S2 = 0.0f;
    controlShown.store (0.0f, std::memory_order_relaxed);
}

// T carries a division by h, so with the control network empty T * h is just the threshold gain.
// For -6 dB and n = 0, h is 0.8 and T 2.49, together 2.0: a lower threshold drives the signal
// harder.
void VocalLimiter::setThreshold (float dB, float n) noexcept
{
    h = 0.15f * n + 0.8f;
    T = std::pow (10.0f, -dB / 20.0f) / h;
}

// Simulates the control voltage l one sample at a time. The detector reads the signal after the
// gain, so this is a feedback loop, and the louder channel sets the gain for both.
void VocalLimiter::process (SampleBlock* io) noexcept
{
    // One sample period divided by 1 uF: turns a current into a voltage step. k1 and k2 do the
    // same for the two slow capacitors, with time constants of 0.8 s and 2 s.
    const float charge = 1e6f / rate;
    const float k1 = 1e-5f / (8e-6f * rate);
    const float k2 = 1e-5f / (2e-5f * rate);
    float l = L, s1 = S1, s2 = S2;
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        // Gain falls exponentially with the control: l = 0.2 gives a factor of 0.37, about -8.7
        // dB.
        const float g = T * std::exp (-5.0f * l);
        float detector = std::fabs (io[0][i] *= g);
        if (channels >= 2)
            detector = std::max (detector, std::fabs (io[1][i] *= g));
        // Subtracting l makes the charging current shrink as the capacitor fills.
        const float o = detector - 0.8f - l;
        // 2.4545e-5 is 1 / 220k + 2 / 100k: the leak plus the flow out to both slow capacitors,
        // whose return flow is the s1 and s2 terms. Charging through 1 kohm takes about 1 ms.
        l = l + (1e-5f * s1 + 1e-5f * s2 + 0.001f * std::max (0.0f, o) - 2.4545e-5f * l) * charge;
        s1 = s1 + (l - s1) * k1;
        s2 = s2 + (l - s2) * k2;
    }
    L = l;
    S1 = s1;
    S2 = s2;
    controlShown.store (l, std::memory_order_relaxed);
    for (int c = 0; c < channels; ++c)
    {
        // Peaks that get through during the 1 ms charge are left to the clipper, so it has to come
        // after the output gain.
        blockScale (io[c].data, h);
        clipper.process (io[c].data, sampleBlockSize);
    }
}
