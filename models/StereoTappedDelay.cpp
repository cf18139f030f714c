/*
 * Applies posted settings and runs a two-line, six-tap delay in blocks of 32 samples. A block
 * first takes the waiting requests, then moves the fade, works out the clock, adds the previous
 * block's regeneration to the faded input, colours the sum, writes it to the lines and reads the
 * taps. The feedback loop thus runs through work, the lines and regen, and closes one call later.
 * Changes of delay mode, scale and quantize stay pending until the fade reaches zero, so
 * appliedDelayMode and appliedScale describe what is sounding rather than what was last asked for.
 */
#include "models/StereoTappedDelay.h"

#include <algorithm>
#include <iterator>
#include <cmath>

using modelkit::gainFromDb;
using modelkit::meterLevelDb;
using modelkit::standardSetNormalised;

const float StereoTappedDelay::irregularTaps[tapCount] = { 397.0f, 663.0f, 1195.0f, 1727.0f, 2791.0f, 3330.0f };
const float StereoTappedDelay::quantizedTaps[tapCount] = { 555.0f, 1110.0f, 1665.0f, 2220.0f, 2775.0f, 3330.0f };

namespace
{
    // Turns the four choices of parameter 36 into tap indices; setting 2, for example, regenerates
    // the tap at index 3.
    constexpr int regenTapBySetting[4] = { 0, 2, 3, 5 };
    constexpr int lineLength = 0x40000;
    // Two blocks (64 samples) below lineLength. The bound also keeps readDelay within a 32-bit
    // int: 262080 * 8192 is 2146959360, while 262144 * 8192 would be 2^31 and overflow.
    constexpr float longestRead = 262080.0f;

    // Copies coefficients and leaves the target's running state alone, so a design is calculated
    // once for the left channel and the right one continues without a break.
    void copyDesign (BiquadSection& to, const BiquadSection& from) noexcept
    {
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.b2 = from.b2;
        to.a1 = from.a1;
        to.a2 = from.a2;
    }

    void copyDesign (FirstOrderSection& to, const FirstOrderSection& from) noexcept
    {
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.a1 = from.a1;
    }
}

StereoTappedDelay::StereoTappedDelay()
{
    lines[0] = std::make_unique<DelayItem> (lineLength);
    lines[1] = std::make_unique<DelayItem> (lineLength);

    sweepShaper.setup (1, 0.8f, -0.8f, 0.5f, -0.5f);
    saturation.setup (1, 0.85f, -0.8f, 0.5f, -0.35f);
    sweepOscillator.setup (3, 0.5f, 0.5f);
    rateOscillator.setup (0, 0.5f, 0.5f);

    for (int k = 0; k < tapCount; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            // At the start the last tap alone sounds, and each line feeds its own side.
            tapGlide[k][ch] = SmoothedGain (k == tapCount - 1 ? 1.0f : 0.0f);
            assignment[k][ch] = ch;
        }

    inputMeter.setMode (1);
    inputMeter.inputGain = 0.12589255f;
    inputMeter.setCeilingDb (2.0f);

    prepare (1, 2, 44100.0f);
    // Set after prepare because its updateAge_ writes compressor parameters 2 and 3 as well; a
    // later updateAge_ replaces these two values again.
    compressor.setParameter (0, 0, 9.0f);
    compressor.setParameter (1, 0, 1.0f);
    compressor.setParameter (2, 0, 3.0f);
    compressor.setParameter (3, 0, -4.0f);
}

StereoTappedDelay::~StereoTappedDelay() = default;  // the lines are owned

