#pragma once

#include <juce_core/juce_core.h>

#include "dsp/RealtimeAnnotations.h"
#include "framework/realtime/RealtimeSafeNotifier.h"

namespace vq
{
    /** Lets the audio thread hand objects it no longer needs to the message thread for deletion,
        without locks and without allocating: a ring of Capacity positions, of which one always
        stays free, so at most Capacity - 1 objects wait at a time. The message thread deletes
        them when the collector's notification arrives.

        One writer at a time (the audio thread, or the message thread while the processor's
        callback lock keeps the audio thread out); the message thread is the one reader.
        Objects are never deleted on the audio thread. */
    template <typename ObjectType, int Capacity>
    class LockFreeGarbageCollection : public RealtimeSafeNotifier
    {
    public:
        LockFreeGarbageCollection() = default;

        /** Cancels a pending notification and deletes what is still waiting. */
        ~LockFreeGarbageCollection() override
        {
            cancel();
            collect();
        }

        /** Queues an object for deletion and raises the notification. Returns false when the ring
            is full and the call is not on the message thread: the caller then keeps the object.
            On the message thread a full ring is emptied first, so the push always succeeds. */
        bool push (ObjectType* object) noexcept
        {
            if (object == nullptr)
                return true;

            if (fifo.getFreeSpace() < 1)
            {
                if (! isOnMessageThread_())
                    return false;

                collect();
            }

            {
                const auto scope = fifo.write (1);
                jassert (scope.blockSize1 + scope.blockSize2 == 1);
                objects[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2] = object;
            }

            notify();
            return true;
        }

        /** Room for this many more objects. */
        int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

        /** Objects waiting for deletion. */
        int getNumWaiting() const noexcept { return fifo.getNumReady(); }

        /** Message thread: deletes every object waiting. */
        void collect()
        {
            while (fifo.getNumReady() > 0)
            {
                const auto scope = fifo.read (fifo.getNumReady());
                deleteRange_ (scope.startIndex1, scope.blockSize1);
                deleteRange_ (scope.startIndex2, scope.blockSize2);
            }
        }

        void handleNotification() override { collect(); }

    private:
        static bool isOnMessageThread_() noexcept
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm == nullptr || mm->currentThreadHasLockedMessageManager();
        }

        void deleteRange_ (int start, int size)
        {
            for (int n = start; n < start + size; ++n)
            {
                if (auto* object = objects[n])
                {
                    objects[n] = nullptr;
                    delete object;
                }
            }
        }

        juce::AbstractFifo fifo { Capacity };
        ObjectType* objects[Capacity] {};

        JUCE_DECLARE_NON_COPYABLE (LockFreeGarbageCollection)
    };
}
