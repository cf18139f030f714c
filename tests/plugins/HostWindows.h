#pragma once

// The X side of the test host's dialog rounds: a connection of its own to the display, which
// sees every window of the process (the host's and those the plug-in's own copy of JUCE makes)
// and gives the plug-in real input through the XTEST extension. Kept apart from the host's code
// so that the X headers' macros meet no JUCE header.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zor::test
{
    class HostWindows
    {
    public:
        using WindowId = unsigned long;

        /** Opens the display of $DISPLAY and names the window-manager atoms there before any
            toolkit looks them up (as a desktop session does; a bare Xvfb knows none of them). */
        HostWindows();
        ~HostWindows();

        /** Empty when the display and its XTEST extension are usable, otherwise why not. */
        juce::String getProblem() const { return problem; }

        /** The windows shown on the desktop: viewable children of the root window. */
        std::vector<WindowId> getShownTopLevelWindows() const;

        /** The window's name (WM_NAME, as UTF-8); empty when it has none or is gone. */
        juce::String getName (WindowId window) const;

        /** Whether the window still exists as a viewable child of the root window. */
        bool isShownOnDesktop (WindowId window) const;

        /** The deepest viewable window below top (top included) of the given size, and its
            bounds in root coordinates; 0 when there is none. */
        WindowId findDeepestOfSize (WindowId top, int width, int height, juce::Rectangle<int>& boundsOnRoot) const;

        /** Every viewable window below top, one a line with its size and name (for failures). */
        juce::String describeTree (WindowId top) const;

        /** Whether the area of the window (its own coordinates) shows anything but black: a
            toolkit's window is black until its first paint. */
        bool showsAnythingIn (WindowId window, juce::Rectangle<int> area) const;

        /** Moves the pointer to a point of the root window. */
        void movePointer (juce::Point<int> onRoot);

        /** Moves the pointer to a point of the root window and clicks the first button there,
            as a user's mouse does. */
        void click (juce::Point<int> onRoot);

    private:
        void* display = nullptr;
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (HostWindows)
    };
}
