#pragma once

#include <juce_core/juce_core.h>

#include <map>

#include "framework/model/Parameter.h"

namespace vq
{
    /** The document side of one effect: class id, display name, the id of the model that does
        the audio work, its parameters and the XML form of its state. */
    class Effect
    {
    public:
        /** A named group of parameter names, in the order they were added. */
        struct Group
        {
            juce::String name;
            juce::String displayName;
            juce::StringArray members;
        };

        /** Flag bits of loadFromXml. */
        enum LoadFlags
        {
            /** Leave the values of preset-independent parameters alone (preset loads). */
            skipPresetIndependent = 1
        };

        Effect (const juce::String& classId, const juce::String& name, int modelId, const juce::String& groupName);
        virtual ~Effect();

        /** Takes ownership of the parameter and adopts it when it has no owner yet. A later
            parameter with the same name takes over the name lookup; both stay in the array. */
        void addParameter (Parameter* owned, const juce::String& groupName);
        void addGroup (const juce::String& name, const juce::String& displayName);

        Parameter* findParameter (const juce::String& name) const;
        Parameter* getParameter (int index) const { return parameters[index]; }
        int getNumParameters() const noexcept { return parameters.size(); }

        const juce::String& getClassId() const noexcept { return classId; }
        const juce::String& getName() const noexcept { return name; }
        int getModelId() const noexcept { return modelId; }
        const juce::String& getGroupName() const noexcept { return groupName; }
        const juce::Array<Group*>& getGroups() const noexcept { return groups; }
        Group* findGroup (const juce::String& groupName) const;
        juce::PropertySet& getProperties() noexcept { return properties; }

        /** A plain effect holding copies of every parameter at their current values; it shares
            this effect's groups, so it must not outlive their owner. The caller owns it. */
        Effect* clone() const;

        /** A new `effect` element with one `parameter` element per persistent parameter; the
            caller owns it. */
        juce::XmlElement* createXml() const;

        /** Reads an element written by createXml; flags are LoadFlags bits. */
        juce::Result loadFromXml (const juce::XmlElement& element, int flags);

    protected:
        juce::PropertySet properties { false };
        juce::String classId;
        juce::String name;
        int modelId;
        juce::String groupName;
        std::map<juce::String, Parameter*> parametersByName;
        juce::OwnedArray<Parameter> parameters;
        std::map<juce::String, Group*> groupsByName;
        juce::Array<Group*> groups;
        /** Groups this object made itself with addGroup and must delete (a clone owns none). */
        bool ownsGroups = false;

    private:
        void adopt_ (Parameter* parameter, const juce::String& groupName);

        JUCE_DECLARE_NON_COPYABLE (Effect)
    };
}
