/*
 * Loads presets from a preset database or a file into the core, and saves the core's state to a
 * database slot. Both load paths produce a binary state block, pass it to setStateFromMemory as
 * preset content and end in finishPresetLoad_, which records the source, clears the dirty flag and
 * restarts the undo history once the load has succeeded. Saving goes the other way: the state is
 * written to a block first, and the same bookkeeping follows only after the database has accepted
 * it.
 */
#include "plugin-core/PluginCore.h"
#include "presets/PresetManager.h"

namespace vq
{
    namespace
    {
        juce::String quotedPath (const juce::File& file)
        {
            return "\"" + file.getFullPathName() + "\"";
        }
    }

    void PluginCore::setPresetSource (const juce::String& bankName, const juce::String& presetName,
                                      const juce::String& presetId, bool notify)
    {
        auto* setup = getSetup();

        if (setup == nullptr)
            return;

        bool changed = setup->setSourceBankName (bankName);
        // The setter stands left of the || so that it runs even when an earlier field has changed;
        // the other way round, short-circuiting would skip it and keep the old name.
        changed = setup->setSourcePresetName (presetName) || changed;
        changed = setup->setSourcePresetId (presetId) || changed;

        if (changed && notify)
            callListeners ([this] (Listener& l) { l.presetSourceChanged (this); });
    }

    juce::Result PluginCore::finishPresetLoad_ (const juce::Result& result, const juce::String& bankName,
                                                const juce::String& presetName, const juce::String& presetId)
    {
        // A state the setup refused is no preset the core now holds: the previous source, the
        // dirty flag and the history stay.
        if (result.failed())
            return result;

        // setState leaves the source, the dirty flag and the history alone for preset content, so
        // they are brought up to date here.
        setPresetSource (bankName, presetName, presetId, true);
        changeDirtyFlag_ (false, true);
        resetUndoHistory (presetName);
        return result;
    }

    juce::Result PluginCore::loadPreset (PresetManager& manager, int bankIndex, int presetIndex)
    {
        const auto presetName = manager.getPresetName (bankIndex, presetIndex);
        juce::MemoryBlock content;

        if (manager.isPresetEmpty (bankIndex, presetIndex))
        {
            // An empty slot loads as the default state: a temporary setup is saved to XML and then
            // takes the same binary route as stored content. The temporary setup is gone at the
            // end of this block.
            std::unique_ptr<PluginSetup> fresh (createPluginSetup());
            std::unique_ptr<juce::XmlElement> state (fresh != nullptr ? fresh->saveState() : nullptr);

            if (state == nullptr)
                return juce::Result::fail ("The default state could not be made");

            copyXmlToBinary (*state, content);
        }
        else if (! manager.getPresetContent (bankIndex, presetIndex, content))
        {
            return juce::Result::fail ("The preset \"" + presetName + "\" could not be read from the preset database");
        }

        const auto bankName = manager.getBankName (bankIndex);
        const auto idText = juce::String (manager.getPresetId (bankIndex, presetIndex));
        const auto result = setStateFromMemory (content.getData(), (int) content.getSize(), PluginSetup::presetContent);
        return finishPresetLoad_ (result, bankName, presetName, idText);
    }

    bool PluginCore::savePreset (PresetManager& manager, int bankIndex, int presetIndex, const juce::String& name)
    {
        juce::MemoryBlock content;
        saveStateToMemoryBlock (content, PluginSetup::presetContent);

        // The content and the name go into the database together or not at all. What the
        // database did not store is not saved: the state stays modified and keeps its source.
        if (! manager.savePresetContentAndName (bankIndex, presetIndex, content, name, true))
            return false;

        // Read after the write, so that the recorded source carries the id the slot has now.
        const auto idText = juce::String (manager.getPresetId (bankIndex, presetIndex));
        const auto bankName = manager.getBankName (bankIndex);

        changeDirtyFlag_ (false, true);
        setPresetSource (bankName, name, idText, true);
        resetUndoHistory (name);
        return true;
    }

    juce::Result PluginCore::loadStateFromFile (const juce::File& file, const juce::String& presetName, const juce::String& presetId)
    {
        if (file.isDirectory())
            return juce::Result::fail ("Cannot load from " + quotedPath (file) + " because it is a directory");

        if (! file.exists())
            return juce::Result::fail ("Cannot load from " + quotedPath (file) + " because it does not exist");

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return juce::Result::fail ("Unable to read from " + quotedPath (file));

        juce::MemoryBlock contents;
        stream.readIntoMemoryBlock (contents);

        // This has to be refused here: setStateFromMemory counts a block of size 0 as success, and
        // finishPresetLoad_ would then record a new source although nothing was loaded.
        if (contents.isEmpty())
            return juce::Result::fail ("Cannot load from " + quotedPath (file) + " because it is empty");

        // The size is passed on as an int, so a block above 2147483647 bytes could not be
        // described correctly.
        if (contents.getSize() > (size_t) std::numeric_limits<int>::max())
            return juce::Result::fail ("Unable to read from " + quotedPath (file));

        const auto result = setStateFromMemory (contents.getData(), (int) contents.getSize(), PluginSetup::presetContent);
        // A file belongs to no bank, so the source's bank name becomes empty.
        return finishPresetLoad_ (result, {}, presetName, presetId);
    }
}
