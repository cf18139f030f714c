#pragma once

#include "LocalHttpServer.h"
#include "support/TestSupport.h"

#include "update/RpcClient.h"
#include "update/UpdateService.h"

namespace zor::test
{
    /** Waits until no transfer given up earlier still runs on its helper thread. */
    inline bool waitForTransferThreads (int timeoutMs = 3000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (vq::RpcClient::getNumAbandonedTransfers() > 0)
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    inline juce::String successReply (const juce::String& returnValueJson = "null")
    {
        return "{\"success\": true, \"returnValue\": " + returnValueJson + "}";
    }
}
