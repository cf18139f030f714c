/*
 * Passes audio through nine switchable sections in series and ends with master gains and peak
 * meters. A setter records the value in shown and mostly posts it to the mailbox; process delivers
 * the posts through apply_, then handles reset and tempo and runs the chain in place on work.
 * Microphone and tape sections run at 1, 2 or 4 times the sample rate, the rest at the plain rate.
 * Sections before space use the input channel count, space and later ones the output count.
 * Displays read atomics that the audio thread publishes, and the equaliser curve is worked out on
 * the caller's thread from shown.
 */
#include "models/ZorVocalProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr const ParameterDescriptor* table = ZorVocalProcessorParameterTable;
    constexpr int parameterCount = ZorVocalProcessorParameterCount;

    // Section indices (processing order and solo/mute set).
    enum Section { micSection, tapeSection, enhancerSection, multibandSection, compressorSection,
                   // The values also index peaks and states, and getMeterValue reaches them as a
                   // meter number divided by ten, so meter 40 is the compressor.
                   eqSection, spaceSection, delaySection, limiterSection };

    /** A position or frequency worked out from a caller's value, as an int: NaN reads 0 and
        values beyond the range of int are pinned to it (a plain conversion is undefined there). */
    int clampedToInt (double x) noexcept
    {
        if (! (x == x))
            return 0;
        // The limits of int are exact in double but not in float, so the clamp is done in double
        // before the cast.
        return static_cast<int> (std::clamp (x, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max()));
    }

    /** The section of a power (first) or solo (second) switch, -1 for other parameters. */
    int switchSection (int index, bool& solo) noexcept
    {
        // The solo switch directly follows its power switch, so index 26 is the solo of section 4.
        // solo is left untouched when -1 is returned.
        static constexpr int powers[9] = { 0, 6, 12, 17, 25, 32, 43, 50, 58 };
        for (int s = 0; s < 9; ++s)
        {
            if (index == powers[s] || index == powers[s] + 1)
            {
                solo = index == powers[s] + 1;
                return s;
            }
        }
        return -1;
    }

    // Anything under 1e-4, which is -80 dB, reads as -10000, so a silent block never reaches the
    // logarithm.
    float peakDb (float peak) noexcept { return peak < 1e-4f ? -10000.0f : 20.0f * std::log10 (peak); }
}

//==============================================================================
ZorVocalProcessor::ZorVocalProcessor()
    : tape (makeVocalTapeStage()),
      enhancer (makeVocalEnhancerStage()),
      delay (makeVocalEchoStage()),
      analyser (2048, 1, curvePoints, 20000.0f)
{
    sections.setSize (sectionCount);
    // The analyser may offer more bands than curvePoints; the rest are dropped so that loops over
    // bandCount stay within that size.
    bandCount = std::min (analyser.bandCount, curvePoints);
    std::copy (analyser.bandPositions, analyser.bandPositions + bandCount, bandPositions);

    // Every parameter starts at its plain value as built (0 dB levels, switches off unless
    // set below); the mailbox holds nothing yet.
    for (int i = 0; i < parameterCount; ++i)
    {
        // Zero, or the end of the range nearest to it: a range of 20 to 20000 starts at 20. The
        // ends are sorted first because std::clamp is undefined when the lower bound exceeds the
        // upper.
        float v = std::clamp (0.0f, std::min (table[i].minimum, table[i].maximum), std::max (table[i].minimum, table[i].maximum));
        shown[i].store (v, std::memory_order_relaxed);
    }
    for (int s : { 0, 6, 12, 17, 25, 32, 43, 50, 58 })
        shown[s].store (1.0f);  // every section runs as built
    // These stores only set what is reported and drawn. Nothing is posted, so the stages get their
    // own starting state from the calls further down, and a changed default has to be changed in
    // both places.
    shown[35].store (90.0f);
    shown[37].store (100.0f);
    shown[39].store (700.0f);
    shown[41].store (4000.0f);
    shown[65].store (1.0f);
    shown[46].store (3.0f);
    shown[72].store (100.0f);
    shown[29].store (0.0f);
    shown[71].store (-60.0f);

    // Set before prepareAll_, which takes channel counts and rate from these members.
    inputs = outputs = 1;
    sampleRate = 44100.0f;
    micPre.setGain (0.0f);
    micPre.setLevel (0.0f);
    multiband.setModel (0);
    compressor.setModel (0);
    compressor.setTime (0.5f);
    space.setAmount (0.3f);
    space.setWidth (0.0f);
    eqAfterDynamics = true;
    eq.apply (eqSettings);
    prepareAll_();
    space.prepare (outputs, sampleRate);
    resetAll_();
    publishStates_();
}

