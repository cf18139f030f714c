/*
 * Implements a mic pre, a tape, an enhancer and an echo as sections that work in place on one
 * block per channel. The mic pre and two of the tape models build their signal path here from
 * filters, tubes and a clipper; everything else goes to an embedded stage whose parameters are set
 * by name. The first two sections design their model again in prepare, because the filters depend
 * on the sample rate. Where a section has smoothed gains, process steps them once per block,
 * before the channel loop, so both channels get the same value. Settings for a null stage are
 * dropped.
 */
#include "models/VocalFrontSections.h"

#include "dsp/SectionCoefficients.h"
#include "models/CakeTapeSim.h"
#include "models/MultiHeadDrumEcho.h"
#include "models/VocalChainSupport.h"
#include "models/ZorHalvoric.h"

#include <algorithm>
#include <cmath>

// The stages of the library that the chain embeds.
std::unique_ptr<TEffect> makeVocalTapeStage() { return std::make_unique<CakeTapeSim>(); }
std::unique_ptr<TEffect> makeVocalEnhancerStage() { return std::make_unique<ZorHalvoric>(); }
std::unique_ptr<TEffect> makeVocalEchoStage() { return std::make_unique<MultiHeadDrumEcho>(); }

namespace
{
    /** Sets a stage's parameter by its name in the stage's own table (plain value). */
    void setByName (TEffect* stage, const char* name, float plain) noexcept
    {
        if (stage == nullptr)
            return;
        EffectInfo info;
        const ParameterDescriptor* table = stage->getInfo (info);
        // The name is looked up on each call and no index is cached, so callers do not depend on
        // the order of the stage's table. A negative index drops the setting silently.
        const int index = vocal::parameterIndex (table, info.parameterCount, name);
        if (index >= 0)
            stage->setParameter (index, 0, plain);
    }

    void setNormalisedByName (TEffect* stage, const char* name, float n) noexcept
    {
        if (stage == nullptr)
            return;
        EffectInfo info;
        const ParameterDescriptor* table = stage->getInfo (info);
        const int index = vocal::parameterIndex (table, info.parameterCount, name);
        if (index >= 0)
            stage->setNormalisedParameter (index, 0, n);
    }

    /** Runs a stage on one block per channel in place (it reads a copy of the input). */
    void runStage (TEffect& stage, SampleBlock* io, SampleBlock* copies, int channels) noexcept
    {
        // The stage writes its result into io, so the input has to be copied out first. The
        // caller's copies array must hold at least as many blocks as there are channels.
        for (int c = 0; c < channels; ++c)
            copies[c] = io[c];
        stage.process (io, copies, 0);
    }
}

//==============================================================================
void VocalMicPre::prepare (float oversampledRate) noexcept
{
    // The rate goes into the tubes and filters before anything is designed. setModel then runs
    // again with the stored model, because the tube filters were set up for the former rate.
    rate = oversampledRate;
    for (auto& t : tubes)
        t.setSampleRate (rate);
    for (auto& h : highPass)
        h.sampleRate = rate;
    designHighPass_();
    setModel (model);
}

void VocalMicPre::reset() noexcept
{
    for (auto& t : tubes)
        t.reset();
    for (auto& h : highPass)
        h.clearState();
    gain.snap();
    level.snap();
}

// Designs tube 0 and copies its settings to tube 1, so the channels cannot drift apart. Model 0
// returns early and leaves the tubes as they were, since process bypasses them for that model.
void VocalMicPre::setModel (int newModel) noexcept
{
    model = std::clamp (newModel, 0, 4);
    if (model == 0)
        return;

    // One row per tube model. The shelf gains are linear factors, not decibels: 1.0715193 is
    // 10^(0.6 / 20), which is +0.6 dB. The flag chooses the shape of the filter after the tube;
    // only the last row uses a low shelf there.
    struct Voicing
    {
        float highPass, shelfFreq, shelfGain;
        bool thirdIsHighShelf;
        float thirdFreq, thirdGain;
        int type;
        float driveBase, c0, c1, c2;
    };
    static constexpr Voicing voicings[4] = {
        { 12.0f, 80.0f, 1.0715193f, true, 4000.0f, 0.91201085f, 0, 0.5f, 0.25f, 0.1f, 0.05f },
        { 12.0f, 1000.0f, 0.96605086f, true, 12000.0f, 0.8128305f, 1, 1.0f, 0.25f, 0.1f, 0.05f },
        { 12.0f, 90.0f, 1.1481537f, true, 5000.0f, 1.1350108f, 0, 0.6f, 0.2f, 0.05f, 0.1f },
        { 40.0f, 50.0f, 1.678804f, false, 48.0f, 1.5848932f, 0, 0.3f, 0.2f, 0.05f, 0.1f },
    };
    // Model 0 has no row, hence the offset: model 4 reads row 3. The clamp and the early return
    // above keep the index within 0 to 3.
    const Voicing& v = voicings[model - 1];
    TubeStage& t = tubes[0];
    t.harmonicFilter.setHighPass (v.highPass);
    t.preFilter.setLowShelf (v.shelfFreq, v.shelfGain);
    if (v.thirdIsHighShelf)
        t.postFilter.setHighShelf (v.thirdFreq, v.thirdGain);
    else
        t.postFilter.setLowShelf (v.thirdFreq, v.thirdGain);
    t.setType (v.type);
    t.driveBase = v.driveBase;
    // The target is a product that includes driveBase, so it has to be worked out again whenever
    // the base changes, and before the settings are copied to the other tube.
    t.driveTarget = t.driveBase * t.driveScaleA * t.driveScaleB;
    t.setHarmonicCoefficients (v.c0, v.c1, v.c2, 0.0f, 0.0f, 0.0f);
    tubes[1].copySettingsFrom (t);
}

