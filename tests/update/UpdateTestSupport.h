#pragma once

#include "LocalHttpServer.h"
#include "support/TestSupport.h"

#include "update/HttpTransfer.h"
#include "update/RpcClient.h"
#include "update/UpdateService.h"

#include <dirent.h>

#include <fstream>
#include <functional>
#include <string>

namespace zor::test
{
    /** Threads of this process with the given name (as the system shows it: its first 15
        characters), or all of them, read from /proc/self/task. -1 when that cannot be read. */
    inline int countThreadsNamed (const std::string& name, bool anyName = false)
    {
        DIR* tasks = ::opendir ("/proc/self/task");
        if (tasks == nullptr)
            return -1;

        int count = 0;

        while (const auto* entry = ::readdir (tasks))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;

            if (anyName || (std::getline (comm, line) && line == name.substr (0, 15)))
                ++count;
        }

        ::closedir (tasks);
        return count;
    }

    /** All threads of this process. */
    inline int countThreads()
    {
        return countThreadsNamed ({}, true);
    }

    /** Threads the update service and its check run on. */
    inline int countUpdateThreads()
    {
        return countThreadsNamed (vq::httpTransferThreadName) + countThreadsNamed ("newVersionCheck");
    }

    /** Waits, without running the message loop, until condition holds. */
    inline bool waitWithoutMessages (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    /** Waits until the transfer thread holds no request given up earlier. */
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