ZorVocalProcessor::~ZorVocalProcessor() = default;

//==============================================================================
void ZorVocalProcessor::prepare (int numInputs, int numOutputs, float newRate)
{
    // Changes still waiting are applied first, so that a new oversampling factor is in force when
    // the rates are worked out. This empties the mailbox just as process does, so the two calls
    // must not overlap.
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    inputs = std::clamp (numInputs, 1, 2);
    outputs = numOutputs == -1 ? inputs : std::clamp (numOutputs, 1, 2);
    sampleRate = newRate;
    // The rate is stored before the stale flag goes up, so a curve recomputed because of the flag
    // uses the new rate.
    rateShown.store (newRate, std::memory_order_release);
    curveStale.store (true, std::memory_order_release);
    prepareAll_();
    space.prepare (outputs, sampleRate);
}

void ZorVocalProcessor::prepareOversampled_() noexcept
{
    // Factor 4 at 48000 Hz prepares these two stages for 192000 Hz. They are kept apart from
    // prepareAll_ because a change of factor concerns them alone.
    const float rate = sampleRate * static_cast<float> (factor);
    micPre.prepare (rate);
    tape.prepare (inputs, rate);
}

// space is not in this list; both callers prepare it themselves afterwards. delay and limiter take
// the output count because they run after a mono signal has been spread to both channels.
void ZorVocalProcessor::prepareAll_() noexcept
{
    prepareOversampled_();
    enhancer.prepare (inputs, sampleRate);
    multiband.prepare (inputs, sampleRate);
    compressor.prepare (inputs, sampleRate);
    eq.prepare (sampleRate);
    delay.prepare (outputs, sampleRate);
    limiter.prepare (outputs, sampleRate);
    analyser.prepare (inputs, sampleRate);
}

void ZorVocalProcessor::reset()
{
    resetRequest.raise();
}

void ZorVocalProcessor::resetAll_() noexcept
{
    micPre.reset();
    tape.reset();
    enhancer.reset();
    multiband.reset();
    compressor.reset();
    eq.reset();
    space.reset();
    delay.reset();
    limiter.reset();
    analyser.reset();
    for (auto& o : oversamplers)
        o.reset();
    // The masters jump to their targets, so no glide is left over from before the reset.
    masterLeft.snap();
    masterRight.snap();
    // Both copies are cleared, because process refreshes the shown one only while the compressor
    // section runs.
    heldInput = 0.0f;
    heldInputShown.store (0.0f, std::memory_order_relaxed);
    for (auto& p : peaks)
        p.clear();
    masterPeaks.clear();
    for (int k = 0; k < curvePoints; ++k)
        bandLevels[k].store (-1000.0f, std::memory_order_relaxed);
}

void ZorVocalProcessor::setActive (int state)
{
    // Repeating the current state must not cut off what is sounding, so only a change goes
    // further. A change to a non-zero state also asks for a reset; switching off does not.
    if (state == active)
        return;
    active = state;
    if (state != 0)
        resetRequest.raise();
    activeState.store (state, std::memory_order_release);
}

void ZorVocalProcessor::setTempo (float bpm)
{
    tempo.store (bpm, std::memory_order_release);
}

//==============================================================================
const ParameterDescriptor* ZorVocalProcessor::getInfo (EffectInfo& info)
{
    // factorShown is read because factor belongs to the audio thread. The latency is 4 samples at
    // factor 4, 3 at factor 2 and none at 1.
    const int f = factorShown.load (std::memory_order_acquire);
    info.parameterTable = table;
    info.parameterCount = parameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = f == 4 ? 4 : f == 2 ? 3 : 0;
    return table;
}