// The 3 dB added here are taken off again by setLevel, so the tube is driven harder at the same
// overall gain. With both at 0 dB the factors are 1.413 and 0.708, whose product is 1. The phase
// is the sign of this one factor, and the decibel value is kept so that setPhase can rebuild it.
void VocalMicPre::setGain (float dB) noexcept
{
    gainDb = dB;
    gain.setValue (std::pow (10.0f, (dB + 3.0f) / 20.0f) * phase);
}

void VocalMicPre::setPhase (bool inverted) noexcept
{
    phase = inverted ? -1.0f : 1.0f;
    setGain (gainDb);
}

void VocalMicPre::setHighPass (bool on) noexcept
{
    highPassOn = on;
    designHighPass_();
}

// Switching the filter off loads unity coefficients instead of skipping it, so process runs the
// same path in both states. Only channel 0 is designed; channel 1 gets a copy.
void VocalMicPre::designHighPass_() noexcept
{
    if (highPassOn)
        highPass[0].setHighPass (65.0f, 1.7f);
    else
        setUnity (highPass[0]);
    copyCoefficientsAndRate (highPass[1], highPass[0]);
}

// Order per channel: gain, tube, level, high-pass. The work happens in one shared block, and the
// last filter writes the result back to the slice. There are two tubes and two filters, so
// channels must not exceed 2.
void VocalMicPre::process (float* const* slices, int channels) noexcept
{
    const float g = gain.step();
    const float l = level.step();
    for (int c = 0; c < channels; ++c)
    {
        float* x = slices[c];
        blockCopyScaled (block.data, x, g);
        if (model != 0)
            tubes[c].processBlock (block, scratch);
        blockScale (block.data, l);
        highPass[c].processBlockTo (x, block.data);
    }
}

//==============================================================================
VocalTape::VocalTape (std::unique_ptr<TEffect> tapeStage) : stage (std::move (tapeStage))
{
    // Starting values only. The first prepare calls setModel, which for a tape model goes on to
    // setAmount and writes both levels again: with amount 0 they become -3 and 3.
    setStage_ ("Rec Level", 0.0f);
    setStage_ ("Play Back Level", 0.0f);
    setStage_ ("Noise Level", 0.0f);
    setStage_ ("VU/PPM", 0.0f);
    setStage_ ("Meter calibration", 0.0f);
    setStage_ ("Fondo scala meter", 3.0f);
    setStage_ ("Oversampling", 0.0f);
    setStage_ ("Blend", 1.0f);
    clipper.setup (1, 1.0f, -1.0f, 0.75f, -0.75f);
}

void VocalTape::setStage_ (const char* name, float plain) noexcept
{
    setByName (stage.get(), name, plain);
}

// setModel comes last because the saturator models design their emphasis filters from the rate
// stored just above. For the tape models it sends the speed, bias, wow and level settings to the
// newly prepared stage.
void VocalTape::prepare (int channels, float oversampledRate) noexcept
{
    channelCount = std::clamp (channels, 1, 2);
    rate = oversampledRate;
    for (int c = 0; c < 2; ++c)
    {
        preEmphasis[c].sampleRate = deEmphasis[c].sampleRate = rate;
        highPass[c].sampleRate = rate;
        highPass[c].setHighPass (35.0f);
    }
    if (stage != nullptr)
        stage->prepare (channelCount, channelCount, rate);
    setModel (model);
}

