/*
 * Keeps an effect's parameters both in an owning array, which fixes their order, and in a map for
 * lookup by name, and moves their values to and from XML. Parameters come in through addParameter,
 * which hands them to adopt_; their group must exist by then, since the parameter's name is
 * entered in it at that moment. Loading checks the class id first, then finds each stored
 * parameter by name and lets it read its own element. A clone has its own parameters but points at
 * the same groups.
 */
#include "framework/model/Effect.h"

namespace vq
{
    Effect::Effect (const juce::String& classId_, const juce::String& name_, int modelId_, const juce::String& groupName_)
        : classId (classId_), name (name_), modelId (modelId_), groupName (groupName_)
    {
    }

    Effect::~Effect()
    {
        // This deletes the parameters, so the pointers in parametersByName dangle until the next
        // line drops them.
        parameters.clear (true);
        parametersByName.clear();

        if (ownsGroups)
            for (auto* group : groups)
                delete group;

        groups.clear();
        groupsByName.clear();
    }

    void Effect::adopt_ (Parameter* parameter, const juce::String& group)
    {
        if (parameter->owner == nullptr)
        {
            // The owner must be set before attachedToEffect runs, because a continuous engine
            // parameter asks its owner for the model id to find its curve.
            parameter->owner = this;
            parameter->attachedToEffect();
        }

        parametersByName[parameter->getName()] = parameter;
        parameters.add (parameter);

        // A group the effect does not have is a caller error; the name is then in no group.
        if (auto* g = findGroup (group))
            g->members.add (parameter->getName());
    }

    void Effect::addParameter (Parameter* owned, const juce::String& group)
    {
        if (owned != nullptr)
            adopt_ (owned, group);
    }

    void Effect::addGroup (const juce::String& groupName_, const juce::String& displayName)
    {
        auto* group = new Group { groupName_, displayName, {} };
        ownsGroups = true;
        groupsByName[groupName_] = group;
        groups.add (group);
    }

    Effect::Group* Effect::findGroup (const juce::String& group) const
    {
        const auto found = groupsByName.find (group);
        return found != groupsByName.end() ? found->second : nullptr;
    }

    Parameter* Effect::findParameter (const juce::String& parameterName) const
    {
        const auto found = parametersByName.find (parameterName);
        return found != parametersByName.end() ? found->second : nullptr;
    }

    Effect* Effect::clone() const
    {
        auto* copy = new Effect (classId, name, modelId, groupName);
        copy->properties = properties;
        copy->groupsByName = groupsByName;
        copy->groups = groups;

        for (auto* parameter : parameters)
        {
            // Copying a parameter leaves its owner null, so the twin is tied to the new effect
            // before it attaches. Its normalised value was copied too, so attaching leaves an
            // already placed value as it is.
            auto* twin = parameter->clone();
            twin->owner = copy;
            twin->attachedToEffect();
            copy->parametersByName[twin->getName()] = twin;
            copy->parameters.add (twin);
        }

        return copy;
    }

    juce::XmlElement* Effect::createXml() const
    {
        auto* element = new juce::XmlElement ("effect");
        element->setAttribute ("id", classId);
        auto* list = element->createNewChildElement ("parameters");

        for (auto* parameter : parameters)
            if (parameter->persistent)
                list->addChildElement (parameter->createXml());

        return element;
    }

    // A failure part way through leaves the parameters read before it at their new values; nothing
    // is rolled back.
    juce::Result Effect::loadFromXml (const juce::XmlElement& element, int flags)
    {
        const auto storedId = element.getStringAttribute ("id");

        if (storedId != classId)
            return juce::Result::fail ("Mismatching class id: \"" + classId + "\" expected, got \"" + storedId + "\" instead ");

        // Tag names compare ignoring case, without JUCE's helpers, which assert on a case
        // mismatch that a hand-edited file may well contain.
        const juce::XmlElement* list = nullptr;

        for (const auto* child : element.getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase ("parameters"))
            {
                list = child;
                break;
            }
        }

        // A state without a parameter list counts as loaded and leaves the values as they were.
        if (list == nullptr)
            return juce::Result::ok();

        for (const auto* child : list->getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase ("parameter"))
                continue;

            if (! child->hasAttribute ("name"))
                return juce::Result::fail ("Parameter is missing its \"name\" attribute, which is required");

            auto* parameter = findParameter (child->getStringAttribute ("name"));

            // Names this effect does not have are skipped, so a state holding extra parameters
            // still loads.
            if (parameter == nullptr)
                continue;

            if (parameter->presetIndependent && (flags & skipPresetIndependent) != 0)
                continue;

            const auto result = parameter->loadFromXml (*child);

            if (result.failed())
                return result;
        }

        return juce::Result::ok();
    }
}
