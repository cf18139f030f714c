/*
 * Turns each block into a modulated wet signal and mixes it with the input. process first takes
 * over resets, parameters, tempo and the fade target, then measures the input's envelope and draws
 * a smoothed random value, which both steer the engines. The conditioned input goes into the stage
 * blocks, the selected engine reads them, and a second engine of the same kind can fade in on the
 * right channel. Width, metering, equaliser and dry/wet mix follow in that order. Levels and the
 * envelope go back to other threads through atomics.
 */
#include "models/ZorTrenzaDSP.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include "dsp/SectionCoefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

using modelkit::gainFromDb;
using modelkit::stepSection;

namespace
{
    constexpr auto acquire = std::memory_order_acquire;
    constexpr auto release = std::memory_order_release;
    // Relaxed order is enough for values that stand alone, where no other data is read on the
    // strength of them.
    constexpr auto relaxed = std::memory_order_relaxed;

    /** A non-finite input sample reaches the engines and the envelope as silence, so one bad
        block cannot leave a filter or a delay line stuck. */
    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** The parameters every engine block shares, from its speed on (slot 0). */
    template <typename Engine>
    void applyEngineBlock (Engine& e, int slot, float x, float n) noexcept
    {
        // The position in bipolar form: 0, 0.5 and 1 become -1, 0 and 1, so the middle of the
        // range gives zero.
        const float c = 2.0f * n - 1.0f;
        switch (slot)
        {
            case 0: e.setSpeed (x); break;
            // The clamp keeps the table access in range; index 5, for example, gives half a bar.
            case 1: e.setDivision (ZorTrenzaDSP::trenzaDivisionTable[std::clamp ((int) x, 0, 15)]); break;
            case 2: e.setSync (x > 0.5f); break;
            case 3: e.setSpeedEnvelope (c); break;
            case 4: e.setDepth (n); break;
            case 5: e.setDepthEnvelope (c); break;
            case 6: e.setShape (c); break;
            case 7: e.setAmount (n); break;
            case 8: e.setAmountEnvelope (c); break;
            default: break;
        }
    }
}

// The entries do not fall steadily (index 6 is a third, index 7 is 0.375). The index is the
// parameter's plain value, so reordering them would change the meaning of existing settings.
const float ZorTrenzaDSP::trenzaDivisionTable[16] = {
    4.0f, 3.0f, 2.0f, 1.0f, 0.75f, 0.5f, 0.333333f, 0.375f,
    0.25f, 0.166667f, 0.1875f, 0.125f, 0.0833333f, 0.09375f, 0.0625f, 0.0416667f,
};

//==============================================================================
ZorTrenzaDSP::ZorTrenzaDSP()
{
    // This lies below the 0.0001 floor in getMeterValue, so the meters read -10000 until a block
    // has run.
    for (auto& m : meterLevels)
        m.store (1e-6f, relaxed);

    inputClipper.setup (1, 1.85f, -1.85f, 0.5f, -0.5f);
    for (auto& m : meters)
        m.setMode (0);
    // Must come before prepare, which repeats the setup with the frequency and shape it reads back
    // from the oscillator.
    randomOscillator.setup (4, 0.8f, 0.5f);
    randomDepth = 0.0f;

    prepare (1, 2, 44100.0f);

    // The array has no initialiser in the class, so each entry gets a value here before a meter
    // can read it.
    for (auto& c : normalisedCache)
        c.store (0.0f, relaxed);
}

ZorTrenzaDSP::~ZorTrenzaDSP() = default;

