#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

namespace vq
{
    /** A thread whose body is a std::function. The owner stops the thread before destroying it
        (the destructor otherwise waits for the body to return). */
    class LambdaThread : public juce::Thread
    {
    public:
        explicit LambdaThread (const juce::String& threadName);
        ~LambdaThread() override;

        /** Replaces the body; ignored while the thread runs. */
        void setFunction (std::function<void()> newFunction);

        bool hasFunction() const;

        /** Sets the body as setFunction does (a running thread keeps its body), then starts the
            thread with normal priority (no effect when it already runs). */
        void start (std::function<void()> newFunction);

        void run() override;

    protected:
        /** Destroys the body, releasing what it captured, on the calling thread. */
        void releaseFunction();

    private:
        std::function<void()> function;

        JUCE_DECLARE_NON_COPYABLE (LambdaThread)
    };

    /** Starts fire-and-forget lambda threads, deletes each one on the message thread once its
        body has returned, and stops those still running when it is destroyed. */
    class LambdaThreadLauncher
    {
    public:
        struct LaunchRequest
        {
            std::function<void()> function;
            juce::String name;
            /** Stop time-out in milliseconds; -1 waits without limit. */
            int timeoutMs = -1;
        };

        /** One launched thread; it hands itself back to its launcher when its body has returned. */
        class LaunchedThread : public LambdaThread,
                               private juce::AsyncUpdater
        {
        public:
            LaunchedThread (const LaunchRequest& request, LambdaThreadLauncher& owner);
            ~LaunchedThread() override;

            void run() override;

            const int timeoutMs;

        private:
            void handleAsyncUpdate() override;

            LambdaThreadLauncher& launcher;
        };

        LambdaThreadLauncher() = default;

        /** Stops every thread still listed, each with its own time-out, and deletes it. */
        ~LambdaThreadLauncher();

        /** The process-wide launcher, deleted at shutdown with the DeletedAtShutdown objects. */
        static LambdaThreadLauncher& getInstance();

        /** Starts the request's function on a new thread. Callable from any thread. */
        void launch (const LaunchRequest& request);

        /** Stops and deletes a thread of this launcher; pointers not in the list are ignored. */
        void removeThread (LaunchedThread* thread);

        /** Threads still running or waiting to be deleted. */
        int getNumThreads() const;

    private:
        juce::OwnedArray<LaunchedThread> threads;
        mutable std::mutex lock;

        JUCE_DECLARE_NON_COPYABLE (LambdaThreadLauncher)
    };
}
