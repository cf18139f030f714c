// GoogleTest entry point for suites that need JUCE.
//
// The message manager lives on the test thread. The application-instance factory is set to
// return null before JUCE starts so that JUCE installs its X error handlers (a bare Xvfb
// otherwise kills the process on the first window). HOME and XDG_DATA_HOME point into a
// temporary folder so that no test ever writes into the real user's data.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>

// X, ALSA and JACK keep process-lifetime allocations that they never free; JUCE loads and
// unloads them at run time. They are kept loaded (so that a leak report can name them) and
// their own allocations are not reported. Our code and JUCE's stay fully checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n"
           "leak:libXext.so\n"
           "leak:libXrandr.so\n"
           "leak:libXcursor.so\n"
           "leak:libXinerama.so\n"
           "leak:libXrender.so\n"
           "leak:libxcb.so\n"
           "leak:libjack.so\n"
           "leak:libasound.so\n"
           "leak:libfontconfig.so\n";
}

namespace
{
    void keepSystemLibrariesLoaded()
    {
        for (auto* name : { "libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXcursor.so.1",
                            "libXinerama.so.1", "libXrender.so.1", "libjack.so.0", "libasound.so.2" })
            dlopen (name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}
#else
namespace
{
    void keepSystemLibrariesLoaded() {}
}
#endif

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
    keepSystemLibrariesLoaded();

    const auto sandbox = makeSandboxHome();
    setenv ("HOME", sandbox.c_str(), 1);
    const auto dataHome = sandbox + "/.local/share";
    setenv ("XDG_DATA_HOME", dataHome.c_str(), 1);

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
