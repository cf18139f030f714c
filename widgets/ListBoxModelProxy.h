#pragma once

// A list model that owns no data: it hands every list callback to a delegate, holds back the
// interactive ones until forwarding is on, and detects a slow second click on a row.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** Forwards juce::ListBoxModel callbacks to its delegate with itself as the first argument,
        so one owner can serve several lists. A second plain left click on the same row that no
        double-click follows within the double-click time plus 100 ms becomes
        listBoxItemSlowSecondClick (a rename, to the preset panel). */
    class ListBoxModelProxy : public juce::ListBoxModel,
                              private juce::Timer
    {
    public:
        /** The owner's side of the lists: juce::ListBoxModel's operations with the calling
            proxy first. */
        class Delegate
        {
        public:
            virtual ~Delegate() = default;

            virtual int getNumRows (juce::ListBoxModel* model) = 0;
            virtual void paintListBoxItem (juce::ListBoxModel* model, int row, juce::Graphics& g, int width, int height, bool rowIsSelected) = 0;
            virtual void selectedRowsChanged (juce::ListBoxModel* model, int lastRowSelected) = 0;
            virtual void backgroundClicked (juce::ListBoxModel* model, const juce::MouseEvent& e) = 0;
            virtual void listBoxItemClicked (juce::ListBoxModel* model, int row, const juce::MouseEvent& e) = 0;
            virtual void listBoxItemSlowSecondClick (juce::ListBoxModel* model, int row) = 0;
            virtual void listBoxItemDoubleClicked (juce::ListBoxModel* model, int row, const juce::MouseEvent& e) = 0;
            virtual void deleteKeyPressed (juce::ListBoxModel* model, int lastRowSelected) = 0;
            virtual void returnKeyPressed (juce::ListBoxModel* model, int lastRowSelected) = 0;
            virtual juce::var getDragSourceDescription (juce::ListBoxModel* model, const juce::SparseSet<int>& rows) = 0;
            virtual juce::String getTooltipForRow (juce::ListBoxModel* model, int row);
        };

        ListBoxModelProxy() = default;
        ~ListBoxModelProxy() override = default;

        /** The delegate (not owned); set once, right after construction. */
        Delegate* delegate = nullptr;

        /** Turns forwarding of clicks, selection and keys on or off; a change cancels a pending
            slow second click. */
        void setEnabled (bool shouldForward);
        bool isEnabled() const noexcept { return forwardingEnabled; }

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void backgroundClicked (const juce::MouseEvent& e) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void deleteKeyPressed (int lastRowSelected) override;
        void returnKeyPressed (int lastRowSelected) override;
        void listWasScrolled() override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
        juce::String getTooltipForRow (int row) override;

        void timerCallback() override;

    private:
        void forgetPendingClick_();

        bool forwardingEnabled = false;
        int pendingRow = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListBoxModelProxy)
    };
}
