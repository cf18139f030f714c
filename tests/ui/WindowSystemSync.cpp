// The test helpers first: Xlib's macros would clash with their headers' names.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

// JUCE's X11 window system: its display, its lock and its Xlib entry points.
#if defined (__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "widgets/WindowSystemEvents.h"

namespace zor::test
{
    // Declared with the panel fixture (PanelTestSupport.h).
    bool readEveryWindowSystemEvent (int timeoutMs);

    bool readEveryWindowSystemEvent (int timeoutMs)
    {
       #if JUCE_GUI_BASICS_INCLUDE_XHEADERS
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return true;

        {
            // Once the server has answered, everything it sent before the answer is in Xlib's
            // queue.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }

        vq::wakeWindowSystemEvents();
        return pumpMessagesUntil ([] { return ! vq::windowSystemEventsWaitUnread(); }, timeoutMs);
       #else
        juce::ignoreUnused (timeoutMs);
        return true;
       #endif
    }
}
