#include "framework/base/SettingsFile.h"

#include "framework/base/OutsideXml.h"
#include "framework/base/TextUtilities.h"

#include <cstring>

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

        /** The text as XML can carry it and the reader gives it back: bytes that are no UTF-8
            (a string can hold them: a lone surrogate, a file name of other bytes) and the two
            characters XML forbids outright (U+FFFE, U+FFFF) become U+FFFD; anything else is
            left as it is. */
        juce::String writableText (const juce::String& text)
        {
            const auto* bytes = text.toRawUTF8();
            const auto numBytes = text.getNumBytesAsUTF8();
            const bool noNonCharacters = std::strstr (bytes, "\xef\xbf\xbe") == nullptr && std::strstr (bytes, "\xef\xbf\xbf") == nullptr;

            if (noNonCharacters && isWellFormedUtf8 (bytes, numBytes))
                return text;

            const juce::String replacement = juce::String::charToString (0xfffd);
            return textFromOutsideUtf8 (bytes, numBytes).replace (juce::String::charToString (0xfffe), replacement)
                                                        .replace (juce::String::charToString (0xffff), replacement);
        }

        /** The value as the element the file stores it as, when it is an XML text that the
            reader gives back exactly; else null (it is stored as text). */
        std::unique_ptr<juce::XmlElement> valueAsElement (const juce::String& value)
        {
            if (! value.trimStart().startsWithChar ('<'))
                return nullptr;

            juce::String ignored;
            auto element = parseOutsideXml (value, ignored);

            // The reader writes an element value on one line, which JUCE cannot do for an
            // element holding both text and elements.
            if (element == nullptr || hasMixedContent (*element)
                || element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) != value)
                return nullptr;

            return element;
        }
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

        auto& props = getAllProperties();

        // What is written must read back as it is held: texts XML cannot carry are first made
        // writable here too, so that the set and the file agree.
        {
            juce::StringPairArray fixed (false);
            juce::StringArray replaced;

            for (int i = 0; i < props.size(); ++i)
            {
                const auto key = props.getAllKeys()[i];
                const auto value = props.getAllValues()[i];
                const auto writableKey = writableText (key);
                const auto writableValue = writableText (value);

                if (writableKey != key || writableValue != value)
                {
                    replaced.add (key);
                    fixed.set (writableKey, writableValue);
                }
            }

            for (const auto& key : replaced)
                props.remove (juce::StringRef (key));

            for (int i = 0; i < fixed.size(); ++i)
                props.set (fixed.getAllKeys()[i], fixed.getAllValues()[i]);
        }

        juce::XmlElement doc (fileTag);

        for (int i = 0; i < props.size(); ++i)
        {
            auto* e = doc.createNewChildElement (valueTag);
            e->setAttribute (nameAttribute, props.getAllKeys()[i]);

            // A value that is an XML document is stored as an element.
            const auto& value = props.getAllValues()[i];

            if (auto child = valueAsElement (value))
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
