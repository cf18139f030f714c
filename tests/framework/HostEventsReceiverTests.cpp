// Host events: MIDI and state from fixed pools, their order and timing, what is dropped, and
// when delivery is synchronous. Also the as-soon-as-possible updater behind them.

#include "framework/realtime/AsapUpdater.h"
#include "framework/realtime/HostEventsReceiver.h"

#include "RealtimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using zor::test::isMessageThread;
using zor::test::onAudioThread;
using zor::test::pumpMessagesFor;
using zor::test::pumpMessagesUntil;

namespace
{
    // Collects whatever the receiver delivers, in the order it arrives. The vectors have no lock,
    // so a test may read them on the thread that delivers, or after that thread has been joined.
    struct RecordingDelegate : public vq::HostEventsReceiver::Delegate
    {
        void handleHostMidiMessage (const juce::MidiMessage& message) override
        {
            messages.push_back (message);
            onMessageThread.push_back (isMessageThread());
        }

        void handleHostSetStateInformation (const juce::MemoryBlock& data) override
        {
            states.push_back (data);
            onMessageThread.push_back (isMessageThread());
        }

        std::vector<juce::MidiMessage> messages;
        std::vector<juce::MemoryBlock> states;
        // One flag per delivery, MIDI and state alike, so an index here matches an index in
        // messages or states only while a single kind has been delivered.
        std::vector<bool> onMessageThread;
    };

    // Builds a block whose single event can be told from its neighbours: number 200 gives note 72
    // (200 % 128) at sample 8 (200 % 32).
    juce::MidiBuffer blockWithNote (int number)
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (1, number % 128, (juce::uint8) 100), number % 32);
        return buffer;
    }
}

TEST (HostEventsReceiver, The2049thMidiBlockIsDroppedAndTheFirst2048ArriveInOrder)
{
    // The delegate is declared before the receiver and so destroyed after it; the receiver's raw
    // pointer stays valid for the receiver's whole life.
    RecordingDelegate delegate;
    vq::HostEventsReceiver receiver;
    receiver.setDelegate (&delegate);

    constexpr int blocks = vq::HostEventsReceiver::numMidiEntries + 1;
    // Filled before the audio-thread part starts, because adding events to a fresh MidiBuffer
    // allocates. The same goes for taken, which is sized up front.
    std::vector<juce::MidiBuffer> hostBuffers;
    for (int i = 0; i < blocks; ++i)
        hostBuffers.push_back (blockWithNote (i));

    std::vector<bool> taken ((size_t) blocks, false);
    onAudioThread ([&]
    {
        for (int i = 0; i < blocks; ++i)
            taken[(size_t) i] = receiver.queueMidi (hostBuffers[(size_t) i]);
    });

    for (int i = 0; i < blocks - 1; ++i)
    {
        ASSERT_TRUE (taken[(size_t) i]) << i;
        EXPECT_TRUE (hostBuffers[(size_t) i].isEmpty()) << "the host's buffer leaves empty";
    }

    // Holds because no messages are pumped between the queueing and these checks; a delivery in
    // between would free entries and let the last block in.
    EXPECT_FALSE (taken.back());
    EXPECT_EQ (hostBuffers.back().getNumEvents(), 1) << "a dropped block stays where it was";
    EXPECT_EQ (receiver.getNumMidiInUse(), vq::HostEventsReceiver::numMidiEntries);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return delegate.messages.size() == (size_t) blocks - 1; }, 3000));
    for (int i = 0; i < blocks - 1; ++i)
    {
        // For i = 200 this expects note 72 with time stamp 8.0: the sample position inside the
        // block travels as the message's time stamp.
        EXPECT_EQ (delegate.messages[(size_t) i].getNoteNumber(), i % 128) << i;
        EXPECT_EQ (delegate.messages[(size_t) i].getTimeStamp(), (double) (i % 32)) << i;
    }

    for (bool b : delegate.onMessageThread)
        ASSERT_TRUE (b);
    EXPECT_EQ (receiver.getNumMidiInUse(), 0);

    // Once delivered, the entries take MIDI again.
    bool again = false;
    // The refused block still holds its event, so the same buffer can simply be queued a second
    // time.
    onAudioThread ([&] { again = receiver.queueMidi (hostBuffers.back()); });
    EXPECT_TRUE (again);
    pumpMessagesUntil ([&] { return delegate.messages.size() == (size_t) blocks; }, 2000);
}

