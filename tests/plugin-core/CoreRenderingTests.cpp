// The core as a host drives it: construction and the shared resources, the failed-load
// substitute, rendering with host tempo and song position, latency, MIDI and bypass.

#include <gtest/gtest.h>

#include "CoreTestProduct.h"
#include "support/RealtimeGuard.h"
#include "support/TestSupport.h"

#include "plugin-core/FailedAudioProcessor.h"

#include <optional>
#include <thread>

using namespace zor::test;

namespace
{
    /** A play head whose answer the test sets. */
    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            // An empty answer means the host gives no position at all. That differs from a
            // position whose tempo or PPQ field is unset, and the core treats the two differently.
            if (! hasPosition)
                return {};

            return info;
        }

        bool hasPosition = true;
        PositionInfo info;
    };

    struct Counts : vq::PluginCore::Listener
    {
        void bpmChanged (vq::PluginCore*) override { ++bpm; }
        void busesLayoutChanged (vq::PluginCore*) override { ++layout; }
        void sampleRateChanged (vq::PluginCore*) override { ++rate; }
        int bpm = 0, layout = 0, rate = 0;
    };

    // Holds the processor's callback lock around the block, as JUCE's own players do, so code that
    // takes this lock is kept out while the block runs.
    void render (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
    }

    /** Runs the callback on a thread of its own, as an audio device does. */
    template <typename Fn>
    void onAudioThread (Fn&& fn)
    {
        // The join makes the call synchronous. The callback may therefore capture the test's
        // locals by reference, and the test can read what it wrote without further locking.
        std::thread thread (std::forward<Fn> (fn));
        thread.join();
    }

    // Starts from the core's own host state and changes a single attribute, so loading the block
    // alters the tempo source and otherwise restores what the core already had.
    juce::MemoryBlock stateWithBpmSource (vq::PluginCore& core, int source)
    {
        std::unique_ptr<juce::XmlElement> state (core.createStateXml (vq::PluginSetup::hostState));
        state->setAttribute ("bpm_source", source);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state, block);
        return block;
    }
}

TEST (PluginCore, ResourcesLiveFromTheFirstCoreToTheLast)
{
    // The counter is static and keeps rising over the whole test run, so the test compares with
    // its value at the start. The scope below lets both cores go before the final check.
    const int madeBefore = TestProduct::resourcesMade;
    {
        // Held by pointer so that the first core can be destroyed while the second is still alive.
        auto first = std::make_unique<HostedCore>();
        EXPECT_EQ (TestProduct::resourcesMade, madeBefore + 1);
        ASSERT_TRUE (vq::PluginResources::isInitialised());
        EXPECT_EQ (first->processor, first->core);

        HostedCore second;
        EXPECT_EQ (TestProduct::resourcesMade, madeBefore + 1) << "a second core reuses the resources";

        first.reset();
        EXPECT_TRUE (vq::PluginResources::isInitialised()) << "the second core still holds them";

        EXPECT_EQ (second.core->undoHistory.getNumSnapshots(), 1);
        EXPECT_EQ (second.core->undoHistory.descriptions[0], "Default state");
        EXPECT_NE (second.core->getCountingSetup(), nullptr);
        EXPECT_EQ (second.core->getName(), "Zor TVX");
    }

    // The second core went with the scope above, and the resources went with it as the last
    // holder.
    EXPECT_EQ (vq::PluginResources::getInstance(), nullptr);
}

TEST (PluginCore, FailedResourcesHandOutASilentSubstitute)
{
    // The flag is needed only while the core is being constructed. It is static, so it is put back
    // at once and later tests get their resources again.
    TestProduct::failResources = true;
    HostedCore hosted;
    TestProduct::failResources = false;

    auto* failed = dynamic_cast<FailedAudioProcessor*> (hosted.processor);
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (failed->getWrapped(), hosted.core);
    // A core without resources has no setup, so getSetup() is null here and must not be followed
    // blindly.
    EXPECT_EQ (hosted.core->getSetup(), nullptr);
    // The flag is false again by now, so a fresh decision could turn out differently. Getting the
    // same pointer shows that the first answer is kept.
    EXPECT_EQ (hosted.core->getProcessorForHost(), hosted.processor) << "decided once";

    juce::AudioBuffer<float> buffer (2, 64);
    // The block starts at 0.5, so the silence below can only come from the substitute clearing it.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 64);

    juce::MidiBuffer midi;
    failed->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    // JUCE drops this flag when a write pointer is taken, as in the fill above, so it also shows
    // that the buffer was cleared as a whole.
    EXPECT_TRUE (buffer.hasBeenCleared());

    juce::MemoryBlock state;
    failed->getStateInformation (state);
    EXPECT_TRUE (state.isEmpty());
    EXPECT_EQ (failed->getNumPrograms(), 1);

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (failed->checkBusesLayoutSupported (monoToStereo)) << "asks the wrapped core, which takes any layout";
}

