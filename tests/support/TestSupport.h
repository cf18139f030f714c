#pragma once

// Helpers for test suites that run JUCE: message pumping and temporary folders.

#include <juce_events/juce_events.h>

#include <functional>

#include "PlainTestSupport.h"

namespace zor::test
{
    /** Runs the message loop of the test thread until the condition holds or the time-out passes.
        Returns the condition's last value. */
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    /** Runs the message loop for the given time. */
    void pumpMessagesFor (int milliseconds);

    /** A fresh folder below the system's temporary folder, deleted with everything in it when
        the object goes. */
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();

        const juce::File& getFile() const noexcept { return folder; }
        juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    private:
        juce::File folder;
        JUCE_DECLARE_NON_COPYABLE (TempFolder)
    };

    /** True when a usable X display was found at start-up (tests that open windows skip otherwise). */
    bool hasDisplay();
}
