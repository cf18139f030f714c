#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vq
{
    /** A settings file of keys and text values in the XML layout of juce::PropertiesFile
        (a PROPERTIES element of VALUE elements, each with a name and either a "val"
        attribute or one child element for a value that is XML), read through
        parseOutsideXml instead of JUCE's parser. A file that is there but cannot be read is
        left as it is and reported by isValidFile() and getLoadProblem(); the set then starts
        empty. Values are written back only by save() or saveIfNeeded() (also on deletion),
        whole or not at all. */
    class SettingsFile : public juce::PropertySet
    {
    public:
        explicit SettingsFile (const juce::File& file);
        ~SettingsFile() override;

        const juce::File& getFile() const noexcept { return file; }

        /** False when the file exists but was refused. */
        bool isValidFile() const noexcept { return loadedOk; }

        /** Why the file was refused, or an empty text. */
        const juce::String& getLoadProblem() const noexcept { return loadProblem; }

        bool saveIfNeeded();
        bool save();
        bool needsToBeSaved() const;
        void setNeedsToBeSaved (bool);

        /** A value stored as XML, read through parseOutsideXml; null when it is none. */
        std::unique_ptr<juce::XmlElement> readXmlValue (juce::StringRef key) const;

    protected:
        void propertyChanged() override;

    private:
        void load_();

        juce::File file;
        bool loadedOk = true;
        bool needsWriting = false;
        juce::String loadProblem;

        JUCE_DECLARE_NON_COPYABLE (SettingsFile)
    };
}
