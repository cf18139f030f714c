/*
 * Registers effect definitions under their class id, group and global parameter indices, and
 * clones them on request. The constructor fixes the set of groups, and addEffect then fills the
 * lookup tables that the finders and createEffect read. Those tables hold plain pointers into the
 * owned definitions. A definition needs its parameters before it is added, because their indices
 * are read only at that moment.
 */
#include "framework/model/PluginCatalog.h"

namespace vq
{
    PluginCatalog::CatalogEffect::CatalogEffect (const juce::String& classId_, const juce::String& name_,
                                                 int parameterIndexBase_, int modelId_, const juce::String& groupName_)
        : Effect (classId_, name_, modelId_, groupName_), parameterIndexBase (parameterIndexBase_)
    {
        addGroup ({}, {});
    }

    void PluginCatalog::CatalogEffect::addParameter (Parameter* owned, const juce::String& group)
    {
        // Shifts local indices into the effect's own range: with base 100, index 3 becomes 103. A
        // negative index means no global index and stays as it is.
        if (owned != nullptr && owned->getGlobalIndex() >= 0)
            owned->setGlobalIndex (owned->getGlobalIndex() + parameterIndexBase);

        Effect::addParameter (owned, group);
    }

    //==============================================================================
    PluginCatalog::PluginCatalog (const juce::StringArray& names)
    {
        for (const auto& groupName : names)
        {
            // Names differing only in case keep the first spelling. Skipping repeats also keeps a
            // map entry from being overwritten and its group lost.
            if (groupName.isEmpty() || groupNames.contains (groupName, true))
                continue;

            groupsByName[groupName] = new Group { groupName, groupName, {} };
            groupNames.add (groupName);
        }

        // Made last and exactly once, since empty names were skipped above; effects with an empty
        // group name land here.
        groupsByName[juce::String()] = new Group();
        groupNames.add ({});
    }

    PluginCatalog::~PluginCatalog()
    {
        // A definition deletes the groups it made together with itself.
        effectsByClassId.clear();
        definitions.clear (true);

        for (auto& entry : groupsByName)
            delete entry.second;
    }

    const PluginCatalog::Group* PluginCatalog::findGroup (const juce::String& name) const
    {
        // A walk instead of a map lookup, because the map's own key order is case-sensitive.
        for (const auto& entry : groupsByName)
            if (entry.first.equalsIgnoreCase (name))
                return entry.second;

        return nullptr;
    }

    void PluginCatalog::addEffect (CatalogEffect* owned)
    {
        if (owned == nullptr)
            return;

        // Every definition stays alive until the catalogue goes, even one replaced by a later
        // definition with the same class id: effects cloned from it share its groups.
        definitions.add (owned);

        const auto& classId = owned->getClassId();

        // Must run before the map entry is written, or a new id would never be listed. A
        // redefinition keeps its place in the list.
        if (! hasEffect (classId))
            classIds.add (classId);

        effectsByClassId[classId] = owned;

        // An unknown group name leaves the effect in no group, though it can still be created by
        // class id.
        if (auto* group = const_cast<Group*> (findGroup (owned->getGroupName())))
            group->members.addIfNotAlreadyThere (classId);

        // Counting down lets the earliest parameter win when two in one definition share an index,
        // as the last write stays.
        for (int i = owned->getNumParameters(); --i >= 0;)
        {
            auto* parameter = owned->getParameter (i);
            const int index = parameter->getGlobalIndex();

            if (index >= 0)
            {
                parametersByGlobalIndex[index] = { owned, parameter };
                maxGlobalIndex = juce::jmax (maxGlobalIndex, index);
            }
        }
    }

    bool PluginCatalog::hasEffect (const juce::String& classId) const
    {
        return effectsByClassId.find (classId) != effectsByClassId.end();
    }

    std::unique_ptr<Effect> PluginCatalog::createEffect (const juce::String& classId) const
    {
        const auto found = effectsByClassId.find (classId);

        if (found == effectsByClassId.end())
            return {};

        return std::unique_ptr<Effect> (found->second->clone());
    }

    std::pair<PluginCatalog::CatalogEffect*, Parameter*> PluginCatalog::findByGlobalIndex (int globalIndex) const
    {
        // The pair points at the stored definition and its parameter, not at a clone.
        const auto found = parametersByGlobalIndex.find (globalIndex);
        return found != parametersByGlobalIndex.end() ? found->second : std::pair<CatalogEffect*, Parameter*> {};
    }
}
