#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    class Effect;

    /** One named value of an effect as the document side sees it: id, label, plain and
        normalised value, display text and XML form. Concrete kinds derive from this class
        and report themselves through getTypeCode(). */
    class Parameter
    {
    public:
        /** Type codes of the concrete classes. The engine-bound kinds (2, 5, 9) are the ones a
            setup pushes to its engine. */
        enum TypeCode
        {
            engineContinuousType = 2,
            floatType = 3,
            boolType = 4,
            engineBoolType = 5,
            discreteType = 6,
            listType = 8,
            engineListType = 9
        };

        Parameter (int globalIndex, const juce::String& name, const juce::String& label, const juce::String& info);

        /** Copies every field except the owner, which stays null. */
        Parameter (const Parameter& other);
        Parameter& operator= (const Parameter&) = delete;

        virtual ~Parameter() = default;

        /** A new copy with the same fields and no owner; the caller owns it. */
        virtual Parameter* clone() const = 0;
        virtual int getTypeCode() const = 0;
        virtual bool hasNormalisedValue() const = 0;
        virtual bool isDiscrete() const = 0;

        /** A new `parameter` element with the name and the plain value; the caller owns it. */
        virtual juce::XmlElement* createXml() const;

        /** Reads a `parameter` element written by createXml. A value that is not a finite
            number falls back to the default; the value is unchanged when the element fails. */
        virtual juce::Result loadFromXml (const juce::XmlElement& element);

        // Setters: each returns whether the value changed.
        virtual bool setBoolValue (bool) { return false; }
        virtual bool setNormalisedValue (float) { return false; }
        virtual bool setValue (float) { return false; }
        virtual bool setIntValue (int) { return false; }
        virtual bool setInt64Value (juce::int64) { return false; }
        virtual bool setTextValue (const juce::String&) { return false; }
        virtual bool setDataValue (const juce::MemoryBlock&) { return false; }

        virtual bool getBoolValue() const { return false; }
        virtual float getNormalisedValue() const { return 0.0f; }
        /** The plain value, in the parameter's unit. */
        virtual float getValue() const { return 0.0f; }
        virtual int getIntValue() const { return 0; }
        virtual int getNumValues() const { return 0; }
        virtual juce::int64 getInt64Value() const { return 0; }
        virtual void getTextValue (juce::String& out) const { out = {}; }
        virtual void getDataValue (juce::MemoryBlock& out) const { out.reset(); }

        virtual bool getDefaultBoolValue() const { return false; }
        virtual float getDefaultNormalisedValue() const { return 0.0f; }
        virtual float getDefaultValue() const { return 0.0f; }
        virtual int getDefaultIntValue() const { return 0; }

        /** The current value as display text, with the unit when withUnit is set. */
        virtual void getValueText (bool withUnit, juce::String& out) const { juce::ignoreUnused (withUnit); out = {}; }
        virtual void getUnit (juce::String& out) const { out = {}; }
        /** Display text of one integer value (an entry index of the discrete kinds). */
        virtual void getValueTextFor (int value, juce::String& out) const { juce::ignoreUnused (value); out = {}; }

        /** Called once when an effect adopts the parameter. */
        virtual void attachedToEffect() {}

        const juce::String& getName() const noexcept { return name; }
        const juce::String& getLabel() const noexcept { return label; }
        const juce::String& getInfo() const noexcept { return info; }
        int getGlobalIndex() const noexcept { return globalIndex; }
        void setGlobalIndex (int newIndex) noexcept { globalIndex = newIndex; }
        int getEngineIndex() const noexcept { return engineIndex; }
        Effect* getOwner() const noexcept { return owner; }
        juce::PropertySet& getProperties() noexcept { return properties; }
        const juce::PropertySet& getProperties() const noexcept { return properties; }

        /** Convenience: the value text as a returned string. */
        juce::String getValueText (bool withUnit) const
        {
            juce::String text;
            getValueText (withUnit, text);
            return text;
        }

        juce::String name;
        juce::String label;
        int globalIndex;
        /** The value is written into the effect's XML and a change marks the state modified. */
        bool persistent = true;
        /** The value is not part of presets: a preset load leaves it alone. */
        bool presetIndependent = false;
        juce::String info;
        juce::PropertySet properties { false };

    protected:
        friend class Effect;
        int engineIndex = -1;
        Effect* owner = nullptr;
    };

    //==============================================================================
    /** A continuous float value with a unit; it lives on the document side only. */
    class FloatParameter : public Parameter
    {
    public:
        FloatParameter (int globalIndex, const juce::String& name, const juce::String& label,
                        const juce::String& unit, const juce::String& info, float defaultValue);
        FloatParameter (const FloatParameter&) = default;

        Parameter* clone() const override { return new FloatParameter (*this); }
        int getTypeCode() const override { return floatType; }
        bool hasNormalisedValue() const override { return false; }
        bool isDiscrete() const override { return false; }

        bool setValue (float newValue) override;
        float getValue() const override { return value; }
        float getDefaultValue() const override { return defaultValue; }
        void getValueText (bool withUnit, juce::String& out) const override;
        void getUnit (juce::String& out) const override { out = unit; }
        using Parameter::getValueText;

        juce::String unit;
        float defaultValue;
        float value;
    };

    /** A continuous value bound to an engine index; its normalised value comes from the curve
        of the owner effect's model. */
    class EngineContinuousParameter : public FloatParameter
    {
    public:
        EngineContinuousParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                   int engineIndex, const juce::String& unit, const juce::String& info,
                                   float defaultValue);
        EngineContinuousParameter (const EngineContinuousParameter&) = default;

        Parameter* clone() const override { return new EngineContinuousParameter (*this); }
        int getTypeCode() const override { return engineContinuousType; }
        bool hasNormalisedValue() const override { return true; }

        /** Takes x clamped to 0..1; a NaN is refused and changes nothing. */
        bool setNormalisedValue (float x) override;
        /** Takes the value clamped into the model's range; a NaN is refused and changes nothing. */
        bool setValue (float newValue) override;
        float getNormalisedValue() const override { return normalisedValue; }
        float getDefaultNormalisedValue() const override { return defaultNormalisedValue; }
        void attachedToEffect() override;

        float defaultNormalisedValue = -1.0f;
        float normalisedValue = -1.0f;

    private:
        int getModelId_() const;
    };

    //==============================================================================
    /** An on/off value with two display texts. */
    class BoolParameter : public Parameter
    {
    public:
        BoolParameter (int globalIndex, const juce::String& name, const juce::String& label, bool defaultValue,
                       const juce::String& offText, const juce::String& onText, const juce::String& info);
        BoolParameter (const BoolParameter&) = default;

        Parameter* clone() const override { return new BoolParameter (*this); }
        int getTypeCode() const override { return boolType; }
        bool hasNormalisedValue() const override { return true; }
        bool isDiscrete() const override { return true; }

        bool setBoolValue (bool newValue) override;
        bool setNormalisedValue (float x) override { return setBoolValue (x >= 0.5f); }
        bool setValue (float x) override { return setBoolValue (x >= 0.5f); }
        bool setIntValue (int x) override { return setBoolValue (x != 0); }

        bool getBoolValue() const override { return value; }
        float getNormalisedValue() const override { return value ? 1.0f : 0.0f; }
        float getValue() const override { return value ? 1.0f : 0.0f; }
        int getIntValue() const override { return value ? 1 : 0; }
        int getNumValues() const override { return 2; }

        bool getDefaultBoolValue() const override { return defaultValue; }
        float getDefaultNormalisedValue() const override { return defaultValue ? 1.0f : 0.0f; }
        float getDefaultValue() const override { return defaultValue ? 1.0f : 0.0f; }
        int getDefaultIntValue() const override { return defaultValue ? 1 : 0; }

        void getValueText (bool withUnit, juce::String& out) const override;
        void getValueTextFor (int v, juce::String& out) const override { out = (v == 1 ? onText : offText); }
        using Parameter::getValueText;

        juce::String offText, onText;
        bool defaultValue;
        bool value;
    };

    /** An on/off value bound to an engine index; it reaches the engine as 1.0 or 0.0. */
    class EngineBoolParameter : public BoolParameter
    {
    public:
        EngineBoolParameter (int globalIndex, const juce::String& name, const juce::String& label, int engineIndex,
                             bool defaultValue, const juce::String& offText, const juce::String& onText,
                             const juce::String& info);
        EngineBoolParameter (const EngineBoolParameter&) = default;

        Parameter* clone() const override { return new EngineBoolParameter (*this); }
        int getTypeCode() const override { return engineBoolType; }
    };

    //==============================================================================
    /** An index into a list of names. Indices are kept inside the list. */
    class DiscreteParameter : public Parameter
    {
    public:
        DiscreteParameter (int globalIndex, const juce::String& name, const juce::String& label, int defaultIndex,
                           const juce::StringArray& names, const juce::String& info);
        DiscreteParameter (const DiscreteParameter&) = default;

        Parameter* clone() const override { return new DiscreteParameter (*this); }
        int getTypeCode() const override { return discreteType; }
        bool hasNormalisedValue() const override { return true; }
        bool isDiscrete() const override { return true; }

        bool setNormalisedValue (float x) override;
        bool setValue (float x) override;
        bool setIntValue (int newIndex) override;

        float getNormalisedValue() const override;
        float getValue() const override { return (float) index; }
        int getIntValue() const override { return index; }
        int getNumValues() const override { return names.size(); }

        float getDefaultNormalisedValue() const override;
        float getDefaultValue() const override { return (float) defaultIndex; }
        int getDefaultIntValue() const override { return defaultIndex; }

        void getValueText (bool withUnit, juce::String& out) const override;
        void getValueTextFor (int v, juce::String& out) const override { out = names[v]; }
        using Parameter::getValueText;

        juce::StringArray names;
        int defaultIndex;
        int index;

    protected:
        int clampIndex_ (int candidate) const noexcept;
    };

    /** A discrete value whose entries each carry a float value. */
    class ListParameter : public DiscreteParameter
    {
    public:
        struct Entry
        {
            juce::String name;
            float value = 0.0f;
        };

        /** Entries in display order. */
        class Entries : public juce::Array<Entry>
        {
        public:
            void add (const juce::String& name, float value) { juce::Array<Entry>::add ({ name, value }); }
            using juce::Array<Entry>::add;
        };

        ListParameter (int globalIndex, const juce::String& name, const juce::String& label, int defaultIndex,
                       const juce::StringArray& names, const juce::Array<float>& values, const juce::String& info);
        ListParameter (const ListParameter&) = default;

        Parameter* clone() const override { return new ListParameter (*this); }
        int getTypeCode() const override { return listType; }

        /** Selects the entry whose value is nearest; entry 0 wins every tie it is part of, and
            among other entries at equal distance the higher index wins. */
        bool setValue (float v) override;
        float getValue() const override { return values[getIntValue()]; }
        float getDefaultValue() const override { return values[getDefaultIntValue()]; }

        juce::Array<float> values;
    };

    /** A list value bound to an engine index; the engine receives the selected entry's value. */
    class EngineListParameter : public ListParameter
    {
    public:
        EngineListParameter (int globalIndex, const juce::String& name, const juce::String& label, int engineIndex,
                             int defaultIndex, const ListParameter::Entries& entries, const juce::String& info);
        EngineListParameter (const EngineListParameter&) = default;

        Parameter* clone() const override { return new EngineListParameter (*this); }
        int getTypeCode() const override { return engineListType; }
    };

    //==============================================================================
    // Creation functions used by catalogues; each returns a new object owned by the caller.

    EngineContinuousParameter* makeEngineContinuousParameter (int globalIndex, const juce::String& name,
                                                              const juce::String& label, int engineIndex,
                                                              const juce::String& unit, const juce::String& info,
                                                              float defaultValue);

    BoolParameter* makeBoolParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                      bool defaultValue, const juce::String& offText, const juce::String& onText,
                                      const juce::String& info);

    EngineBoolParameter* makeEngineBoolParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                                  int engineIndex, bool defaultValue, const juce::String& offText,
                                                  const juce::String& onText, const juce::String& info);

    EngineListParameter* makeEngineListParameter (int globalIndex, const juce::String& name, const juce::String& label,
                                                  int engineIndex, int defaultIndex,
                                                  const ListParameter::Entries& entries, const juce::String& info);

    /** The display text of a continuous value by unit. n is the normalised position, -1 when
        the parameter has none. */
    juce::String continuousValueText (const juce::String& unit, float value, float normalised, bool withUnit);
}
