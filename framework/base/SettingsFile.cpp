#include "framework/base/SettingsFile.h"

#include "framework/base/OutsideXml.h"

namespace vq
{
    namespace
    {
        const juce::String fileTag ("PROPERTIES");
        const juce::String valueTag ("VALUE");
        const juce::Identifier nameAttribute ("name");
        const juce::Identifier valueAttribute ("val");

        /** Far larger than any settings file the program writes. */
        constexpr juce::int64 largestSettingsFile = 16 << 20;
    }

    SettingsFile::SettingsFile (const juce::File& f) : juce::PropertySet (false), file (f)
    {
        load_();
    }

    SettingsFile::~SettingsFile()
    {
        saveIfNeeded();
    }

    void SettingsFile::load_()
    {
        if (! file.exists())
            return;

        auto doc = parseOutsideXmlFile (file, loadProblem, largestSettingsFile);

        if (doc != nullptr && doc->getTagName() != fileTag)
            loadProblem = "it is not a settings file";

        if (loadProblem.isNotEmpty())
        {
            loadedOk = false;
            return;
        }

        for (auto* e : doc->getChildIterator())
        {
            if (e->getTagName() != valueTag)
                continue;

            // A value that is XML is kept as its text on one line, which JUCE cannot write for
            // an element holding both text and elements.
            if (auto* child = e->getFirstChildElement(); child != nullptr && hasMixedContent (*child))
            {
                loadProblem = "a value holds text between its elements";
                loadedOk = false;
                getAllProperties().clear();
                return;
            }

            const auto name = e->getStringAttribute (nameAttribute);

            if (name.isNotEmpty())
                getAllProperties().set (name, e->getFirstChildElement() != nullptr
                                                  ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                  : e->getStringAttribute (valueAttribute));
        }
    }

    void SettingsFile::propertyChanged()
    {
        needsWriting = true;
    }

    bool SettingsFile::saveIfNeeded()
    {
        const juce::ScopedLock sl (getLock());
        return ! needsWriting || save();
    }

    bool SettingsFile::needsToBeSaved() const
    {
        const juce::ScopedLock sl (getLock());
        return needsWriting;
    }

    void SettingsFile::setNeedsToBeSaved (bool shouldBeSaved)
    {
        const juce::ScopedLock sl (getLock());
        needsWriting = shouldBeSaved;
    }

    bool SettingsFile::save()
    {
        const juce::ScopedLock sl (getLock());

        if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
            return false;

        juce::XmlElement doc (fileTag);
        auto& props = getAllProperties();

        for (int i = 0; i < props.size(); ++i)
        {
            auto* e = doc.createNewChildElement (valueTag);
            e->setAttribute (nameAttribute, props.getAllKeys()[i]);

            // A value that is an XML document is stored as an element.
            juce::String ignored;
            const auto& value = props.getAllValues()[i];
            auto child = value.trimStart().startsWithChar ('<') ? parseOutsideXml (value, ignored) : nullptr;

            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute (valueAttribute, value);
        }

        // Written to a temporary file that then replaces the old one.
        if (! doc.writeTo (file, {}))
            return false;

        needsWriting = false;
        return true;
    }

    std::unique_ptr<juce::XmlElement> SettingsFile::readXmlValue (juce::StringRef key) const
    {
        juce::String ignored;
        const auto value = getValue (key);
        return value.trimStart().startsWithChar ('<') ? parseOutsideXml (value, ignored) : nullptr;
    }
}
