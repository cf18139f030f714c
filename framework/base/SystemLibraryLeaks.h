#pragma once

// Leak reports under AddressSanitizer for programs that open windows and audio devices.
//
// X, ALSA and JACK keep process-lifetime allocations that they never free, and JUCE loads and
// unloads them at run time. A program keeps them loaded (so that a leak report can name them)
// by calling keepSystemLibrariesLoaded() first thing in main, and leaves their own allocations
// out of the report by placing ZOR_SYSTEM_LIBRARY_LEAK_FILTER once at namespace scope. Our
// code and JUCE's stay fully checked. Without AddressSanitizer both do nothing.

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
 #include <initializer_list>

namespace vq
{
    inline void keepSystemLibrariesLoaded()
    {
        for (auto* name : { "libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXcursor.so.1",
                            "libXinerama.so.1", "libXrender.so.1", "libjack.so.0", "libasound.so.2" })
            dlopen (name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }

    inline constexpr const char* systemLibraryLeakSuppressions =
        "leak:libX11.so\n"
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

 #define ZOR_SYSTEM_LIBRARY_LEAK_FILTER \
    extern "C" const char* __lsan_default_suppressions() { return vq::systemLibraryLeakSuppressions; }
#else
namespace vq
{
    inline void keepSystemLibrariesLoaded() {}
}

 #define ZOR_SYSTEM_LIBRARY_LEAK_FILTER
#endif
