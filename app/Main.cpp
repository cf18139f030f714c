// The program entry: refuse cleanly without an X display (JUCE's window code would crash),
// then run the standalone application that hosts the product's processor.

#include "framework/PluginCore.h"
#include "framework/PluginStandaloneApplication.h"
#include "framework/PluginStandaloneWindow.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// X, ALSA and JACK keep process-lifetime allocations that they never free, and JUCE loads and
// unloads them at run time: they are kept loaded (so a leak report can name them) and their
// own allocations are not reported. Our code and JUCE's stay fully checked.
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

/** The product factories the framework calls back. Naming them here makes the linker take
    them from the product library, which it reads before the framework that needs them. */
struct ProductFactories
{
    juce::AudioProcessor* (JUCE_CALLTYPE* processor)();
    vq::PluginSetup* (*setup)();
    vq::PluginResources* (*resources)();
};

extern const ProductFactories zorProductFactories;
const ProductFactories zorProductFactories { &createPluginFilter, &createPluginSetup, &createPluginResources };

namespace
{
    /** True when an X display can be opened. libX11 is loaded here rather than linked, so
        that the check needs nothing JUCE does not load anyway. */
    bool canOpenDisplay()
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        bool ok = false;

        if (openDisplay != nullptr && closeDisplay != nullptr)
        {
            if (void* display = openDisplay (nullptr))
            {
                closeDisplay (display);
                ok = true;
            }
        }

        dlclose (x11);
        return ok;
    }

    juce::JUCEApplicationBase* createApplication()
    {
        return new vq::PluginStandaloneApplication();
    }
}

int main (int argc, char* argv[])
{
    if (! canOpenDisplay())
    {
        std::fprintf (stderr, "Zor TVX needs an X display, and none could be opened (DISPLAY is %s).\n"
                              "Start it from a desktop session, or under a virtual display: xvfb-run -a %s\n",
                      std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "not set",
                      argc > 0 ? argv[0] : "ZorTVX");
        return 2;
    }

    keepSystemLibrariesLoaded();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
