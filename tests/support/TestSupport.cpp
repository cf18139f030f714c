#include "TestSupport.h"

#include <cstdlib>
#include <string>

// JUCE's own dispatcher of one message (the plug-in wrappers' message threads call it too); the
// program never runs a nested loop, so JUCE's loop helpers are compiled out.
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zor::test
{
    namespace
    {
        /** Dispatches what is waiting, sleeping a millisecond when nothing is. */
        void dispatchPendingMessages()
        {
            juce::MessageManager::getInstance();

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    }

    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return condition();

            dispatchPendingMessages();
        }

        return true;
    }

    void pumpMessagesFor (int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
            dispatchPendingMessages();
    }

    // The folder is made with mkdtemp: a name picked by looking for one that does not exist yet
    // is picked by every test process that looks at the same moment, and ctest runs many at once.
    TempFolder::TempFolder()
    {
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        base.createDirectory();
        auto pattern = base.getChildFile ("zor-test-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));
        else
            jassertfalse;
    }

    TempFolder::~TempFolder()
    {
        folder.deleteRecursively();
    }

    bool hasDisplay()
    {
        const char* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }
}