void ZorTrenzaDSP::prepare (int newInputs, int newOutputs, float newRate)
{
    numInputs = std::clamp (newInputs, 1, 2);
    // Only -1 means "same as the inputs"; an output count of 0 becomes 1.
    numOutputs = std::clamp (newOutputs == -1 ? newInputs : newOutputs, 1, 2);
    sampleRate = newRate;

    envelopeHighPass.sampleRate = newRate;
    envelopeHighPass.setHighPass (240.0f);
    for (auto& hp : inputHighPass)
    {
        hp.sampleRate = newRate;
        hp.setHighPass (16.0f);
    }
    // At 44100 Hz half a second is about 689 blocks of 32 samples, which makes the factor about
    // 0.9933 per block.
    envelopeDecay = std::pow (0.01f, 32.0f / (0.5f * newRate));  // -40 dB in half a second

    for (auto& m : meters)
        m.setSampleRate (newRate);

    // The oscillator and its smoothing filter advance once per block and not per sample, so their
    // rate is a 32nd of the sample rate: 1378.125 Hz at 44100.
    randomOscillator.tickRate = newRate / 32.0f;
    randomOscillator.tickPeriod = 32.0f / newRate;
    setUpRandom_ (randomOscillator.frequency);
    randomSmoothing.sampleRate = newRate / 32.0f;
    randomSmoothing.setLowPass (3.0f, 1.2f);

    // The bands need the new rate before updateEq_ designs them again; coefficients made for the
    // old rate would shift the corner frequencies.
    for (auto& ch : eq)
        for (auto& band : ch)
            band.sampleRate = newRate;
    updateEq_();

    for (int i = 0; i < 2; ++i)
    {
        dimension[i].prepare (numInputs, numOutputs, newRate);
        ensemble[i].prepare (numInputs, numOutputs, newRate);
        symphonic[i].prepare (numInputs, numOutputs, newRate);
    }

    // The dual crossfade lasts 0.2 seconds at any rate; at 44100 Hz that is a step of about 0.0036
    // over some 276 blocks.
    dualStep = 32.0f / (0.2f * newRate);
}

void ZorTrenzaDSP::reset()
{
    // The audio thread owns every state: it clears them before its next block.
    resetRequest.raise();
}

// Runs on the audio thread, from pickUpChanges_. Parameter values, gain glides and dualLevel are
// left alone, so a reset does not change how the model is set.
void ZorTrenzaDSP::clearStates_() noexcept
{
    for (auto& m : meters)
        m.reset();
    // Published at once, so the meters do not hold the level from before the reset.
    for (int i = 0; i < 2; ++i)
        meterLevels[i].store (meters[i].output, relaxed);

    envelopeHighPass.clearState();
    envelope = 0.0f;
    envelopeShared.store (0.0f, relaxed);

    randomOscillator.phase = 0;
    randomOscillator.tick();

    for (auto& hp : inputHighPass)
        hp.clearState();
    for (auto& ch : eq)
        for (auto& band : ch)
            band.clearState();

    for (int i = 0; i < 2; ++i)
    {
        dimension[i].reset();
        ensemble[i].reset();
        symphonic[i].reset();
    }
}

void ZorTrenzaDSP::setActive (int state)
{
    active = state;
    activeState.store (state, release);
}

void ZorTrenzaDSP::setTempo (float bpm)
{
    tempo.store (bpm, release);
}

const ParameterDescriptor* ZorTrenzaDSP::getInfo (EffectInfo& info)
{
    info.parameterTable = ZorTrenzaDSPParameterTable;
    info.parameterCount = ZorTrenzaDSPParameterCount;
    info.kindCode = 1;
    info.tempoSynced = 1;
    info.latencySamples = 0;
    return ZorTrenzaDSPParameterTable;
}

//==============================================================================
float ZorTrenzaDSP::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, ZorTrenzaDSPParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float ZorTrenzaDSP::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;

    const float n = parameterPlainToNormalised (&ZorTrenzaDSPParameterTable[index], plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    // The position is kept here as well as posted, so getMeterValue can use it without touching
    // the audio side.
    normalisedCache[index].store (n, relaxed);
    pending.post (index, plain);
    return n;
}

void ZorTrenzaDSP::pickUpChanges_() noexcept
{
    // The reset is taken before the pending values, so these meet states that are already cleared.
    if (resetRequest.take())
        clearStates_();

    pending.deliver ([this] (int index, float plain)
    {
        apply_ (index, plain, parameterPlainToNormalised (&ZorTrenzaDSPParameterTable[index], plain));
    });

    // The engines hear of a tempo only when it differs from the last one applied. Both members
    // start at 120, so nothing is sent until another tempo arrives.
    if (const float bpm = tempo.load (acquire); bpm != tempoApplied)
    {
        tempoApplied = bpm;
        for (int i = 0; i < 2; ++i)
        {
            dimension[i].setTempo (bpm);
            ensemble[i].setTempo (bpm);
            symphonic[i].setTempo (bpm);
        }
    }

    // Only the target is set here; process moves the fade towards it.
    fade.setValue (activeState.load (acquire) != 0 ? 1.0f : 0.0f);
}