void VocalTape::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        preEmphasis[c].clearState();
        deEmphasis[c].clearState();
        highPass[c].clearState();
    }
    level.snap();
    if (stage != nullptr)
        stage->reset();
}

void VocalTape::setModel (int newModel) noexcept
{
    model = std::clamp (newModel, 0, 9);
    // The saturator models must leave before the tables below, which have eight entries, for
    // models 0 to 7.
    if (model >= 8)
    {
        applySaturator_();
        return;
    }
    // Models 0 to 2 step through the speeds with bias 0, and 3 to 5 do the same with bias 1.
    // Models 6 and 7 return to bias 0 and add wow: model 7 is speed 1, bias 0, wow 0.15.
    static constexpr float speeds[8] = { 0, 1, 2, 0, 1, 2, 0, 1 };
    static constexpr float bias[8] = { 0, 0, 0, 1, 1, 1, 0, 0 };
    static constexpr float wow[8] = { 0, 0, 0, 0, 0, 0, 0.1f, 0.15f };
    setStage_ ("Tape Speed", speeds[model]);
    setStage_ ("Bias", bias[model]);
    setStage_ ("Wow/Flutter", wow[model]);
    // While a saturator model is active, setAmount only stores the amount and leaves the stage's
    // levels alone. Sending it again here brings the stage up to date on the way back to a tape
    // model.
    setAmount (amount);
}

void VocalTape::setAmount (float a) noexcept
{
    amount = a;
    if (model >= 8)
    {
        applySaturator_();
        return;
    }
    // The two levels sum to zero, so the amount changes how hard the tape is driven and not the
    // nominal level: an amount of 6 gives 3 and -3.
    setStage_ ("Rec Level", a - 3.0f);
    setStage_ ("Play Back Level", 3.0f - a);
}

void VocalTape::setBlend (float n) noexcept
{
    blend = n;
    setNormalisedByName (stage.get(), "Blend", n);
}

void VocalTape::applySaturator_() noexcept
{
    const float a = amount;
    if (model == 8)
    {
        // d runs from 0 to 1 as the amount goes from 0 to 15 and stays 0 below that. Negative
        // amounts therefore only lower the drive, with flat emphasis filters and the widest
        // clipper setting.
        const float d = a <= 0.0f ? 0.0f : a / 15.0f;
        // The drive rises faster than the amount: at 15 it is 15 + 8 = 23 dB, a factor of about
        // 14.1. The clipper values shrink at the same time, with e falling to 0.35, and are
        // unequal for the two polarities.
        drive = std::pow (10.0f, (a + 8.0f * d) / 20.0f);
        const float e = 1.0f - 0.65f * d;
        clipper.setup (1, 0.9f * e, -0.9f * e, 0.6f * e, -0.45f * e);
        // The shelves deepen with d. At d = 1 the low shelf takes 10 dB off before the clipper and
        // the filter after it gives 5 dB back, while the high end is cut both times.
        preEmphasis[0].setDualShelf (500.0f, std::pow (10.0f, -10.0f * d / 20.0f), 3000.0f, std::pow (10.0f, -6.0f * d / 20.0f));
        deEmphasis[0].setDualShelf (500.0f, std::pow (10.0f, 5.0f * d / 20.0f), 7000.0f, std::pow (10.0f, -4.0f * d / 20.0f));
    }
    else
    {
        drive = std::pow (10.0f, a / 20.0f);
        // Here the drive is the plain amount in decibels and e falls only to 0.5 at 15. The
        // clipper values are symmetrical, and the shelves below do not depend on the amount.
        const float e = a <= 0.0f ? 1.0f : 1.0f - (a / 15.0f) * 0.5f;
        clipper.setup (1, 0.7f * e, -0.7f * e, 0.6f * e, -0.6f * e);
        preEmphasis[0].setLowShelf (3.0f, 400.0f, 1.42f, 1.42f);
        deEmphasis[0].setLowShelf (-4.0f, 400.0f, 1.42f, 1.42f);
    }
    copyCoefficientsAndRate (preEmphasis[1], preEmphasis[0]);
    copyCoefficientsAndRate (deEmphasis[1], deEmphasis[0]);
}

