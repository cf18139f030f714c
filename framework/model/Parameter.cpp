/*
 * Implements the values an effect holds: how each kind takes a new value, reports a change,
 * converts between plain and normalised form and is stored as XML. The XML code goes through the
 * virtual getValue and setValue, so one reader and writer serve all kinds, each with its own
 * clamping or matching on load. Continuous engine values need the curve of their owner's model and
 * have no normalised position until an effect adopts them. Discrete kinds derive theirs from the
 * index and the number of names, and their setters end in setIntValue, which keeps the index
 * inside the list.
 */
#include "framework/model/Parameter.h"

#include "framework/model/Effect.h"
#include "framework/model/ModelCurves.h"
#include "framework/base/TextUtilities.h"

#include <cmath>
#include <cstdlib>

namespace vq
{
    //==============================================================================
    Parameter::Parameter (int globalIndex_, const juce::String& name_, const juce::String& label_, const juce::String& info_)
        : name (name_), label (label_), globalIndex (globalIndex_), info (info_)
    {
    }

    // The defaulted copy constructors of the derived classes, and so their clone methods, come
    // through here. The owner stays null because the copy belongs to no effect until one adopts
    // it.
    Parameter::Parameter (const Parameter& other)
        : name (other.name),
          label (other.label),
          globalIndex (other.globalIndex),
          persistent (other.persistent),
          presetIndependent (other.presetIndependent),
          info (other.info),
          properties (other.properties),
          engineIndex (other.engineIndex),
          owner (nullptr)
    {
    }

    juce::XmlElement* Parameter::createXml() const
    {
        auto* element = new juce::XmlElement ("parameter");
        element->setAttribute ("name", name);

        // A value that is not finite cannot be read back; the default stands in for it.
        const auto value = getValue();
        element->setAttribute ("user_value", (double) (std::isfinite (value) ? value : getDefaultValue()));
        return element;
    }

    juce::Result Parameter::loadFromXml (const juce::XmlElement& element)
    {
        if (! element.getTagName().equalsIgnoreCase ("parameter"))
            return juce::Result::fail ("wrong parameter tag");

        const auto storedName = element.getStringAttribute ("name");

        if (storedName != name)
            return juce::Result::fail ("wrong name: expected \"" + name + "\", got \"" + storedName + "\"");

        if (! element.hasAttribute ("user_value"))
            return juce::Result::fail ("missing \"user_value\" attribute");

        double stored = 0.0;

        // The result of setValue is not checked: false from it can simply mean that the stored
        // number equals the current one, which is still a successful load.
        if (parseFiniteNumber (element.getStringAttribute ("user_value"), stored))
            setValue ((float) stored);
        else
            setValue (getDefaultValue());

        return juce::Result::ok();
    }

    //==============================================================================
    FloatParameter::FloatParameter (int globalIndex_, const juce::String& name_, const juce::String& label_,
                                    const juce::String& unit_, const juce::String& info_, float defaultValue_)
        : Parameter (globalIndex_, name_, label_, info_), unit (unit_), defaultValue (defaultValue_), value (defaultValue_)
    {
    }

    bool FloatParameter::setValue (float newValue)
    {
        // A NaN never equals anything, so storing one always counts as a change.
        const bool changed = ! (newValue == value);
        value = newValue;
        return changed;
    }

    void FloatParameter::getValueText (bool withUnit, juce::String& out) const
    {
        // A plain float parameter has no position and passes -1. Continuous engine parameters
        // inherit this method and pass their own, which is also -1 until a curve has been found.
        out = continuousValueText (unit, getValue(), hasNormalisedValue() ? getNormalisedValue() : -1.0f, withUnit);
    }

    //==============================================================================
    EngineContinuousParameter::EngineContinuousParameter (int globalIndex_, const juce::String& name_,
                                                          const juce::String& label_, int engineIndex_,
                                                          const juce::String& unit_, const juce::String& info_,
                                                          float defaultValue_)
        : FloatParameter (globalIndex_, name_, label_, unit_, info_, defaultValue_)
    {
        engineIndex = engineIndex_;
    }

    int EngineContinuousParameter::getModelId_() const
    {
        return owner != nullptr ? owner->getModelId() : -1;
    }

    // Brings the default and the current value into the model's range and finds their normalised
    // positions. Without a curve both stay as they are.
    void EngineContinuousParameter::attachedToEffect()
    {
        float plainDefault = defaultValue;

        if (plainToNormalisedClamped (getModelId_(), engineIndex, plainDefault, defaultNormalisedValue))
            defaultValue = plainDefault;

        // Below zero means the value has not been placed on a curve yet, as positions run from 0
        // to 1. A clone arrives with its source's position and skips this, so its value is not
        // converted a second time.
        if (normalisedValue < 0.0f)
        {
            float plain = value;

            if (plainToNormalisedClamped (getModelId_(), engineIndex, plain, normalisedValue))
                value = plain;
        }
    }

