#include "product/Ticker.h"

namespace trel
{
    Ticker* Ticker::instance = nullptr;

    Ticker& Ticker::getInstance()
    {
        // A plug-in host may build the editor on its own thread while it holds the message
        // manager's lock (JUCE's VST3 wrapper on Linux does): that excludes the timer as well.
        JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

        if (instance == nullptr)
            instance = new Ticker();

        return *instance;
    }

    Ticker::~Ticker()
    {
        stopTimer();

        if (instance == this)
            instance = nullptr;
    }

    void Ticker::addListener (Listener* listener, int divider)
    {
        if (listener == nullptr)
            return;

        auto& entry = listeners[listener];
        entry.divider = divider;
        entry.countdown = divider;
        entry.removed = false;
        updateTimer_();
    }

    void Ticker::removeListener (Listener* listener)
    {
        auto it = listeners.find (listener);

        if (it != listeners.end())
        {
            if (inCallback)
            {
                // Erasing now would invalidate the walk of timerCallback: mark it and erase
                // once the walk is over.
                it->second.removed = true;
                hasRemovals = true;
            }
            else
            {
                listeners.erase (it);
            }
        }

        updateTimer_();
    }

    void Ticker::timerCallback()
    {
        inCallback = true;

        for (auto& [listener, entry] : listeners)
        {
            if (entry.removed || entry.divider <= 0)
                continue;

            const auto before = entry.countdown--;

            if (before <= 1)
            {
                entry.countdown = entry.divider;
                listener->tick (*this);
            }
        }

        inCallback = false;

        if (hasRemovals)
            eraseRemoved_();
    }

    void Ticker::eraseRemoved_()
    {
        for (auto it = listeners.begin(); it != listeners.end();)
            it = it->second.removed ? listeners.erase (it) : std::next (it);

        hasRemovals = false;
        updateTimer_();
    }

    void Ticker::updateTimer_()
    {
        bool wanted = false;

        for (const auto& [listener, entry] : listeners)
            if (! entry.removed && entry.divider > 0)
                wanted = true;

        if (! wanted)
            stopTimer();
        else if (! isTimerRunning())
            startTimer (intervalMs);
    }
}
