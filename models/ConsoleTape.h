#pragma once

#include "models/CakeTapeSim.h"
#include "models/MixBusDSP.h"
#include "models/ModelThreading.h"

#include "dsp/MeterBallistics.h"
#include "dsp/SmoothedGain.h"
#include "dsp/TEffect.h"

#include <atomic>

/** The console-and-tape chain (model id 407): an input console channel, a tape recorder, an
    output level and an output console bus, behind one 20-parameter table that forwards each
    control to the stage or stages it concerns (clamped by the stage's own table). Console
    Power and Tape Power switch the stages out; the active flag switches both through the
    stored switches. Meters: input console, tape (input or output), output console.

    Threads. Setters, reset and setActive may be called from any thread while the audio thread
    runs process: they store values or requests that the audio thread applies at the start of
    its next block, where it forwards them to the stages (whose own setters are requests that
    they carry out at the start of their processing in the same block). prepare must not
    overlap process. */
class ConsoleTape : public TEffect
{
public:
    ConsoleTape();
    ~ConsoleTape() override;

    void reset() override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    const ParameterDescriptor* getInfo (EffectInfo& info) override;
    float setNormalisedParameter (int index, int queryOnly, float normalised) override;
    float setParameter (int index, int queryOnly, float plain) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sidechainChannels) override ZOR_NONBLOCKING;
    float getMeterValue (int index) override;
    void decayMeters (int milliseconds) override;

    /** Stores the state and applies the console and tape power switches again with it (the
        tape is reset when it comes back on); never resets the chain itself. */
    void setActive (int state) override;

    // The stages, for tests; use them where process runs.
    MixBusDSP& getInputConsole() noexcept { return inputConsole; }
    MixBusDSP& getOutputConsole() noexcept { return outputConsole; }
    CakeTapeSim& getTape() noexcept { return tape; }

private:
    void pickUpChanges_() noexcept ZOR_NONBLOCKING;
    void apply_ (int index, float plain) noexcept ZOR_NONBLOCKING;
    void applyConsolePower_() noexcept ZOR_NONBLOCKING;
    void applyTapePower_() noexcept ZOR_NONBLOCKING;
    void clearStates_() noexcept ZOR_NONBLOCKING;

    int channels = 2;

    // Audio side.
    MixBusDSP inputConsole, outputConsole;
    CakeTapeSim tape;
    MeterBallistics tapeOutputMeter;
    SmoothedGain outputGain { 1.0f };
    bool consolePower = true, tapePower = true, consoleRunning = true;
    bool tapeRunning = true;
    int activeApplied = 1;
    SampleBlock tapeOut[2];

    // Crossing.
    static constexpr int parameterCount = 20;
    modelkit::PendingValues<parameterCount> pending;
    modelkit::Request resetRequest;
    modelkit::PublishedMeter publishedTapeOutput;
    std::atomic<int> activeState { 1 };
    std::atomic<int> meterSource { 0 };
    std::atomic<bool> oversamplingShared { false };
};