TEST (PluginCore, ACoreNotMarkedCompleteIsNeverHandedOut)
{
    // Nothing fails here. The one thing left out is the call to markConstructionComplete(), and
    // that alone is enough to get the substitute.
    auto* core = new TestCore();
    std::unique_ptr<juce::AudioProcessor> processor (core->getProcessorForHost());
    EXPECT_NE (dynamic_cast<FailedAudioProcessor*> (processor.get()), nullptr);
}

TEST (PluginCore, HostTempoReachesTheEngineOnlyFromTheHostSource)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    // The engine belongs to the setup. This reference is used again after the state load further
    // down, so the test depends on that load keeping the same setup object.
    auto& engine = core.getCountingSetup()->engine;
    Counts counts;
    core.addListener (&counts);

    TestPlayHead playHead;
    core.setPlayHead (&playHead);
    core.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // A position without a tempo counts as 120, which the core already holds: no change.
    render (core, buffer, midi);
    EXPECT_EQ (core.getHostBpm(), 120.0f);
    EXPECT_EQ (counts.bpm, 0);

    playHead.info.setBpm (90.0);
    // The tempo goes from 120 to 90 in the first block and stays there in the second, so one
    // notification is expected for the two.
    render (core, buffer, midi);
    render (core, buffer, midi);
    EXPECT_EQ (core.getHostBpm(), 90.0f);
    EXPECT_EQ (engine.tempo.load(), 90.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counts.bpm > 0; }));
    EXPECT_EQ (counts.bpm, 1) << "an unchanged tempo raises nothing";

    playHead.hasPosition = false;
    // The tempo of 100 is set while the play head gives no position, so it must not get through
    // yet. It first counts in the render after hasPosition is true again.
    playHead.info.setBpm (100.0);
    render (core, buffer, midi);
    EXPECT_EQ (core.getHostBpm(), 90.0f) << "no position leaves the tempo alone";

    // With the core's own tempo as source the host tempo is still recorded, but not used.
    const auto block = stateWithBpmSource (core, 1);
    ASSERT_TRUE (core.setStateFromMemory (block.getData(), (int) block.getSize(), vq::PluginSetup::hostState).wasOk());
    ASSERT_EQ (core.getBpmSource(), 1);
    // Taken after the state load, so any calls made by the load itself stay out of the comparison.
    const int tempoCalls = engine.tempoCalls.load();
    playHead.hasPosition = true;
    render (core, buffer, midi);
    // The new host tempo is recorded and listeners hear of it, making two notifications with the
    // one for 90, while the engine's call count stands still.
    EXPECT_EQ (core.getHostBpm(), 100.0f);
    EXPECT_EQ (engine.tempoCalls.load(), tempoCalls);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counts.bpm == 2; }));

    // The play head and the counter are destroyed before the core, so the core must drop both
    // pointers first.
    core.setPlayHead (nullptr);
    core.removeListener (&counts);
}

