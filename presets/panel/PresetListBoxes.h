#pragma once

// The two lists of the bank-and-preset panel: banks, and the slots of the chosen bank. They draw
// a drop marker, take bank and preset files dropped from the desktop and rows dragged inside the
// same list, and turn each drop into preset-manager operations. Everything else about the rows
// belongs to the panel through its list models.

#include "widgets/ListBoxModelProxy.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    class PluginPresetManagerComponent;
    class PresetManager;

    /** The preset list's model: a proxy that knows which bank's slots it shows. */
    class PresetListBoxModel : public ListBoxModelProxy
    {
    public:
        /** The bank whose slots the list shows; -1 for none. */
        int bankIndex = -1;
    };

    /** The list of banks. A drop index k means "before row k"; the row count means "after the
        last row"; -1 shows no marker. */
    class BankListBox : public juce::ListBox,
                        public juce::FileDragAndDropTarget,
                        public juce::DragAndDropTarget
    {
    public:
        BankListBox (const juce::String& componentName, PluginPresetManagerComponent& owner, PresetManager* manager);

        /** The insertion position under a point of the list (see the class comment). */
        void updateDropIndex (int x, int y);

        int getDropIndex() const noexcept { return dropIndex; }

        void paintOverChildren (juce::Graphics& g) override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragMove (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

    private:
        void setDropIndex_ (int index);
        int targetBankForDropIndex_() const;
        /** Inserts dropped bank files from index on, before target, reporting invalid ones. */
        void insertBankFiles_ (const juce::StringArray& files, int index, int target);
        /** Fills a new bank at target with dropped preset files from index up to count, asking
            whether to go on after an invalid one. */
        void insertPresetFilesAsBank_ (const juce::StringArray& files, int index, int count, int target, bool bankMade, int slot);

        PluginPresetManagerComponent& owner;
        PresetManager* manager;
        int dropIndex = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankListBox)
    };

    /** The list of the chosen bank's slots. In slot mode (a manager with a fixed number of slots
        per bank) a file drop overwrites the slot under the pointer instead of inserting. */
    class PresetListBox : public juce::ListBox,
                          public juce::FileDragAndDropTarget,
                          public juce::DragAndDropTarget
    {
    public:
        PresetListBox (const juce::String& componentName, PluginPresetManagerComponent& owner, PresetManager* manager,
                       bool slotMode);

        /** The drop position under a point: a row to overwrite while a file hovers in slot mode,
            else an insertion position as in the bank list. */
        int computeDropIndex (int x, int y) const;

        int getDropIndex() const noexcept { return dropIndex; }
        bool isSlotMode() const noexcept { return slotMode; }

        void paintOverChildren (juce::Graphics& g) override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragMove (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

    private:
        void setDropIndex_ (int index);
        /** Inserts dropped preset files from index on, before target, reporting invalid ones. */
        void insertPresetFiles_ (const juce::StringArray& files, int index, int bank, int target);
        bool isRowDragActive_() const;
        int shownBank_() const;

        PluginPresetManagerComponent& owner;
        PresetManager* manager;
        bool slotMode;
        int dropIndex = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListBox)
    };
}
