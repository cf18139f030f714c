#pragma once

#include <juce_events/juce_events.h>

#include <map>
#include <utility>

namespace trel
{
    /** The process-wide 20 ms message-thread timer that drives slow periodic user-interface
        updates (lights, meters), so that components need no timer of their own.

        Each listener chooses a divider n and is called on every n-th firing, first on the n-th
        firing after it was added. The timer runs only while some listener has a divider above 0.
        Message thread only. */
    class Ticker : private juce::Timer,
                   private juce::DeletedAtShutdown
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;

            /** Called on the message thread on every divider-th firing. */
            virtual void tick (Ticker& ticker) = 0;
        };

        /** The process-wide ticker, created on first use. */
        static Ticker& getInstance();

        /** Registers the listener with the divider, or gives an already registered listener the
            new divider; either way its countdown restarts at the divider. */
        void addListener (Listener* listener, int divider);

        /** Unregisters the listener if it is registered. Safe from inside a tick. */
        void removeListener (Listener* listener);

        /** True while the timer fires. */
        bool isTicking() const noexcept { return isTimerRunning(); }

        static constexpr int intervalMs = 20;

        ~Ticker() override;

        /** The timer callback; public so that tests can fire the ticker deterministically. */
        void timerCallback() override;

    private:
        Ticker() = default;

        struct Entry
        {
            int divider = 0;
            int countdown = 0;
            bool removed = false;
        };

        void updateTimer_();
        void eraseRemoved_();

        std::map<Listener*, Entry> listeners;
        bool inCallback = false;
        bool hasRemovals = false;

        static Ticker* instance;

        JUCE_DECLARE_NON_COPYABLE (Ticker)
    };
}
