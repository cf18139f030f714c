/*
 * Works out which preset slot to step to, overwrite or fill; it only answers, and the caller does
 * the loading or saving. In bank mode a slot is found by its id and stepping crosses the banks.
 * Otherwise only bank 0 counts, and a map from names to indices gives the stepping order and the
 * save target. That map is a snapshot, so updateNameMap must run after presets change and before
 * adjacent, saveTarget or decideSaveAs is called.
 */
#include "ui/ZorsPresetNavigator.h"

#include "ui/RangeTraverser.h"

// The map starts empty: outside bank mode nothing can be stepped to until updateNameMap has run.
ZorsPresetNavigator::ZorsPresetNavigator (vq::PresetManager* m, bool isBankMode)
    : manager (m), bankMode (isBankMode)
{
}

//==============================================================================
void ZorsPresetNavigator::updateNameMap()
{
    // Bank mode works from ids and never reads the map.
    if (bankMode)
        return;

    // Filled aside and then moved in, so a missing manager or bank empties the map instead of
    // leaving old entries.
    NameMap map;

    if (manager != nullptr && manager->getNumBanks() > 0)
    {
        // With "Lead" at 0 and "lead" at 2, the map ends up with the key "Lead" and the index 2.
        const int count = manager->getNumPresetsInBank (0);

        // Names that differ only in letter case share one entry: the first one's spelling
        // with the last one's index. New names of that kind are refused when they are given.
        for (int i = 0; i < count; ++i)
            if (! manager->isPresetEmpty (0, i))
                map[manager->getPresetNameReference (0, i)] = i;
    }

    nameMap = std::move (map);
}

int ZorsPresetNavigator::findInNameMap (const juce::String& name) const
{
    // A preset without a name can be in the map and be stepped to, but it cannot be looked up.
    if (name.isEmpty())
        return -1;

    const auto found = nameMap.find (name);
    return found != nameMap.end() ? found->second : -1;
}

// Searches the manager and not the map, which keeps one index for names differing only in case and
// could hold just the excepted one. The lowest match wins; a negative exceptIndex excludes
// nothing.
int ZorsPresetNavigator::findOtherPresetNamed (const juce::String& name, int exceptIndex) const
{
    if (manager == nullptr || manager->getNumBanks() < 1 || name.isEmpty())
        return -1;

    const int count = manager->getNumPresetsInBank (0);

    for (int i = 0; i < count; ++i)
        if (i != exceptIndex && ! manager->isPresetEmpty (0, i)
            && manager->getPresetNameReference (0, i).equalsIgnoreCase (name))
            return i;

    return -1;
}

std::optional<ZorsPresetNavigator::Slot> ZorsPresetNavigator::slotOfId (const juce::String& id) const
{
    Slot slot;

    // The id is a 64-bit number in decimal text; findPresetById fills in the bank and preset.
    if (manager == nullptr || id.isEmpty() || ! manager->findPresetById (id.getLargeIntValue(), slot.bank, slot.preset))
        return std::nullopt;

    return slot;
}

//==============================================================================
std::optional<ZorsPresetNavigator::Slot> ZorsPresetNavigator::adjacent (bool next, const juce::String& name,
                                                                        const juce::String& id) const
{
    if (manager == nullptr)
        return std::nullopt;

    if (! bankMode)
    {
        // Past this test the map has at least one entry, so begin and the entry before end can be
        // dereferenced.
        if (nameMap.empty())
            return std::nullopt;

        // The source name must match a key exactly; otherwise the walk starts at an end.
        if (next)
        {
            auto target = nameMap.begin();

            for (auto it = nameMap.begin(); name.isNotEmpty() && it != nameMap.end(); ++it)
            {
                if (it->first == name)
                {
                    // The last entry wraps to the first: with A, B and C, next after C is A, as it
                    // is for an unknown name.
                    target = std::next (it) == nameMap.end() ? nameMap.begin() : std::next (it);
                    break;
                }
            }

            return Slot { 0, target->second };
        }

        auto target = std::prev (nameMap.end());

        for (auto it = nameMap.rbegin(); name.isNotEmpty() && it != nameMap.rend(); ++it)
        {
            if (it->first == name)
            {
                // A reverse iterator's base lies one past its element, so the match is the entry
                // before it. From B in A, B, C the target is A; from A it wraps to C.
                const auto match = std::prev (it.base());
                target = match == nameMap.begin() ? std::prev (nameMap.end()) : std::prev (match);
                break;
            }
        }

        return Slot { 0, target->second };
    }

    // Unlike the name walk, an unknown id gives no result here instead of starting at an end.
    auto slot = slotOfId (id);

    if (! slot)
        return std::nullopt;

    auto* m = manager;
    const trel::RangeTraverser<trel::RangeTraverser<>> traverser (
        trel::RangeTraverser<> (m->getNumBanks()),
        [m] (int b) { return juce::Range<int> (0, juce::jmax (0, m->getNumPresetsInBank (b))); });

    // The step moves slot in place. The traverser passes the preset before the bank, while the
    // manager takes the bank first.
    if (traverser.step (next, slot->preset, slot->bank, [m] (int p, int b) { return ! m->isPresetEmpty (b, p); }))
        return slot;

    return std::nullopt;
}

