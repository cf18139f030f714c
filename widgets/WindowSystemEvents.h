#pragma once

// JUCE reads its X connection only when the connection's socket has data. Every call that
// waits for the server's answer (a pointer query, a window's geometry, a sync after drawing)
// also moves whatever events came meanwhile from the socket into Xlib's own queue, and those
// then wait there until something else arrives: a close request, a move or an expose can sit
// unread for as long as the desktop stays still. These keep nothing of ours waiting there.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** Makes JUCE's loop read the X events waiting in Xlib's queue, soon: an event sent to one
        of our own windows comes back on the socket, and the loop then reads everything queued
        before it. Nothing without an X display or a window of ours. Message thread only. */
    void wakeWindowSystemEvents();

    /** Whether X events wait in Xlib's queue, unread. Asks nothing of the server. */
    bool windowSystemEventsWaitUnread();

    /** While one lives, X events left unread in Xlib's queue are read within a few tens of
        milliseconds. Editors hold one through juce::SharedResourcePointer, so one watch serves
        every window of the process and stops with the last editor. Message thread only. */
    class UnreadWindowEventsWatch : private juce::Timer
    {
    public:
        UnreadWindowEventsWatch();
        ~UnreadWindowEventsWatch() override;

        /** How often it looks. */
        static constexpr int intervalMs = 25;

    private:
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE (UnreadWindowEventsWatch)
    };
}