// The input is copied first because the blend at the end needs it after the slices are
// overwritten. Without a stage, out equals in for the tape models, so the blend has no effect and
// only the level applies.
void VocalTape::process (float* const* slices, int channels) noexcept
{
    const int n = std::min (channels, 2);
    const float l = level.step();

    for (int c = 0; c < n; ++c)
        in[c].copyFrom (slices[c]);

    if (model < 8)
    {
        // The tape stage returns the fully processed tape; its "Blend" is only stored.
        if (stage != nullptr)
            stage->process (out, in, 0);
        else
            for (int c = 0; c < n; ++c)
                out[c] = in[c];
    }
    else
    {
        for (int c = 0; c < n; ++c)
        {
            float* y = out[c].data;
            blockCopyScaled (y, in[c].data, drive);
            preEmphasis[c].processBlock (y);
            clipper.process (y, sampleBlockSize);
            // Unequal clipping of the two polarities adds a constant offset; this high-pass comes
            // after the clipper to remove it.
            highPass[c].processBlock (y);
            deEmphasis[c].processBlock (y);
        }
    }

    // The one blend of the section: processed signal against the section's input.
    const float dryShare = 1.0f - blend;
    // With blend 1 the output is y, with blend 0 it is x. For blend 0.25, x = 1 and y = 0.2, the
    // sum is 0.2 + 0.8 * 0.75 = 0.8 before the level.
    for (int c = 0; c < n; ++c)
    {
        const float* x = in[c].data;
        const float* y = out[c].data;
        float* o = slices[c];
        for (int i = 0; i < sampleBlockSize; ++i)
            o[i] = (y[i] + (x[i] - y[i]) * dryShare) * l;
    }
}

//==============================================================================
VocalEnhancer::VocalEnhancer (std::unique_ptr<TEffect> enhancerStage) : stage (std::move (enhancerStage))
{
    // This mix holds until the first setAmount, which replaces both values.
    setStage_ ("Dry", 90.0f);
    setStage_ ("Wet", 10.0f);
    setStage_ ("Level", 0.0f);
}

void VocalEnhancer::setStage_ (const char* name, float plain) noexcept
{
    setByName (stage.get(), name, plain);
}

void VocalEnhancer::prepare (int channels, float rate) noexcept
{
    if (stage != nullptr)
        stage->prepare (channels, channels, rate);
}

void VocalEnhancer::reset() noexcept
{
    if (stage != nullptr)
        stage->reset();
}

void VocalEnhancer::setModel (int model) noexcept
{
    // Columns are Model, Vocal Mod and Compression. Models 1, 3 and 4 differ only in the last one:
    // 50, 20 and 80.
    static constexpr float models[5][3] = { { 0, 0, 50 }, { 0, 1, 50 }, { 1, 0, 50 }, { 0, 1, 20 }, { 0, 1, 80 } };
    const auto& m = models[std::clamp (model, 0, 4)];
    setStage_ ("Model", m[0]);
    setStage_ ("Vocal Mod", m[1]);
    setStage_ ("Compression", m[2]);
}

void VocalEnhancer::setAmount (float n) noexcept
{
    // The dry part falls by at most 30 percent while the wet part covers its full range: n = 0.5
    // gives 85 and 50, n = 1 gives 70 and 100.
    setStage_ ("Dry", (1.0f - 0.3f * n) * 100.0f);
    setStage_ ("Wet", 100.0f * n);
}

void VocalEnhancer::setLevel (float dB) noexcept
{
    setStage_ ("Level", dB);
}

void VocalEnhancer::process (SampleBlock* io, int channels) noexcept
{
    if (stage != nullptr)
        runStage (*stage, io, in, std::min (channels, 2));
}

//==============================================================================
VocalDelay::VocalDelay (std::unique_ptr<TEffect> echoStage) : stage (std::move (echoStage))
{
    // None of these parameters appears in the voicing table of setModel, so changing the model
    // keeps the time, sync, mix and levels.
    setStage_ ("In Level", 0.0f);
    setStage_ ("Mix", 4.0f);
    setStage_ ("Out Level", 0.0f);
    setStage_ ("Time", 0.33f);
    setStage_ ("sync_speed", 5.0f);
    setStage_ ("sync_onoff", 0.0f);
    setModel (0);
}

void VocalDelay::setStage_ (const char* name, float plain) noexcept
{
    setByName (stage.get(), name, plain);
}

void VocalDelay::prepare (int channels, float rate) noexcept
{
    if (stage != nullptr)
        stage->prepare (channels, channels, rate);
}

void VocalDelay::reset() noexcept
{
    level.snap();
    if (stage != nullptr)
        stage->reset();
}

