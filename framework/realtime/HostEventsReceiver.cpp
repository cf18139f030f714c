/*
 * Moves host MIDI and state to a delegate through pooled entries. An entry is claimed through its
 * inUse flag, filled by the claiming thread and pushed into a ring of cells; queue then calls
 * updateAsap, which leads to handleAsapUpdate at once or later on the message thread. There the
 * entries are popped, handed to the delegate and released for the next claim. Ownership follows
 * the flag and the queue: an entry may be written only between claim and push, and read only
 * between pop and release.
 */
#include "framework/realtime/HostEventsReceiver.h"

namespace vq
{
    void HostEventsReceiver::HostMidiMessages::deliverTo (Delegate& target)
    {
        for (const auto metadata : messages)
            target.handleHostMidiMessage (metadata.getMessage());
    }

    void HostEventsReceiver::HostSetStateInformation::deliverTo (Delegate& target)
    {
        target.handleHostSetStateInformation (data);
    }

    //==============================================================================
    HostEventsReceiver::EventQueue::EventQueue() noexcept
    {
        // A cell's sequence tells whose turn it is: equal to a position, that push may fill it;
        // one more, that pop may empty it. Cell 5 starts at 5, becomes 6 when filled and 4101 when
        // emptied, ready for the next lap.
        for (unsigned i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool HostEventsReceiver::EventQueue::push (HostEvent* event) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            // The signed difference stays right when the unsigned counters wrap: a stale position
            // 4294967294 against a sequence of 4094 gives 4096, so the thread reloads rather than
            // reporting a full queue.
            const auto difference = (int) (sequence - position);

            if (difference == 0)
            {
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.event = event;
                    // The release pairs with the acquire load in pop, so a thread that sees the
                    // new sequence also sees the event pointer stored before it.
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = enqueuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    bool HostEventsReceiver::EventQueue::hasEvents() const noexcept
    {
        // A push that has taken its position but not yet stored the sequence reads as no event
        // here; its thread calls updateAsap afterwards, so the event is still delivered.
        const auto position = dequeuePosition.load (std::memory_order_acquire);
        return cells[position & (capacity - 1)].sequence.load (std::memory_order_acquire) == position + 1;
    }

    HostEventsReceiver::HostEvent* HostEventsReceiver::EventQueue::pop() noexcept
    {
        auto position = dequeuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (int) (sequence - (position + 1));

            if (difference == 0)
            {
                if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    auto* event = cell.event;
                    cell.sequence.store (position + capacity, std::memory_order_release);
                    return event;
                }
            }
            else if (difference < 0)
            {
                return nullptr;
            }
            else
            {
                position = dequeuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    //==============================================================================
    HostEventsReceiver::HostEventsReceiver()
    {
        // queueMidi hands the host one of these buffers in exchange for its own, and the host
        // fills it on the audio thread in the next block: give each room for a busy block now.
        for (auto& entry : midiPool)
            entry.messages.ensureSize (midiBytesReservedPerBlock);
    }

    HostEventsReceiver::~HostEventsReceiver()
    {
        cancelPendingUpdate();
    }

    template <typename Entry, size_t N>
    Entry* HostEventsReceiver::claim_ (std::array<Entry, N>& pool, std::atomic<int>& lastIndex) noexcept
    {
        // The first claim finds -1, which is limited to 0. The search begins at the entry claimed
        // last and wraps, 2047 to 0 for MIDI, giving up after one full round.
        const int start = juce::jlimit (0, (int) N - 1, lastIndex.load (std::memory_order_relaxed));
        int index = start;

        do
        {
            if (! pool[(size_t) index].inUse.exchange (true))
            {
                lastIndex.store (index, std::memory_order_relaxed);
                return &pool[(size_t) index];
            }

            index = (index + 1) % (int) N;
        }
        while (index != start);

        return nullptr;
    }

    HostEventsReceiver::HostMidiMessages* HostEventsReceiver::claimMidiEntry() noexcept
    {
        return claim_ (midiPool, lastMidiIndex);
    }

    HostEventsReceiver::HostSetStateInformation* HostEventsReceiver::claimStateEntry() noexcept
    {
        return claim_ (statePool, lastStateIndex);
    }

    void HostEventsReceiver::queue (HostEvent* event)
    {
        if (event == nullptr)
            return;

        // The hook runs before the push, because from then on another thread may deliver and
        // release the entry.
        if (delegate != nullptr)
            event->willBeQueued (*delegate);

        // Only claimed pool entries are queued and the queue has a cell for each: it cannot be full.
        const bool queued = eventQueue.push (event);
        jassert (queued);
        if (! queued)
            event->inUse.store (false);

        updateAsap();
    }

    bool HostEventsReceiver::queueMidi (juce::MidiBuffer& hostMidi)
    {
        auto* entry = claimMidiEntry();
        if (entry == nullptr)
            return false;

        // Delivery leaves the old messages in the entry; uncleared, the swap would give them to
        // the host as new input.
        entry->messages.clear();
        entry->messages.swapWith (hostMidi);
        queue (entry);
        return true;
    }

    bool HostEventsReceiver::queueState (const void* data, int size, juce::uint64 serial)
    {
        if (data == nullptr || size <= 0)
            return false;

        auto* entry = claimStateEntry();
        if (entry == nullptr)
            return false;

        entry->data.replaceAll (data, (size_t) size);
        entry->serial = serial;
        queue (entry);
        return true;
    }

    void HostEventsReceiver::handleAsapUpdate()
    {
        // One thread delivers at a time (the message thread, or a rendering thread taking what
        // waits at the start of an offline block); another one finding it busy leaves the events
        // to it. Whoever stops delivering looks again, so nothing queued meanwhile is left.
        do
        {
            if (delivering.exchange (true))
                return;

            while (auto* event = eventQueue.pop())
            {
                if (delegate != nullptr)
                    event->deliverTo (*delegate);

                // Raises the delivered serial to a maximum and never lowers it: 7 replaces 5 but
                // leaves 9. A failed exchange reloads delivered, and the loop checks again.
                for (auto delivered = deliveredStateSerial.load(); event->serial > delivered;)
                    if (deliveredStateSerial.compare_exchange_weak (delivered, event->serial))
                        break;

                // Released last, since a new claim may at once overwrite the data and serial read
                // above.
                event->inUse.exchange (false);
            }

            delivering.store (false);
        }
        while (eventQueue.hasEvents());
    }

    int HostEventsReceiver::getNumMidiInUse() const noexcept
    {
        int n = 0;
        for (const auto& entry : midiPool)
            n += entry.inUse.load() ? 1 : 0;
        return n;
    }

    int HostEventsReceiver::getNumStateInUse() const noexcept
    {
        int n = 0;
        for (const auto& entry : statePool)
            n += entry.inUse.load() ? 1 : 0;
        return n;
    }
}
