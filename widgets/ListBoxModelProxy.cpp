/*
 * Passes list callbacks on to a delegate and turns a second, unhurried click on a row into a call
 * of its own. pendingRow remembers the last row clicked and the timer waits to see whether a
 * double-click follows. Most other interactions reset both through forgetPendingClick_. Row count
 * and painting ignore the forwarding switch, so a disabled list still shows its content.
 */
#include "ListBoxModelProxy.h"

namespace vq
{
    juce::String ListBoxModelProxy::Delegate::getTooltipForRow (juce::ListBoxModel*, int)
    {
        return {};
    }

    // Setting the value it already has leaves a pending click alone.
    void ListBoxModelProxy::setEnabled (bool shouldForward)
    {
        if (shouldForward != forwardingEnabled)
            forgetPendingClick_();

        forwardingEnabled = shouldForward;
    }

    int ListBoxModelProxy::getNumRows()
    {
        return delegate != nullptr ? delegate->getNumRows (this) : 0;
    }

    // A ListBox may ask for rows past the end to fill its visible area; the delegate is spared
    // these.
    void ListBoxModelProxy::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
    {
        if (delegate != nullptr && row >= 0 && row < delegate->getNumRows (this))
            delegate->paintListBoxItem (this, row, g, width, height, rowIsSelected);
    }

    void ListBoxModelProxy::listBoxItemClicked (int row, const juce::MouseEvent& e)
    {
        if (! forwardingEnabled || delegate == nullptr)
            return;

        delegate->listBoxItemClicked (this, row, e);

        // Another button breaks the sequence, so the next left click counts as a first one again.
        if (! e.mods.isLeftButtonDown())
        {
            pendingRow = -1;
            return;
        }

        // The first click on row 3 only stores 3; the second finds it and starts the timer. With a
        // double-click time of 400 ms the wait is 500 ms, leaving a double-click time to cancel
        // it.
        if (row == pendingRow)
            startTimer (juce::MouseEvent::getDoubleClickTimeout() + 100);

        pendingRow = row;
    }

    // Stops the timer that the second click of the pair started. The row stays pending, so one
    // later click on it can start the wait again.
    void ListBoxModelProxy::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
    {
        stopTimer();
        pendingRow = row;

        if (forwardingEnabled && delegate != nullptr)
            delegate->listBoxItemDoubleClicked (this, row, e);
    }

    void ListBoxModelProxy::backgroundClicked (const juce::MouseEvent& e)
    {
        forgetPendingClick_();

        if (forwardingEnabled && delegate != nullptr)
            delegate->backgroundClicked (this, e);
    }

    void ListBoxModelProxy::selectedRowsChanged (int lastRowSelected)
    {
        forgetPendingClick_();

        if (forwardingEnabled && delegate != nullptr)
            delegate->selectedRowsChanged (this, lastRowSelected);
    }

    void ListBoxModelProxy::deleteKeyPressed (int lastRowSelected)
    {
        forgetPendingClick_();

        if (forwardingEnabled && delegate != nullptr)
            delegate->deleteKeyPressed (this, lastRowSelected);
    }

    void ListBoxModelProxy::returnKeyPressed (int lastRowSelected)
    {
        forgetPendingClick_();

        if (forwardingEnabled && delegate != nullptr)
            delegate->returnKeyPressed (this, lastRowSelected);
    }

    // Cancels the wait but is not passed on, as Delegate has no matching operation.
    void ListBoxModelProxy::listWasScrolled()
    {
        forgetPendingClick_();
    }

    // A drag is beginning, so the click that led to it must not count as a slow click. The empty
    // var returned while forwarding is off keeps the ListBox from starting a drag.
    juce::var ListBoxModelProxy::getDragSourceDescription (const juce::SparseSet<int>& rows)
    {
        forgetPendingClick_();

        if (forwardingEnabled && delegate != nullptr)
            return delegate->getDragSourceDescription (this, rows);

        return {};
    }

    juce::String ListBoxModelProxy::getTooltipForRow (int row)
    {
        if (forwardingEnabled && delegate != nullptr)
            return delegate->getTooltipForRow (this, row);

        return {};
    }

    // A juce::Timer repeats, so it is stopped first to fire once per wait. The row is checked
    // against the current count because the list may have shrunk meanwhile.
    void ListBoxModelProxy::timerCallback()
    {
        stopTimer();

        // The pending row stays: a further slow click on the same row asks again.
        if (forwardingEnabled && delegate != nullptr && pendingRow >= 0 && pendingRow < getNumRows())
            delegate->listBoxItemSlowSecondClick (this, pendingRow);
    }

    void ListBoxModelProxy::forgetPendingClick_()
    {
        stopTimer();
        pendingRow = -1;
    }
}