TEST (PluginCore, SongPositionFollowsAPlayingTransportOnly)
{
    // A position of 0 can mean that nothing was updated or that 0 was sent. The reachesEngine
    // field tells the two apart by looking at the engine's calls.
    struct Case
    {
        bool follow, playing;
        std::optional<double> ppq;
        double expected;
        bool reachesEngine;
    };

    const Case cases[] = {
        { true, false, 8.0, 0.0, false },   // stopped: not updated
        { true, true, 8.0, 2.0, true },     // quarter notes / 4
        { true, true, {}, 0.0, false },     // playing without a position: 0 (unchanged here)
        { false, true, 8.0, 0.0, false },   // not followed at all
    };

    for (const auto& c : cases)
    {
        // Each case gets a new core, because the position and the engine's call count must start
        // from 0 for the expected values to hold.
        HostedCore hosted (stereoSettings().withHostSongPosition (c.follow));
        auto& core = *hosted.core;
        TestPlayHead playHead;
        playHead.info.setIsPlaying (c.playing);

        if (c.ppq)
            playHead.info.setPpqPosition (*c.ppq);

        core.setPlayHead (&playHead);
        core.prepareToPlay (44100.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        render (core, buffer, midi);

        EXPECT_EQ (core.getSongPosition(), c.expected) << c.follow << c.playing;
        EXPECT_EQ (core.getCountingSetup()->engine.positionCalls.load() > 0, c.reachesEngine) << c.follow << c.playing;
        core.setPlayHead (nullptr);
    }

    // Playing without a PPQ position after a position was known sets it back to 0.
    HostedCore hosted;
    TestPlayHead playHead;
    playHead.info.setIsPlaying (true);
    // Four quarter notes divided by 4 give the 1.0 expected after the first block.
    playHead.info.setPpqPosition (4.0);
    hosted.core->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    render (*hosted.core, buffer, midi);
    EXPECT_EQ (hosted.core->getSongPosition(), 1.0);
    // Empties the field while the transport keeps playing. The known position must then fall back
    // to 0 instead of staying at 1.0.
    playHead.info.setPpqPosition ({});
    render (*hosted.core, buffer, midi);
    EXPECT_EQ (hosted.core->getSongPosition(), 0.0);
    hosted.core->setPlayHead (nullptr);
}

TEST (PluginCore, RendersTheSetupAndReportsLatencyChangesFromTheMessageThread)
{
    HostedCore hosted (stereoSettings().withLatencyReporting (true));
    auto& core = *hosted.core;
    auto& engine = core.getCountingSetup()->engine;

    engine.latency = 32;
    core.prepareToPlay (48000.0, 128);
    EXPECT_EQ (core.getLatencySamples(), 32) << "prepareToPlay reports at once";

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    // Changed after prepareToPlay(), so only the rendered block can notice it.
    engine.latency = 64;

    onAudioThread ([&] { render (core, buffer, midi); });

    // Two values are involved. The reported latency is already 64 when the block ends, while
    // getLatencySamples(), which the host reads, follows once the message thread has run.
    EXPECT_EQ (core.getReportedLatency(), 64);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return core.getLatencySamples() == 64; }))
        << "the host hears of it on the message thread";
    EXPECT_EQ (engine.blocks.load(), 1);
    // The buffer was cleared to 0, so a 1.0 in the first sample of one channel and the last sample
    // of the other shows the engine's output reaching both ends of the block.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 127), 1.0f);

    // Without latency reporting nothing is asked.
    HostedCore quiet;
    // The engine would answer 100 if asked, so the 0 below shows that the setting is off by
    // default in this fixture.
    quiet.core->getCountingSetup()->engine.latency = 100;
    quiet.core->prepareToPlay (48000.0, 128);
    render (*quiet.core, buffer, midi);
    EXPECT_EQ (quiet.core->getLatencySamples(), 0);
}

TEST (PluginCore, PrepareTellsListenersOnlyOfChanges)
{
    HostedCore hosted;
    auto& core = *hosted.core;
    Counts counts;
    core.addListener (&counts);

    // Hosts built on JUCE set the rate and block size on the processor before they call
    // prepareToPlay(), and the test keeps that order.
    core.setRateAndBufferSizeDetails (48000.0, 256);
    core.prepareToPlay (48000.0, 256);
    EXPECT_EQ (counts.rate, 1);
    EXPECT_EQ (counts.layout, 1);
    EXPECT_EQ (core.getCountingSetup()->engine.preparedRate, 48000.0f);

    // The same rate and size a second time change nothing, so both counts stay at 1.
    core.prepareToPlay (48000.0, 256);
    EXPECT_EQ (counts.rate, 1);
    EXPECT_EQ (counts.layout, 1);

    core.removeListener (&counts);
}

