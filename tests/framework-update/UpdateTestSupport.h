/*
 * Gives tests a temporary change to an environment variable, a bounded wait for abandoned
 * transfers, and the JSON text of a successful reply.
 */
#pragma once

#include "LocalHttpServer.h"
#include "support/TestSupport.h"

#include "framework/update/RpcClient.h"
#include "framework/update/UpdateService.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace zor::test
{
    /** Sets (or, with a null value, removes) an environment variable for the life of the object. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
        {
            /* Copied into a string at once, because the setenv below may overwrite what getenv
               points to. */
            if (const char* old = std::getenv (name))
                previous = std::string (old);

            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

    private:
        /* Holds the caller's pointer without a copy, so the text must outlive the object, as a
           literal does. */
        const char* name;
        std::optional<std::string> previous;
    };

    /** Waits until no transfer given up earlier still runs on its helper thread. */
    inline bool waitForTransferThreads (int timeoutMs = 3000)
    {
        /* With the default timeout the wait gives up after about 3 seconds and returns false, so
           callers should check the result. */
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (vq::RpcClient::getNumAbandonedTransfers() > 0)
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    /* The value goes in as raw JSON, so a string must bring its own quotes. */
    inline juce::String successReply (const juce::String& returnValueJson = "null")
    {
        return "{\"success\": true, \"returnValue\": " + returnValueJson + "}";
    }
}
