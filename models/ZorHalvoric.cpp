/*
 * Runs one of two enhancer stages and scales its output by a level of its own. setParameter only
 * checks and posts a value; process delivers what is pending through apply_, which rescales it and
 * hands it to the stages, and then lets the selected stage write the outputs. While inactive,
 * process still delivers changes but copies the input through. The stages, the model choice and
 * the stored positions are touched by delivery and process, so those must stay on one thread.
 */
#include "models/ZorHalvoric.h"

#include "models/ModelSupport.h"
#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

using modelkit::copyFiniteBlock;

namespace
{
    enum FourBandParameter { fourBandDry = 0, fourBandVocal = 1, fourBandCompression = 2, fourBandWet = 3 };
    enum EmphasisParameter { emphasisDry = 0, emphasisWet = 1 };

    /** A stage's parameter set to normalised position v of its own record. */
    void setStageNormalised (TEffect& stage, const ParameterDescriptor* table, int index, float v) noexcept
    {
        // The position is turned into the stage's own units here, so table and index must belong
        // to the stage passed in.
        stage.setParameter (index, 0, parameterNormalisedToPlain (&table[index], v));
    }
}

ZorHalvoric::ZorHalvoric()
{
    prepare (1, 1, 44100.0f);
}

ZorHalvoric::~ZorHalvoric() = default;

void ZorHalvoric::prepare (int numInputs, int numOutputs, float sampleRate)
{
    // An output count of zero or less means as many outputs as inputs: (2, 0) gives two of each.
    // The stages receive the counts as passed.
    inputChannels = std::clamp (numInputs, 1, 2);
    outputChannels = std::clamp (numOutputs > 0 ? numOutputs : numInputs, 1, 2);
    fourBand.prepare (numInputs, numOutputs, sampleRate);
    emphasis.prepare (numInputs, numOutputs, sampleRate);
}

void ZorHalvoric::reset()
{
    // Both are requests the stages carry out as they next process.
    fourBand.reset();
    emphasis.reset();
}

void ZorHalvoric::setActive (int state)
{
    active = state;
    // process reads this atomic copy and not active.
    activeState.store (state, std::memory_order_release);
    emphasis.setActive (state);  // a change to 1 resets that stage
}

const ParameterDescriptor* ZorHalvoric::getInfo (EffectInfo& info)
{
    info.parameterTable = ZorHalvoricParameterTable;
    info.parameterCount = ZorHalvoricParameterCount;
    info.kindCode = 6;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    return ZorHalvoricParameterTable;
}

float ZorHalvoric::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, ZorHalvoricParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float ZorHalvoric::setParameter (int index, int queryOnly, float plain)
{
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    // The conversion comes before the post because the clamped value is the one to be posted. A
    // query gets the same answer and posts nothing.
    const float n = parameterPlainToNormalised (&ZorHalvoricParameterTable[index], plain);  // clamps plain
    if (queryOnly == 0)
        pending.post (index, plain);
    return n;
}

void ZorHalvoric::pickUpChanges_() noexcept
{
    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });
}

void ZorHalvoric::setFourBandWet_() noexcept
{
    // Two parameters feed this amount, so a change of either must end here. Wet 0.5 with
    // compression 0.5 gives 0.25 * 0.6 = 0.15, and both at 1 give 0.9.
    const float w = wetPosition, k = compressionPosition;
    setStageNormalised (fourBand, FourBandEnhancerParameterTable, fourBandWet, w * w * (0.6f * k + 0.3f));
}

void ZorHalvoric::apply_ (int index, float x) noexcept
{
    const float n = parameterPlainToNormalised (&ZorHalvoricParameterTable[index], x);
    switch (index)
    {
        case 0:
            // The comparison keeps a repeated post of the current model from clearing a stage that
            // is sounding. Values other than 1 select the four-band stage.
            if (const int m = (int) x; m != model)
            {
                // The stage switched to starts from silence.
                if (m == 1)
                    emphasis.reset();
                else
                    fourBand.reset();
                model = m;
            }
            break;
        case 1:
            // Both stages are set whichever one runs, so the idle one is up to date when it is
            // switched to. Position 0.5 arrives as 0.25.
            setStageNormalised (fourBand, FourBandEnhancerParameterTable, fourBandDry, n * n);
            setStageNormalised (emphasis, EmphasisEnhancerParameterTable, emphasisDry, n * n);
            break;
        case 2:
            // Stored first, because setFourBandWet_ reads the member and not n.
            wetPosition = n;
            setFourBandWet_();
            setStageNormalised (emphasis, EmphasisEnhancerParameterTable, emphasisWet, n * n);
            break;
        case 3: fourBand.setParameter (fourBandVocal, 0, x); break;
        case 4:
            compressionPosition = n;
            setStageNormalised (fourBand, FourBandEnhancerParameterTable, fourBandCompression, n);
            setFourBandWet_();
            break;
        // Decibels to linear gain: -6 gives about 0.5.
        case 5: level.setValue (std::pow (10.0f, x / 20.0f)); break;
        default: break;
    }
}

void ZorHalvoric::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    pickUpChanges_();

    if (activeState.load (std::memory_order_acquire) == 0)
    {
        emphasis.process (outputs, inputs, sidechainChannels);  // only its meter falls
        // This follows the stage call, so the copy replaces what the stage may have written. A
        // single input is repeated on both outputs.
        for (int ch = 0; ch < std::max (inputChannels, outputChannels); ++ch)
            copyFiniteBlock (outputs[ch].data, inputs[std::min (ch, inputChannels - 1)].data);
        return;
    }

    // The level advances once per active block and holds its place while the model is inactive.
    const float g = level.step();
    if (model == 1)
        emphasis.process (outputs, inputs, sidechainChannels);
    else
        fourBand.process (outputs, inputs, sidechainChannels);

    for (int ch = 0; ch < outputChannels; ++ch)
        blockScale (outputs[ch].data, g);
}

float ZorHalvoric::getMeterValue (int)
{
    return emphasis.getMeterValue (0);
}

void ZorHalvoric::decayMeters (int milliseconds)
{
    emphasis.decayMeters (milliseconds);
}
