// The program entry: refuse cleanly without an X display (JUCE's window code would crash),
// then run the standalone application that hosts the product's processor.

#include "framework/base/SystemLibraryLeaks.h"
#include "plugin-core/PluginCore.h"
#include "standalone/PluginStandaloneApplication.h"
#include "standalone/PluginStandaloneWindow.h"
#include "product/Core.h"
#include "ui/Editor.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

ZOR_SYSTEM_LIBRARY_LEAK_FILTER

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

/** The application's window shows the product panel. */
extern const bool zorPanelInstalled;
const bool zorPanelInstalled = (Core::setEditorContentFactory (&Editor::createContentFor), true);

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

    /** "DISPLAY is <value>", or "DISPLAY is not set" when it is unset or empty (X treats both alike). */
    std::string displayVariableText()
    {
        const char* value = std::getenv ("DISPLAY");
        return value != nullptr && value[0] != 0 ? std::string ("DISPLAY is ") + value : std::string ("DISPLAY is not set");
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
        std::fprintf (stderr, "Zor TVX needs an X display, and none could be opened (%s).\n"
                              "Start it from a desktop session, or under a virtual display: xvfb-run -a %s\n",
                      displayVariableText().c_str(),
                      argc > 0 ? argv[0] : "ZorTVX");
        return 2;
    }

    vq::keepSystemLibrariesLoaded();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
