// The list-box proxy: forwarding with itself as the model, the forwarding switch, and the slow
// second click with everything that cancels it.

#include "widgets/ListBoxModelProxy.h"

#include "WidgetTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    /** Writes down every call it gets, as text. */
    struct RecordingDelegate : public vq::ListBoxModelProxy::Delegate
    {
        // Valid rows are 0 to 5. A test lowers this to make a clicked row vanish while its slow
        // click is still pending.
        int rows = 6;
        // The model argument of the latest call, overwritten each time; the proxy has to pass
        // itself here.
        juce::ListBoxModel* lastModel = nullptr;
        juce::StringArray calls;

        void note (juce::ListBoxModel* m, const juce::String& call) { lastModel = m; calls.add (call); }

        // Leaves no text in `calls`, so that row-count queries do not disturb the exact call lists
        // the tests compare.
        int getNumRows (juce::ListBoxModel* m) override { lastModel = m; return rows; }
        void paintListBoxItem (juce::ListBoxModel* m, int row, juce::Graphics&, int, int, bool) override { note (m, "paint " + juce::String (row)); }
        void selectedRowsChanged (juce::ListBoxModel* m, int last) override { note (m, "selected " + juce::String (last)); }
        void backgroundClicked (juce::ListBoxModel* m, const juce::MouseEvent&) override { note (m, "background"); }
        void listBoxItemClicked (juce::ListBoxModel* m, int row, const juce::MouseEvent&) override { note (m, "click " + juce::String (row)); }
        void listBoxItemSlowSecondClick (juce::ListBoxModel* m, int row) override { note (m, "slow " + juce::String (row)); }
        void listBoxItemDoubleClicked (juce::ListBoxModel* m, int row, const juce::MouseEvent&) override { note (m, "double " + juce::String (row)); }
        void deleteKeyPressed (juce::ListBoxModel* m, int last) override { note (m, "delete " + juce::String (last)); }
        void returnKeyPressed (juce::ListBoxModel* m, int last) override { note (m, "return " + juce::String (last)); }
        // The text lets a test tell a forwarded answer from the void value the proxy returns while
        // forwarding is off.
        juce::var getDragSourceDescription (juce::ListBoxModel* m, const juce::SparseSet<int>&) override { note (m, "drag"); return "rows"; }

        // Counts by the prefix "slow", so "slow 2" and "slow 4" both count, whichever row was
        // clicked.
        int slowClicks() const
        {
            int n = 0;
            for (const auto& c : calls)
                n += c.startsWith ("slow") ? 1 : 0;
            return n;
        }
    };

    struct ProxyFixture : public ::testing::Test
    {
        ProxyFixture() { proxy.delegate = &delegate; proxy.setEnabled (true); }

        // Calls the model callback directly with a synthetic event, so no list box or window is
        // needed; `anchor` only gives the event a component to belong to.
        void click (int row, int mods = leftButton) { proxy.listBoxItemClicked (row, mouseEventFor (anchor, {}, juce::ModifierKeys (mods), {}, false)); }
        void doubleClick (int row) { proxy.listBoxItemDoubleClicked (row, mouseEventFor (anchor, {}, juce::ModifierKeys (leftButton), {}, false, 2)); }

        /** Waits long enough for any armed slow click (the double-click time plus 100 ms). */
        void waitPastTheSlowClickTime() { pumpMessagesFor (juce::MouseEvent::getDoubleClickTimeout() + 250); }

        juce::Component anchor;
        // Declared before the proxy and therefore destroyed after it, so the proxy's pointer to
        // the delegate stays valid for the proxy's whole life.
        RecordingDelegate delegate;
        vq::ListBoxModelProxy proxy;
    };
}

TEST_F (ProxyFixture, ForwardsWithItselfAsTheModel)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);

    // Six rows make 5 the last valid index, so the paint calls below with 6 and -1 lie just past
    // either end.
    EXPECT_EQ (proxy.getNumRows(), 6);
    proxy.paintListBoxItem (2, g, 10, 10, false);
    proxy.paintListBoxItem (6, g, 10, 10, false);    // outside the rows: not painted
    proxy.paintListBoxItem (-1, g, 10, 10, false);
    proxy.selectedRowsChanged (3);
    proxy.backgroundClicked (mouseEventFor (anchor, {}, juce::ModifierKeys (leftButton), {}, false));
    proxy.deleteKeyPressed (1);
    proxy.returnKeyPressed (4);
    EXPECT_EQ (proxy.getDragSourceDescription ({}), juce::var ("rows"));
    proxy.listWasScrolled();                          // not forwarded
    EXPECT_TRUE (proxy.getTooltipForRow (1).isEmpty());   // the delegate's default

    // Comparing the whole list catches an extra call as well as a missing one, and fixes the order
    // too.
    EXPECT_EQ (delegate.calls, juce::StringArray ({ "paint 2", "selected 3", "background", "delete 1", "return 4", "drag" }));
    EXPECT_EQ (delegate.lastModel, &proxy);
}

