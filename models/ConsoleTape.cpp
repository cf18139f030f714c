/*
 * Passes each block through an input console, a tape and an output console, with a level gain
 * between the last two. A parameter change is posted as its plain value and reaches the stages
 * when process, at its start, lets pickUpChanges_ deliver it to apply_. Two stored power switches
 * are combined there with the active state, so switching the chain off and on again brings each
 * stage back as its own switch says. The tape's output is also metered here and published for
 * getMeterValue.
 */
#include "models/ConsoleTape.h"

#include "models/ModelSupport.h"

#include "models/ParameterTables.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Indices passed to the stages' own setParameter, not this chain's 0 to 19. Both enums convert
    // to int silently, so a console name passed to the tape would compile and set a different
    // control.
    enum ConsoleParameter { consoleModel = 0, inputTrim = 1, mixLevel = 2, tolerance = 3, meterMode = 4,
                            instanceCount = 5, consolePowerSwitch = 6, channelBus = 7, calibration = 8, fullScale = 9 };
    enum TapeParameter { recLevel = 0, playBackLevel = 1, tapeSpeed = 2, tapeBias = 3, noiseLevel = 4, tapeMeterMode = 5,
                         wowFlutter = 6, tapeCalibration = 7, tapeFullScale = 8, tapeOversampling = 9 };
}

ConsoleTape::ConsoleTape()
{
    tapeOutputMeter.setMode (0);
    // Before the first block getMeterValue turns this into 20 log10 (0.01) = -40 dB.
    publishedTapeOutput.level.store (0.01f, std::memory_order_relaxed);

    // apply_ has no case for the tape's noise level or the consoles' channelBus, so no chain
    // parameter changes these.
    tape.setParameter (noiseLevel, 0, 0.0f);
    inputConsole.setParameter (channelBus, 0, 0.0f);
    outputConsole.setParameter (channelBus, 0, 1.0f);
}

ConsoleTape::~ConsoleTape() = default;

void ConsoleTape::prepare (int numInputs, int numOutputs, float sampleRate)
{
    // tapeOut holds two blocks, so the channel loop must stay at one or two; the stages receive
    // the counts as given.
    channels = std::clamp (numInputs, 1, 2);
    inputConsole.prepare (numInputs, numOutputs, sampleRate);
    outputConsole.prepare (numInputs, numOutputs, sampleRate);
    tape.prepare (numInputs, numOutputs, sampleRate);
    tapeOutputMeter.setSampleRate (sampleRate);
}

void ConsoleTape::reset()
{
    resetRequest.raise();
}

void ConsoleTape::clearStates_() noexcept
{
    // The stages' resets are requests of their own, carried out as they process this block.
    inputConsole.reset();
    outputConsole.reset();
    tape.reset();
    tapeOutputMeter.reset();
    publishedTapeOutput.level.store (0.0f, std::memory_order_relaxed);
}

void ConsoleTape::setActive (int state)
{
    active = state;
    activeState.store (state, std::memory_order_release);
}

const ParameterDescriptor* ConsoleTape::getInfo (EffectInfo& info)
{
    info.parameterTable = ConsoleTapeParameterTable;
    info.parameterCount = ConsoleTapeParameterCount;
    info.kindCode = 1;
    info.tempoSynced = 0;
    // Reads the flag that setParameter stores at once, so the reported latency does not wait for
    // the next block.
    info.latencySamples = oversamplingShared.load (std::memory_order_relaxed) ? 4 : 0;
    return ConsoleTapeParameterTable;
}

float ConsoleTape::setNormalisedParameter (int index, int queryOnly, float normalised)
{
    return modelkit::standardSetNormalised (*this, ConsoleTapeParameterTable, parameterCount,
                                            index, queryOnly, normalised);
}

float ConsoleTape::setParameter (int index, int queryOnly, float plain)
{
    // A bad index gives -1; a query returns the normalised value and posts nothing.
    if (index < 0 || index >= parameterCount)
        return -1.0f;
    const float n = parameterPlainToNormalised (&ConsoleTapeParameterTable[index], plain);  // clamps plain
    if (queryOnly != 0)
        return n;

    // getMeterValue and getInfo need these two outside process, so each is also kept in an atomic.
    if (index == 16)
        meterSource.store (plain > 0.5f ? 1 : 0, std::memory_order_relaxed);
    if (index == 19)
        oversamplingShared.store (plain > 0.5f, std::memory_order_relaxed);
    pending.post (index, plain);
    return n;
}

void ConsoleTape::pickUpChanges_() noexcept
{
    if (resetRequest.take())
        clearStates_();

    pending.deliver ([this] (int index, float plain) { apply_ (index, plain); });

    // The comparison is with the last state applied: off and on again between two blocks switches
    // nothing, and the tape is not reset.
    if (const int a = activeState.load (std::memory_order_acquire); a != activeApplied)
    {
        // Stored first, because both functions below read it.
        activeApplied = a;
        applyConsolePower_();
        applyTapePower_();
    }
    publishedTapeOutput.applyPendingDecay (tapeOutputMeter);
}

void ConsoleTape::applyConsolePower_() noexcept
{
    // With the switch on and the state 0 both consoles get 0, while consolePower keeps its value
    // for the return to active.
    consoleRunning = consolePower && activeApplied != 0;
    const float p = consoleRunning ? 1.0f : 0.0f;
    inputConsole.setParameter (consolePowerSwitch, 0, p);
    outputConsole.setParameter (consolePowerSwitch, 0, p);
}