float ZorVocalProcessor::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    // A NaN position counts as 0. This call returns the plain value, while setParameter returns
    // the position.
    const float plain = parameterNormalisedToPlain (&table[index], normalised == normalised ? normalised : 0.0f);
    if (queryOnly == 0)
        setParameter (index, 0, plain);
    return plain;
}

float ZorVocalProcessor::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    // NaN is replaced before the conversion, since comparisons with it fail and a clamp could not
    // pin it.
    if (plain != plain)
        plain = table[index].minimum;
    const float n = parameterPlainToNormalised (&table[index], plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    shown[index].store (plain, std::memory_order_release);
    switch (index)
    {
        // This case and the next go straight to space on the caller's thread and return before the
        // post; apply_ has no case for either. The time factor arrives in percent, so 100 becomes
        // 1.
        case 45: space.loadResponse ((int) plain); return n;        // built here, swapped in there
        case 72: space.setTimeFactor (plain * 0.01f); return n;
        // Published at once, so getInfo reports the new latency before the audio thread has picked
        // up the change. The thresholds must stay equal to those in apply_.
        case 64: factorShown.store (plain > 1.5f ? 4 : plain > 0.5f ? 2 : 1, std::memory_order_release); break;
        default: break;
    }
    // These are the parameters computeCurve_ reads. The flag goes up after the value is stored, so
    // a curve redrawn because of it sees the new value.
    if ((index >= 34 && index <= 41) || index == 68)
        curveStale.store (true, std::memory_order_release);
    mailbox.post (index, plain);
    return n;
}

float ZorVocalProcessor::shownNormalised_ (int index) const noexcept
{
    // A local copy, because the conversion clamps its argument.
    float v = shown[index].load (std::memory_order_acquire);
    return parameterPlainToNormalised (&table[index], v);
}

void ZorVocalProcessor::applyEqualiser_() noexcept
{
    eq.apply (eqSettings);
}

