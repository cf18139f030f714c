#include "framework/base/BackgroundTask.h"

namespace vq
{
    BackgroundTask::BackgroundTask (const juce::String& threadName)
        : juce::Thread (threadName)
    {
    }

    BackgroundTask::~BackgroundTask()
    {
        // Our own completion must not be delivered (and delete us a second time) once we are
        // being deleted.
        beingDeleted = true;
        cancelPendingUpdate();

        // The worker is asked to exit and waited for, without running the message loop: a
        // nested loop here would run any other message of the program (or of a host) inside
        // whatever deleted the task.
        // A worker cannot be ended safely from outside, so the wait has no limit.
        signalThreadShouldExit();
        stopThread (-1);
        cancelPendingUpdate();
    }

    void BackgroundTask::start()
    {
        startThread (juce::Thread::Priority::low);
    }

    void BackgroundTask::run()
    {
        perform();

        // A task that is being deleted has already lost its subclass part: neither call into it
        // nor post a completion for an object that is going away.
        if (threadShouldExit())
            return;

        afterPerform();

        if (! threadShouldExit())
            triggerAsyncUpdate();
    }

    void BackgroundTask::handleAsyncUpdate()
    {
        if (beingDeleted)
            return;

        finished();

        // The worker posted this as its last act; let it end before deleting the object.
        stopThread (-1);
        delete this;
    }
}