    bool EngineContinuousParameter::setNormalisedValue (float x)
    {
        if (std::isnan (x))
            return false;

        x = juce::jlimit (0.0f, 1.0f, x);

        float plain = 0.0f;

        if (! normalisedToPlain (getModelId_(), engineIndex, x, plain))
            return false;

        const float old = normalisedValue;
        normalisedValue = x;

        if (plain != value)
            value = plain;

        // The new position is kept even when the result is false; only moves above one millionth
        // are reported. Going from 0.5 to 0.5000005 is stored but returns false.
        return std::abs (old - x) > 0.000001f;
    }

    bool EngineContinuousParameter::setValue (float newValue)
    {
        if (std::isnan (newValue))
            return false;

        float plain = newValue;
        float n = 0.0f;

        if (! plainToNormalisedClamped (getModelId_(), engineIndex, plain, n))
        {
            // Without a model curve (not yet adopted by an effect) only the plain value is kept.
            const bool changed = plain != value;
            value = plain;
            return changed;
        }

        if (plain != value)
            value = plain;

        // With a curve, a change is judged by the position and not by the plain value. If the
        // value already sits at the top of its range, a larger number is clamped back to the same
        // position and returns false.
        const float old = normalisedValue;
        normalisedValue = n;
        return std::abs (old - n) > 0.000001f;
    }

    //==============================================================================
    BoolParameter::BoolParameter (int globalIndex_, const juce::String& name_, const juce::String& label_,
                                  bool defaultValue_, const juce::String& offText_, const juce::String& onText_,
                                  const juce::String& info_)
        : Parameter (globalIndex_, name_, label_, info_),
          offText (offText_), onText (onText_), defaultValue (defaultValue_), value (defaultValue_)
    {
    }

    // The float setters compare with 0.5 before calling this, so 0.5 itself turns the value on,
    // and a NaN, for which the comparison is false, turns it off.
    bool BoolParameter::setBoolValue (bool newValue)
    {
        const bool changed = newValue != value;
        value = newValue;
        return changed;
    }

    void BoolParameter::getValueText (bool, juce::String& out) const
    {
        out = value ? onText : offText;
    }

    EngineBoolParameter::EngineBoolParameter (int globalIndex_, const juce::String& name_, const juce::String& label_,
                                              int engineIndex_, bool defaultValue_, const juce::String& offText_,
                                              const juce::String& onText_, const juce::String& info_)
        : BoolParameter (globalIndex_, name_, label_, defaultValue_, offText_, onText_, info_)
    {
        engineIndex = engineIndex_;
    }

    //==============================================================================
    DiscreteParameter::DiscreteParameter (int globalIndex_, const juce::String& name_, const juce::String& label_,
                                          int defaultIndex_, const juce::StringArray& names_, const juce::String& info_)
        : Parameter (globalIndex_, name_, label_, info_), names (names_), defaultIndex (defaultIndex_), index (defaultIndex_)
    {
    }

    // The inner jmax keeps the upper limit at 0 for an empty list, so the result is 0 and not -1.
    // With three names, 7 becomes 2 and -4 becomes 0.
    int DiscreteParameter::clampIndex_ (int candidate) const noexcept
    {
        return juce::jlimit (0, juce::jmax (0, names.size() - 1), candidate);
    }

    bool DiscreteParameter::setIntValue (int newIndex)
    {
        // An index outside the list (from a damaged state or a stray caller) would select no
        // entry at all; the nearest end of the list is taken instead.
        newIndex = clampIndex_ (newIndex);
        const bool changed = newIndex != index;
        index = newIndex;
        return changed;
    }

    bool DiscreteParameter::setNormalisedValue (float x)
    {
        // A NaN would pass through jlimit unchanged, and converting it to an int has no defined
        // result, so it is turned away first.
        if (std::isnan (x))
            return false;

        const int n = names.size();
        const float clamped = juce::jlimit (0.0f, 1.0f, x);
        // Adding 0.5 before the cast rounds to the nearest entry. With five names, 0.6 gives 4 *
        // 0.6 + 0.5 = 2.9 and so index 2, while 0.625 gives 3.0 and so index 3.
        return setIntValue (n <= 1 ? 0 : (int) ((float) (n - 1) * clamped + 0.5f));
    }