void VocalDelay::setModel (int model) noexcept
{
    // One row per stage parameter and one column per model. Another voicing needs a further value
    // in each row, a larger array and a higher upper clamp in setModel.
    struct Row
    {
        const char* name;
        float values[7];
    };
    static constexpr Row rows[] = {
        { "Feedback Top", { 3, 4.5f, 5, 0, 4, 1, 2.5f } },
        { "Selector Top", { 1, 1, 0, 0, 1, 1, 2 } },
        { "Play 1 Top", { 0, 0, 0, 1, 1, 0, 0 } },
        { "Play 2 Top", { 0, 0, 1, 0, 0, 1, 0 } },
        { "Play 3 Top", { 0, 0, 0, 0, 1, 0, 0 } },
        { "Play 4 Top", { 1, 1, 0, 0, 1, 0, 1 } },
        { "Rec 1 Top", { 0, 0, 0, 1, 0, 0, 0 } },
        { "Rec 2 Top", { 0, 0, 1, 0, 0, 0, 0 } },
        { "Rec 3 Top", { 0, 0, 0, 0, 1, 0, 0 } },
        { "Rec 4 Top", { 1, 1, 0, 0, 0, 1, 1 } },
        { "2nd Time Mult", { 1, 1.15f, 1, 1.12f, 1, 1, 1.06f } },
        { "Feedback Bot", { 3, 4.5f, 5, 0, 3.8f, 1, 2.5f } },
        { "Selector Bot", { 1, 1, 0, 0, 1, 1, 2 } },
        { "Play 1 Bot", { 0, 0, 0, 1, 0, 0, 0 } },
        { "Play 2 Bot", { 0, 0, 1, 0, 0, 0, 0 } },
        { "Play 3 Bot", { 0, 0, 0, 0, 0, 0, 0 } },
        { "Play 4 Bot", { 1, 1, 0, 0, 1, 1, 1 } },
        { "Rec 1 Bot", { 0, 0, 0, 1, 0, 0, 0 } },
        { "Rec 2 Bot", { 0, 0, 1, 0, 0, 0, 0 } },
        { "Rec 3 Bot", { 0, 0, 0, 0, 0, 0, 0 } },
        { "Rec 4 Bot", { 1, 1, 0, 0, 1, 1, 1 } },
        { "Tone", { 0, 0, 0, 0, 10, 0, -2 } },
        { "Stereo Mode", { 0, 1, 2, 0, 1, 1, 1 } },
        { "Wow", { 0, 1, 4, 7, 10, 1, 1 } },
        { "EQon", { 0, 1, 1, 0, 1, 0, 0 } },
        { "EQ1 Gain", { 0, 0, 0, 0, 2, 0, 0 } },
        { "EQ1 Freq", { 190, 210, 190, 200, 524, 190, 190 } },
        { "EQ1 Q", { 1, 50, 50, 50, 50, 1, 1 } },
        { "EQ2 Gain", { 0, 0, 0, 0, -1.7f, 0, 0 } },
        { "EQ2 Freq", { 2000, 2000, 7000, 2000, 750, 2000, 2000 } },
        { "EQ2 Q", { 1, 1, 50, 1, 5.2f, 1, 1 } },
        { "Stereo hide/show", { 0, 1, 0, 1, 0, 1, 1 } },
        { "Noise", { 0, 0, 0, 0, 0, 0, 0 } },
    };
    const int m = std::clamp (model, 0, 6);
    // Zeros are sent as well, so nothing of the former voicing stays on: going from model 4 to
    // model 0 switches Play 3 Top and Rec 3 Top off again.
    for (const auto& row : rows)
        setStage_ (row.name, row.values[m]);
}

void VocalDelay::setAmount (float n) noexcept
{
    setNormalisedByName (stage.get(), "Mix", n);
    // The make-up gain is 4 dB times n: n = 0.5 gives 2 dB, a factor of about 1.26. It is smoothed
    // here and applied in process.
    level.setValue (std::pow (10.0f, 4.0f * n / 20.0f));
}

void VocalDelay::setTime (float seconds) noexcept { setStage_ ("Time", seconds); }
void VocalDelay::setSyncSpeed (float value) noexcept { setStage_ ("sync_speed", value); }
void VocalDelay::setSync (float on) noexcept { setStage_ ("sync_onoff", on); }
void VocalDelay::setLevel (float dB) noexcept { setStage_ ("Out Level", dB); }

void VocalDelay::setTempo (float bpm) noexcept
{
    if (stage != nullptr)
        stage->setTempo (bpm);
}

void VocalDelay::process (SampleBlock* io, int channels) noexcept
{
    // Stepped before the null test, so the smoothing moves on even in blocks that pass through
    // unchanged.
    const float l = level.step();
    if (stage == nullptr)
        return;
    const int n = std::min (channels, 2);
    runStage (*stage, io, in, n);
    for (int c = 0; c < n; ++c)
        blockScale (io[c].data, l);
}
