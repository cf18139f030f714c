#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <utility>

#include "framework/model/Effect.h"

namespace vq
{
    /** The process-wide list of the effects a plug-in offers, keyed by class id and sorted
        into groups; it makes a fresh copy of a definition whenever a setup needs one. */
    class PluginCatalog
    {
    public:
        /** One effect definition of the catalogue. Its constructor adds the unnamed group. */
        class CatalogEffect : public Effect
        {
        public:
            CatalogEffect (const juce::String& classId, const juce::String& name, int parameterIndexBase,
                           int modelId, const juce::String& groupName);

            /** As Effect::addParameter, after adding parameterIndexBase to a global index of 0
                or more. */
            void addParameter (Parameter* owned, const juce::String& groupName);

            int getParameterIndexBase() const noexcept { return parameterIndexBase; }

        private:
            int parameterIndexBase;
        };

        /** A named group of class ids. */
        struct Group
        {
            juce::String name;
            juce::String displayName;
            juce::StringArray members;
        };

        /** One group per given name (names that differ only in case make one group), then the
            unnamed group. */
        explicit PluginCatalog (const juce::StringArray& groupNames);
        virtual ~PluginCatalog();

        /** Takes ownership of the definition and registers it under its class id, its group and
            the global indices of its parameters. */
        void addEffect (CatalogEffect* owned);

        bool hasEffect (const juce::String& classId) const;

        /** A clone of the definition, null when the class id is unknown. */
        std::unique_ptr<Effect> createEffect (const juce::String& classId) const;

        const juce::StringArray& getClassIds() const noexcept { return classIds; }
        const juce::StringArray& getGroupNames() const noexcept { return groupNames; }
        const Group* findGroup (const juce::String& name) const;
        int getMaxGlobalIndex() const noexcept { return maxGlobalIndex; }

        /** The definition and parameter registered under a global index; nulls when none. */
        std::pair<CatalogEffect*, Parameter*> findByGlobalIndex (int globalIndex) const;

    private:
        juce::OwnedArray<CatalogEffect> definitions;
        std::map<juce::String, CatalogEffect*> effectsByClassId;
        juce::StringArray classIds;
        std::map<juce::String, Group*> groupsByName;
        juce::StringArray groupNames;
        std::map<int, std::pair<CatalogEffect*, Parameter*>> parametersByGlobalIndex;
        int maxGlobalIndex = -1;

        JUCE_DECLARE_NON_COPYABLE (PluginCatalog)
    };
}
