/*
 * Lets the bank and preset lists accept dropped files and reorder their own rows by dragging. The
 * pointer position becomes dropIndex, which paintOverChildren() draws as a marker and the drop
 * turns into a bank or slot through the owner's bankRows and presetRows before PresetManager is
 * called. These maps matter because a row number need not equal the index behind it. Several
 * dropped files are stored in a loop that stops at a file that fails and is resumed from the
 * dialog's callback with the position reached so far. The marker stays visible during such a wait
 * and goes when setDropIndex_ (-1) is called.
 */
#include "presets/panel/PresetListBoxes.h"

#include "presets/PresetManager.h"
#include "presets/panel/PluginPresetManagerComponent.h"

namespace vq
{
    namespace
    {
        /** A dropped file's document; null when it is no readable XML (a document type
            declaration is refused, so that no entity reaches other files). */
        std::unique_ptr<juce::XmlElement> readXmlFile (const juce::String& path)
        {
            const juce::File file (path);

            // A dropped folder can carry a matching extension too; it ends here as null and is
            // reported like an invalid file.
            if (! file.existsAsFile())
                return nullptr;

            juce::String problem;
            // The parser's reason is dropped, as the callers show their own message for a null
            // result.
            return PresetManager::parseDocumentText (file.loadFileAsString(), problem);
        }

        juce::String fileNameOf (const juce::String& path)          { return juce::File (path).getFileName(); }
        juce::String nameWithoutExtension (const juce::String& path) { return juce::File (path).getFileNameWithoutExtension(); }

        /** The insertion position under y for rows of the list: before the row under the point,
            after it when y lies below the row's middle. */
        int insertionIndexAt (const juce::ListBox& list, int x, int y, bool clampRow)
        {
            const int rows = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;

            if (y < 0 || rows < 1)
                return 0;

            // Row positions are taken relative to the list and so include scrolling. Below the
            // last row the result is the row count, one past the last index, which means
            // appending.
            if (y >= list.getRowPosition (rows - 1, true).getBottom())
                return rows;

            int row = list.getRowContainingPosition (x, y);

            // No row lies under the point, for example when x is outside the list's width. With
            // clampRow the first row stands in; without it -1 hides the marker and the drop has no
            // target.
            if (row < 0)
            {
                if (! clampRow)
                    return -1;

                row = 0;
            }

            row = juce::jlimit (0, rows - 1, row);
            const auto area = list.getRowPosition (row, true);
            // For row 2 with its top at 40 and a height of 20, y = 50 still gives 2 (before the
            // row), while y = 51 gives 3 (after it).
            return y > area.getY() + area.getHeight() / 2 ? row + 1 : row;
        }

        /** The line between two rows at an insertion position. */
        void paintInsertionLine (juce::Graphics& g, const juce::ListBox& list, int dropIndex)
        {
            const int rows = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
            // An index equal to the row count has no row of its own, so the line is put under the
            // last row instead.
            const int y = dropIndex < rows ? list.getRowPosition (dropIndex, true).getY()
                                           : list.getRowPosition (rows - 1, true).getBottom();
            // The line is three pixels high and centred on the row edge: for y = 40 it covers 39
            // to 41.
            g.fillRect (0, y - 1, list.getWidth(), 3);
        }

        int numRowsOf (const juce::ListBox& list)
        {
            return list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
        }

        /** The row a drag description names, mapped through the row map; -1 when it names none. */
        int sourceOf (const juce::var& description, const juce::Array<int>& rowMap)
        {
            // Only an integer description counts as a row number; a drag that carries anything
            // else yields -1 and moves nothing.
            if (! (description.isInt() || description.isInt64()))
                return -1;

            const int row = (int) description;
            return juce::isPositiveAndBelow (row, rowMap.size()) ? rowMap.getUnchecked (row) : -1;
        }
    }

    //============================================================================== bank list
    BankListBox::BankListBox (const juce::String& componentName, PluginPresetManagerComponent& ownerToUse,
                              PresetManager* managerToUse)
        : juce::ListBox (componentName), owner (ownerToUse), manager (managerToUse)
    {
    }

    void BankListBox::setDropIndex_ (int index)
    {
        // Drag moves arrive continuously, so the list is repainted only when the marker really
        // changes place.
        if (index == dropIndex)
            return;

        dropIndex = index;
        repaint();
    }

    void BankListBox::updateDropIndex (int x, int y)
    {
        setDropIndex_ (insertionIndexAt (*this, x, y, false));
    }