void ZorTrenzaDSP::apply_ (int index, float x, float n) noexcept
{
    switch (index)
    {
        case 0: inputMode = std::clamp ((int) x, 0, 2); break;
        case 1:
            inputLevel.setValue (gainFromDb (x));
            // The clipper's four bounds are symmetric and close in as n rises: n = 0 gives 1.8 and
            // 0.925, n = 1 gives 0.8 and 0.425.
            inputClipper.setup (1, 1.8f - n, n - 1.8f, (1.85f - n) / 2.0f, (n - 1.8f) / 2.0f);
            break;
        case 2: eqOn = x > 0.5f; updateEq_(); break;
        case 3: eqGain[0] = x; updateEq_(); break;
        case 4: eqFrequency[0] = x; updateEq_(); break;
        case 5: eqQ[0] = x; updateEq_(); break;
        case 6: eqGain[1] = x; updateEq_(); break;
        case 7: eqFrequency[1] = x; updateEq_(); break;
        case 8: eqQ[1] = x; updateEq_(); break;
        case 9:
            // The square root makes the depth grow quickly at first: n = 0.25 already gives 1.2,
            // half of the full 2.4, at a frequency of 1.4.
            randomDepth = 2.4f * std::sqrt (n);
            setUpRandom_ (0.4f + 4.0f * n);
            break;
        case 10:
            for (int i = 0; i < 2; ++i)
            {
                dimension[i].setTimelineSync (x > 0.5f);
                ensemble[i].setTimelineSync (x > 0.5f);
                symphonic[i].setTimelineSync (x > 0.5f);
            }
            break;
        case 11:
            dualOn = x > 0.5f;
            // Changes delivered with the first block jump straight to their end, because
            // processedOnce is set only after the delivery. Later ones crossfade.
            if (! processedOnce)
                dualLevel = dualOn ? 1.0f : 0.0f;
            break;
        case 12: width.setValue (2.0f * n); break;
        case 13: mix.setValue (n); break;
        case 14: outputLevel.setValue (gainFromDb (x)); break;
        default: applyToEngines_ (index, x, n); break;
    }
}

void ZorTrenzaDSP::applyToEngines_ (int index, float x, float n) noexcept
{
    // The two engines of a kind own consecutive index ranges with the same layout. Index 26
    // belongs to the second ensemble engine, slot 2, its sync switch.
    if (index >= 15 && index <= 32)
    {
        const int e = index >= 24 ? 1 : 0;
        applyEngineBlock (ensemble[e], index - (e == 0 ? 15 : 24), x, n);
    }
    else if (index >= 33 && index <= 58)
    {
        const int e = index >= 46 ? 1 : 0;
        // The dimension engine has four mode switches ahead of the shared block. Index 50 is slot
        // 4 of the second engine and so reaches applyEngineBlock as slot 0, the speed.
        const int slot = index - (e == 0 ? 33 : 46);
        if (slot < 4)
            dimension[e].setMode (slot, x > 0.5f);
        else
            applyEngineBlock (dimension[e], slot - 4, x, n);
    }
    else if (index >= 59 && index <= 76)
    {
        const int e = index >= 68 ? 1 : 0;
        applyEngineBlock (symphonic[e], index - (e == 0 ? 59 : 68), x, n);
    }
}

