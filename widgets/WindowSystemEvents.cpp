// JUCE's X11 window system: its display, its lock and its Xlib entry points.
#if JUCE_LINUX || JUCE_BSD || defined (__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "widgets/WindowSystemEvents.h"

namespace vq
{
    // Sends a client message to one of our own windows by way of the X server. Its arrival makes
    // the connection readable, so JUCE's event loop runs and also takes the events already queued.
    // Without a display, a desktop window or a peer it does nothing.
    void wakeWindowSystemEvents()
    {
       #if JUCE_GUI_BASICS_INCLUDE_XHEADERS
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        auto& desktop = juce::Desktop::getInstance();

        if (display == nullptr || desktop.getNumComponents() == 0)
            return;

        auto* peer = desktop.getComponent (0)->getPeer();

        if (peer == nullptr)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        event.xclient.message_type = 0;   // no message JUCE acts on
        event.xclient.format = 32;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto& x11 = *juce::X11Symbols::getInstance();
        // With an empty event mask the server delivers to the client that created the window,
        // which is this process.
        x11.xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        // Xlib buffers requests; unflushed, the message might not leave until some later call.
        x11.xFlush (display);
       #endif
    }

    bool windowSystemEventsWaitUnread()
    {
       #if JUCE_GUI_BASICS_INCLUDE_XHEADERS
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return false;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready counts what Xlib has already read into memory, without touching the
        // connection. Waiting on the socket alone would not reveal those events.
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
       #else
        return false;
       #endif
    }

    UnreadWindowEventsWatch::UnreadWindowEventsWatch()
    {
        startTimer (intervalMs);
    }

    UnreadWindowEventsWatch::~UnreadWindowEventsWatch()
    {
        stopTimer();
    }

    void UnreadWindowEventsWatch::timerCallback()
    {
        // An empty queue sends nothing, so idle ticks cause no server traffic.
        if (windowSystemEventsWaitUnread())
            wakeWindowSystemEvents();
    }
}
