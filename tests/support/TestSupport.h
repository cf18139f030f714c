#pragma once

// Helpers for test suites that run JUCE: message pumping, temporary folders and environment
// variables set for a scope.

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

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

    /** Sets (or, with a null value, removes) an environment variable for the life of the
        object, and puts the old value (or its absence) back. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
        {
            if (const char* old = std::getenv (name))
                previous = std::string (old);

            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ScopedEnvironment (const char* nameToSet, const juce::String& value)
            : ScopedEnvironment (nameToSet, value.toRawUTF8())
        {
        }

        ~ScopedEnvironment()
        {
            if (previous)
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

        ScopedEnvironment (const ScopedEnvironment&) = delete;
        ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    /** True when a usable X display was found at start-up (tests that open windows skip otherwise). */
    bool hasDisplay();
}