void ConsoleTape::applyTapePower_() noexcept
{
    tapeRunning = tapePower && activeApplied != 0;
    tape.setActive (tapeRunning ? 1 : 0);  // a change to 1 resets the tape
}

void ConsoleTape::apply_ (int index, float x) noexcept
{
    auto both = [this] (int memberIndex, float value)
    {
        inputConsole.setParameter (memberIndex, 0, value);
        outputConsole.setParameter (memberIndex, 0, value);
    };

    switch (index)
    {
        case 0: consolePower = x > 0.5f; applyConsolePower_(); break;
        case 1: both (consoleModel, x); break;
        // One control sets two: x = 6 sends 6 to the mix level and 2 to the trim.
        case 2:
            inputConsole.setParameter (mixLevel, 0, x);
            inputConsole.setParameter (inputTrim, 0, x / 3.0f);
            break;
        case 3: outputConsole.setParameter (mixLevel, 0, x >= 0.5f ? 6.0f : 0.0f); break;
        // The level is a gain ahead of the output console, whose own trim is held at 0; -6 dB
        // becomes about 0.501.
        case 4:
            outputConsole.setParameter (inputTrim, 0, 0.0f);
            outputGain.setValue (std::pow (10.0f, x / 20.0f));  // -1000 dB: exactly 0
            break;
        case 5: both (tolerance, x); break;
        case 6: both (instanceCount, x); break;
        case 7: inputConsole.setParameter (meterMode, 0, x); break;
        case 8: outputConsole.setParameter (meterMode, 0, x); break;
        case 9: tapePower = x > 0.5f; applyTapePower_(); break;
        case 10: tape.setParameter (recLevel, 0, x); break;
        case 11: tape.setParameter (playBackLevel, 0, x); break;
        case 12: tape.setParameter (tapeSpeed, 0, x); break;
        case 13: tape.setParameter (tapeBias, 0, x); break;
        case 14: tape.setParameter (wowFlutter, 0, x); break;
        // The tape's meter and the one here change mode together, since meter index 1 can show
        // either.
        case 15:
            tape.setParameter (tapeMeterMode, 0, x);
            tapeOutputMeter.setMode (x >= 0.5f ? 1 : 0);
            break;
        case 16: break;  // read by the meters from its atomic
        case 17:
            tapeOutputMeter.setCalibration (x);
            both (calibration, x);
            tape.setParameter (tapeCalibration, 0, x);
            break;
        case 18:
            tapeOutputMeter.setCeilingDb (x);
            both (fullScale, x);
            tape.setParameter (tapeFullScale, 0, x);  // the tape adds its own 1.5 dB
            break;
        case 19: tape.setParameter (tapeOversampling, 0, x > 0.5f ? 1.0f : 0.0f); break;
        default: break;
    }
}

//==============================================================================
void ConsoleTape::process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels)
{
    pickUpChanges_();

    // Stepped even while the consoles are off, so the smoothing keeps up. The level then has no
    // effect and the gain is 1.02; with them on, g = 0.5 gives 0.51.
    const float g = outputGain.step();
    const float gOut = consoleRunning ? 1.02f * g : 1.02f;

    // outputs doubles as the buffer between the input console and the tape; the output console
    // overwrites it at the end.
    inputConsole.process (outputs, inputs, sidechainChannels);
    tape.process (tapeOut, outputs, sidechainChannels);

    // Measured before the scaling by gOut, so the output level does not move this meter.
    if (tapeRunning)
    {
        if (channels > 1)
            tapeOutputMeter.processStereoBlock (tapeOut);
        else
            tapeOutputMeter.processBlock (tapeOut[0].data);
    }
    else
    {
        tapeOutputMeter.decayBlock();
    }
    publishedTapeOutput.publish (tapeOutputMeter);

    for (int ch = 0; ch < channels; ++ch)
        blockScale (tapeOut[ch].data, gOut);

    outputConsole.process (outputs, tapeOut, sidechainChannels);
}

float ConsoleTape::getMeterValue (int index)
{
    auto larger = [] (TEffect& stage) { return std::max (stage.getMeterValue (0), stage.getMeterValue (1)); };
    auto tapeOutputDb = [this]
    {
        // Zero has no logarithm, so it reads as -10000; a level of 0.1 reads as -20 dB.
        const float level = publishedTapeOutput.read();
        return level > 0.0f ? 20.0f * std::log10 (level) : -10000.0f;
    };

    switch (index)
    {
        case 0: return larger (inputConsole);
        // Follows the meter source choice, whereas 3 and 4 give the two readings whatever that
        // choice is.
        case 1: return meterSource.load (std::memory_order_relaxed) == 1 ? tapeOutputDb() : larger (tape);
        case 2: return larger (outputConsole);
        case 3: return larger (tape);
        case 4: return tapeOutputDb();
        default: return 0.0f;
    }
}

void ConsoleTape::decayMeters (int milliseconds)
{
    publishedTapeOutput.decay (milliseconds);
    inputConsole.decayMeters (milliseconds);
    outputConsole.decayMeters (milliseconds);
    tape.decayMeters (milliseconds);
}