std::optional<ZorsPresetNavigator::Slot> ZorsPresetNavigator::saveTarget (const juce::String& name,
                                                                          const juce::String& id) const
{
    if (manager == nullptr)
        return std::nullopt;

    if (bankMode)
        return slotOfId (id);

    // With "Lead" at 0 and "lead" at 2 the map answers 2; a state named "Lead" whose id leads to
    // slot 0 is corrected to 0 below. A name not in the map gives no target, even if the id is
    // known.
    int index = findInNameMap (name);

    // Names that differ only in case share one map entry, which holds the last of them: the
    // slot the state came from is the one to overwrite, not another preset of that name.
    if (index >= 0)
        if (const auto source = slotOfId (id); source && source->bank == 0
                                               && manager->getPresetNameReference (0, source->preset) == name)
            index = source->preset;

    if (index >= 0)
        return Slot { 0, index };

    return std::nullopt;
}

//==============================================================================
juce::String ZorsPresetNavigator::cleanName (const juce::String& typed, int maxLength)
{
    // The field takes no more; text from elsewhere is held to the same length.
    return typed.trim().substring (0, maxLength).trim();
}

ZorsPresetNavigator::NameCheck ZorsPresetNavigator::checkName (const juce::String& name, const juce::String& reservedName)
{
    // Only an empty name is blank, so typed text should pass through cleanName first, or a name of
    // spaces would count as usable.
    if (name.isEmpty())
        return NameCheck::blank;

    return name.equalsIgnoreCase (reservedName) ? NameCheck::reserved : NameCheck::usable;
}

juce::String ZorsPresetNavigator::saveAsInitialText (const juce::String& sourceName, const juce::String& reservedName,
                                                     juce::Time now)
{
    // An unnamed or reserved source offers the date and time, with seconds and a 12-hour clock, as
    // a name to start from.
    if (sourceName.isEmpty() || sourceName.equalsIgnoreCase (reservedName))
        return now.toString (true, true, true, false);

    return sourceName;
}

ZorsPresetNavigator::SaveAs ZorsPresetNavigator::decideSaveAs (const juce::String& name, const juce::String& id,
                                                               bool confirmOverwriting) const
{
    jassert (manager != nullptr);
    SaveAs decision;
    int bank = 0;

    // The assertion stops debug builds only; otherwise the caller gets the default decision.
    if (manager == nullptr)
        return decision;

    // An id that is not found leaves the target in bank 0.
    if (bankMode)
        if (const auto source = slotOfId (id))
            bank = source->bank;

    const int end = manager->getNumPresetsInBank (bank);

    if (! bankMode && ! nameMap.empty())
    {
        const int existing = findInNameMap (name);

        // The map may be older than the bank: an index of 7 in a bank now holding 5 presets is
        // ignored, and the preset goes to a new slot.
        if (existing >= 0 && existing < end)
        {
            // Overwriting is for the same name; one that differs only in letter case would
            // make two presets that the menu and the buttons cannot tell apart.
            decision.existingName = manager->getPresetNameReference (0, existing);
            // Set before the names are compared, so a refusal also tells the caller which preset
            // holds the name.
            decision.slot = { bank, existing };

            if (decision.existingName != name)
            {
                decision.kind = SaveAs::nameInUse;
                return decision;
            }

            decision.kind = SaveAs::overwrite;
            decision.needsConfirmation = confirmOverwriting;
            return decision;
        }
    }

    // New presets go after the last slot, index 12 in a bank of 12; empty slots are not reused.
    // Bank mode always ends here, without checking the name.
    decision.kind = SaveAs::newSlot;
    decision.slot = { bank, end };
    return decision;
}