void ZorVocalProcessor::apply_ (int index, float v) noexcept
{
    const float n = parameterPlainToNormalised (&table[index], v);
    // Bipolar form for the equaliser gains: positions 0, 0.5 and 1 become -1, 0 and 1.
    const float b = 2.0f * n - 1.0f;

    bool solo = false;
    const int section = switchSection (index, solo);
    if (section >= 0)
    {
        // A power switch is kept as its opposite, a mute, so power on clears the mute.
        if (solo)
            sections.setSolo (section, n > 0.5f);
        else
            sections.setMute (section, n < 0.5f);
        // The update comes first, so that the published states already include this switch.
        sections.update();
        publishStates_();
        return;
    }

    // The setters differ in what they take: the plain v, the position n, the bipolar b or a linear
    // gain. micPre.setLevel gets v as it is, for example, while tape.setLevel gets a gain made
    // from decibels. Check the setter before adding or moving a case.
    switch (index)
    {
        case 2: micPre.setModel ((int) v); break;
        case 3: micPre.setGain (v); break;
        case 4: micPre.setPhase (n > 0.5f); break;
        case 5: micPre.setLevel (v); break;
        case 66: micPre.setHighPass (v > 0.5f); break;

        case 8: tape.setModel ((int) v); break;
        case 9: tape.setAmount (v); break;
        case 10: tape.setBlend (n); break;
        case 11: tape.setLevel (vocal::dbToGain (v)); break;

        case 14: enhancer.setModel ((int) v); break;
        case 15: enhancer.setAmount (n); break;
        case 16: enhancer.setLevel (v); break;

        case 19: multiband.setModel ((int) v); break;
        case 20: multiband.setDeBoxAmount (v); break;
        case 21: multiband.setDeBoxFrequency (v); break;
        case 22: multiband.setDeEsserAmount (v); break;
        case 23: multiband.setDeEsserFrequency (v); break;
        case 24: multiband.setLevel (vocal::dbToGain (v)); break;
        case 69: multiband.setDeBoxListen (v > 0.5f); break;
        case 70: multiband.setDeEsserListen (v > 0.5f); break;

        case 27: compressor.setModel ((int) v); break;
        case 28: compressor.setAmount (v, n); break;
        case 29: compressor.setTime (n); break;
        case 30: compressor.setLfSensitivity (n); break;
        case 31: compressor.setLevel (v); break;
        case 71: compressor.setGate (v); break;

        // Each equaliser change goes into eqSettings and the whole set is applied again, so a
        // single change never loses the other values.
        case 34: eqSettings.model = (int) v; applyEqualiser_(); break;
        case 35: eqSettings.lowCutFreq = v; applyEqualiser_(); break;
        case 36: eqSettings.lowGain = b; applyEqualiser_(); break;
        case 37: eqSettings.lowFreq = v; applyEqualiser_(); break;
        case 38: eqSettings.midGain = b; applyEqualiser_(); break;
        case 39: eqSettings.midFreq = v; applyEqualiser_(); break;
        case 40: eqSettings.highGain = b; applyEqualiser_(); break;
        case 41: eqSettings.highFreq = v; applyEqualiser_(); break;
        case 68: eqSettings.lowCutOn = v > 0.5f; applyEqualiser_(); break;
        case 42: eq.setLevel (vocal::dbToGain (v)); break;
        // Changes only the place in process where the equaliser runs, before the multiband section
        // or after the compressor.
        case 65: eqAfterDynamics = n >= 0.5f; break;

        case 46: space.setAmount (n); break;
        case 47: space.setWidth (v); break;
        case 48: space.setTone (v); break;
        case 49: space.setLevel (vocal::dbToGain (v)); break;
        case 67: space.setDepth (v); break;

        case 52: delay.setModel ((int) v); break;
        case 53: delay.setAmount (n); break;
        case 54: delay.setTime (v); break;
        case 55: delay.setSyncSpeed (v); break;
        case 56: delay.setSync (v); break;
        case 57: delay.setLevel (v); break;

        case 60: limiter.setThreshold (v, n); break;
        case 61: masterLeft.setValue (vocal::dbToGain (v)); break;
        case 62: masterRight.setValue (vocal::dbToGain (v)); break;
        // The switch works the other way round: its lower half turns mono on.
        case 63: monoMaster = n < 0.5f; break;
        case 64:
        {
            // Plain values 0, 1 and 2 give factors 1, 2 and 4. An unchanged factor is skipped
            // below, because going on would clear the filters in the middle of a signal.
            const int newFactor = v > 1.5f ? 4 : v > 0.5f ? 2 : 1;
            if (newFactor != factor)
            {
                for (auto& o : oversamplers)
                {
                    o.reset();  // the filters start from silence at the new factor
                    // At factor 1 process bypasses the oversamplers, so they keep their previous
                    // factor.
                    if (newFactor > 1)
                        o.factor = newFactor;
                }
                // Set before the call, which computes the stage rates from it.
                factor = newFactor;
                prepareOversampled_();
            }
            break;
        }
        default: break;
    }
}

void ZorVocalProcessor::publishStates_() noexcept
{
    for (int s = 0; s < sectionCount; ++s)
        states[s].store (sections.getState (s), std::memory_order_relaxed);
}

//==============================================================================
void ZorVocalProcessor::record_ (int section, const SampleBlock* io, int channels) noexcept
{
    // A mono section records its one peak for both sides, so the right meter does not stay empty.
    const float left = blockAbsPeak (io[0].data);
    peaks[section].record (left, channels > 1 ? blockAbsPeak (io[1].data) : left);
}

