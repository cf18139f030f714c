#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>

namespace vq
{
    /** The interchange of presets and banks: their XML elements and files, written from
        records and read back into records, with the checks that decide whether an element is
        a valid preset or bank for this product (and the conversions from other products and
        older formats). It knows no database. */
    class PresetInterchange
    {
    public:
        /** The version code of this product (1.0.3): the default of a bank's created-with code. */
        static constexpr int productVersionCode = 0x010003;

        /** Highest slot index accepted from an imported bank in a manager with variable slots. */
        static constexpr int maxImportedSlotIndex = 4095;

        /** A preset outside the database, as read from and written to XML. */
        struct PresetRecord
        {
            juce::String name;
            int flag = 0;
            juce::MemoryBlock content;
            juce::String productName;
        };

        /** A bank outside the database, as read from and written to XML. */
        struct BankRecord
        {
            juce::String name;
            juce::String allowCondition;
            int createdWithVersionCode = productVersionCode;
            juce::String productName;
            std::map<int, PresetRecord> presets; // slot index -> preset, ordered by index
        };

        /** Turns another product's preset content into this product's; nullopt = cannot. */
        class ContentConverter
        {
        public:
            virtual ~ContentConverter() = default;
            virtual std::optional<juce::MemoryBlock> convert (const juce::MemoryBlock& foreignContent) = 0;
        };

        /** Converts preset and bank elements that carry no manager_format_version. */
        class ImportAdapter
        {
        public:
            virtual ~ImportAdapter() = default;
            virtual bool isActiveForPresets() const = 0;
            virtual bool isActiveForBanks() const = 0;
            virtual juce::String getPresetFilePattern() const = 0;
            virtual juce::String getBankFilePattern() const = 0;
            virtual std::unique_ptr<juce::XmlElement> convertPreset (const juce::XmlElement&, const juce::String& sourceName) = 0;
            virtual std::unique_ptr<juce::XmlElement> convertBank (const juce::XmlElement&, const juce::String& sourceName) = 0;
        };

        //==============================================================================
        PresetInterchange (const juce::String& productName, int fixedPresetsPerBank);

        static std::unique_ptr<juce::XmlElement> writePresetXml (const PresetRecord&, bool inlineContent);

        /** A bank element with the record's presets, each with its slot index. */
        std::unique_ptr<juce::XmlElement> writeBankXml (const BankRecord&, bool inlineContent) const;

        /** The readers consume the element. When `problem` is given it receives a short text
            saying why the element was refused, or (for a bank) which entries were skipped. */
        std::unique_ptr<juce::XmlElement> validatePresetXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                             juce::String* problem = nullptr) const;
        std::unique_ptr<juce::XmlElement> validateBankXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                           juce::String* problem = nullptr) const;
        std::optional<PresetRecord> parsePresetXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                    juce::String* problem = nullptr) const;
        std::optional<BankRecord> parseBankXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                juce::String* problem = nullptr) const;

        /** Parses the text of a preset or bank document (a file's or the clipboard's). A document
            type declaration is refused: these documents never carry one, and its entities could
            make the parser read other files or expand without bound. */
        static std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text, juce::String& problem);

        /** The same for the bytes of a file as they are on disk (UTF-8). */
        static std::unique_ptr<juce::XmlElement> parseDocumentBytes (const void* data, size_t numBytes, juce::String& problem);

        /** Reads a ".qvp" or ".qvb" file into a record; nullopt with the reason in `problem`. */
        std::optional<PresetRecord> readPresetFile (const juce::File&, juce::String& problem) const;
        std::optional<BankRecord> readBankFile (const juce::File&, juce::String& problem) const;

        //============================================================================== collaborators
        void addContentConverter (const juce::String& foreignProductName, std::unique_ptr<ContentConverter>);
        void clearContentConverters();
        void setImportAdapter (std::unique_ptr<ImportAdapter>);
        ImportAdapter* getImportAdapter() const noexcept { return importAdapter.get(); }

    private:
        juce::String productName;
        int fixedPresetsPerBank = 0;
        std::unique_ptr<ImportAdapter> importAdapter;
        std::map<juce::String, std::unique_ptr<ContentConverter>> contentConverters;

        JUCE_DECLARE_NON_COPYABLE (PresetInterchange)
    };
}
