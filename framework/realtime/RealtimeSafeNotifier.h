#pragma once

#include <juce_events/juce_events.h>

#include "dsp/RealtimeAnnotations.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>

namespace vq
{
    /** A notification that any thread may raise and whose handler runs on the message thread.

        Raised on the message thread (or with the message manager locked, or with no message
        manager at all) the handler runs at once. Raised on any other thread, notify() only sets
        two atomic flags: the process-wide DispatcherThread looks at them every 20 ms and runs
        the handler on the message thread. Raising it again before that is absorbed, so the
        handler runs once. notify() is the one operation meant for the audio thread.

        Build and destroy notifiers on the message thread. */
    class RealtimeSafeNotifier
    {
    public:
        RealtimeSafeNotifier();
        explicit RealtimeSafeNotifier (std::function<void()> handlerToUse);
        virtual ~RealtimeSafeNotifier();

        /** Runs the handler now when possible, or marks it for the dispatcher. Never blocks,
            locks or allocates off the message thread. */
        void notify();

        /** Clears a pending notification; returns whether one was pending. */
        bool cancel() noexcept;

        bool isPending() const noexcept { return pending.load(); }

        /** Called on the message thread; the default calls the handler when one is set. */
        virtual void handleNotification();

        std::function<void()> handler;

    private:
        friend class DispatcherThread;
        std::atomic<bool> pending { false };

        JUCE_DECLARE_NON_COPYABLE (RealtimeSafeNotifier)
    };

    /** The one thread per process ("RealtimeSafeNotifier dispatcher") that turns notifications
        raised off the message thread into handler calls on the message thread. It runs while at
        least one notifier exists. It never blocks on the message thread: a sweep is posted, and
        the wait for it ends as soon as the thread is asked to stop. */
    class DispatcherThread : public juce::Thread
    {
    public:
        /** The dispatcher, created on first use; the object lives until the process exits. */
        static DispatcherThread& getInstance();

        ~DispatcherThread() override;

        /** Marks that some notifier was raised off the message thread. */
        void notePending() noexcept ZOR_NONBLOCKING { anyPending.store (true); }

        /** Number of live notifiers. */
        int getNumNotifiers() const;

        /** The sweep period in milliseconds. */
        static constexpr int periodMs = 20;

    private:
        friend class RealtimeSafeNotifier;
        DispatcherThread();

        void run() override;
        void add_ (RealtimeSafeNotifier*);
        void remove_ (RealtimeSafeNotifier*);
        void sweep_();

        struct SweepRequest;

        std::atomic<bool> anyPending { false };
        mutable std::recursive_mutex setLock;
        std::set<RealtimeSafeNotifier*> notifiers;
    };
}