void StereoTappedDelay::prepare (int newInputs, int newOutputs, float newRate)
{
    // Settings posted before this call are taken first, so the designs below are made from them at
    // the new rate.
    takeRequests_();

    numInputs = std::clamp (newInputs, 1, 2);
    // An output count of -1 means as many outputs as inputs.
    numOutputs = std::clamp (newOutputs == -1 ? numInputs : newOutputs, 1, 2);
    sampleRate = newRate;

    for (auto& s : inputHighPass)
        s.sampleRate = newRate;
    for (int ch = 0; ch < 2; ++ch)
        ageLowPass1[ch].sampleRate = ageLowPass2[ch].sampleRate = regenHiCut[ch].sampleRate = newRate;
    inputMeter.setSampleRate (newRate);

    const float blockRate = newRate / 32.0f;
    // These smoothers and both oscillators tick once per block, not once per sample, so at 48000
    // Hz their rate is 1500 Hz.
    rateSmoother.sampleRate = clockSmoother.sampleRate = blockRate;
    for (auto* lfo : { &sweepOscillator, &rateOscillator })
    {
        lfo->tickRate = blockRate;
        lfo->tickPeriod = 32.0f / newRate;
        lfo->setup (lfo->waveform, lfo->frequency, lfo->shape);
    }

    updateAge_();
    updateHiCut_();
    updateTapBases_();  // before the clock scale, which measures in them
    recomputeClockScale_();
    compressor.prepare (2, 2, newRate);
    publishTapTimes_();
}

void StereoTappedDelay::reset()
{
    resetRequest.raise();
}

void StereoTappedDelay::setActive (int state)
{
    active = state != 0 ? 1 : 0;
    activeState.store (active, std::memory_order_release);
}

// Clears signal history and restarts the oscillators; settings, tap glides and the fade stay as
// they are. The regen blocks must be cleared with the lines, or the next block would feed an old
// repeat into the empty lines.
void StereoTappedDelay::resetNow_() noexcept
{
    rateSmoother.clearState();
    clockSmoother.clearState();
    for (auto* lfo : { &sweepOscillator, &rateOscillator })
    {
        lfo->phase = 0;
        lfo->tick();
    }
    lines[0]->clear();
    lines[1]->clear();
    regen[0].fill (0);
    regen[1].fill (0);
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (std::begin (upState[ch]), std::end (upState[ch]), 0.0f);
        std::fill (std::begin (downState[ch]), std::end (downState[ch]), 0.0f);
        inputHighPass[ch].clearState();
        ageLowPass1[ch].clearState();
        ageLowPass2[ch].clearState();
        regenHiCut[ch].clearState();
    }
    inputMeter.reset();
    compressor.reset();
}

const ParameterDescriptor* StereoTappedDelay::getInfo (EffectInfo& info)
{
    info.parameterTable = StereoTappedDelayParameterTable;
    info.parameterCount = StereoTappedDelayParameterCount;
    info.kindCode = 1;
    info.tempoSynced = 1;
    info.latencySamples = 0;
    // Added to the value already in info, unlike the fields above, so the caller must have set it
    // beforehand.
    info.tailSamples += 131072;
    return StereoTappedDelayParameterTable;
}

float StereoTappedDelay::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return standardSetNormalised (*this, StereoTappedDelayParameterTable, StereoTappedDelayParameterCount,
                                  index, queryOnly, normalised);
}

float StereoTappedDelay::setParameter (int index, int queryOnly, float plain)
{
    return modelkit::postPlainParameter (mailbox, StereoTappedDelayParameterTable, StereoTappedDelayParameterCount, index, queryOnly, plain);
}

// The scale divides by the tempo, and an infinite scale would hang the halving loop in process,
// since half of infinity is still infinity.
void StereoTappedDelay::setTempo (float bpm)
{
    // A tempo of zero, below or not finite leaves the last usable one.
    if (std::isfinite (bpm) && bpm > 0.0f)
        postedTempo.post (bpm);
}