TEST (HostEventsReceiver, MessagesOfOneBlockKeepBufferOrderAndSamplePositions)
{
    RecordingDelegate delegate;
    vq::HostEventsReceiver receiver;
    receiver.setDelegate (&delegate);

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 5);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 31);

    // One call with three events: the delegate gets a separate callback for each, which is why the
    // wait below counts to 3.
    onAudioThread ([&] { receiver.queueMidi (block); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delegate.messages.size() == 3; }, 2000));

    EXPECT_TRUE (delegate.messages[0].isNoteOn());
    EXPECT_TRUE (delegate.messages[1].isController());
    EXPECT_TRUE (delegate.messages[2].isNoteOff());
    EXPECT_EQ (delegate.messages[0].getTimeStamp(), 0.0);
    EXPECT_EQ (delegate.messages[1].getTimeStamp(), 5.0);
    EXPECT_EQ (delegate.messages[2].getTimeStamp(), 31.0);
}

TEST (HostEventsReceiver, TheBufferHandedBackFillsWithoutAllocating)
{
    RecordingDelegate delegate;
    vq::HostEventsReceiver receiver;
    receiver.setDelegate (&delegate);

    // The host adds its next block's messages to the buffer it got back, on the audio thread;
    // its own first buffer it made room in beforehand.
    juce::MidiBuffer host;
    // This room serves the first round alone. From the second round on, host has whatever storage
    // queueMidi left in it, so those rounds catch a buffer that comes back too small.
    host.ensureSize (vq::HostEventsReceiver::midiBytesReservedPerBlock);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    onAudioThread ([&]
    {
        for (int block = 0; block < 3; ++block)
        {
            // Three rounds of 64 notes at samples 0 to 63 make the 192 messages awaited at the
            // end.
            for (int i = 0; i < 64; ++i)
                host.addEvent (note, i);
            receiver.queueMidi (host);
        }
    });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return delegate.messages.size() == 3 * 64; }, 2000));
}

TEST (HostEventsReceiver, ClaimsStartAtZeroAndTryTheLastIndexFirst)
{
    // No delegate is set, so queueing here does nothing visible except give entries back.
    vq::HostEventsReceiver receiver;

    auto* first = receiver.claimMidiEntry();
    ASSERT_NE (first, nullptr);
    auto* second = receiver.claimMidiEntry();
    // The entries lie next to each other in memory, so the pointer difference shows the index: the
    // claims returned 0 and then 1.
    EXPECT_EQ (second, first + 1);

    // Delivered (freed) entry k is tried first by the next claim.
    receiver.queue (second); // on the message thread: delivered at once
    // Entry 0 is still claimed and entry 1 has just been freed. A search that went straight on to
    // index 2 would fail here.
    EXPECT_EQ (receiver.claimMidiEntry(), second);

    // The second entry was claimed again above, so both have to be queued once more before the
    // count can reach 0.
    receiver.queue (first);
    receiver.queue (second);
    EXPECT_EQ (receiver.getNumMidiInUse(), 0);
}

TEST (HostEventsReceiver, StateOnTheMessageThreadIsAppliedBeforeTheCallReturns)
{
    RecordingDelegate delegate;
    vq::HostEventsReceiver receiver;
    receiver.setDelegate (&delegate);

    const char bytes[] = "state";
    // The length 5 leaves out the literal's closing zero. Nothing is pumped before the next check,
    // so the delegate must have been called inside queueState.
    EXPECT_TRUE (receiver.queueState (bytes, 5));
    ASSERT_EQ (delegate.states.size(), 1u);
    EXPECT_EQ (delegate.states[0], juce::MemoryBlock (bytes, 5));

    // An empty state and a null pointer are both refused, and the unchanged count below shows that
    // the delegate was not called for them.
    EXPECT_FALSE (receiver.queueState (bytes, 0));
    EXPECT_FALSE (receiver.queueState (nullptr, 4));
    EXPECT_EQ (delegate.states.size(), 1u);
}

