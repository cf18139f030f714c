// Preset and bank elements: writing them from records and reading them back into records,
// with the checks that decide whether an element is a valid preset or bank for this product.

#include "presets/PresetInterchange.h"

#include "framework/base/TextUtilities.h"
#include "framework/base/OutsideXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vq
{
    namespace
    {
        namespace tags
        {
            const juce::String preset ("preset");
            const juce::String bank ("bank");
        }

        namespace attributes
        {
            // These spellings are the file format itself. The writers and the readers below share
            // them, so changing one makes files that are already saved unreadable.
            const juce::Identifier managerFormatVersion ("manager_format_version");
            const juce::Identifier name ("name");
            const juce::Identifier flag ("flag");
            const juce::Identifier index ("index");
            const juce::Identifier productName ("product_name");
            const juce::Identifier createdWith ("created_with");
            const juce::Identifier allowCondition ("allow_condition");
            const juce::Identifier content ("content");
        }

        // This must stay within the versions that hasKnownFormatVersion accepts. Raising it to 2
        // without widening that check would make the program refuse its own files.
        constexpr int writtenFormatVersion = 1;

        // A null problem means the caller does not want the reason, so the text is dropped and the
        // outcome is signalled by the return value alone.
        void report (juce::String* problem, const juce::String& text)
        {
            if (problem != nullptr)
                *problem = text;
        }

        // Always returns false, so a check can record its reason and fail in one statement.
        // Callers that return an optional discard the false with the comma operator and return
        // nullopt instead.
        bool refuse (juce::String* problem, const juce::String& text)
        {
            report (problem, text);
            return false;
        }

        /** The format version check shared by presets and banks: missing reads as 0; only the
            versions this reader knows (0 and 1) are accepted. */
        bool hasKnownFormatVersion (const juce::XmlElement& e, juce::String* problem)
        {
            // The original text is kept beside the parsed number because the refusal message
            // quotes it, even when it is no number at all.
            const auto text = e.getStringAttribute (attributes::managerFormatVersion).trim();
            juce::int64 version = 0;

            // Missing or empty reads 0; anything that is no whole number in range is unknown.
            if (text.isNotEmpty() && ! parseBoundedInt (text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), version))
                version = 2;

            // Negative whole numbers parse successfully, so they need their own test here: "-1"
            // arrives as -1, while "abc" arrives as the 2 set above. Both are refused.
            if (version >= 2 || version < 0)
                return refuse (problem, "it has the unsupported manager_format_version " + text);

            return true;
        }

        // Tests presence only, so an attribute with an empty value passes. The first missing
        // attribute in list order is the one reported. The list holds pointers so that the
        // identifiers are not copied.
        bool hasAttributes (const juce::XmlElement& e, std::initializer_list<const juce::Identifier*> required, juce::String* problem)
        {
            for (auto* attribute : required)
                if (! e.hasAttribute (*attribute))
                    return refuse (problem, "it lacks the \"" + attribute->toString() + "\" attribute");

            return true;
        }

        // The failures are kept apart so that parseBankXml can word a different note for each kind
        // of skipped entry.
        enum class IndexCheck { ok, missing, notANumber, outOfRange };

        /** A slot index as written by the writer: an optional minus sign and decimal digits. */
        IndexCheck readIndex (const juce::XmlElement& e, int& index)
        {
            // The index argument is written only when the result is ok. On every other path the
            // caller's value stays as it was.
            if (! e.hasAttribute (attributes::index))
                return IndexCheck::missing;

            auto text = e.getStringAttribute (attributes::index).trim();
            const bool negative = text.startsWithChar ('-');
            const auto digits = negative ? text.substring (1) : text;

            // The sign has been removed by now, so "-5" gets past this test and is reported as out
            // of range, while "-", "+5" and "1.5" are reported as not a number.
            if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
                return IndexCheck::notANumber;

            // Nine significant digits give at most 999999999, which fits an int, so getIntValue
            // below cannot overflow. Leading zeros do not count: "0000000012" is accepted as 12,
            // while "1234567890" is refused. Any minus sign is out of range, even in "-0".
            if (negative || digits.trimCharactersAtStart ("0").length() > 9)
                return IndexCheck::outOfRange;

            index = digits.getIntValue();
            return IndexCheck::ok;
        }
    }

    //==============================================================================
    namespace
    {
        /** Far deeper than any preset or bank file (a bank, its presets, their inline content). */
        constexpr int maxDocumentNesting = 128;

        /** The first child that is an element, not text. */
        const juce::XmlElement* firstElementChild (const juce::XmlElement& e)
        {
            for (const auto* child : e.getChildIterator())
                if (! child->isTextElement())
                    return child;

            return nullptr;
        }

        /** The levels above a preset's content in the files the program writes: a bank and
            its preset. */
        constexpr int levelsAboveContent = 2;

        /** How deep the element nests (1 for one without child elements). */
        int nestingDepth (const juce::XmlElement& element)
        {
            // Walks the tree with an explicit stack instead of recursion, so a deep tree uses heap
            // memory and not call stack. Each entry carries its own depth: an element with a child
            // and a grandchild pushes 1, 2 and 3, and the result is 3. The visiting order does not
            // affect the maximum.
            int deepest = 0;
            std::vector<std::pair<const juce::XmlElement*, int>> pending { { &element, 1 } };

            while (! pending.empty())
            {
                // The pair is copied, not bound by reference, because pop_back destroys the stack
                // entry and the pushes below may reallocate the vector.
                const auto [e, depth] = pending.back();
                pending.pop_back();
                deepest = juce::jmax (deepest, depth);

                for (const auto* child : e->getChildIterator())
                    if (! child->isTextElement())
                        pending.push_back ({ child, depth + 1 });
            }

            return deepest;
        }

        /** The element of a content block in binary XML when the block is exactly what the
            element gives back when it is imported again (written as binary XML), within a
            bank file; null when it is not: no binary XML, sizes that disagree, text refused,
            text beside elements, nested too deeply for a bank file, or bytes that the element
            does not give back (a Base64 form may hold any). Such content is exported in the
            Base64 form, which keeps every byte. */
        std::unique_ptr<juce::XmlElement> readContentXml (const juce::MemoryBlock& content)
        {
            // The reason is discarded. A block that does not qualify is no error here, it only
            // makes writePresetXml fall back to the Base64 form.
            juce::String problem;
            auto element = parseOutsideBinaryXml (content.getData(), content.getSize(), problem, maxDocumentNesting);

            // With a limit of 128 and 2 levels above, the content may be 126 levels deep, so that
            // inside a bank it ends exactly at the depth parseDocumentBytes accepts. Mixed content
            // is turned away because parsePresetXml refuses it when reading an inline element
            // back.
            if (element == nullptr || hasMixedContent (*element) || nestingDepth (*element) > maxDocumentNesting - levelsAboveContent)
                return nullptr;

            // This is the same conversion parsePresetXml applies to an inline element, so
            // comparing its result with the original shows whether the inline form would restore
            // the same bytes.
            juce::MemoryBlock again;
            juce::AudioProcessor::copyXmlToBinary (*element, again);
            return again == content ? std::move (element) : nullptr;
        }
    }

    // Stores the content in one of two forms, a child element or the Base64 attribute, and never
    // both. The slot index is not written here because a record does not know its slot;
    // writeBankXml adds it.
    std::unique_ptr<juce::XmlElement> PresetInterchange::writePresetXml (const PresetRecord& record, bool inlineContent)
    {
        auto e = std::make_unique<juce::XmlElement> (tags::preset);
        e->setAttribute (attributes::managerFormatVersion, writtenFormatVersion);
        e->setAttribute (attributes::name, record.name);
        e->setAttribute (attributes::flag, record.flag);
        e->setAttribute (attributes::productName, record.productName);

        if (inlineContent && record.content.getSize() > 0)
        {
            if (auto state = readContentXml (record.content))
            {
                // The parent element takes ownership of the child, hence the release. Returning
                // here leaves the content attribute unset, which matters because parsePresetXml
                // prefers that attribute over a child element.
                e->addChildElement (state.release());
                return e;
            }
        }

        e->setAttribute (attributes::content, base64Encode (record.content));
        return e;
    }

    std::unique_ptr<juce::XmlElement> PresetInterchange::writeBankXml (const BankRecord& record, bool inlineContent) const
    {
        auto e = std::make_unique<juce::XmlElement> (tags::bank);
        e->setAttribute (attributes::managerFormatVersion, writtenFormatVersion);
        e->setAttribute (attributes::name, record.name);
        e->setAttribute (attributes::productName, record.productName);
        e->setAttribute (attributes::createdWith, record.createdWithVersionCode);
        e->setAttribute (attributes::allowCondition, record.allowCondition);

        for (const auto& [slot, preset] : record.presets)
        {
            auto child = writePresetXml (preset, inlineContent);
            // The key in the presets map is the slot, and it is stored on the child as the index
            // attribute. parseBankXml skips any entry without it.
            child->setAttribute (attributes::index, slot);
            e->addChildElement (child.release());
        }

        return e;
    }

    //==============================================================================
    std::unique_ptr<juce::XmlElement> PresetInterchange::validatePresetXml (std::unique_ptr<juce::XmlElement> e, const juce::String& sourceName,
                                                                        juce::String* problem) const
    {
        // The report runs first and the comma operator then yields nullptr as the return value.
        // The same form is used for the refusals below. The element is owned by this function, so
        // a refusal also destroys it.
        if (e == nullptr)
            return report (problem, "there is no preset element"), nullptr;

        // Only an element without a format version goes to the adapter. Everything writePresetXml
        // produces carries one, so the program's own files bypass the conversion even while an
        // adapter is active.
        if (importAdapter != nullptr && importAdapter->isActiveForPresets() && ! e->hasAttribute (attributes::managerFormatVersion))
        {
            // The converted element replaces the original and then passes through all the checks
            // below, so an adapter's output has to carry the required tag and attributes. It may
            // omit the format version, which reads as 0.
            e = importAdapter->convertPreset (*e, sourceName);

            if (e == nullptr)
                return report (problem, "it cannot be converted"), nullptr;
        }

        if (! e->hasTagName (tags::preset))
            return report (problem, "it is a <" + e->getTagName() + "> element, not a preset"), nullptr;

        // The helpers have already filled in the problem when they fail, so nothing is reported
        // here. The version is tested first, and its message wins when attributes are missing as
        // well.
        if (! hasKnownFormatVersion (*e, problem)
            || ! hasAttributes (*e, { &attributes::name, &attributes::flag, &attributes::productName }, problem))
            return nullptr;

        const auto foreignProduct = e->getStringAttribute (attributes::productName);

        if (foreignProduct == productName)
            return e;

        const auto converter = contentConverters.find (foreignProduct);

        // A converter registered as null counts the same as none, so the product is refused
        // instead of a null pointer being called.
        if (converter == contentConverters.end() || converter->second == nullptr)
            return report (problem, "it was made by another product (" + foreignProduct + ")"), nullptr;

        const auto converted = converter->second->convert (base64Decode (e->getStringAttribute (attributes::content)));

        if (! converted.has_value())
            return report (problem, "its content cannot be converted from " + foreignProduct), nullptr;

        // The element now names this product, so the product comparison in parsePresetXml passes.
        // The converted bytes go into the content attribute, which is the place parsePresetXml
        // looks first.
        e->setAttribute (attributes::productName, productName);
        e->setAttribute (attributes::content, base64Encode (*converted));
        return e;
    }

    std::unique_ptr<juce::XmlElement> PresetInterchange::validateBankXml (std::unique_ptr<juce::XmlElement> e, const juce::String& sourceName,
                                                                      juce::String* problem) const
    {
        if (e == nullptr)
            return report (problem, "there is no bank element"), nullptr;

        // Works like the adapter step for presets but is switched on separately, through
        // isActiveForBanks. The result again has to pass the tag, version and attribute checks.
        if (importAdapter != nullptr && importAdapter->isActiveForBanks() && ! e->hasAttribute (attributes::managerFormatVersion))
        {
            e = importAdapter->convertBank (*e, sourceName);

            if (e == nullptr)
                return report (problem, "it cannot be converted"), nullptr;
        }

        if (! e->hasTagName (tags::bank))
            return report (problem, "it is a <" + e->getTagName() + "> element, not a bank"), nullptr;

        if (! hasKnownFormatVersion (*e, problem) || ! hasAttributes (*e, { &attributes::name, &attributes::productName }, problem))
            return nullptr;

        const auto foreignProduct = e->getStringAttribute (attributes::productName);

        if (foreignProduct == productName)
            return e;

        const auto converter = contentConverters.find (foreignProduct);

        if (converter == contentConverters.end() || converter->second == nullptr)
            return report (problem, "it was made by another product (" + foreignProduct + ")"), nullptr;

        // The converter is looked up once, by the product name of the bank, and applied to its
        // direct preset children. One failure refuses the whole bank, in contrast to the later
        // slot and preset checks in parseBankXml, which skip single entries.
        for (auto* child : e->getChildWithTagNameIterator (tags::preset))
        {
            const auto converted = converter->second->convert (base64Decode (child->getStringAttribute (attributes::content)));

            if (! converted.has_value())
                return report (problem, "a preset's content cannot be converted from " + foreignProduct), nullptr;

            // Renaming the child matters as much as converting it. parseBankXml sends each preset
            // through validatePresetXml again, and a child still under the foreign name would be
            // converted a second time.
            child->setAttribute (attributes::productName, productName);
            child->setAttribute (attributes::content, base64Encode (*converted));
        }

        e->setAttribute (attributes::productName, productName);
        return e;
    }

    std::optional<PresetInterchange::PresetRecord> PresetInterchange::parsePresetXml (std::unique_ptr<juce::XmlElement> element,
                                                                             const juce::String& sourceName, juce::String* problem) const
    {
        // Takes over the element, and validation may hand back a different one when an adapter
        // converts it. From here on only the validated element is read.
        const auto e = validatePresetXml (std::move (element), sourceName, problem);

        if (e == nullptr)
            return std::nullopt;

        PresetRecord record;
        record.name = e->getStringAttribute (attributes::name);
        record.flag = intAttribute (*e, attributes::flag.toString(), 0);
        record.productName = e->getStringAttribute (attributes::productName);

        if (record.productName != productName)
            return refuse (problem, "it was made by another product (" + record.productName + ")"), std::nullopt;

        // The presence of the attribute decides, not its value. When it exists, child elements are
        // not looked at. With neither an attribute nor a child element, the content stays empty
        // and the size check below refuses the preset.
        if (e->hasAttribute (attributes::content))
        {
            base64Decode (record.content, e->getStringAttribute (attributes::content));
        }
        else if (auto* state = firstElementChild (*e))
        {
            // Stored as binary XML, which is written on one line.
            if (hasMixedContent (*state))
                return refuse (problem, "its content holds text between its elements"), std::nullopt;

            // Has to remain the same conversion that readContentXml tests with, because the writer
            // chooses the inline form on the strength of that comparison.
            juce::AudioProcessor::copyXmlToBinary (*state, record.content);
        }

        // A slot with content but no bytes could never be loaded; the database refuses it too.
        if (record.content.getSize() == 0)
            return refuse (problem, "it has no content"), std::nullopt;

        return record;
    }

    std::optional<PresetInterchange::BankRecord> PresetInterchange::parseBankXml (std::unique_ptr<juce::XmlElement> element,
                                                                         const juce::String& sourceName, juce::String* problem) const
    {
        // Not const, unlike in parsePresetXml, because the loop below takes the preset children
        // out of this element one by one.
        auto e = validateBankXml (std::move (element), sourceName, problem);

        if (e == nullptr)
            return std::nullopt;

        BankRecord record;
        record.name = e->getStringAttribute (attributes::name);
        // A bank that does not say which version created it is treated as made by the current one.
        // The 0 is only handed over as the default for an attribute that is present.
        record.createdWithVersionCode = e->hasAttribute (attributes::createdWith) ? intAttribute (*e, attributes::createdWith.toString(), 0)
                                                                                   : productVersionCode;
        record.allowCondition = e->getStringAttribute (attributes::allowCondition);
        record.productName = e->getStringAttribute (attributes::productName);

        if (record.productName != productName)
            return refuse (problem, "it was made by another product (" + record.productName + ")"), std::nullopt;

        // The bound is inclusive: with 128 fixed presets per bank the valid slots are 0 to 127. A
        // count of zero or less means there is no fixed size, and the general import limit
        // applies.
        const int highestIndex = fixedPresetsPerBank > 0 ? fixedPresetsPerBank - 1 : maxImportedSlotIndex;
        juce::StringArray skipped;
        // Counts preset elements from 1 in document order, including those that are skipped, so a
        // note such as "preset entry 3" points to the third preset in the file.
        int position = 0;

        // Each pass looks up the first remaining preset child. The loop advances only because that
        // child is removed straight away; without the removal it would find the same one forever.
        while (auto* child = e->getChildByName (tags::preset))
        {
            // The false keeps the child from being deleted on removal. The unique_ptr on the next
            // line takes ownership, so each continue below frees the skipped entry.
            e->removeChildElement (child, false);
            std::unique_ptr<juce::XmlElement> owned (child);
            const auto entryName = "preset entry " + juce::String (++position);

            int index = -1;
            const auto check = readIndex (*owned, index);

            if (check == IndexCheck::missing)
            {
                skipped.add (entryName + " has no slot index");
                continue;
            }

            if (check == IndexCheck::notANumber)
            {
                skipped.add (entryName + " has the slot index \"" + owned->getStringAttribute (attributes::index) + "\", which is not a number");
                continue;
            }

            // The two cases share a message that quotes the attribute text and not the parsed
            // number, since index is still -1 when readIndex reports outOfRange.
            if (check == IndexCheck::outOfRange || index > highestIndex)
            {
                skipped.add (entryName + " has the slot index " + owned->getStringAttribute (attributes::index).trim()
                             + ", outside 0 to " + juce::String (highestIndex));
                continue;
            }

            // The first valid preset for a slot wins. Only stored presets count, so if an entry
            // for slot 3 turns out to be invalid, a later valid entry for slot 3 is still
            // accepted.
            if (record.presets.count (index) != 0)
            {
                skipped.add (entryName + " repeats slot index " + juce::String (index));
                continue;
            }

            // A separate string for each entry keeps a single preset's failure from being reported
            // as the problem of the whole bank.
            juce::String why;

            // Runs the full single preset check, including the import adapter when it applies,
            // with an empty source name. The entry is moved away here, so only entryName and index
            // may be used afterwards.
            if (auto preset = parsePresetXml (std::move (owned), {}, &why))
                record.presets.emplace (index, std::move (*preset));
            else
                skipped.add (entryName + " is not a valid preset: " + why);
        }

        // On success the problem holds notes about skipped entries, or is empty, so callers must
        // test the optional and not the text. Two skips read "skipped preset entry 2 has no slot
        // index; preset entry 5 repeats slot index 3". A bank whose entries were all skipped is
        // still returned, without presets.
        report (problem, skipped.isEmpty() ? juce::String() : "skipped " + skipped.joinIntoString ("; "));
        return record;
    }

    //==============================================================================
    std::unique_ptr<juce::XmlElement> PresetInterchange::parseDocumentText (const juce::String& text, juce::String& problem)
    {
        // The byte count leaves out the terminating zero, so the parser receives only the text
        // itself.
        return parseDocumentBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
    }

    std::unique_ptr<juce::XmlElement> PresetInterchange::parseDocumentBytes (const void* data, size_t numBytes, juce::String& problem)
    {
        juce::String why;
        // The depth limit is the one readContentXml plans for when it decides whether content can
        // be written inline, so the two have to change together. On success the caller's problem
        // string is left untouched.
        auto e = parseOutsideXml (data, numBytes, why, maxDocumentNesting);

        if (e != nullptr)
            return e;

        // These tests depend on the wording that parseOutsideXml uses for its reasons. If that
        // wording changes, the failure is still reported, but with the general message at the end.
        if (why.startsWith ("it declares a document type"))
            problem = "it declares a document type, which preset and bank files never do";
        else if (why.contains ("nested"))
            problem = "its elements are nested too deeply";
        else
            problem = "it is not an XML file (" + why + ")";

        return e;
    }

    namespace
    {
        /** Far larger than any preset or bank file the program writes. */
        constexpr juce::int64 largestDocumentFile = 256 << 20;

        std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String& problem)
        {
            // The reasons are clauses beginning with "it", because readPresetFile and readBankFile
            // put the file name in front. The assignment binds tighter than the comma, so the
            // value returned is nullptr.
            if (file.isDirectory() || ! file.existsAsFile())
                return problem = "it does not exist", nullptr;

            // Checked before loading, so that an oversized file is not read into memory. The limit
            // is 256 times 1048576, or 268435456 bytes, and a file of exactly that size is still
            // accepted.
            if (file.getSize() > largestDocumentFile)
                return problem = "it is larger than any preset or bank file", nullptr;

            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes))
                return problem = "it cannot be read", nullptr;

            return PresetInterchange::parseDocumentBytes (bytes.getData(), bytes.getSize(), problem);
        }
    }

    std::optional<PresetInterchange::PresetRecord> PresetInterchange::readPresetFile (const juce::File& file, juce::String& problem) const
    {
        juce::String why;
        std::optional<PresetRecord> record;

        // Both stages write to the same why, and the second runs only if the first succeeded, so
        // it holds the reason of the stage that failed. The file name without its extension
        // becomes the source name an import adapter receives.
        if (auto e = readXmlFile (file, why))
            record = parsePresetXml (std::move (e), file.getFileNameWithoutExtension(), &why);

        problem = record.has_value() ? juce::String() : "\"" + file.getFileName() + "\" is not a valid preset file: " + why;
        return record;
    }

    std::optional<PresetInterchange::BankRecord> PresetInterchange::readBankFile (const juce::File& file, juce::String& problem) const
    {
        juce::String why;
        std::optional<BankRecord> record;

        if (auto e = readXmlFile (file, why))
            record = parseBankXml (std::move (e), file.getFileNameWithoutExtension(), &why);

        // Unlike for a preset file, a successful read can leave a non-empty problem: the notes on
        // skipped entries, with the file name in front. Only the returned optional tells success
        // from failure.
        if (! record.has_value())
            problem = "\"" + file.getFileName() + "\" is not a valid bank file: " + why;
        else
            problem = why.isEmpty() ? juce::String() : "\"" + file.getFileName() + "\": " + why;

        return record;
    }

    //============================================================================== collaborators
    PresetInterchange::PresetInterchange (const juce::String& product, int fixedSlots)
        : productName (product), fixedPresetsPerBank (fixedSlots)
    {
    }

    void PresetInterchange::addContentConverter (const juce::String& foreignProductName, std::unique_ptr<ContentConverter> converter)
    {
        // Registering the same product name again replaces the earlier converter and destroys it.
        // The name has to equal the product_name attribute in the foreign files exactly, since the
        // validators look it up by that text.
        contentConverters[foreignProductName] = std::move (converter);
    }

    void PresetInterchange::clearContentConverters()
    {
        // From here on, presets and banks of other products are refused until converters are added
        // again.
        contentConverters.clear();
    }

    void PresetInterchange::setImportAdapter (std::unique_ptr<ImportAdapter> adapter)
    {
        // Takes ownership and destroys any previous adapter. Passing null turns the conversion
        // off, since both validators test the pointer first, and elements without a format version
        // are then checked as version 0.
        importAdapter = std::move (adapter);
    }
}
