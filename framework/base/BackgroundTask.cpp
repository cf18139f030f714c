#include "framework/base/BackgroundTask.h"

namespace vq
{
    BackgroundTask::BackgroundTask (const juce::String& threadName)
        : juce::Thread (threadName)
    {
    }

    BackgroundTask::~BackgroundTask()
    {
        // The message loop runs below: our own completion must not be delivered (and delete us
        // a second time) while we are already being deleted.
        beingDeleted = true;
        cancelPendingUpdate();

        if (isThreadRunning())
        {
            signalThreadShouldExit();

            auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
            const bool canPump = messageManager != nullptr && messageManager->isThisTheMessageThread();
            const auto start = juce::Time::getMillisecondCounterHiRes();

            while (isThreadRunning())
            {
                const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

                if (stopTimeoutSeconds >= 0 && elapsed >= stopTimeoutSeconds * 1000.0)
                    break;

                juce::Thread::yield();

                // Keep the program responsive, in slices, so that we notice the worker's end soon.
                if (canPump)
                    messageManager->runDispatchLoopUntil (10);
                else
                    juce::Thread::sleep (10);
            }
        }

        // As the thread base would: wait for the worker without limit.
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
