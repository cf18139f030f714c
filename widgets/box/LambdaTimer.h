/*
 * Forwards each timer tick to a replaceable std::function and keeps a flag set while it runs.
 */
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vq
{
    /** A juce::Timer whose callback is a std::function. */
    class LambdaTimer : public juce::Timer
    {
    public:
        LambdaTimer() = default;
        explicit LambdaTimer (std::function<void()> callbackToUse) : callback (std::move (callbackToUse)) {}
        /* Stops the ticks before the callback member is destroyed. */
        ~LambdaTimer() override { stopTimer(); }

        void timerCallback() override
        {
            inCallback = true;

            /* Calling an empty std::function would throw, so a tick without a callback does
               nothing. */
            if (callback)
                callback();

            inCallback = false;
        }

        /** True while the callback runs. */
        bool isInCallback() const noexcept { return inCallback; }

        std::function<void()> callback;

    private:
        bool inCallback = false;

        JUCE_DECLARE_NON_COPYABLE (LambdaTimer)
    };
}