void ZorTrenzaDSP::updateEq_() noexcept
{
    // The bands are designed on channel 0 and copied to channel 1 at the end, so both channels
    // keep the same response.
    auto& band1 = eq[0][0];
    auto& band2 = eq[0][1];
    if (! eqOn)
    {
        // process runs the sections whether or not the equaliser is on, so switching it off means
        // loading coefficients that pass the signal unchanged.
        setUnity (band1);
        setUnity (band2);
    }
    else
    {
        // The ends of the Q range select other shapes: a shelf at about 0.2 and below, a cut
        // filter just under 20 and above, a peak between. A cut filter has no gain, so there the
        // gain value sets its second argument: 0 gives 0.707, 30 gives 0.0707.
        if (eqQ[0] < 0.20001f)
            band1.setLowShelf (eqGain[0], eqFrequency[0], 0.7f, 0.7f);
        else if (eqQ[0] > 19.99999f)
            band1.setHighPass (eqFrequency[0], 0.707f * std::pow (0.1f, eqGain[0] / 30.0f));
        else
            band1.setPeak (eqGain[0], eqFrequency[0], eqQ[0]);

        if (eqQ[1] < 0.20001f)
            band2.setHighShelf (eqGain[1], eqFrequency[1], 0.7f, 0.7f);
        else if (eqQ[1] > 19.99999f)
            band2.setLowPass (eqFrequency[1], 0.707f * std::pow (0.1f, eqGain[1] / 30.0f));
        else
            band2.setPeak (eqGain[1], eqFrequency[1], eqQ[1]);
    }
    copyCoefficients (eq[1][0], band1);
    copyCoefficients (eq[1][1], band2);
}

void ZorTrenzaDSP::setUpRandom_ (float frequency) noexcept
{
    randomOscillator.setup (4, frequency, randomOscillator.shape);
}

//==============================================================================
float ZorTrenzaDSP::followEnvelope_ (SampleBlock* outputs, const SampleBlock* inputs) noexcept
{
    // The first output block serves as scratch space, so this must run before an engine writes its
    // result there. process reads the inputs again for the engines and the dry signal, so the
    // outputs must not share memory with them.
    float* scratch = outputs[0].data;
    if (numInputs == 1)
        for (int i = 0; i < sampleBlockSize; ++i)
            scratch[i] = finiteOrZero (inputs[0][i]);
    else
        for (int i = 0; i < sampleBlockSize; ++i)
            scratch[i] = finiteOrZero ((inputs[0][i] + inputs[1][i]) * 0.6f);
    envelopeHighPass.processBlock (scratch);

    // A block far beyond full scale overflows the sum of squares: the level then counts as the
    // largest float, so the envelope saturates and falls back instead of staying infinite.
    constexpr float largest = std::numeric_limits<float>::max();
    // Six times the root mean square of the filtered block: a steady magnitude of 0.1 gives 0.6.
    float r = std::sqrt (blockSumOfSquares (scratch) / 32.0f) * 6.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, is replaced too.
    if (! (r <= largest))
        r = largest;
    // The same factor serves rise and fall, and the floor keeps the envelope above zero.
    envelope = std::max (1e-6f, envelopeDecay * envelope + (1.0f - envelopeDecay) * r);
    if (! (envelope <= largest))
        envelope = largest;
    envelopeShared.store (envelope, relaxed);
    return envelope;
}

float ZorTrenzaDSP::nextRandom_() noexcept
{
    // Shifts the oscillator from -1..1 to 0..1 ahead of the smoothing, so the control moves to one
    // side of zero.
    const float v = (randomOscillator.tick() + 1.0f) / 2.0f;
    randomValue = randomDepth * stepSection (randomSmoothing, v);
    return randomValue;
}

void ZorTrenzaDSP::runEngine_ (SampleBlock* outputs, int which, float envelopeValue, float random) noexcept
{
    // Either engine of the pair reads the same stage blocks. inputMode is clamped when it is set,
    // so the default case is mode 2.
    switch (inputMode)
    {
        case 0: dimension[which].process (outputs, stage, envelopeValue, random); break;
        case 1: ensemble[which].process (outputs, stage, envelopeValue, random); break;
        default: symphonic[which].process (outputs, stage, envelopeValue, random); break;
    }
}

