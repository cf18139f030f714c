#pragma once

// What the top bar's preset buttons decide, without asking anybody: the first bank's name map,
// which preset previous and next load, which slot SAVE writes, and what SAVE AS does with a
// name. The bar asks the questions and shows the messages; this only answers.

#include "presets/PresetManager.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

/** Decides over a user preset database for the top bar. In simple mode the non-empty presets of
    the first bank are listed by name (names that differ only in letter case share one entry: the
    first one's spelling with the last one's index); in bank mode every bank is walked by preset
    id and no name map is kept. The state's source preset is passed in by name and id, as the
    core's setup holds them. A null manager decides nothing. */
class ZorsPresetNavigator
{
public:
    /** Compares names without regard to letter case. */
    struct IgnoringCase
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compareIgnoreCase (b) < 0; }
    };

    /** Name of a non-empty preset of the first bank -> its index in the bank. */
    using NameMap = std::map<juce::String, int, IgnoringCase>;

    /** A preset slot. */
    struct Slot
    {
        int bank = -1, preset = -1;

        bool operator== (const Slot& other) const noexcept { return bank == other.bank && preset == other.preset; }
    };

    ZorsPresetNavigator (vq::PresetManager* manager, bool bankMode);

    vq::PresetManager* getManager() const noexcept { return manager; }
    bool isBankMode() const noexcept { return bankMode; }

    //==============================================================================
    /** Reads the first bank again (simple mode only; bank mode keeps none). */
    void updateNameMap();
    void clearNameMap() { nameMap.clear(); }
    const NameMap& getNameMap() const noexcept { return nameMap; }

    /** Index of the name (ignoring case) in the first bank's map; -1 when absent or empty. */
    int findInNameMap (const juce::String& name) const;
    /** Another non-empty preset of the first bank whose name equals this one ignoring case; -1
        when there is none. */
    int findOtherPresetNamed (const juce::String& name, int exceptIndex) const;

    //==============================================================================
    /** The preset previous (next == false) or next loads; none when there is nothing to load.
        Simple mode: the source name must match a map key exactly (letter case included), and the
        walk wraps around the map; without a match next loads the first and previous the last.
        Bank mode: from the source id's slot to the adjacent non-empty one across the banks,
        wrapping around; nothing without a source slot. */
    std::optional<Slot> adjacent (bool next, const juce::String& sourceName, const juce::String& sourceId) const;

    /** The slot SAVE overwrites with the source name; none means SAVE becomes SAVE AS. Simple
        mode: the map's entry of the source name, or the source slot itself when the map's entry
        is another preset whose name differs only in case. Bank mode: the source id's slot. */
    std::optional<Slot> saveTarget (const juce::String& sourceName, const juce::String& sourceId) const;

    //==============================================================================
    /** What the typed text of a name request gives: trimmed, held to maxLength, trimmed again. */
    static juce::String cleanName (const juce::String& typed, int maxLength);

    enum class NameCheck
    {
        blank,    ///< ask again, saying nothing
        reserved, ///< the initial preset's name: refused with a message, then asked again
        usable
    };

    /** Checks a cleaned name against the initial preset's name (ignoring case). */
    static NameCheck checkName (const juce::String& cleanedName, const juce::String& reservedName);

    /** The text a SAVE AS request starts with: the source name, or the time now when the state
        has none or comes from the initial preset. */
    static juce::String saveAsInitialText (const juce::String& sourceName, const juce::String& reservedName, juce::Time now);

    /** What SAVE AS does with a usable name. */
    struct SaveAs
    {
        enum Kind
        {
            nameInUse, ///< a preset of the first bank has the name in another letter case: say so, save nothing
            overwrite, ///< the preset of that very name is overwritten in slot
            newSlot    ///< a new slot at slot (the end of its bank) takes the preset
        };

        Kind kind = newSlot;
        Slot slot;
        /** The name of the preset in use (nameInUse) or overwritten (overwrite). */
        juce::String existingName;
        /** overwrite only: the user must say Yes first. */
        bool needsConfirmation = false;
    };

    /** Simple mode: a name of the map is overwritten when it matches exactly, else it is in use;
        any other name takes a new slot at the end of the first bank. Bank mode: always a new slot,
        at the end of the source id's bank (the first bank without one). confirmOverwriting is
        the user's preference. Needs a manager. */
    SaveAs decideSaveAs (const juce::String& name, const juce::String& sourceId, bool confirmOverwriting) const;

private:
    /** The slot of a preset id in its text form; none for an empty or unknown one. */
    std::optional<Slot> slotOfId (const juce::String& id) const;

    vq::PresetManager* manager;
    bool bankMode;
    NameMap nameMap;

    JUCE_DECLARE_NON_COPYABLE (ZorsPresetNavigator)
};