    // Turns the gap between rows into the bank index to insert before. With bankRows { 0, 2, 5 },
    // index 1 gives bank 2, while index 3 lies past the last row and gives the manager's bank
    // count, behind any bank without a row.
    int BankListBox::targetBankForDropIndex_() const
    {
        if (dropIndex < 0)
            return -1;

        if (dropIndex < numRowsOf (*this) && dropIndex < owner.bankRows.size())
            return owner.bankRows.getUnchecked (dropIndex);

        return manager != nullptr ? manager->getNumBanks() : 0;
    }

    void BankListBox::paintOverChildren (juce::Graphics& g)
    {
        // The base class paints first, so that the marker lies on top of what it draws.
        juce::ListBox::paintOverChildren (g);

        if (dropIndex < 0)
            return;

        g.setColour (findColour (PluginPresetManagerComponent::dropMarkerColourId, true));
        paintInsertionLine (g, *this, dropIndex);
    }

    bool BankListBox::isInterestedInFileDrag (const juce::StringArray& files)
    {
        if (files.isEmpty())
            return false;

        const auto extension = files[0].fromLastOccurrenceOf (".", true, false);

        if (! (extension.equalsIgnoreCase (".qvb") || extension.equalsIgnoreCase (".qvp")))
            return false;

        // All files must share the first one's extension, because filesDropped() looks only at the
        // first to choose between importing banks and gathering presets into a new bank.
        for (const auto& file : files)
            if (! file.endsWithIgnoreCase (extension))
                return false;

        return true;
    }

    void BankListBox::fileDragMove (const juce::StringArray&, int x, int y) { updateDropIndex (x, y); }
    void BankListBox::fileDragExit (const juce::StringArray&)               { setDropIndex_ (-1); }

    void BankListBox::filesDropped (const juce::StringArray& files, int x, int y)
    {
        // The index is taken again from the drop point, so the target does not depend on the last
        // move event.
        updateDropIndex (x, y);
        int target = targetBankForDropIndex_();

        if (target < 0 || manager == nullptr || files.isEmpty())
        {
            setDropIndex_ (-1);
            return;
        }

        const auto extension = files[0].fromLastOccurrenceOf (".", false, false);

        if (extension.equalsIgnoreCase ("qvb"))
        {
            insertBankFiles_ (files, 0, target);
        }
        else if (extension.equalsIgnoreCase ("qvp"))
        {
            const int fixedSlots = manager->getFixedPresetsPerBank();
            // A bank with fixed slots takes no more files than it has slots: of 20 files only the
            // first 16 are used when there are 16 slots. Zero or less means no such limit.
            const int count = fixedSlots > 0 && fixedSlots < files.size() ? fixedSlots : files.size();
            insertPresetFilesAsBank_ (files, 0, count, target, false, 0);
        }
        else
        {
            setDropIndex_ (-1);
        }
    }

    // The files of one drop go in one after the other; a message or a question about one file
    // holds the rest until it is answered (they go with the panel's dialogs when it goes).
    void BankListBox::insertBankFiles_ (const juce::StringArray& files, int index, int target)
    {
        // The target moves on only after a success, which keeps the banks in drop order without
        // gaps. Three files dropped at 2 go to 2, 3 and 4; if the second fails, the third goes to
        // 3.
        for (; index < files.size(); ++index)
        {
            const auto& file = files[index];
            auto xml = readXmlFile (file);

            if (xml != nullptr && manager->insertBank (target, std::move (xml), {}, true))
            {
                ++target;
                continue;
            }

            // The dialog is asynchronous, so the callback carries copies of the list and of the
            // position reached, and the loop ends here. Closing the message resumes with the next
            // file at the same target.
            owner.showMessage ("Invalid bank", fileNameOf (file) + " does not contain a valid bank for this product",
                               [this, files, index, target] { insertBankFiles_ (files, index + 1, target); });
            return;
        }

        setDropIndex_ (-1);
    }