void ZorTrenzaDSP::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    pickUpChanges_();
    processedOnce = true;

    const float env = followEnvelope_ (outputs, inputs);
    const float random = nextRandom_();

    // Input stage: level, soft clipper, DC blocking. The engines read these blocks.
    const float level = inputLevel.step();
    for (int ch = 0; ch < numInputs; ++ch)
    {
        float* x = stage[ch].data;
        for (int i = 0; i < sampleBlockSize; ++i)
            x[i] = finiteOrZero (inputs[ch][i]) * level;
        // Clipping an uneven waveform can add an offset, so the high-pass comes after the clipper.
        inputClipper.process (x, sampleBlockSize);
        inputHighPass[ch].processBlock (x);
    }

    dualLevel = dualOn ? std::min (1.0f, dualLevel + dualStep) : std::max (0.0f, dualLevel - dualStep);

    runEngine_ (outputs, 0, env, random);
    // Tested on the level and not on dualOn, so the second engine keeps running until its fade-out
    // has ended.
    if (dualLevel > 0.0f)
        runEngine_ (dualPair, 1, env, random);

    const bool stereo = numOutputs >= 2;
    if (stereo && dualLevel > 0.0f)
    {
        // Only the right channel of the second engine is used. At a dualLevel of 0.25 the output
        // holds 75 % of the first engine's right channel and 25 % of the second's.
        if (dualLevel >= 1.0f)
            outputs[1].copyFrom (dualPair[1]);
        else
            for (int i = 0; i < sampleBlockSize; ++i)
                outputs[1][i] = outputs[1][i] * (1.0f - dualLevel) + dualPair[1][i] * dualLevel;
    }

    const float w = 1.065f * width.step();
    if (stereo)
    {
        // a + b is 1 and a - b is w, so the sum of the channels is kept and their difference is
        // scaled by w. Width 0 puts half of each channel on both sides; width 1 gives a = 1.0325
        // and b = -0.0325.
        const float a = (1.0f + w) / 2.0f, b = (1.0f - w) / 2.0f;
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float l = outputs[0][i], r = outputs[1][i];
            outputs[0][i] = a * l + b * r;
            outputs[1][i] = b * l + a * r;
        }
    }

    // At 0.0002 per block a full fade takes 5000 blocks, about 3.6 seconds at 44100 Hz.
    const float t = fade.slew (0.0002f);
    const float m = mix.step();
    const float g = outputLevel.step();
    // Both signals have full gain at the centre and only one is lowered to either side: mix 0.25
    // halves the wet signal, mix 0.75 halves the dry one.
    const float wet = m < 0.5f ? 2.0f * m * g : g;
    const float dry = m < 0.5f ? g : g * (1.0f - 2.0f * (m - 0.5f));
    const float wetGain = wet * t;
    // As t falls to 0 the dry gain goes to exactly 1, whatever mix and output level say, so the
    // faded-out model passes its input unchanged.
    const float dryGain = dry * t + (1.0f - t);

    for (int ch = 0; ch < numOutputs; ++ch)
    {
        float* out = outputs[ch].data;
        // Measured ahead of the equaliser and the mix, so the meters follow the wet signal and
        // ignore both.
        meters[ch].processBlock (out);
        meterLevels[ch].store (meters[ch].output, relaxed);
        eq[ch][0].processBlock (out);
        eq[ch][1].processBlock (out);
        // The dry signal is the raw input, without input level or clipper; a mono input feeds both
        // outputs.
        const float* in = inputs[numInputs > 1 ? ch : 0].data;
        for (int i = 0; i < sampleBlockSize; ++i)
            out[i] = out[i] * wetGain + in[i] * dryGain;
    }
}

float ZorTrenzaDSP::getMeterValue (int index)
{
    if (index == 0 || index == 1)
    {
        const float level = meterLevels[index].load (relaxed);
        return level < 0.0001f ? -10000.0f : 20.0f * std::log10 (level);
    }
    // These indices report how far the envelope moves a bipolar parameter: position 0.75 with an
    // envelope of 0.4 gives 0.5 * 0.4 = 0.2.
    if (index >= 2 && index < cacheSize)
        return (2.0f * normalisedCache[index].load (relaxed) - 1.0f) * envelopeShared.load (relaxed);
    return -1000.0f;
}