// Values are stored as they arrive and the designs they affect are only flagged, so several
// changes in one batch cost one design each. It runs at the start of process and of prepare, which
// is why those two must not overlap.
void StereoTappedDelay::takeRequests_() noexcept
{
    bool clock = false, hiCut = false, ageChanged = false;
    mailbox.deliver ([&] (int index, float v)
    {
        const float n = parameterPlainToNormalised (&StereoTappedDelayParameterTable[index], v);
        const int step = (int) (v + 0.5f);
        // Indices 8 to 19 belong to the left line and 20 to 31 to the right; even ones choose the
        // output side, odd ones the level. Index 23 gives ch 1 and k = (23 - 20) / 2 = 1, a level.
        if (index >= 8 && index <= 31)
        {
            const int ch = index >= 20 ? 1 : 0;
            const int k = (index - (ch == 0 ? 8 : 20)) / 2;
            if ((index % 2) == 0)
                assignment[k][ch] = step;
            else
                tapGlide[k][ch].setValue (v);
            return;
        }
        switch (index)
        {
            case 0: inputLevel.setValue (gainFromDb (v)); break;
            case 1: monoInput = v < 0.5f; break;
            case 2: dryLeft.setValue (n); break;
            case 3: dryRight.setValue (n); break;
            case 4: wetLeft.setValue (n); break;
            case 5: wetRight.setValue (n); break;
            case 6: outputLevel.setValue (gainFromDb (v)); break;
            case 7: age = 2.0f * n - 1.0f; ageChanged = true; break;
            case 32: regenOn = v > 0.5f; break;
            // Only starts the fade; the tap bases are rebuilt once it reaches zero, so the taps do
            // not move while audible.
            case 33: quantize = n; fadeState = 1; break;
            case 34: regenLevel = 0.7f * n; break;
            case 35: hiCutPosition = n; hiCut = true; break;
            case 36: regenTap = regenTapBySetting[std::clamp (step, 0, 3)]; clock = true; break;
            case 37: stereoMode = step; break;
            case 38: delayMode = step; clock = true; break;
            case 39: syncDivision = echomodel::syncDivisionOf (v); clock = true; break;
            case 40:
                fixedClock = 6.0f - v;
                // In mode 0 the fixed clock enters through clockSmoother and glides, so no fade is
                // needed. In the other modes it acts through the scale.
                if (appliedDelayMode != 0)
                    clock = true;
                break;
            case 41: cvMix = n; break;
            case 42: sweepPosition = n; break;
            case 43:
                if (n < 0.001f)
                {
                    rateDepth = 0.0f;
                    rateOscillator.setup (rateOscillator.waveform, 20.0f, rateOscillator.shape);
                }
                else
                {
                    // Rate and depth fall together as n rises: n = 1 gives frequency 0.5 and depth
                    // 0.16, while n near 0 approaches 20 and 0.6. The formula never reaches zero
                    // depth, hence the separate branch above.
                    rateDepth = (0.15f - 0.11f * std::sqrt (n)) * 4.0f;
                    rateOscillator.setup (rateOscillator.waveform, 0.5f * std::pow (40.0f, 1.0f - n), rateOscillator.shape);
                }
                break;
            default: break;
        }
    });

    float bpm = 0.0f;
    if (postedTempo.take (bpm))
    {
        tempo = bpm;
        clock = true;
    }
    if (ageChanged)
        updateAge_();
    if (hiCut)
        updateHiCut_();
    if (clock)
        recomputeClockScale_();

    const bool nowActive = (activeState.load (std::memory_order_acquire) != 0);
    if (nowActive != activeNow)
    {
        activeNow = nowActive;
        inputEnable.setValue (nowActive ? 1.0f : 0.0f);
    }
}

void StereoTappedDelay::updateAge_() noexcept
{
    const float a = age;
    inputHighPass[0].setHighPass (28.0f);
    copyDesign (inputHighPass[1], inputHighPass[0]);

    // Angular frequencies: at age 0 the two low-passes sit at about 9492 and 10600 Hz, and each
    // step of 1 in age divides or multiplies them by 2.1.
    const float w1 = std::pow (2.1f, -a) * 59639.996f;
    // The damping falls from 1.25 at age -1 to 0.6667 at age 0, where it meets the constant used
    // above zero without a step.
    const float k = a <= 0.0f ? 1.0f / (0.7f * a + 1.5f) : 0.6666667f;
    ageLowPass1[0].setAnalogMatched (0.0f, 0.0f, w1 * w1, 1.0f, k * w1, w1 * w1);
    copyDesign (ageLowPass1[1], ageLowPass1[0]);

    const float w2 = std::pow (2.1f, -a) * 66601.766f;
    ageLowPass2[0].setAnalogMatched (0.0f, 0.0f, w2 * w2, 1.0f, 1.6666666f * w2, w2 * w2);
    copyDesign (ageLowPass2[1], ageLowPass2[0]);

    compressor.setParameter (2, 0, a + 3.0f);
    compressor.setParameter (3, 0, 1.5f * a - 8.0f);

    rateSmoother.setLowPass (7.28f);
    clockSmoother.setLowPass (3.0f);
}

