// GoogleTest entry point for suites that need JUCE.
//
// The message manager lives on the test thread. The application-instance factory is set to
// return null before JUCE starts so that JUCE installs its X error handlers (a bare Xvfb
// otherwise kills the process on the first window). HOME and XDG_DATA_HOME point into a
// temporary folder so that no test ever writes into the real user's data. The new-version check
// is switched off.

#include "framework/base/SystemLibraryLeaks.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

ZOR_SYSTEM_LIBRARY_LEAK_FILTER

namespace
{
    juce::JUCEApplicationBase* createNoApplication() { return nullptr; }

    std::string makeSandboxHome()
    {
        char pattern[] = "/tmp/zor-test-home-XXXXXX";
        const char* made = mkdtemp (pattern);
        return made != nullptr ? std::string (made) : std::string ("/tmp");
    }
}

int main (int argc, char** argv)
{
    vq::keepSystemLibrariesLoaded();

    const auto sandbox = makeSandboxHome();
    setenv ("HOME", sandbox.c_str(), 1);
    const auto dataHome = sandbox + "/.local/share";
    setenv ("XDG_DATA_HOME", dataHome.c_str(), 1);

    // No test starts a new-version check against a build's update service unless it turns the
    // switch on itself (the update tests do, against their own local server).
    setenv ("ZOR_UPDATE_CHECK", "0", 0);

    juce::JUCEApplicationBase::createInstance = &createNoApplication;

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    juce::File (sandbox).deleteRecursively();
    return result;
}