void ZorVocalProcessor::runOversampled_ (SampleBlock* io) noexcept
{
    // Above factor 1 the resampling runs even with both sections off, so switching a section does
    // not change the delay of the path.
    const bool mic = sections.isActive (micSection), tapeOn = sections.isActive (tapeSection);
    if (factor == 1)
    {
        float* slices[2] = { io[0].data, io[1].data };
        if (mic)
            micPre.process (slices, inputs);
        if (tapeOn)
            tape.process (slices, inputs);
    }
    else
    {
        for (int c = 0; c < inputs; ++c)
        {
            if (factor == 4)
                oversamplers[c].upsample4x (buffers[c], io[c].data);
            else
                oversamplers[c].upsample2x (buffers[c], io[c].data);
        }
        // The stages take one block length at a time, so the longer buffer is handed over in
        // consecutive slices: at factor 4 they start at 0, 1, 2 and 3 times sampleBlockSize. The
        // order of the slices matters because the stages carry state from one to the next.
        for (int s = 0; s < factor; ++s)
        {
            float* slices[2] = { buffers[0] + s * sampleBlockSize, buffers[1] + s * sampleBlockSize };
            if (mic)
                micPre.process (slices, inputs);
            if (tapeOn)
                tape.process (slices, inputs);
        }
        for (int c = 0; c < inputs; ++c)
        {
            if (factor == 4)
                oversamplers[c].downsample4x (io[c].data, buffers[c]);
            else
                oversamplers[c].downsample2x (io[c].data, buffers[c]);
        }
    }
    // The meters of both sections read the signal at the chain's rate.
    if (mic)
        record_ (micSection, io, inputs);
    if (tapeOn)
        record_ (tapeSection, io, inputs);
}

void ZorVocalProcessor::process (SampleBlock* outs, SampleBlock* ins, int)
{
    mailbox.deliver ([this] (int index, float plain) { apply_ (index, plain); });
    // Taken after the delivery, so the masters snap to values that have just arrived and not to
    // the old ones.
    if (resetRequest.take())
        resetAll_();
    const float bpm = tempo.load (std::memory_order_acquire);
    // Zero, negative and NaN tempos fail the second test, and the delay keeps the last usable one.
    if (bpm != tempoApplied && bpm > 0.0f)
    {
        tempoApplied = bpm;
        delay.setTempo (bpm);
    }

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        // space is called once in every block, either here, through process, or through service
        // when its section is off.
        space.service();
        for (int c = 0; c < outputs; ++c)
        {
            // With fewer inputs than outputs the last input is repeated. Above factor 1 the copy
            // is delayed, as getInfo reports latency at those factors whether the chain is active
            // or not.
            outs[c].copyFrom (ins[std::min (c, inputs - 1)]);
            if (factor > 1)
                oversamplers[c].delayBlock (outs[c]);
        }
        return;
    }

    // The sections work in place, so they get a copy and the caller's input blocks stay unchanged.
    for (int c = 0; c < inputs; ++c)
        work[c] = ins[c];

    runOversampled_ (work);

    if (sections.isActive (enhancerSection))
    {
        enhancer.process (work, inputs);
        record_ (enhancerSection, work, inputs);
    }

    // The analyser sees the signal after the enhancer and ahead of equaliser and dynamics, and it
    // runs whichever sections are on.
    analyser.processBlock (work);
    // The bands are published only when the counter stands at 12, which spares the other blocks
    // the copying.
    if (analyser.stepCounter == 12)
        for (int k = 0; k < bandCount; ++k)
            bandLevels[k].store (analyser.bandLevels[k], std::memory_order_relaxed);

    // Read once for both places. The two conditions exclude each other, so the equaliser runs at
    // most once per block.
    const bool eqOn = sections.isActive (eqSection);
    if (eqOn && ! eqAfterDynamics)
    {
        eq.process (work, inputs);
        record_ (eqSection, work, inputs);
    }

    if (sections.isActive (multibandSection))
    {
        multiband.process (work);
        record_ (multibandSection, work, inputs);
    }

    if (sections.isActive (compressorSection))
    {
        // Measured before the compressor works on the block, so meter 42 shows its input, using
        // the louder channel.
        float peak = blockAbsPeak (work[0].data);
        if (inputs > 1)
            peak = std::max (peak, blockAbsPeak (work[1].data));
        // A higher peak is taken at once and a lower one approached slowly: from 1 with silence
        // following, the next value is 0.98. Above 48000 Hz blocks are shorter and more frequent,
        // so the step is halved.
        if (peak > heldInput)
            heldInput = peak;
        else
            heldInput += (peak - heldInput) * (sampleRate > 48000.0f ? 0.01f : 0.02f);
        // Ends the decay at a true zero. A value unequal to itself is NaN, which would otherwise
        // stay in the held value for good.
        if (heldInput < 1e-4f || heldInput != heldInput)
            heldInput = 0.0f;
        heldInputShown.store (heldInput, std::memory_order_relaxed);

        compressor.process (work);
        record_ (compressorSection, work, inputs);
    }

    if (eqOn && eqAfterDynamics)
    {
        eq.process (work, inputs);
        record_ (eqSection, work, inputs);
    }

    // From here on the chain works with the output count, so a mono signal must fill the second
    // channel before space reads it.
    if (inputs < outputs)
        work[1] = work[0];

    if (sections.isActive (spaceSection))
    {
        space.process (work, outputs);
        record_ (spaceSection, work, outputs);
    }
    else
    {
        space.service();
    }

    if (sections.isActive (delaySection))
    {
        delay.process (work, outputs);
        record_ (delaySection, work, outputs);
    }

    if (sections.isActive (limiterSection))
    {
        // The master gains come after the limiter, so a master level above 0 dB can lift the
        // output over what the limiter delivers.
        limiter.process (work);
        record_ (limiterSection, work, outputs);
    }

    // Both gains are stepped even with one output, so the right one does not lag behind when it is
    // needed.
    const float gl = masterLeft.step();
    const float gr = masterRight.step();
    if (monoMaster && outputs == 2)
    {
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            // Averaging keeps equal channels at their level: 0.8 and 0.2 give 0.5. The separate
            // gains still apply, so the balance works in mono too.
            const float m = (work[0][i] + work[1][i]) * 0.5f;
            outs[0][i] = m * gl;
            outs[1][i] = m * gr;
        }
    }
    else
    {
        blockCopyScaled (outs[0].data, work[0].data, gl);
        if (outputs == 2)
            blockCopyScaled (outs[1].data, work[1].data, gr);
    }
    const float left = blockAbsPeak (outs[0].data);
    masterPeaks.record (left, outputs == 2 ? blockAbsPeak (outs[1].data) : left);
}