TEST_F (ProxyFixture, ForwardingOffHoldsBackEverythingButRowsAndPainting)
{
    proxy.setEnabled (false);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);

    // With forwarding on, this pair of clicks on one row would arm a slow click.
    click (1);
    click (1);
    doubleClick (1);
    proxy.selectedRowsChanged (1);
    proxy.deleteKeyPressed (1);
    proxy.returnKeyPressed (1);
    // A void description is how a JUCE list-box model says that there is nothing to drag.
    EXPECT_TRUE (proxy.getDragSourceDescription ({}).isVoid());
    proxy.paintListBoxItem (1, g, 10, 10, true);
    EXPECT_EQ (proxy.getNumRows(), 6);

    waitPastTheSlowClickTime();
    EXPECT_EQ (delegate.calls, juce::StringArray ({ "paint 1" }));

    // Clicks made while off leave no pending row behind.
    proxy.setEnabled (true);
    // Had the clicks above been remembered, this one would count as the repeat on row 1 and arm
    // the slow click.
    click (1);
    waitPastTheSlowClickTime();
    EXPECT_EQ (delegate.slowClicks(), 0);
}

TEST_F (ProxyFixture, SlowSecondClickComesAfterTheDoubleClickTimePlus100ms)
{
    click (2);
    waitPastTheSlowClickTime();
    EXPECT_EQ (delegate.slowClicks(), 0);   // one click arms nothing

    // Taken before the click that arms the timer, so the measured time cannot come out shorter
    // than the real delay.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    click (2);
    const auto expectedDelay = juce::MouseEvent::getDoubleClickTimeout() + 100;

    // With a double-click time of 400 ms, for example, the expected delay is 500 ms and this looks
    // after 300 ms, well before the slow click is due.
    pumpMessagesFor (expectedDelay - 200);
    EXPECT_EQ (delegate.slowClicks(), 0);

    // JUCE's timer thread may fire a new timer up to one of its own ticks early. It may also
    // be late by a lot on a loaded machine (the sanitizer builds at full parallel load): the
    // upper bound only says that the slow click comes after its delay, not at some later event.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delegate.slowClicks() == 1; }, 5000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (elapsed, expectedDelay - 100);
    EXPECT_LE (elapsed, expectedDelay + 1500);
    EXPECT_EQ (delegate.calls, juce::StringArray ({ "click 2", "click 2", "slow 2" }));

    // The pending row stays: a further slow click on the row asks again.
    click (2);
    // A single click is enough this time, because row 2 is still the pending row from the clicks
    // before.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delegate.slowClicks() == 2; }, 2000));
}

TEST_F (ProxyFixture, EverythingThatCancelsTheSlowClick)
{
    // `between` runs between two clicks on row 2, `after` once the second click has armed the
    // timer. An empty function means that the case has no such step.
    struct Case { const char* what; std::function<void (ProxyFixture&)> between, after; };
    // The `between` cases stop the second click from counting as a repeat: after clicks on 2 and
    // 3, a click on 2 is a first click again. The `after` cases must stop a timer that is already
    // running. In "row gone" only rows 0 and 1 are left when the timer would fire for row 2.
    const Case cases[] = {
        { "double-click", {}, [] (ProxyFixture& f) { f.doubleClick (2); } },
        { "right click between", [] (ProxyFixture& f) { f.click (2, rightButton); }, {} },
        { "forwarding off", {}, [] (ProxyFixture& f) { f.proxy.setEnabled (false); } },
        { "selection change", {}, [] (ProxyFixture& f) { f.proxy.selectedRowsChanged (2); } },
        { "background click", {}, [] (ProxyFixture& f) { f.proxy.backgroundClicked (mouseEventFor (f.anchor, {}, juce::ModifierKeys (leftButton), {}, false)); } },
        { "delete key", {}, [] (ProxyFixture& f) { f.proxy.deleteKeyPressed (2); } },
        { "return key", {}, [] (ProxyFixture& f) { f.proxy.returnKeyPressed (2); } },
        { "scroll", {}, [] (ProxyFixture& f) { f.proxy.listWasScrolled(); } },
        { "drag start", {}, [] (ProxyFixture& f) { f.proxy.getDragSourceDescription ({}); } },
        { "another row", [] (ProxyFixture& f) { f.click (3); }, {} },
        { "row gone", {}, [] (ProxyFixture& f) { f.delegate.rows = 2; } },
    };

    for (const auto& c : cases)
    {
        // Undoes what the case before changed: "row gone" leaves two rows, and the end of each
        // pass leaves forwarding off.
        delegate.calls.clear();
        delegate.rows = 6;
        proxy.setEnabled (true);

        click (2);
        if (c.between) c.between (*this);
        click (2);
        if (c.after) c.after (*this);

        // Waits past the full delay, so a slow click that was not cancelled has time to arrive and
        // fail the case.
        waitPastTheSlowClickTime();
        EXPECT_EQ (delegate.slowClicks(), 0) << c.what;

        // A row left pending here would turn the next case's first click into a repeat.
        proxy.setEnabled (false);   // start the next case afresh
    }
}

TEST_F (ProxyFixture, ClicksOnDifferentRowsArmOnlyOnTheRepeatedRow)
{
    // The second click is on another row, so it arms nothing but makes row 4 the pending one.
    click (3);
    click (4);
    waitPastTheSlowClickTime();
    EXPECT_EQ (delegate.slowClicks(), 0);

    // Row 4 is already pending, so this one click arms the slow click.
    click (4);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delegate.slowClicks() == 1; }, 2000));
    EXPECT_EQ (delegate.calls.strings.getLast(), "slow 4");
}

TEST_F (ProxyFixture, DoubleClickIsForwardedAndWinsOverTheRename)
{
    // The second click arms the slow click before the double-click arrives, so the double-click
    // has to cancel a running timer and not merely keep one from starting.
    click (1);
    click (1);
    doubleClick (1);
    waitPastTheSlowClickTime();
    EXPECT_EQ (delegate.calls, juce::StringArray ({ "click 1", "click 1", "double 1" }));
}
