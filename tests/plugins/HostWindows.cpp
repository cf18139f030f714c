/*
 * Reads the X server's window tree and feeds it synthetic mouse input over one Xlib connection,
 * opened by the constructor and closed by the destructor. The queries walk the tree from the root
 * or a given window, pass over windows that are not viewable, and ask the server afresh, so an
 * answer holds only for the moment it was given. Without a connection they return empty results. A
 * missing XTEST extension leaves the queries working and turns only the pointer methods into
 * no-ops.
 */
#include "plugins/HostWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace zor::test
{
    namespace
    {
        // The header keeps the connection as void* so that it needs no X header; a null one stays
        // null here.
        Display* asDisplay (void* d) { return static_cast<Display*> (d); }

        // Xlib allocates the child array, so it is copied and then released with XFree. A failed
        // query and a window without children both give an empty vector.
        std::vector<Window> childrenOf (Display* display, Window window)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            std::vector<Window> result;

            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            {
                result.assign (children, children + count);
                XFree (children);
            }

            return result;
        }

        // IsViewable means that the window and all its ancestors are mapped. The attributes are
        // for the caller to use when this returns true.
        bool isViewable (Display* display, Window window, XWindowAttributes& attributes)
        {
            return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        void pause (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }
    }

    HostWindows::HostWindows()
    {
        auto* d = XOpenDisplay (nullptr);

        if (d == nullptr)
        {
            problem = "no X display";
            return;
        }

        // Stored before the XTEST check, so the queries work and the destructor closes the
        // connection even when a problem is set.
        display = d;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
            problem = "the X display has no XTEST extension";

        // False for only_if_exists makes the server create the atoms it does not know yet.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
            XInternAtom (d, name, False);

        XSync (d, False);
    }

    HostWindows::~HostWindows()
    {
        if (display != nullptr)
            XCloseDisplay (asDisplay (display));
    }

    std::vector<HostWindows::WindowId> HostWindows::getShownTopLevelWindows() const
    {
        std::vector<WindowId> shown;
        auto* d = asDisplay (display);

        if (d == nullptr)
            return shown;

        for (const auto window : childrenOf (d, DefaultRootWindow (d)))
        {
            XWindowAttributes attributes {};
            if (isViewable (d, window, attributes))
                shown.push_back (window);
        }

        return shown;
    }

    juce::String HostWindows::getName (WindowId window) const
    {
        auto* d = asDisplay (display);
        XTextProperty name {};
        juce::String result;

        if (d != nullptr && XGetWMName (d, window, &name) != 0 && name.value != nullptr)
        {
            // The text is copied by its byte count before Xlib's buffer is freed.
            result = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems);
            XFree (name.value);
        }

        return result;
    }

    bool HostWindows::isShownOnDesktop (WindowId window) const
    {
        // Searches a fresh list instead of asking about the window itself, so the id of a
        // destroyed window is simply not found.
        const auto shown = getShownTopLevelWindows();
        return std::find (shown.begin(), shown.end(), window) != shown.end();
    }

    HostWindows::WindowId HostWindows::findDeepestOfSize (WindowId top, int width, int height, juce::Rectangle<int>& boundsOnRoot) const
    {
        auto* d = asDisplay (display);
        WindowId found = 0;
        // Below the depth 0 of top, so top itself can match. Later matches must be strictly
        // deeper: with equal sizes at depths 0, 1 and 2, the one at 2 wins, and boundsOnRoot
        // follows it.
        int foundDepth = -1;

        if (d == nullptr)
            return 0;

        std::function<void (Window, int)> visit = [&] (Window window, int depth)
        {
            XWindowAttributes attributes {};
            if (! isViewable (d, window, attributes))
                return;

            if (attributes.width == width && attributes.height == height && depth > foundDepth)
            {
                int x = 0, y = 0;
                Window child = 0;
                // The attributes give a position relative to the parent, so the window's origin is
                // translated to the root.
                XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
                boundsOnRoot = { x, y, width, height };
                found = window;
                foundDepth = depth;
            }

            for (const auto c : childrenOf (d, window))
                visit (c, depth + 1);
        };

        visit ((Window) top, 0);
        return found;
    }

    juce::String HostWindows::describeTree (WindowId top) const
    {
        auto* d = asDisplay (display);
        juce::String text;

        if (d == nullptr)
            return text;

        std::function<void (Window, int)> visit = [&] (Window window, int depth)
        {
            XWindowAttributes attributes {};
            if (! isViewable (d, window, attributes))
                return;

            text << juce::String::repeatedString ("  ", depth) << "0x" << juce::String::toHexString ((juce::int64) window) << " "
                 << attributes.width << " x " << attributes.height << " at " << attributes.x << ", " << attributes.y
                 << " \"" << getName (window) << "\"\n";

            for (const auto c : childrenOf (d, window))
                visit (c, depth + 1);
        };

        visit ((Window) top, 0);
        return text;
    }

    bool HostWindows::showsAnythingIn (WindowId window, juce::Rectangle<int> area) const
    {
        auto* d = asDisplay (display);
        XWindowAttributes attributes {};

        if (d == nullptr || ! isViewable (d, window, attributes))
            return false;

        // XGetImage fails with an X error for an area reaching outside the window, so it is
        // clipped first: 893 x 40 in a window 800 wide becomes 800 x 40.
        area = area.getIntersection ({ attributes.width, attributes.height });
        if (area.isEmpty())
            return false;

        auto* image = XGetImage (d, window, area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;

        // The mask drops the bits above the 24 colour bits, so an opaque black pixel, 0xff000000,
        // still counts as black.
        bool any = false;
        for (int y = 0; y < area.getHeight() && ! any; ++y)
            for (int x = 0; x < area.getWidth() && ! any; ++x)
                any = (XGetPixel (image, x, y) & 0xffffff) != 0;

        XDestroyImage (image);
        return any;
    }

    void HostWindows::movePointer (juce::Point<int> onRoot)
    {
        if (auto* d = asDisplay (display); d != nullptr && problem.isEmpty())
        {
            XTestFakeMotionEvent (d, -1, onRoot.x, onRoot.y, CurrentTime);
            // Sends the buffered request now and waits until the server has handled it.
            XSync (d, False);
        }
    }

    void HostWindows::click (juce::Point<int> onRoot)
    {
        auto* d = asDisplay (display);

        if (d == nullptr || problem.isNotEmpty())
            return;

        // A button event carries no position and lands where the pointer is, so the move goes
        // first. The pauses let the target handle move, press and release one at a time.
        XTestFakeMotionEvent (d, -1, onRoot.x, onRoot.y, CurrentTime);
        XSync (d, False);
        pause (50);
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        XSync (d, False);
        pause (50);
        XTestFakeButtonEvent (d, 1, False, CurrentTime);
        XSync (d, False);
    }
}
