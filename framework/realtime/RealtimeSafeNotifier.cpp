#include "framework/realtime/RealtimeSafeNotifier.h"

namespace vq
{
    namespace
    {
        bool canDeliverOnThisThread() noexcept
        {
            // currentThreadHasLockedMessageManager answers true on the message thread and for a
            // thread holding the message-manager lock, without locking (unlike isThisTheMessageThread).
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm == nullptr || mm->currentThreadHasLockedMessageManager();
        }
    }

    //==============================================================================
    RealtimeSafeNotifier::RealtimeSafeNotifier()
    {
        DispatcherThread::getInstance().add_ (this);
    }

    RealtimeSafeNotifier::RealtimeSafeNotifier (std::function<void()> handlerToUse)
        : RealtimeSafeNotifier()
    {
        handler = std::move (handlerToUse);
    }

    RealtimeSafeNotifier::~RealtimeSafeNotifier()
    {
        DispatcherThread::getInstance().remove_ (this);
        handler = nullptr;
    }

    void RealtimeSafeNotifier::notify()
    {
        if (canDeliverOnThisThread())
        {
            pending.store (false);
            handleNotification();
            return;
        }

        pending.store (true);
        DispatcherThread::getInstance().notePending();
    }

    bool RealtimeSafeNotifier::cancel() noexcept
    {
        return pending.exchange (false);
    }

    void RealtimeSafeNotifier::handleNotification()
    {
        if (handler != nullptr)
            handler();
    }

    //==============================================================================
    /** One posted sweep; shared by the message and the dispatcher, so that either may go first. */
    struct DispatcherThread::SweepRequest : public juce::ReferenceCountedObject
    {
        juce::WaitableEvent finished { true };
    };

    DispatcherThread& DispatcherThread::getInstance()
    {
        static DispatcherThread dispatcher;
        return dispatcher;
    }

    DispatcherThread::DispatcherThread()
        : juce::Thread ("RealtimeSafeNotifier dispatcher")
    {
    }

    DispatcherThread::~DispatcherThread()
    {
        stopThread (10000);
    }

    int DispatcherThread::getNumNotifiers() const
    {
        const std::lock_guard<std::recursive_mutex> guard (setLock);
        return (int) notifiers.size();
    }

    void DispatcherThread::add_ (RealtimeSafeNotifier* notifier)
    {
        const std::lock_guard<std::recursive_mutex> guard (setLock);
        notifiers.insert (notifier);
        startThread();
    }

    void DispatcherThread::remove_ (RealtimeSafeNotifier* notifier)
    {
        const std::lock_guard<std::recursive_mutex> guard (setLock);
        notifiers.erase (notifier);

        if (notifiers.empty())
            stopThread (5000);
    }

    void DispatcherThread::run()
    {
        while (! threadShouldExit())
        {
            wait (periodMs);

            if (threadShouldExit())
                break;

            if (! anyPending.exchange (false))
                continue;

            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                continue;

            juce::ReferenceCountedObjectPtr<SweepRequest> request (new SweepRequest());

            const bool posted = juce::MessageManager::callAsync ([this, request]
            {
                sweep_();
                request->finished.signal();
            });

            // Wait for the sweep, so that sweeps do not pile up behind a busy message thread, but
            // never past a request to stop.
            while (posted && ! threadShouldExit() && ! request->finished.wait (periodMs)) {}
        }
    }

    void DispatcherThread::sweep_()
    {
        // Handlers may build or destroy notifiers (a collector deleting setups that own some):
        // walk the set by address, looking the next one up afresh each time.
        RealtimeSafeNotifier* previous = nullptr;

        for (;;)
        {
            RealtimeSafeNotifier* next = nullptr;
            bool wasPending = false;

            {
                const std::lock_guard<std::recursive_mutex> guard (setLock);
                auto it = previous == nullptr ? notifiers.begin() : notifiers.upper_bound (previous);
                if (it == notifiers.end())
                    break;

                next = *it;
                wasPending = next->pending.exchange (false);
            }

            previous = next;

            if (wasPending)
                next->handleNotification();
        }
    }
}
