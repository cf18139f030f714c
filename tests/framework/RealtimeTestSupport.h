#pragma once

// Small pieces shared by the tests of the realtime plumbing: a stand-in audio thread and an
// audio callback loop that serves realtime-safe calls.

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/NullProcessor.h"
#include "support/RealtimeGuard.h"

#include <atomic>
#include <functional>
#include <thread>

namespace zor::test
{
    /** Runs fn on a thread of its own inside a realtime scope (which fails the test on any
        allocation or blocking call) and waits for it. */
    inline void onAudioThread (const std::function<void()>& fn)
    {
        std::thread thread ([&fn]
        {
            RealtimeScope realtime;
            fn();
        });
        thread.join();
    }

    /** A stand-in audio device: calls callback every periodMs on its own thread, under the
        processor's callback lock as a host does, with the callback itself in a realtime scope. */
    class CallbackLoop
    {
    public:
        CallbackLoop (juce::AudioProcessor& processor, std::function<void()> callbackToRun, int periodMs = 5)
            : thread ([this, &processor, callback = std::move (callbackToRun), periodMs]
              {
                  while (! stop.load())
                  {
                      {
                          const juce::ScopedLock sl (processor.getCallbackLock());
                          RealtimeScope realtime;
                          callback();
                      }
                      ++callbacks;
                      std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
                  }
              })
        {
        }

        ~CallbackLoop()
        {
            stop = true;
            thread.join();
        }

        std::atomic<int> callbacks { 0 };

    private:
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    /** Lock-free (unlike MessageManager::isThisTheMessageThread), so usable inside a realtime scope. */
    inline bool isMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->currentThreadHasLockedMessageManager();
    }
}