//==============================================================================
float ZorVocalProcessor::getMeterValue (int index)
{
    switch (index)
    {
        case 0: case 10: case 20: case 30: case 40: case 50: case 60: case 70:
            return peakDb (peaks[index / 10].take());
        case 31:
        {
            // Each reading moves the stored value 4 % of the way back to 1, so the meter's return
            // depends on how often it is polled. A stored 0.5 returns about -5.8 and leaves 0.52
            // behind.
            const float g = multiband.deBoxMeter.load (std::memory_order_relaxed);
            multiband.deBoxMeter.store (g + (1.0f - g) * 0.04f, std::memory_order_relaxed);
            return 20.0f * std::log10 (std::max (g, 1e-30f)) + 0.2f;
        }
        case 32:
        {
            // Recovers like the meter above but with the sign turned: 0.5 returns about +6.2.
            const float r = multiband.deEsserMeter.load (std::memory_order_relaxed);
            multiband.deEsserMeter.store (r + (1.0f - r) * 0.04f, std::memory_order_relaxed);
            return -20.0f * std::log10 (std::max (r, 1e-30f)) + 0.2f;
        }
        case 41: return compressor.meterValue() + 0.2f;
        case 42:
        {
            // process sets held levels under 1e-4 to zero, so silence reads -100 and not the
            // logarithm of zero.
            const float h = heldInputShown.load (std::memory_order_relaxed);
            return h < 1e-5f ? -100.0f : 20.0f * std::log10 (h);
        }
        // The control value is turned into a gain first: 0.1 gives exp(-0.5), about 0.61, which
        // reads as -4.2 with the offset.
        case 80: return 20.0f * std::log10 (std::exp (-5.0f * limiter.controlShown.load (std::memory_order_relaxed))) + 0.1f;
        case 81: return peakDb (masterPeaks.take (0));
        case 82: return peakDb (masterPeaks.take (1));
        default: return 0.0f;
    }
}