void StereoTappedDelay::updateHiCut_() noexcept
{
    const float n = hiCutPosition;
    const float p = std::pow (15.0f, 1.0f - n);
    // r1 and r2 act as the two parts of a divider that sum to 820000: n = 1 gives r1 = 8100, n = 0
    // gives 801900. The offset and the 0.98 factor keep both above zero.
    const float r1 = ((p - 1.0f) / 14.0f * 0.98f + 0.01f) * 810000.0f;
    const float r2 = 820000.0f - r1;
    float g = 1.0f - 0.4f * (1.0f - n);
    // The extra factor is 1 at n = 0.1, so the gain stays continuous there; at n = 0 it is 0.6 *
    // 0.7 = 0.42. g is also the network's gain at DC.
    if (n < 0.1f)
        g = g * (3.0f * n + 0.7f);
    regenHiCut[0].setAnalogMatched (0.0f, g * (4.0f * r1 + 0.0002f * r1 * r2), g * 20000.0f * (r1 + r2),
                                    1.08e-9f * r1 * r2, 4.108f * r2 + 0.108f * r1 + 0.0002f * r1 * r2,
                                    20000.0f * (r1 + r2));
    copyDesign (regenHiCut[1], regenHiCut[0]);
}

// Gives samples per clock unit. At 48000 Hz and quantize 0.5, tap 0 is (397 + 555) / 2 = 476, or
// 76.16 samples. The last tap is 3330 in both sets and does not move.
void StereoTappedDelay::updateTapBases_() noexcept
{
    for (int k = 0; k < tapCount; ++k)
        tapBase[k] = sampleRate * ((1.0f - quantize) * irregularTaps[k] + quantize * quantizedTaps[k]) / 300000.0f;
}

// In mode 2 the reference tap is made to last syncDivision whole notes: 0.25 at 120 bpm is 0.5 s,
// and 3330 / 300000 = 0.0111 s per unit gives a scale of about 45.05. The sample rate cancels out.
float StereoTappedDelay::clockScale_() const noexcept
{
    const float reference = regenTap == 3 ? tapBase[3] : tapBase[5];
    return delayMode == 2 ? syncDivision * 240.0f * sampleRate / tempo / reference : fixedClock * 30.0f;
}

void StereoTappedDelay::recomputeClockScale_() noexcept
{
    const float t = clockScale_();
    pendingScale = t;
    // A smaller difference starts no fade; the new value waits in pendingScale for the next one.
    if (std::fabs (t - appliedScale) > 0.001f || delayMode != appliedDelayMode)
        fadeState = 1;
}

// Publishes seconds without the sweep: in mode 0 a fixed clock of 2 puts the last tap at 2 *
// 0.0111 = 0.0222 s.
void StereoTappedDelay::publishTapTimes_() noexcept
{
    const float clock = appliedDelayMode == 0 ? fixedClock : appliedScale;
    for (int k = 0; k < tapCount; ++k)
        tapTimes[k].store (clock * tapBase[k] / sampleRate);
}

// Sits inside the feedback loop, so every repeat is filtered and saturated again. The oversampled
// buffer is shared by both channels, but the filter states are per channel.
void StereoTappedDelay::colourLine_ (int ch) noexcept
{
    float* x = work[ch].data;
    ageLowPass1[ch].processBlock (x);
    firUpsample2x (upState[ch], oversampled, x, 32);
    saturation.process (oversampled, 64);
    const float a = (age + 1.0f) * 2.5f;
    // At age -1 the factor a is 0 and this changes nothing. The squared term adds a DC offset,
    // which the high-pass further down has to remove before it can build up through regeneration.
    for (float& s : oversampled)
        s = s + a * s * s * (0.1f + 0.04f * s + 0.005f * s * s);
    halfBandDownsample2x (downState[ch], x, oversampled);
    inputHighPass[ch].processBlock (x);
    ageLowPass2[ch].processBlock (x);
}

