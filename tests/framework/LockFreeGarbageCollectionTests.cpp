// The lock-free garbage ring: what the audio thread may push, where objects are deleted, and
// what a full ring does.

#include "framework/realtime/LockFreeGarbageCollection.h"

#include "RealtimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using zor::test::isMessageThread;
using zor::test::onAudioThread;
using zor::test::pumpMessagesFor;
using zor::test::pumpMessagesUntil;

namespace
{
    // Shared by the objects of one test and atomic because a destructor may run on any thread. It
    // is declared before the collector, whose destructor can still delete objects that count here.
    // With offMessageThread at 0, the whole of count happened on the message thread.
    struct Deletions
    {
        std::atomic<int> count { 0 };
        std::atomic<int> offMessageThread { 0 };
    };

    struct Tracked
    {
        explicit Tracked (Deletions& d) : deletions (d) {}
        virtual ~Tracked()
        {
            ++deletions.count;
            if (! isMessageThread())
                ++deletions.offMessageThread;
        }
        Deletions& deletions;
    };

    using Collector = vq::LockFreeGarbageCollection<Tracked, 64>;
}

TEST (LockFreeGarbageCollection, SixtyThreeQueueTheSixtyFourthIsRefusedAndAllAreDeletedOnTheMessageThread)
{
    Deletions deletions;
    Collector collector;

    std::vector<Tracked*> objects;
    // Allocated ahead of the audio-thread part. An accepted push hands the object to the
    // collector; a refused one leaves it with the test.
    for (int i = 0; i < 64; ++i)
        objects.push_back (new Tracked (deletions));

    std::vector<bool> accepted (64, false);
    onAudioThread ([&]
    {
        for (int i = 0; i < 64; ++i)
            accepted[(size_t) i] = collector.push (objects[(size_t) i]);
    });

    for (int i = 0; i < 63; ++i)
        EXPECT_TRUE (accepted[(size_t) i]) << i;

    // The ring keeps one position free: the last push is refused and the object stays the caller's.
    EXPECT_FALSE (accepted[63]);
    // The message thread has not been pumped yet, so the 63 accepted objects are still waiting and
    // none has been deleted.
    EXPECT_EQ (collector.getNumWaiting(), 63);
    EXPECT_EQ (deletions.count.load(), 0);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return deletions.count.load() == 63; }, 2000));
    EXPECT_EQ (deletions.offMessageThread.load(), 0);
    EXPECT_EQ (collector.getNumWaiting(), 0);

    // A delivery with nothing ready deletes nothing; the refused object now fits.
    collector.handleNotification();
    EXPECT_EQ (deletions.count.load(), 63);

    bool lateAccepted = false;
    // This also disposes of the one object the test still owned, bringing the total from 63 to 64.
    onAudioThread ([&] { lateAccepted = collector.push (objects[63]); });
    EXPECT_TRUE (lateAccepted);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return deletions.count.load() == 64; }, 2000));
    EXPECT_EQ (deletions.offMessageThread.load(), 0);
}

TEST (LockFreeGarbageCollection, PushOnTheMessageThreadDeletesAtOnceEvenWhenTheRingWasFull)
{
    Deletions deletions;
    Collector collector;

    std::vector<Tracked*> objects;
    for (int i = 0; i < 63; ++i)
        objects.push_back (new Tracked (deletions));

    // 63 objects take up the whole capacity of a ring with 64 positions, as the free space of 0
    // confirms.
    onAudioThread ([&]
    {
        for (auto* object : objects)
            collector.push (object);
    });
    ASSERT_EQ (collector.getFreeSpace(), 0);

    // No pumping follows, so the 63 waiting objects and the new one must be gone when push
    // returns: 64 deletions, and true in spite of the full ring.
    EXPECT_TRUE (collector.push (new Tracked (deletions)));
    EXPECT_EQ (deletions.count.load(), 64);
    EXPECT_EQ (deletions.offMessageThread.load(), 0);
}

TEST (LockFreeGarbageCollection, DestroyingTheCollectorDeletesWhatWaitsAndNoHandlerRunsLater)
{
    Deletions deletions;
    // Held by pointer so that the collector can be destroyed in the middle of the test, with
    // messages pumped afterwards.
    auto collector = std::make_unique<Collector>();

    std::vector<Tracked*> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back (new Tracked (deletions));

    onAudioThread ([&]
    {
        for (auto* object : objects)
            collector->push (object);
    });
    // Without a delivery still pending, the pumping at the end would prove nothing about handlers
    // that run too late.
    ASSERT_TRUE (collector->isPending());

    collector.reset();
    EXPECT_EQ (deletions.count.load(), 10);

    pumpMessagesFor (80); // a sweep now must not touch the destroyed collector
    EXPECT_EQ (deletions.count.load(), 10);
}

TEST (LockFreeGarbageCollection, ConcurrentPushesAndCollectionsLoseNothing)
{
    // One writer on its own thread, the message thread collecting meanwhile.
    Deletions deletions;
    Collector collector;
    // Far more than the 63 objects that fit at once, so the writer depends on the message thread
    // emptying the ring along the way.
    constexpr int total = 2000;
    std::atomic<int> pushed { 0 };

    std::vector<Tracked*> objects;
    for (int i = 0; i < total; ++i)
        objects.push_back (new Tracked (deletions));

    std::thread writer ([&]
    {
        for (int i = 0; i < total; ++i)
        {
            for (;;)
            {
                bool accepted = false;
                {
                    // The scope covers the push and nothing else; yielding while the ring is full
                    // stays outside it.
                    zor::test::RealtimeScope realtime;
                    accepted = collector.push (objects[(size_t) i]);
                }
                if (accepted)
                    break;
                std::this_thread::yield(); // the ring is full: wait for the message thread
            }
            ++pushed;
        }
    });

    // Pumping has to come before the join. The other way round, the writer would fill the ring and
    // wait for a message thread that is itself waiting for the writer.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return deletions.count.load() == total; }, 20000));
    writer.join();
    EXPECT_EQ (deletions.offMessageThread.load(), 0);
}