    bool DiscreteParameter::setValue (float x)
    {
        if (std::isnan (x))
            return false;

        // Clamp before converting so that huge values do not overflow the integer conversion.
        const float limited = juce::jlimit (-1.0f, (float) juce::jmax (1, names.size()), x);
        // Here x is an index, not a position. With three names, 1.5 rounds to 2; 1e9 is limited to
        // 3, becomes 3.5, is cut to 3 and ends as 2 in setIntValue; -1 becomes -0.5, which the
        // cast cuts to 0.
        return setIntValue ((int) (limited + 0.5f));
    }

    // Entries are spread evenly, so index 3 of five names gives 3 / 4 = 0.75. A single entry sits
    // in the middle at 0.5, which also avoids a division by zero, and an empty list gives 0.
    float DiscreteParameter::getNormalisedValue() const
    {
        const int n = getNumValues();
        return n == 1 ? 0.5f : (n > 1 ? (float) index / (float) (n - 1) : 0.0f);
    }

    float DiscreteParameter::getDefaultNormalisedValue() const
    {
        const int n = names.size();
        return n == 1 ? 0.5f : (n > 1 ? (float) defaultIndex / (float) (n - 1) : 0.0f);
    }

    void DiscreteParameter::getValueText (bool, juce::String& out) const
    {
        getValueTextFor (index, out);
    }

    //==============================================================================
    ListParameter::ListParameter (int globalIndex_, const juce::String& name_, const juce::String& label_,
                                  int defaultIndex_, const juce::StringArray& names_, const juce::Array<float>& values_,
                                  const juce::String& info_)
        : DiscreteParameter (globalIndex_, name_, label_, defaultIndex_, names_, info_), values (values_)
    {
    }

    // Here v is an entry's value, not an index as in the base class; setIntValue and
    // setNormalisedValue still go by index. A stored list value is therefore matched to the
    // nearest entry on load, wherever that entry stands.
    bool ListParameter::setValue (float v)
    {
        if (std::isnan (v))
            return false;

        const int count = values.size();
        int best = 0;

        if (count >= 2)
        {
            float bestDistance = std::abs (values.getUnchecked (0) - v);

            // Running downwards with a strict comparison settles the ties. With values 0, 10 and
            // 20, v = 15 is 5 away from both 20 and 10; 20 is met first and stays, giving index 2.
            // For v = 5, entry 1 is no nearer than entry 0, so index 0 stays.
            for (int i = count - 1; i >= 1; --i)
            {
                const float distance = std::abs (values.getUnchecked (i) - v);

                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = i;
                }
            }
        }

        return setIntValue (best);
    }

    EngineListParameter::EngineListParameter (int globalIndex_, const juce::String& name_, const juce::String& label_,
                                              int engineIndex_, int defaultIndex_, const ListParameter::Entries& entries,
                                              const juce::String& info_)
        : ListParameter (globalIndex_, name_, label_, defaultIndex_, {}, {}, info_)
    {
        engineIndex = engineIndex_;

        // Names and values grow together so that one index picks both. The base constructor ran
        // with empty lists and stored the default index unclamped; clamping it there would have
        // turned a default of 2 into 0.
        for (const auto& entry : entries)
        {
            names.add (entry.name);
            values.add (entry.value);
        }
    }

    //==============================================================================
    EngineContinuousParameter* makeEngineContinuousParameter (int globalIndex, const juce::String& name,
                                                              const juce::String& label, int engineIndex,
                                                              const juce::String& unit, const juce::String& info,
                                                              float defaultValue)
    {
        return new EngineContinuousParameter (globalIndex, name, label, engineIndex, unit, info, defaultValue);
    }

    BoolParameter* makeBoolParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                      bool defaultValue, const juce::String& offText, const juce::String& onText,
                                      const juce::String& info)
    {
        return new BoolParameter (globalIndex, name, label, defaultValue, offText, onText, info);
    }

    EngineBoolParameter* makeEngineBoolParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                                  int engineIndex, bool defaultValue, const juce::String& offText,
                                                  const juce::String& onText, const juce::String& info)
    {
        return new EngineBoolParameter (globalIndex, name, label, engineIndex, defaultValue, offText, onText, info);
    }

    EngineListParameter* makeEngineListParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                                  int engineIndex, int defaultIndex,
                                                  const ListParameter::Entries& entries, const juce::String& info)
    {
        // The entries are read only during construction, which copies their names and values into
        // the parameter.
        return new EngineListParameter (globalIndex, name, label, engineIndex, defaultIndex, entries, info);
    }
}
