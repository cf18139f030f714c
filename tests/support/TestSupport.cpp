#include "TestSupport.h"

#include <cstdlib>
#include <string>

namespace zor::test
{
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return condition();

            mm->runDispatchLoopUntil (5);
        }

        return true;
    }

    void pumpMessagesFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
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