TEST (HostEventsReceiver, StateFromAnotherThreadUsesSixteenEntriesAndDropsTheRest)
{
    RecordingDelegate delegate;
    vq::HostEventsReceiver receiver;
    receiver.setDelegate (&delegate);

    std::vector<bool> taken (20, false);
    std::thread host ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            // The byte lives for one pass of the loop, so the receiver has to copy it during the
            // call; the values 0 to 15 checked at the end would not survive otherwise.
            const char byte = (char) i;
            taken[(size_t) i] = receiver.queueState (&byte, 1);
        }
    });
    // The message thread waits here and delivers nothing meanwhile. If it pumped instead, freed
    // entries could let more than 16 of the 20 states in.
    host.join();

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (taken[(size_t) i], i < vq::HostEventsReceiver::numStateEntries) << i;

    ASSERT_TRUE (pumpMessagesUntil ([&] { return delegate.states.size() == 16; }, 2000));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ ((int) static_cast<const char*> (delegate.states[(size_t) i].getData())[0], i);
    EXPECT_EQ (receiver.getNumStateInUse(), 0);
}

TEST (HostEventsReceiver, OfflineRenderingDeliversOnTheRenderingThread)
{
    RecordingDelegate delegate;
    zor::test::NullProcessor processor;
    vq::HostEventsReceiver receiver;
    receiver.setDelegate (&delegate);
    receiver.setProcessor (&processor);
    // Set before the thread starts, so that both calls in it see offline rendering.
    processor.setNonRealtime (true);

    std::thread renderer ([&]
    {
        auto block = blockWithNote (64);
        receiver.queueMidi (block);
        EXPECT_EQ (delegate.messages.size(), 1u) << "MIDI delivered inside the call";

        const char bytes[] = "abc";
        receiver.queueState (bytes, 3);
        EXPECT_EQ (delegate.states.size(), 1u) << "state delivered inside the call";
    });
    renderer.join();

    // Read after the join: the MIDI delivery left the first flag and the state delivery the
    // second.
    ASSERT_EQ (delegate.onMessageThread.size(), 2u);
    EXPECT_FALSE (delegate.onMessageThread[0]);
    EXPECT_FALSE (delegate.onMessageThread[1]);
    // Gives a second, posted delivery of the same block time to show up; the count must stay at 1.
    pumpMessagesFor (60);
    EXPECT_EQ (delegate.messages.size(), 1u);
}

//==============================================================================
TEST (AsapUpdater, ImmediateOnTheMessageThreadLaterAndWithoutLocksFromTheAudioThread)
{
    std::atomic<int> updates { 0 };
    std::atomic<bool> onMessageThread { false };

    vq::AsapUpdater updater;
    // The handler refers to the two atomics above, which are declared before the updater and
    // therefore outlive it.
    updater.handler = [&]
    {
        ++updates;
        onMessageThread = isMessageThread();
    };

    updater.updateAsap();
    EXPECT_EQ (updates.load(), 1);

    // From the audio thread: no lock, no allocation, no message posted there.
    onAudioThread ([&]
    {
        // Two requests before the message thread gets its turn merge into one: the count goes from
        // 1 to 2, not to 3.
        updater.updateAsap();
        updater.updateAsap();
    });
    EXPECT_EQ (updates.load(), 1);
    EXPECT_TRUE (updater.isUpdateWaiting());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return updates.load() == 2; }, 2000));
    EXPECT_TRUE (onMessageThread.load());
    pumpMessagesFor (60);
    EXPECT_EQ (updates.load(), 2);

    // A synchronous update cancels one that was waiting.
    onAudioThread ([&] { updater.updateAsap(); });
    // The direct update takes the count from 2 to 3. Had the waiting one survived, the pumping
    // below would bring it to 4.
    updater.updateAsap();
    EXPECT_EQ (updates.load(), 3);
    pumpMessagesFor (60);
    EXPECT_EQ (updates.load(), 3);
}

TEST (AsapUpdater, OfflineProcessorGetsItsUpdateOnTheCallingThread)
{
    zor::test::NullProcessor processor;
    std::atomic<int> offThread { 0 };
    vq::AsapUpdater updater (&processor);
    // Counts calls off the message thread only, so an update that arrives later on the message
    // thread leaves the number alone.
    updater.handler = [&] { if (! isMessageThread()) ++offThread; };

    processor.setNonRealtime (true);
    std::thread ([&] { updater.updateAsap(); }).join();
    EXPECT_EQ (offThread.load(), 1);

    processor.setNonRealtime (false);
    // Back in real time, the same call from a foreign thread only leaves a request behind;
    // offThread stays at 1 and the final pumping clears the request.
    std::thread ([&] { updater.updateAsap(); }).join();
    EXPECT_EQ (offThread.load(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! updater.isUpdateWaiting(); }, 2000));
}