    void BankListBox::insertPresetFilesAsBank_ (const juce::StringArray& files, int index, int count, int target,
                                                bool bankMade, int slot)
    {
        // The manager is used unchecked here; filesDropped() has ruled out null before the first
        // call.
        const int fixedSlots = manager->getFixedPresetsPerBank();

        for (; index < count; ++index)
        {
            const auto& file = files[index];
            auto xml = readXmlFile (file);
            // The bank is made with the first preset that turns out valid, so that a drop of
            // invalid files only leaves nothing behind.
            juce::String problem;
            auto valid = xml != nullptr ? manager->validatePresetXml (std::move (xml), nameWithoutExtension (file), &problem)
                                        : nullptr;

            // bankMade travels through the callback, so one drop makes at most one bank. If making
            // it fails, the flag stays false and the file is treated like an invalid one.
            if (valid != nullptr && ! bankMade)
                bankMade = manager->insertEmptyBank (target, "New bank", {}, true);

            // The first argument chooses between inserting a preset and replacing the one in the
            // slot. A bank with fixed slots has its places already, so there the slot is replaced.
            if (valid != nullptr && bankMade
                && manager->storePresetXml (fixedSlots <= 0, target, slot, std::move (valid), nameWithoutExtension (file), true))
            {
                // Only a stored preset uses up a slot: if the second of three files is invalid,
                // the first and third land in slots 0 and 1.
                ++slot;
                continue;
            }

            // Continuing passes over this file but keeps its slot for the next one. Aborting
            // leaves the presets stored so far in the new bank.
            owner.confirm ("Invalid preset", "\"" + file + "\"\ndoes not contain a valid preset for this product and will be skipped",
                           [this, files, index, count, target, bankMade, slot] (bool goOn)
                           {
                               if (goOn)
                                   insertPresetFilesAsBank_ (files, index + 1, count, target, bankMade, slot);
                               else
                                   setDropIndex_ (-1);
                           },
                           "Continue with next file", "Abort");
            return;
        }

        setDropIndex_ (-1);
    }

    bool BankListBox::isInterestedInDragSource (const SourceDetails& details)
    {
        // Only rows of this same list are accepted, since itemDropped() reads the description as a
        // row of bankRows.
        return details.sourceComponent.get() == this;
    }

    void BankListBox::itemDragMove (const SourceDetails& details) { updateDropIndex (details.localPosition.x, details.localPosition.y); }
    void BankListBox::itemDragExit (const SourceDetails&)         { setDropIndex_ (-1); }

    void BankListBox::itemDropped (const SourceDetails& details)
    {
        updateDropIndex (details.localPosition.x, details.localPosition.y);
        const int source = sourceOf (details.description, owner.bankRows);
        const int target = targetBankForDropIndex_();

        if (source >= 0 && manager != nullptr)
        {
            // Taking the bank out shifts those behind it down by one. Moving bank 0 to the gap
            // before bank 2 therefore needs position 1, while a move towards the front uses the
            // target as it is.
            const int to = source < target ? target - 1 : target;

            // A drop without a position leaves the target at -1, and the bank stays where it is.
            if (to >= 0)
                manager->moveBank (source, to, true);
        }

        setDropIndex_ (-1);
    }

    //============================================================================== preset list
    PresetListBox::PresetListBox (const juce::String& componentName, PluginPresetManagerComponent& ownerToUse,
                                  PresetManager* managerToUse, bool isSlotMode)
        : juce::ListBox (componentName), owner (ownerToUse), manager (managerToUse), slotMode (isSlotMode)
    {
    }

    void PresetListBox::setDropIndex_ (int index)
    {
        if (index == dropIndex)
            return;

        dropIndex = index;
        repaint();
    }

    // Rows are dragged through a DragAndDropContainer and files from the system are not, so this
    // tells the marker code which of the two is going on.
    bool PresetListBox::isRowDragActive_() const
    {
        // Searched from the list, so that a panel that is its own drag container is found.
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (const_cast<PresetListBox*> (this));
        return container != nullptr && container->isDragAndDropActive();
    }

    int PresetListBox::shownBank_() const
    {
        return owner.getPresetListModel().bankIndex;
    }

    int PresetListBox::computeDropIndex (int x, int y) const
    {
        // A file over fixed slots replaces a preset, so the index names the row under the pointer,
        // and a point off the rows gives -1. In the other cases it names a gap between rows.
        if (! isRowDragActive_() && slotMode)
        {
            const int row = getRowContainingPosition (x, y);
            return juce::isPositiveAndBelow (row, numRowsOf (*this)) ? row : -1;
        }

        return insertionIndexAt (*this, x, y, true);
    }

    void PresetListBox::paintOverChildren (juce::Graphics& g)
    {
        juce::ListBox::paintOverChildren (g);

        if (dropIndex < 0)
            return;

        g.setColour (findColour (PluginPresetManagerComponent::dropMarkerColourId, true));

        // This condition must match the one in computeDropIndex(), because the same number is a
        // row to frame in one case and a gap in the other.
        if (! isRowDragActive_() && slotMode)
            g.drawRect (getRowPosition (dropIndex, true), 1);
        else
            paintInsertionLine (g, *this, dropIndex);
    }

    bool PresetListBox::isInterestedInFileDrag (const juce::StringArray& files)
    {
        // With fixed slots a drop replaces a single preset, so more than one file is refused.
        if (files.isEmpty() || (slotMode && files.size() > 1))
            return false;

        for (const auto& file : files)
            if (! file.endsWithIgnoreCase (".qvp"))
                return false;

        return true;
    }

