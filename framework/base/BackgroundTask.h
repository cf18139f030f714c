#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vq
{
    /** A self-deleting job run on its own low-priority thread.

        perform() (and then afterPerform()) run on the worker thread; finished() runs on the
        message thread once the work is done, after which the task deletes itself. Always create
        it with new and call start(). A task still alive at shutdown is deleted with the other
        DeletedAtShutdown objects. */
    class BackgroundTask : public juce::Thread,
                           private juce::AsyncUpdater,
                           public juce::DeletedAtShutdown
    {
    public:
        explicit BackgroundTask (const juce::String& threadName);

        /** When the worker is still busy, asks it to exit and waits for it to return, without
            running the message loop. */
        ~BackgroundTask() override;

        /** Starts the worker thread with low priority. */
        void start();

        /** The work, on the worker thread. It should return soon once threadShouldExit() holds. */
        virtual void perform() = 0;

        /** Called on the worker thread after perform(), unless the task is being deleted. */
        virtual void afterPerform() {}

        /** Called on the message thread when the work is done, just before the task deletes itself. */
        virtual void finished() {}

        /** How long a worker is expected to take to return once asked to exit. The destructor
            waits for it in any case: a thread cannot be ended safely from outside. */
        int stopTimeoutSeconds = 10;

    private:
        void run() override;
        void handleAsyncUpdate() override;

        std::atomic<bool> beingDeleted { false };

        JUCE_DECLARE_NON_COPYABLE (BackgroundTask)
    };
}