TEST (PluginCore, CollectsMidiEvenFromAnEmptyBlock)
{
    struct Collector : vq::PluginCore::MidiListener
    {
        void handleMidiMessage (vq::PluginCore*, const juce::MidiMessage& m) override { messages.add (m); }
        juce::Array<juce::MidiMessage> messages;
    };

    HostedCore hosted;
    auto& core = *hosted.core;
    Collector collector;
    core.addMidiListener (&collector);

    // Two channels but no samples. The events at positions 3 and 5 lie past the end of such a
    // block and must still be collected.
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 99), 3);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);

    // The guard is created inside the callback, so it covers processBlock() and not the starting
    // of the thread, which may allocate.
    onAudioThread ([&] { RealtimeScope realtime; core.processBlock (buffer, midi); });
    EXPECT_TRUE (collector.messages.isEmpty()) << "delivered on the message thread, not in the callback";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return collector.messages.size() == 2; }));
    ASSERT_EQ (collector.messages.size(), 2);
    EXPECT_TRUE (collector.messages[0].isController());
    // The event's sample position in the block, here 3, arrives as the message's time stamp.
    EXPECT_EQ (collector.messages[0].getTimeStamp(), 3.0);
    EXPECT_TRUE (collector.messages[1].isNoteOn());
    EXPECT_EQ (core.getControllerValue (7), 99);
    // A controller that has not been received reads as -1, which keeps it apart from a real value
    // of 0.
    EXPECT_EQ (core.getControllerValue (8), -1);
    EXPECT_TRUE (midi.isEmpty()) << "the host's buffer leaves empty";
    EXPECT_EQ (core.getCountingSetup()->engine.blocks.load(), 0) << "0 samples render nothing";

    core.removeMidiListener (&collector);
}

TEST (PluginCore, BypassCopiesChannelZeroIntoOutputsBeyondTheInputs)
{
    // With one input and two outputs, channel 1 has no input of its own. It starts silent, so the
    // 0.25 found there must have been copied from channel 0.
    HostedCore monoIn (vq::PluginCore::Settings().withBuses (vq::PluginCore::BusesProperties()
                                                                 .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true)));
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 16);
    juce::MidiBuffer midi;
    monoIn.core->processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 15), 0.25f);

    // Here channel 1 is a real input that happens to be silent. Bypass has to pass that silence on
    // and not overwrite it with channel 0.
    HostedCore stereo (vq::PluginCore::Settings().withBuses (vq::PluginCore::BusesProperties()
                                                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true)));
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 16);
    stereo.core->processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 15), 0.0f);
}

TEST (PluginCore, TheAudioPathNeitherAllocatesNorBlocks)
{
    HostedCore hosted (stereoSettings().withLatencyReporting (true));
    auto& core = *hosted.core;
    auto& engine = core.getCountingSetup()->engine;
    TestPlayHead playHead;
    playHead.info.setIsPlaying (true);
    core.setPlayHead (&playHead);
    core.prepareToPlay (44100.0, 512);

    struct Collector : vq::PluginCore::MidiListener
    {
        void handleMidiMessage (vq::PluginCore*, const juce::MidiMessage&) override { ++received; }
        int received = 0;
    } collector;
    core.addMidiListener (&collector);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    constexpr int numBlocks = 50;

    onAudioThread ([&]
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            // Tempo, position and latency are changed so that the core's change handling runs
            // under the guard too: the tempo climbs from 100 to 149 and the latency cycles through
            // 0, 1 and 2.
            playHead.info.setBpm (100.0 + block);             // tempo changes
            playHead.info.setPpqPosition (block * 0.5);       // song position moves
            engine.latency = block % 3;                       // latency changes
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);   // host MIDI

            // Created after the test's own preparations, which may allocate, and destroyed at the
            // end of each pass. Only the two processing calls are guarded.
            RealtimeScope realtime;
            core.processBlock (buffer, midi);
            core.processBlockBypassed (buffer, midi);
        }
    });

    // Each pass makes two calls but the engine counts one block, 50 in all and not 100, because
    // the bypassed call does not render.
    EXPECT_EQ (engine.blocks.load(), numBlocks);
    EXPECT_EQ (buffer.getSample (1, 511), buffer.getSample (0, 511));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return collector.received == numBlocks; }))
        << "MIDI taken on the audio thread arrives on the message thread";
    // The last block has index 49, and 49 % 3 is 1, so the host must end up with a latency of 1.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return core.getLatencySamples() == (numBlocks - 1) % 3; }));

    core.removeMidiListener (&collector);
    core.setPlayHead (nullptr);
}