void StereoTappedDelay::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    takeRequests_();
    if (resetRequest.take())
        resetNow_();

    // 1. Fade.
    bool jump = false;
    // State 1 fades out, 2 fades in, 0 rests. At 0.004 per block a full fade takes about 250
    // blocks, or 8000 samples. A change during a fade-in turns it round from the current gain. The
    // initial state is 1 at gain 0, so the first block jumps at once and sets readDelay.
    if (fadeState == 2)
    {
        fadeGain += 0.004f;
        if (fadeGain >= 1.0f)
        {
            fadeGain = 1.0f;
            fadeState = 0;
        }
    }
    else if (fadeState == 1)
    {
        fadeGain -= 0.004f;
        if (fadeGain <= 0.0f)
        {
            fadeState = 2;
            fadeGain = 0.0f;
            updateTapBases_();
            appliedDelayMode = delayMode;
            if (delayMode == 2)
                pendingScale = clockScale_();  // the reference tap measured in the new bases
            appliedScale = pendingScale;
            jump = true;
            publishTapTimes_();
        }
    }

    // 2. Tap normalisation.
    float glideSum = 0.0f;
    for (const auto& tap : tapGlide)
        glideSum += tap[0].current + tap[1].current;
    // The halved sum counts taps per channel: two full taps on both lines give s = 2 and a gain of
    // 2^-0.4, about 0.76. Below 1 nothing is boosted.
    const float s = 0.5f * glideSum;
    const float norm = s >= 1.0f ? std::pow (s, -0.4f) : 1.0f;

    // 3. Sweep rate.
    const float m = echomodel::tickSection (rateSmoother, rateOscillator.tick() * rateDepth);
    const float sweepRate = 0.04f * std::pow (250.0f, std::clamp (sweepPosition + m, 0.0f, 1.0f));
    sweepOscillator.setup (sweepOscillator.waveform, sweepRate, sweepOscillator.shape);

    // 4. Clock.
    float sweep = sweepOscillator.tick();
    sweepShaper.process (&sweep, 1);
    // In mode 0 cvMix crossfades from the fixed clock to a sweep centred on 3: mix 0.5, sweep 0
    // and fixed clock 2 give 1.5 + 1 = 2.5. Other modes carry the fixed part in appliedScale.
    float cv = (2.5f * sweep + 3.0f) * cvMix;
    if (appliedDelayMode == 0)
        cv += (1.0f - cvMix) * fixedClock;
    // Without this the clock would glide from its old value and bend the pitch during the fade-in.
    if (jump)
        echomodel::restSectionAt (clockSmoother, cv);
    const float c = echomodel::tickSection (clockSmoother, cv);

    // 5. Input.
    const float inGain = inputLevel.step();
    blockCopyScaled (work[0].data, inputs[0].data, inGain);
    blockCopyScaled (work[1].data, inputs[numInputs >= 2 ? 1 : 0].data, inGain);
    inputMeter.processStereoBlock (work);
    inputMeterOutput.store (inputMeter.output);

    // 6. Dry.
    const float outGain = outputLevel.step();
    // Overwrites the outputs, to which the wet signal is added at the end. The dry path is taken
    // before the fade and inputEnable, so neither touches it.
    blockCopyScaled (outputs[0].data, work[0].data, outGain * dryLeft.step());
    if (numOutputs >= 2)
        blockCopyScaled (outputs[1].data, work[1].data, outGain * dryRight.step());

    // 7. Delay input.
    const float x = inputEnable.step() * fadeGain;
    if (monoInput && numInputs >= 2)
    {
        for (int i = 0; i < sampleBlockSize; ++i)
            work[0][i] = (work[0][i] + work[1][i]) * 0.5f * x;
        work[1].copyFrom (work[0]);
    }
    else
    {
        blockScale (work[0].data, x);
        blockScale (work[1].data, x);
    }
    if (x < 1e-4f)
    {
        blockAccumulate (work[0].data, denormalGuardBlock().data);
        blockAccumulate (work[1].data, denormalGuardBlock().data);
    }

    // 8. Regeneration in.
    if (regenOn)
    {
        // The regen blocks come from the previous call. Mode 0 keeps the sides apart; otherwise a
        // delay mode other than 0 subtracts 0.3 of the opposite side (l = 1, r = 0 gives 1 and
        // -0.3), and delay mode 0 swaps the sides.
        if (stereoMode == 0)
        {
            blockAccumulate (work[0].data, regen[0].data);
            blockAccumulate (work[1].data, regen[1].data);
        }
        else if (appliedDelayMode != 0)
            for (int i = 0; i < sampleBlockSize; ++i)
            {
                const float l = regen[0][i], r = regen[1][i];
                work[0][i] += l - 0.3f * r;
                work[1][i] += r - 0.3f * l;
            }
        else
        {
            blockAccumulate (work[0].data, regen[1].data);
            blockAccumulate (work[1].data, regen[0].data);
        }
    }

    // 9, 10. Line colour, into the lines.
    for (int ch = 0; ch < 2; ++ch)
    {
        colourLine_ (ch);
        lines[ch]->writeBlock (work[ch].data);
        // From here work collects the tap mix, so it must be emptied after the line has been
        // written.
        work[ch].fill (0);
    }

    // 11. Taps.
    for (int k = 0; k < tapCount; ++k)
    {
        float d = c * tapBase[k];
        if (appliedDelayMode != 0)
            d = d + tapBase[k] * appliedScale;
        // Halving rather than clamping keeps a synced delay on a simple fraction of its length:
        // 300000 samples become 150000.
        while (d > longestRead)
            d = d * 0.5f;
        d = std::max (d, 32.0f);
        // readDelay counts in 1/8192 of a sample. On a jump it is set straight to the new length,
        // which is inaudible because fadeGain is 0.
        if (jump)
            readDelay[k][0] = readDelay[k][1] = (int) (d * 8192.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& glide = tapGlide[k][ch];
            float* target = work[std::clamp (assignment[k][ch], 0, 1)].data;
            // The regenerating tap is read at full gain even when its own level is zero, since the
            // loop needs it; the level applies only to the mix.
            if (k == regenTap && stereoMode != 2)
            {
                readDelay[k][ch] = lines[ch]->readBlockLinear (regen[ch].data, readDelay[k][ch], d, 1.0f);
                blockAccumulateScaled (target, regen[ch].data, glide.step());
            }
            else if (glide.step() > 0.0f)
                readDelay[k][ch] = lines[ch]->addBlockLinear (target, readDelay[k][ch], d, glide.current);
        }
    }

    // 12, 13. Normalisation; in stereo mode 2 the whole tap mix regenerates.
    blockScale (work[0].data, norm);
    blockScale (work[1].data, norm);
    if (stereoMode == 2)
    {
        regen[0].copyFrom (work[0]);
        regen[1].copyFrom (work[1]);
    }

    // 14. Regeneration gain and hi-cut.
    float r = regenLevel * (activeNow ? 1.0f : 0.334f) * fadeGain;
    if (stereoMode == 2)
    {
        if (appliedDelayMode != 0)
        {
            // The mix already contains norm once, so the loop gain falls as norm^1.5 here and as
            // norm^1.84 in delay mode 0, lowering feedback as more taps are added.
            r = r * std::sqrt (norm);
            if (cvMix < 0.05f)
                r = r * (4.0f * cvMix + 0.8f);
        }
        else
            r = r * std::pow (norm, 0.84f);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        blockScale (regen[ch].data, r);
        blockAccumulate (regen[ch].data, denormalGuardBlock().data);
        regenHiCut[ch].processBlock (regen[ch].data);
    }

    // 15, 16. The compressor stage, then the wet mix.
    compressor.process (compressed, work, 0);
    blockAccumulateScaled (outputs[0].data, compressed[0].data, wetLeft.step() * outGain * fadeGain);
    if (numOutputs >= 2)
        blockAccumulateScaled (outputs[1].data, compressed[1].data, wetRight.step() * outGain * fadeGain);
}

float StereoTappedDelay::getMeterValue (int index)
{
    if (index == 0)
        return meterLevelDb (inputMeterOutput.load());
    if (index >= 1 && index <= tapCount)
        return tapTimes[index - 1].load();
    // Returned for an index that has no reading; 1 to 6 give the tap times in seconds.
    return -1000.0f;
}
