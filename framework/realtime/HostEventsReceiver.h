#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/RealtimeAnnotations.h"
#include "framework/realtime/AsapUpdater.h"

#include <array>
#include <atomic>

namespace vq
{
    /** Carries host MIDI (handed over inside the audio callback) and host state (handed over on
        any thread) to the message thread, where the delegate handles them.

        Events come from fixed pools, 2048 MIDI blocks and 16 state requests, claimed by atomic
        exchange; what does not fit is dropped. Claimed events wait in a lock-free queue with a
        place for every pool entry, so queuing never locks, allocates or fails. They are
        delivered as soon as possible (see AsapUpdater): synchronously on the message thread and
        for a processor rendering offline, otherwise through the notifier dispatcher. */
    class HostEventsReceiver : public AsapUpdater
    {
    public:
        /** Receives the delivered events: on the message thread, or on the offline rendering
            thread. */
        class Delegate
        {
        public:
            virtual ~Delegate() = default;
            virtual void handleHostMidiMessage (const juce::MidiMessage& message) = 0;
            virtual void handleHostSetStateInformation (const juce::MemoryBlock& data) = 0;
        };

        /** One pooled event. */
        class HostEvent
        {
        public:
            virtual ~HostEvent() = default;
            virtual void willBeQueued (Delegate&) {}
            virtual void deliverTo (Delegate& delegate) = 0;

            /** Claimed and not yet delivered. */
            std::atomic<bool> inUse { false };

            /** The queuer's count of host input at the time (0 when it keeps none). */
            juce::uint64 serial = 0;
        };

        /** One block of host MIDI. */
        class HostMidiMessages : public HostEvent
        {
        public:
            /** Every message of the block in order, time-stamped with its sample position. */
            void deliverTo (Delegate& delegate) override;
            juce::MidiBuffer messages;
        };

        /** One state block from the host. */
        class HostSetStateInformation : public HostEvent
        {
        public:
            void deliverTo (Delegate& delegate) override;
            juce::MemoryBlock data;
        };

        static constexpr int numMidiEntries = 2048;
        static constexpr int numStateEntries = 16;
        /** Room reserved in each pooled MIDI buffer: about a hundred short messages. */
        static constexpr int midiBytesReservedPerBlock = 1024;

        HostEventsReceiver();
        ~HostEventsReceiver() override;

        void setDelegate (Delegate* newDelegate) noexcept { delegate = newDelegate; }
        Delegate* getDelegate() const noexcept { return delegate; }

        //==============================================================================
        /** Any thread: a free MIDI entry, marked in use, or null when all are in use. */
        HostMidiMessages* claimMidiEntry() noexcept ZOR_NONBLOCKING;
        /** Any thread: a free state entry, marked in use, or null when all are in use. */
        HostSetStateInformation* claimStateEntry() noexcept ZOR_NONBLOCKING;

        /** Any thread: queues a claimed entry and triggers its delivery. */
        void queue (HostEvent* event);

        /** Audio thread: takes the block's MIDI (the host's buffer is left empty) and queues it.
            Returns false, leaving the buffer as it is, when every MIDI entry is in use. */
        bool queueMidi (juce::MidiBuffer& hostMidi);

        /** Host's thread: copies a state block (an allocation on the calling thread) and queues
            it, marked with serial. Returns false when size is 0 or less or every state entry is
            in use. */
        bool queueState (const void* data, int size, juce::uint64 serial = 0);

        /** Delivers every queued event, oldest first, and frees its entry. Also called by the
            rendering thread of a processor rendering offline, at the start of a block, for the
            events that were queued before the processor was known to render offline and still
            wait for the message thread. While one thread delivers, a call on another returns
            at once and leaves the events to it. */
        void handleAsapUpdate() override;

        /** Whether a thread is delivering events at the moment. */
        bool isDelivering() const noexcept { return delivering.load(); }

        /** The highest serial of the state blocks delivered so far. */
        juce::uint64 getDeliveredStateSerial() const noexcept { return deliveredStateSerial.load(); }

        /** Entries claimed and not yet delivered. */
        int getNumMidiInUse() const noexcept;
        int getNumStateInUse() const noexcept;

    private:
        /** Bounded multi-producer, multi-consumer queue (after D. Vyukov's design) with a cell for
            every pool entry, so a push never finds it full. */
        class EventQueue
        {
        public:
            EventQueue() noexcept;
            bool push (HostEvent* event) noexcept;
            HostEvent* pop() noexcept;
            /** Whether the oldest cell holds an event that is completely pushed. */
            bool hasEvents() const noexcept;

        private:
            static constexpr unsigned capacity = 4096; // a power of two above 2048 + 16
            struct Cell
            {
                std::atomic<unsigned> sequence { 0 };
                HostEvent* event = nullptr;
            };
            std::array<Cell, capacity> cells;
            alignas (64) std::atomic<unsigned> enqueuePosition { 0 };
            alignas (64) std::atomic<unsigned> dequeuePosition { 0 };
        };

        template <typename Entry, size_t N>
        static Entry* claim_ (std::array<Entry, N>& pool, std::atomic<int>& lastIndex) noexcept;

        Delegate* delegate = nullptr;
        EventQueue eventQueue;
        std::array<HostMidiMessages, numMidiEntries> midiPool;
        std::atomic<int> lastMidiIndex { -1 };
        std::array<HostSetStateInformation, numStateEntries> statePool;
        std::atomic<int> lastStateIndex { -1 };
        std::atomic<juce::uint64> deliveredStateSerial { 0 };
        std::atomic<bool> delivering { false };

        JUCE_DECLARE_NON_COPYABLE (HostEventsReceiver)
    };
}