//==============================================================================
void ZorVocalProcessor::computeCurve_()
{
    // Built from the atomics because eqSettings belongs to the audio thread. The conversions must
    // match those in apply_, or the drawn curve would differ from the sound. The caller holds
    // curveMutex, since this writes curve.
    VocalEqualiser::Settings s;
    s.model = (int) shown[34].load (std::memory_order_acquire);
    s.lowCutFreq = shown[35].load (std::memory_order_acquire);
    s.lowGain = 2.0f * shownNormalised_ (36) - 1.0f;
    s.lowFreq = shown[37].load (std::memory_order_acquire);
    s.midGain = 2.0f * shownNormalised_ (38) - 1.0f;
    s.midFreq = shown[39].load (std::memory_order_acquire);
    s.highGain = 2.0f * shownNormalised_ (40) - 1.0f;
    s.highFreq = shown[41].load (std::memory_order_acquire);
    s.lowCutOn = shown[68].load (std::memory_order_acquire) > 0.5f;

    VocalEqualiser::Sections sections;
    VocalEqualiser::design (sections, s, rateShown.load (std::memory_order_acquire));
    for (int i = 0; i < curvePoints; ++i)
    {
        // Logarithmic spacing from 22 Hz towards 20000 Hz, with the halfway point near 663 Hz. i
        // stays below curvePoints, so the upper end itself is not reached.
        const float f = 22.0f * std::pow (909.0909f, (float) i / (float) curvePoints);
        // The floor turns a magnitude of zero into -600 dB in place of minus infinity.
        curve[i] = 20.0f * std::log10 (std::max (VocalEqualiser::curveMagnitude (sections, f), 1e-30f));
    }
}

int ZorVocalProcessor::getResponseCurve (int kind, float* data, int count)
{
    // A negative count becomes 0, so the copies below never get a negative length.
    const int bands = std::max (0, std::min (count, bandCount));
    switch (kind)
    {
        case 0:
            // The positions are ints placed byte for byte in the float array, so the caller must
            // read them back as ints. Null data only asks for the count.
            if (data != nullptr)
                std::memcpy (data, bandPositions, sizeof (int) * (std::size_t) bands);
            return bands;
        case 1:
            for (int k = 0; data != nullptr && k < bands; ++k)
                data[k] = bandLevels[k].load (std::memory_order_relaxed);
            return bands;
        case 2:
        {
            // Held for both the recomputation and the copy, so two callers cannot mix an old curve
            // with a new one.
            const std::lock_guard<std::mutex> lock (curveMutex);
            // The flag is cleared before the work starts; a change that arrives meanwhile raises
            // it again, and the next call recomputes.
            if (curveStale.exchange (false, std::memory_order_acq_rel))
                computeCurve_();
            const int n = std::max (0, std::min (count, curvePoints));
            if (data != nullptr)
                std::copy (curve, curve + n, data);
            return n;
        }
        case 3:
            // A frequency at or below zero has no position.
            if (data == nullptr || ! (data[0] > 0.0f))
                return 0;
            // The inverse of kind 5: 6.812445 is the natural logarithm of 909.0909. 663 Hz lands
            // near half of curvePoints, and frequencies under 22 Hz give negative positions.
            return clampedToInt (std::log (data[0] / 22.0f) / 6.812445f * (float) curvePoints);
        case 5:
            return data != nullptr ? clampedToInt (22.0f * std::pow (909.0909f, data[0] / (float) curvePoints)) : 0;
        case 4:
        {
            const int n = std::max (0, std::min (count, sectionCount));
            for (int s = 0; data != nullptr && s < n; ++s)
            {
                const int state = states[s].load (std::memory_order_relaxed);
                // Copied as bytes, as in kind 0, so these entries are ints as well.
                std::memcpy (data + s, &state, sizeof (int));
            }
            return bands;
        }
        default:
            return bands;
    }
}
