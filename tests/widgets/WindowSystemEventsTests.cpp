// X events that a round trip to the server moved into Xlib's queue are read while the watch
// lives, though nothing more comes on the connection. Needs an X display.

#include <gtest/gtest.h>

#include "support/TestSupport.h"

// JUCE's X11 window system, after the headers whose names Xlib's macros would clash with.
#if defined (__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "widgets/WindowSystemEvents.h"

namespace
{
    struct PaintCountingWindow : public juce::Component
    {
        PaintCountingWindow()
        {
            setBounds (120, 120, 200, 100);
            setOpaque (true);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        ~PaintCountingWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::black);
        }

        int paints = 0;
    };

   #if JUCE_GUI_BASICS_INCLUDE_XHEADERS
    /** Sends the window an expose event, then waits for the server as JUCE does when it asks
        where the pointer is or syncs after drawing: the event comes back with the answer and
        stays in Xlib's queue, and the connection's socket is left empty. Returns whether the
        event waits there. */
    bool leaveAnExposeInXlibsQueue (juce::Component& window)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x11 = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        XEvent event {};
        event.xexpose.type = Expose;
        event.xexpose.window = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        event.xexpose.width = 20;
        event.xexpose.height = 20;
        x11.xSendEvent (display, event.xexpose.window, False, NoEventMask, &event);
        x11.xSync (display, False);
        return x11.xEventsQueued (display, QueuedAlready) > 0;
    }
   #endif
}

TEST (UnreadWindowEventsWatch, ReadsWhatARoundTripLeftInXlibsQueue)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";
   #if ! JUCE_GUI_BASICS_INCLUDE_XHEADERS
    GTEST_SKIP() << "JUCE's window system here is not X11";
   #else
    PaintCountingWindow window;
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return window.getPeer() != nullptr && window.paints > 0; }, 5000));
    zor::test::pumpMessagesFor (300);

    // Without the watch the expose waits: nothing else comes on the connection to wake the loop.
    auto before = window.paints;
    ASSERT_TRUE (leaveAnExposeInXlibsQueue (window));
    zor::test::pumpMessagesFor (400);
    EXPECT_EQ (window.paints, before);
    EXPECT_TRUE (vq::windowSystemEventsWaitUnread());

    {
        juce::SharedResourcePointer<vq::UnreadWindowEventsWatch> watch;
        EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return window.paints > before; }, 2000))
            << "the expose left in Xlib's queue was not read while the watch lived";
        EXPECT_FALSE (vq::windowSystemEventsWaitUnread());

        // And again, while it keeps watching.
        before = window.paints;
        ASSERT_TRUE (leaveAnExposeInXlibsQueue (window));
        EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return window.paints > before; }, 2000));
    }
   #endif
}