TEST (PluginCore, ASwapLoadInstallsANewSetupWithTheHooks)
{
    struct HookedCore : TestCore
    {
        using TestCore::TestCore;
        // Remembers the announced setup so the test can check that this very object is the one
        // installed.
        void setupAboutToBeInstalled (int domain, vq::PluginSetup* incoming) override { events.add ("about " + juce::String (domain)); seen = incoming; }
        void setupInstalled (int domain, vq::PluginSetup*) override { events.add ("installed " + juce::String (domain)); }
        juce::StringArray events;
        vq::PluginSetup* seen = nullptr;
    };

    auto* core = new HookedCore (stereoSettings());
    core->markConstructionComplete();
    std::unique_ptr<juce::AudioProcessor> owner (core->getProcessorForHost());
    core->setLoadsStateInPlace (false);
    // Kept only for comparing addresses. The swap replaces this setup, so the pointer must not be
    // followed afterwards.
    auto* before = core->getSetup();
    std::unique_ptr<juce::XmlElement> state;
    {
        // The donor lives only in this scope. The XML is a copy of its own and is loaded after the
        // donor is gone.
        HostedCore donor;
        donor.core->setParameterNormalisedValue ("in_level", 0.4f, false);
        state.reset (donor.core->createStateXml (vq::PluginSetup::presetContent));
    }

    // No audio is running: the install happens on this thread once the time-out has passed.
    ASSERT_TRUE (core->setState (*state, vq::PluginSetup::presetContent).wasOk());

    EXPECT_NE (core->getSetup(), before);
    EXPECT_EQ (core->getSetup(), core->seen);
    // The hooks receive the domain as a number, and presetContent arrives as 1. Each hook runs
    // once, the announcement before the installation.
    EXPECT_EQ (core->events.joinIntoString (","), "about 1,installed 1");
    EXPECT_FLOAT_EQ (core->getSetup()->getParameterNormalisedValue ("in_level"), 0.4f);

    // Undo snapshots always load in place.
    auto* current = core->getSetup();
    // Swapping is still switched on for this core, so the unchanged pointer below comes from the
    // undoSnapshot domain alone.
    core->setState (*core->undoHistory.snapshots[0], vq::PluginSetup::undoSnapshot);
    EXPECT_EQ (core->getSetup(), current);
    pumpMessagesFor (40);
}

TEST (PluginCore, ARefusedSwapLoadKeepsTheCurrentSetup)
{
    struct HookedCore : TestCore
    {
        using TestCore::TestCore;
        void setupInstalled (int, vq::PluginSetup*) override { ++installs; }
        int installs = 0;
    };

    auto* core = new HookedCore (stereoSettings());
    core->markConstructionComplete();
    std::unique_ptr<juce::AudioProcessor> owner (core->getProcessorForHost());
    core->setLoadsStateInPlace (false);
    core->setParameterNormalisedValue ("in_level", 0.4f, false);
    auto* before = core->getSetup();

    // A state of the right shape whose version the setup refuses, after the copy of the
    // current state has gone into the new setup.
    std::unique_ptr<juce::XmlElement> state (core->createStateXml (vq::PluginSetup::presetContent));
    // Everything else in the state is valid, so the version is the only ground for refusal.
    state->setAttribute ("version", 1);

    EXPECT_TRUE (core->setState (*state, vq::PluginSetup::presetContent).failed());
    // The failure has to stay within the new setup: the old object remains in place, no
    // installation is announced, and in_level still reads 0.4.
    EXPECT_EQ (core->getSetup(), before);
    EXPECT_EQ (core->installs, 0);
    EXPECT_FLOAT_EQ (core->getSetup()->getParameterNormalisedValue ("in_level"), 0.4f);
    pumpMessagesFor (40);
}