    void PresetListBox::fileDragMove (const juce::StringArray&, int x, int y)
    {
        if (! owner.isBankUsable (shownBank_()))
            setDropIndex_ (-1);
        else
            setDropIndex_ (computeDropIndex (x, y));
    }

    void PresetListBox::fileDragExit (const juce::StringArray&) { setDropIndex_ (-1); }

    void PresetListBox::filesDropped (const juce::StringArray& files, int x, int y)
    {
        setDropIndex_ (computeDropIndex (x, y));
        const int bank = shownBank_();
        const int rows = numRowsOf (*this);

        if (bank < 0 || dropIndex < 0 || manager == nullptr || files.isEmpty())
        {
            setDropIndex_ (-1);
            return;
        }

        // Past the last row the target is the bank's preset count, which appends. Otherwise the
        // row is mapped to its slot: with presetRows { 0, 3 }, index 1 gives slot 3.
        const int target = dropIndex < rows && dropIndex < owner.presetRows.size() ? owner.presetRows.getUnchecked (dropIndex)
                                                                                   : manager->getNumPresetsInBank (bank);

        if (! owner.isPresetUsable (bank, target))
        {
            setDropIndex_ (-1);
            return;
        }

        if (! slotMode)
        {
            insertPresetFiles_ (files, 0, bank, target);
            return;
        }

        const auto file = files[0];

        // Captures by value, as it may run only after the question below has been answered, when
        // this call and its arguments are gone.
        auto overwrite = [this, file, bank, target]
        {
            auto xml = readXmlFile (file);

            if (xml == nullptr || ! manager->storePresetXml (false, bank, target, std::move (xml), nameWithoutExtension (file), true))
                owner.showMessage ("Invalid preset", fileNameOf (file) + " does not contain a valid preset for this product",
                                   [this] { setDropIndex_ (-1); });
            else
                setDropIndex_ (-1);
        };

        // An empty slot has nothing to lose and is filled without a question.
        if (manager->isPresetEmpty (bank, target))
        {
            overwrite();
            return;
        }

        owner.confirm ("Overwrite preset", "The preset will be overwritten. Continue?", [this, overwrite] (bool yes)
        {
            if (yes)
                overwrite();
            else
                setDropIndex_ (-1);
        });
    }

    // Works like insertBankFiles_() but inserts into an existing bank: each stored file moves the
    // target on by one, and a failed one holds the rest until its message is closed.
    void PresetListBox::insertPresetFiles_ (const juce::StringArray& files, int index, int bank, int target)
    {
        for (; index < files.size(); ++index)
        {
            const auto& file = files[index];
            auto xml = readXmlFile (file);

            if (xml != nullptr && manager->storePresetXml (true, bank, target, std::move (xml), nameWithoutExtension (file), true))
            {
                ++target;
                continue;
            }

            owner.showMessage ("Invalid preset", fileNameOf (file) + " does not contain a valid preset for this product",
                               [this, files, index, bank, target] { insertPresetFiles_ (files, index + 1, bank, target); });
            return;
        }

        setDropIndex_ (-1);
    }

    bool PresetListBox::isInterestedInDragSource (const SourceDetails& details)
    {
        return details.sourceComponent.get() == this;
    }

    void PresetListBox::itemDragMove (const SourceDetails& details)
    {
        setDropIndex_ (computeDropIndex (details.localPosition.x, details.localPosition.y));
    }

    void PresetListBox::itemDragExit (const SourceDetails&) { setDropIndex_ (-1); }

    void PresetListBox::itemDropped (const SourceDetails& details)
    {
        const int source = sourceOf (details.description, owner.presetRows);
        const int bank = shownBank_();
        setDropIndex_ (computeDropIndex (details.localPosition.x, details.localPosition.y));
        const auto& rows = owner.presetRows;
        // The default for a drop past the last row is the slot right behind the last one shown.
        // With presetRows { 0, 1, 4 } that is 5, even if the bank goes on further; only an empty
        // list falls back to the preset count.
        int target = rows.isEmpty() ? (manager != nullptr ? manager->getNumPresetsInBank (bank) : 0) : rows.getLast() + 1;

        if (dropIndex >= 0 && manager != nullptr)
        {
            if (dropIndex < numRowsOf (*this) && dropIndex < rows.size())
                target = rows.getUnchecked (dropIndex);

            if (source >= 0 && target >= 0)
                manager->movePreset (bank, source, source < target ? target - 1 : target, true);
        }

        // Reached whether or not anything was moved, so the marker does not outlive the drag.
        setDropIndex_ (-1);
    }
}
