/*
 * Runs std::function bodies on JUCE threads and disposes of launched threads once they are done. A
 * launch lists a new thread under the mutex and starts it; when the body has returned, the thread
 * posts an async update, whose callback on the message thread reaches removeThread, which unlists,
 * stops and deletes it. This clean-up needs a running message loop: until the update is delivered,
 * a finished thread stays listed and counted.
 */
#include "framework/base/LambdaThread.h"

namespace vq
{
    //==============================================================================
    LambdaThread::LambdaThread (const juce::String& threadName)
        : juce::Thread (threadName)
    {
    }

    LambdaThread::~LambdaThread()
    {
        // The body must not be destroyed under a thread that still runs it.
        stopThread (-1);
        function = nullptr;
    }

    void LambdaThread::setFunction (std::function<void()> newFunction)
    {
        if (! isThreadRunning())
            function = std::move (newFunction);
    }

    bool LambdaThread::hasFunction() const
    {
        return function != nullptr;
    }

    void LambdaThread::start (std::function<void()> newFunction)
    {
        setFunction (std::move (newFunction));
        startThread (juce::Thread::Priority::normal);
    }

    void LambdaThread::run()
    {
        if (function != nullptr)
            function();
    }

    void LambdaThread::releaseFunction()
    {
        function = nullptr;
    }

    //==============================================================================
    LambdaThreadLauncher::LaunchedThread::LaunchedThread (const LaunchRequest& request, LambdaThreadLauncher& owner)
        : LambdaThread (request.name), timeoutMs (request.timeoutMs), launcher (owner)
    {
        setFunction (request.function);
    }

    LambdaThreadLauncher::LaunchedThread::~LaunchedThread()
    {
        // An update may be posted but undelivered when the launcher's destructor deletes this
        // thread; it must not reach a dead object.
        cancelPendingUpdate();
    }

    void LambdaThreadLauncher::LaunchedThread::run()
    {
        LambdaThread::run();
        // This thread's copy of the body dies here, so its captures are not left for the message
        // thread to destroy.
        releaseFunction();

        // The launcher deletes the threads it stops, so a thread told to exit does not ask for its
        // removal.
        if (! threadShouldExit())
            triggerAsyncUpdate();
    }

    void LambdaThreadLauncher::LaunchedThread::handleAsyncUpdate()
    {
        launcher.removeThread (this);
    }

    //==============================================================================
    LambdaThreadLauncher::~LambdaThreadLauncher()
    {
        juce::OwnedArray<LaunchedThread> taken;

        {
            const std::lock_guard<std::mutex> guard (lock);
            // The list is emptied under the lock but the threads are stopped outside it, so a body
            // that calls getNumThreads while ending cannot block the stop.
            taken.swapWith (threads);
        }

        for (auto* thread : taken)
            thread->stopThread (thread->timeoutMs);

        taken.clear();
    }

    void LambdaThreadLauncher::launch (const LaunchRequest& request)
    {
        auto* thread = new LaunchedThread (request, *this);

        {
            const std::lock_guard<std::mutex> guard (lock);
            // Listed before it starts: a body that returns at once must find its thread here, or
            // removeThread would ignore it.
            threads.add (thread);
        }

        thread->startThread (juce::Thread::Priority::normal);
    }

    void LambdaThreadLauncher::removeThread (LaunchedThread* thread)
    {
        const std::lock_guard<std::mutex> guard (lock);

        const int index = threads.indexOf (thread);
        if (index < 0)
            return;

        // Unlisted without deletion, because the thread is first stopped with its own time-out;
        // the base destructor would wait without limit.
        threads.removeObject (thread, false);
        thread->stopThread (thread->timeoutMs);
        delete thread;
    }

    int LambdaThreadLauncher::getNumThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return threads.size();
    }

    //==============================================================================
    namespace
    {
        class SharedLauncher : public juce::DeletedAtShutdown
        {
        public:
            SharedLauncher() = default;
            ~SharedLauncher() override { clearSingletonInstance(); }

            LambdaThreadLauncher launcher;

            JUCE_DECLARE_SINGLETON (SharedLauncher, false)
        };

        JUCE_IMPLEMENT_SINGLETON (SharedLauncher)
    }

    LambdaThreadLauncher& LambdaThreadLauncher::getInstance()
    {
        return SharedLauncher::getInstance()->launcher;
    }
}
