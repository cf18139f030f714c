/*
 * Drives PresetManager through its XML side: document text is parsed into a record, the record is
 * stored or written out again, and the outcome is compared with what went in, byte for byte where
 * content is concerned. PresetFiles holds the helpers for building texts and files. MalformedFiles
 * extends it with a filled database, a snapshot of its rows and a recording listener, so that a
 * refused document can be shown to leave rows, model and listeners alone. ParserNameReports
 * filters the error stream while randomly damaged text goes through the parser.
 */
#include "tests/presets/PresetTestSupport.h"

#include "framework/base/TextUtilities.h"

#include <iostream>
#include <sstream>

// Preset (".qvp") and bank (".qvb") elements and files: what is accepted, what is refused and
// why, the inline and Base64 forms, slot positions through export and import, a bank's trip
// from a file through the database and back, and malformed files that must change nothing.

using namespace zor::test;
using vq::PresetManager;

namespace
{
    class PresetFiles : public PresetDatabaseTest
    {
    protected:
        /** Replaces "$C" by the Base64 text of a small state document. */
        static juce::String withContent (juce::String text, int value = 3)
        {
            // Every "$C" in the text is replaced, so a bank with many entries gets the same
            // content in each. The acceptance test relies on the default of 3 when it reads the
            // state value back.
            return text.replace ("$C", vq::base64Encode (stateContent (value)));
        }

        static std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
        {
            // Yields null for text that does not parse, and the null is passed on to the manager
            // as it is.
            return juce::parseXML (text);
        }

        // Writes UTF-8 without a byte-order mark and with plain "\n" line ends, so the bytes do
        // not depend on the platform. The check is an EXPECT because a fatal ASSERT cannot be used
        // in a function that returns a value.
        juce::File writeFile (const juce::String& name, const juce::String& text)
        {
            auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
            return file;
        }

        static juce::String fileText (const juce::XmlElement& e)
        {
            // Written with JUCE's default text format, so two elements with the same tags,
            // attributes and order give equal strings. The round-trip test compares whole
            // documents this way instead of attribute by attribute.
            juce::MemoryOutputStream out;
            e.writeTo (out);
            return out.toString();
        }
    };
}

TEST_F (PresetFiles, PresetElementsAreAcceptedOnlyWithKnownVersionOwnProductAndAllAttributes)
{
    struct Case { const char* xml; const char* refusal; }; // refusal: nullptr = accepted, else a part of the reason
    // Each refused row departs from an accepted one in a single point, which ties the expected
    // reason to that point. The accepted rows show that the version may be absent, 0 or 1, that a
    // name must be present but may be empty, and that the content may be a child element instead
    // of an attribute. The product name is compared with regard to case.
    const Case cases[] = {
        { R"(<preset name="a" flag="1" product_name="Zor TVX" content="$C"/>)", nullptr },
        { R"(<preset manager_format_version="1" name="a" flag="1" product_name="Zor TVX" content="$C"/>)", nullptr },
        { R"(<preset manager_format_version="0" name="" flag="0" product_name="Zor TVX"><setup version="2" value="3"/></preset>)", nullptr },
        { R"(<preset manager_format_version="2" name="a" flag="1" product_name="Zor TVX" content="$C"/>)", "manager_format_version" },
        { R"(<preset manager_format_version="-1" name="a" flag="1" product_name="Zor TVX" content="$C"/>)", "manager_format_version" },
        { R"(<preset name="a" flag="1" product_name="zor tvx" content="$C"/>)", "another product" },
        { R"(<preset name="a" flag="1" product_name="Other" content="$C"/>)", "another product" },
        { R"(<preset name="a" product_name="Zor TVX" content="$C"/>)", "flag" },
        { R"(<preset flag="1" product_name="Zor TVX" content="$C"/>)", "name" },
        { R"(<preset name="a" flag="1" content="$C"/>)", "product_name" },
        { R"(<bank name="a" flag="1" product_name="Zor TVX" content="$C"/>)", "not a preset" },
        // A slot with content but no bytes could never be loaded.
        { R"(<preset name="a" flag="1" product_name="Zor TVX"/>)", "no content" },
        { R"(<preset name="a" flag="1" product_name="Zor TVX" content=""/>)", "no content" },
    };

    auto m = openManager();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        juce::String problem;
        // The row with an inline child has no "$C" and passes through withContent unchanged. Its
        // own value="3" lets the check below serve both forms.
        const auto record = m->parsePresetXml (parse (withContent (c.xml)), {}, &problem);

        if (c.refusal == nullptr)
        {
            // Has to be fatal: the lines after it dereference the optional.
            ASSERT_TRUE (record.has_value()) << problem;
            EXPECT_EQ (stateValue (record->content), 3);
            EXPECT_EQ (record->productName, "Zor TVX");
        }
        else
        {
            EXPECT_FALSE (record.has_value());
            EXPECT_TRUE (problem.contains (c.refusal)) << problem;
        }
    }

    // A null element is what parse hands over for text that is not XML. It is refused like any
    // other bad element, and the caller may leave out the pointer for the reason.
    EXPECT_FALSE (m->parsePresetXml (nullptr, {}).has_value());
}

TEST_F (PresetFiles, InlineAndBase64FormsCarryTheSameContent)
{
    auto m = openManager();
    const PresetManager::PresetRecord record { "both", 1, stateContent (42), "Zor TVX" };

    // The second argument asks for the inline form. False puts the bytes into the "content"
    // attribute, true makes them a child element if they can be turned into one.
    const auto base64 = PresetManager::writePresetXml (record, false);
    const auto inlined = PresetManager::writePresetXml (record, true);
    EXPECT_EQ (base64->getStringAttribute ("content"), vq::base64Encode (record.content));
    EXPECT_FALSE (inlined->hasAttribute ("content"));
    ASSERT_NE (inlined->getChildByName ("setup"), nullptr);
    EXPECT_EQ (inlined->getNumChildElements(), 1);

    // Both read back to the same bytes (the inline child is stored again as binary XML).
    const auto fromBase64 = m->parsePresetXml (std::make_unique<juce::XmlElement> (*base64), {});
    // parsePresetXml takes ownership of its element, so it is given a copy and the const originals
    // stay usable.
    const auto fromInline = m->parsePresetXml (std::make_unique<juce::XmlElement> (*inlined), {});
    ASSERT_TRUE (fromBase64.has_value() && fromInline.has_value());
    EXPECT_EQ (fromBase64->content, record.content);
    EXPECT_EQ (fromInline->content, record.content);
    EXPECT_EQ (fromInline->name, "both");
    EXPECT_EQ (fromInline->flag, 1);

    // Content that is not binary XML stays in the Base64 form even when inline was asked for.
    const PresetManager::PresetRecord opaque { "raw", 0, juce::MemoryBlock ("\x01\x02\x03", 3), "Zor TVX" };
    // Three bytes are shorter than even the eight-byte header of binary XML, so there is no
    // element to write inline.
    const auto written = PresetManager::writePresetXml (opaque, true);
    EXPECT_EQ (written->getNumChildElements(), 0);
    EXPECT_EQ (m->parsePresetXml (std::make_unique<juce::XmlElement> (*written), {})->content, opaque.content);

    // So does binary XML nested too deeply for the parser, which an imported Base64 form may
    // have put into the database.
    const auto deepText = juce::String::repeatedString ("<a>", 50000);
    // Binary XML put together by hand: a four-byte mark, the text length as a 32-bit number, then
    // the text. Here that is 50,000 opening tags of three bytes each, so the length field says
    // 150,000.
    juce::MemoryBlock deep;
    deep.append ("VC2!", 4);
    // The length is stored little-endian on every platform, hence the swap on big-endian machines.
    const auto deepLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) deepText.getNumBytesAsUTF8());
    deep.append (&deepLength, 4);
    deep.append (deepText.toRawUTF8(), deepText.getNumBytesAsUTF8());
    const PresetManager::PresetRecord nested { "deep", 0, deep, "Zor TVX" };
    const auto deepWritten = PresetManager::writePresetXml (nested, true);
    EXPECT_EQ (deepWritten->getNumChildElements(), 0);
    EXPECT_EQ (deepWritten->getStringAttribute ("content"), vq::base64Encode (deep));
}

TEST_F (PresetFiles, EveryAcceptedFormIsExportedAsFilesThatImportAgain)
{
    auto m = openManager();

    // Wraps any text in the binary XML layout, so that a case can hold text the program's own
    // writer would not produce. The length field counts the text alone, not the zero byte after
    // it: n bytes of text make a block of n + 9.
    const auto binaryXml = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // The length field still describes the original text, so the block parses as before. An inline
    // form would lose the four added bytes, which is why this content has to stay in Base64.
    auto trailing = stateContent (5);
    trailing.append ("tail", 4);

    // Contents a Base64 form may carry: each is exported inline only when that form gives back
    // the same bytes, in a preset file and in a bank file.
    struct Case { const char* name; juce::MemoryBlock content; bool inlined; };
    // The flag says whether writing the content as an element and reading it back restores each
    // byte. "another layout" holds a double space and single quotes, which a rewritten element
    // does not keep. In the nested case 127 levels become 128 inside a preset element and 129 once
    // a bank surrounds that, so the depth has to be judged for the bank file as well.
    const Case cases[] = {
        { "written by the program", stateContent (9), true },
        { "text beside elements", binaryXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <setup version=\"2\">x<effect/></setup>"), false },
        { "text only", binaryXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <setup version=\"2\">x &amp; y</setup>"), true },
        { "another layout", binaryXml ("<setup  version='2'><effect/></setup>"), false },
        { "cdata", binaryXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <setup><![CDATA[<a>]]></setup>"), false },
        { "nested for a preset file only", binaryXml (juce::String::repeatedString ("<a>", 127).toStdString()
                                                      + juce::String::repeatedString ("</a>", 127).toStdString()), false },
        { "bytes after the text", trailing, false },
        { "no binary xml", juce::MemoryBlock ("\x01\x02\x03", 3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String problem;
        // The first trip uses the Base64 form, which can carry arbitrary bytes, to bring the
        // content in the way an import would. It goes through document text and not just through
        // the element, so the parser sees what a file would contain.
        const auto imported = m->parsePresetXml (PresetManager::parseDocumentText (
            PresetManager::writePresetXml ({ "p", 0, c.content, "Zor TVX" }, false)->toString(), problem), {}, &problem);
        ASSERT_TRUE (imported.has_value()) << problem;

        const auto exported = PresetManager::writePresetXml (*imported, true);
        // One child element means the inline form was chosen, none means Base64.
        EXPECT_EQ (exported->getNumChildElements() == 1, c.inlined);

        // Whichever form was chosen, the exported text must lead back to the original bytes.
        const auto again = m->parsePresetXml (PresetManager::parseDocumentText (exported->toString(), problem), {}, &problem);
        ASSERT_TRUE (again.has_value()) << problem;
        EXPECT_EQ (again->content, c.content);

        juce::XmlElement bank ("bank");
        bank.setAttribute ("manager_format_version", 1);
        bank.setAttribute ("name", "b");
        bank.setAttribute ("product_name", "Zor TVX");
        // The bank takes ownership of the entry and deletes it, so it receives a copy of the
        // exported element. The index is added to the copy because a bank entry without one is
        // skipped.
        auto* entry = new juce::XmlElement (*exported);
        entry->setAttribute ("index", 0);
        bank.addChildElement (entry);
        const auto bankAgain = m->parseBankXml (PresetManager::parseDocumentText (bank.toString(), problem), {}, &problem);
        ASSERT_TRUE (bankAgain.has_value()) << problem;
        // A bank still parses when one of its entries is skipped, so a value in bankAgain proves
        // nothing about the preset. The count does, and it also guards the access to the first map
        // entry below.
        ASSERT_EQ (bankAgain->presets.size(), 1u) << problem;
        EXPECT_EQ (bankAgain->presets.begin()->second.content, c.content);
    }
}

TEST_F (PresetFiles, InlineExportChecksTheStoredSizesBeforeReadingTheContent)
{
    // Stored contents whose declared text length is not what they hold: each is exported in
    // the Base64 form, byte for byte, and nothing past its end is read.
    const auto valid = stateContent (7);

    // Copies the first "keep" bytes of a valid block and overwrites its second 32-bit word, bytes
    // 4 to 7, where the text length is stored. At least eight bytes must be kept for that write to
    // stay inside the block.
    const auto declaring = [&valid] (juce::uint32 declared, size_t keep)
    {
        juce::MemoryBlock b (valid.getData(), keep);
        static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian (declared);
        return b;
    };

    // In order: a length four times the whole block; the largest 32-bit value, which is -1 when
    // read as a signed int; a value that is negative as an int, with only four bytes of text
    // behind the header; a length that fits the full block (its size less the 8 header bytes and
    // the closing zero) while half of the block is gone; and a length of 0 with text still
    // following.
    const juce::MemoryBlock cases[] = {
        declaring ((juce::uint32) valid.getSize() * 4, valid.getSize()),
        declaring (0xffffffffu, valid.getSize()),
        declaring (0x80000000u, 12),
        declaring ((juce::uint32) valid.getSize() - 9, valid.getSize() / 2),
        declaring (0, valid.getSize()),
    };

    for (const auto& content : cases)
    {
        const PresetManager::PresetRecord record { "sizes", 0, content, "Zor TVX" };
        const auto written = PresetManager::writePresetXml (record, true);
        EXPECT_EQ (written->getNumChildElements(), 0);
        EXPECT_EQ (written->getStringAttribute ("content"), vq::base64Encode (content));
    }

    // Inline content with text between its elements, which JUCE's single-line writer (binary
    // XML) writes through a null pointer, is refused; text around the content element is not
    // taken for it.
    auto m = openManager();
    juce::String problem;
    // The document is well-formed, so parsing the text succeeds. The refusal comes one step later,
    // when parsePresetXml would have to turn the child into binary XML.
    const auto mixed = PresetManager::parseDocumentText (
        "<preset manager_format_version=\"1\" name=\"m\" flag=\"0\" product_name=\"Zor TVX\">"
        "<setup version=\"2\">x<effect id=\"WQ_ZOR_TVX\"/></setup></preset>", problem);
    ASSERT_NE (mixed, nullptr) << problem;
    EXPECT_FALSE (m->parsePresetXml (std::make_unique<juce::XmlElement> (*mixed), {}, &problem).has_value());
    EXPECT_TRUE (problem.contains ("text between")) << problem;

    const auto around = PresetManager::parseDocumentText (
        "<preset manager_format_version=\"1\" name=\"m\" flag=\"0\" product_name=\"Zor TVX\">"
        "text<setup version=\"2\"/>more</preset>", problem);
    ASSERT_NE (around, nullptr) << problem;
    // Here the loose text sits beside the content element, inside the preset, and is passed over.
    // Only text between elements within the content leads to a refusal.
    const auto record = m->parsePresetXml (std::make_unique<juce::XmlElement> (*around), {}, &problem);
    ASSERT_TRUE (record.has_value()) << problem;
    // Reading the stored bytes back shows that the element was taken as the content, not the text
    // in front of it.
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (record->content.getData(), (int) record->content.getSize())->getTagName(), "setup");

    // The matching sizes still give the inline form.
    EXPECT_EQ (PresetManager::writePresetXml ({ "sizes", 0, valid, "Zor TVX" }, true)->getNumChildElements(), 1);
}

// In these name strings a dot stands for an empty slot. "a.b." is four slots with presets in 0 and
// 2, so the export has two entries, and their index attributes alone carry the gap between them.
TEST_F (PresetFiles, ExportedBankSkipsEmptySlotsAndReimportKeepsSlotPositions)
{
    juce::String bankText;

    {
        auto m = openManager();
        fill (*m, { { "A", "a.b." } });
        std::unique_ptr<juce::XmlElement> bank (m->createBankXml (m->getBankId (0), false));
        ASSERT_NE (bank, nullptr);
        EXPECT_EQ (bank->getNumChildElements(), 2);
        EXPECT_EQ (bank->getChildElement (0)->getStringAttribute ("index"), "0");
        EXPECT_EQ (bank->getChildElement (1)->getStringAttribute ("index"), "2");
        bankText = bank->toString();

        // With variable slots the trailing empty slot is not kept.
        ASSERT_TRUE (m->insertBank (-1, parse (bankText), {}, false)) << m->getLastError();
        EXPECT_EQ (names (*m, 1), "a.b");
    }

    // The first manager went out of scope with the block above, so its file can be deleted. The
    // bank text outlives it and is imported into a new database with four fixed slots, where the
    // fourth slot comes back empty.
    databaseFile().deleteFile();
    auto fixed = openManager (4);
    ASSERT_TRUE (fixed->insertBank (-1, parse (bankText), {}, false)) << fixed->getLastError();
    EXPECT_EQ (names (*fixed, 0), "a.b.");
}

TEST_F (PresetFiles, BankEntriesWithBadSlotIndicesAreSkippedWithTheirReasons)
{
    // A fixedSlots of 0 stands for variable slots. The reasons are fragments that must all occur
    // in the one problem text the parser returns.
    struct Case { int fixedSlots; const char* expectedNames; juce::StringArray reasons; };
    // Index 4096 is refused in both modes, so variable slots have an upper bound too. The entry
    // named "bad" has index 5: with variable slots that is in range and its missing flag is
    // reported, with four slots the index itself is the reason.
    const Case cases[] = {
        { 0, "first.kept", { "no slot index", "repeats slot index 0", "-3, outside", "99999999999, outside", "not a number",
                              "4096, outside", "not a valid preset: it lacks the \"flag\"" } },
        { 4, "first.kept.", { "no slot index", "repeats slot index 0", "-3, outside", "99999999999, outside", "not a number",
                               "4096, outside 0 to 3", "4, outside 0 to 3", "5, outside 0 to 3" } },
    };

    // The entry that comes first keeps slot 0 and the later one with the same index is dropped.
    // Nothing valid claims slots 1 and 3, so they stay empty.
    const auto text = withContent (R"(<bank manager_format_version="1" name="B" product_name="Zor TVX" created_with="65536">
        <preset name="first" flag="0" product_name="Zor TVX" content="$C" index="0"/>
        <preset name="noindex" flag="0" product_name="Zor TVX" content="$C"/>
        <preset name="second" flag="0" product_name="Zor TVX" content="$C" index="0"/>
        <preset name="negative" flag="0" product_name="Zor TVX" content="$C" index="-3"/>
        <preset name="huge" flag="0" product_name="Zor TVX" content="$C" index="99999999999"/>
        <preset name="word" flag="0" product_name="Zor TVX" content="$C" index="two"/>
        <preset name="far" flag="0" product_name="Zor TVX" content="$C" index="4096"/>
        <preset name="kept" flag="1" product_name="Zor TVX" content="$C" index="2"/>
        <preset name="fourth" flag="0" product_name="Zor TVX" content="$C" index="4"/>
        <preset name="bad" product_name="Zor TVX" content="$C" index="5"/>
        <other index="1"/>
      </bank>)");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.fixedSlots);
        // Each pass needs a new database because the number of slots differs. The manager of the
        // previous pass is already destroyed at this point.
        databaseFile().deleteFile();
        auto m = openManager (c.fixedSlots);
        juce::String problem;
        // Skipped entries do not fail the bank: the record has a value and the problem text is
        // filled in at the same time.
        const auto record = m->parseBankXml (parse (text), {}, &problem);
        ASSERT_TRUE (record.has_value()) << problem;

        for (auto& reason : c.reasons)
            EXPECT_TRUE (problem.contains (reason)) << reason << " not in: " << problem;

        ASSERT_TRUE (m->insertBankRecord (-1, *record, false)) << m->getLastError();
        auto expected = juce::String (c.expectedNames);

        if (c.fixedSlots == 0)
            expected = "first.kept.fourth"; // index 4 is fine with variable slots

        EXPECT_EQ (names (*m, 0), expected);
        // "kept" is the only entry with flag 1, so this confirms that it landed in slot 2 along
        // with its own attributes.
        EXPECT_EQ (m->getPresetFlag (0, 2), 1);
        EXPECT_EQ (m->getBankCreatedWithVersionCode (0), 65536);
    }
}

TEST_F (PresetFiles, BankAndPresetFilesRoundTripThroughTheDatabaseUnchanged)
{
    // The name mixes XML markup, both kinds of quotes, two-byte UTF-8 letters and an SQL
    // statement. It has to survive XML escaping and the database without being interpreted by
    // either.
    const auto awkward = juce::String::fromUTF8 ("<&> \"quoted\" it's \xc3\xa9t\xc3\xa9 ; DROP TABLE banks;--");
    auto m = openManager();
    ASSERT_TRUE (m->insertEmptyBank (-1, awkward, "cond'ition", false));

    for (int slot = 0; slot < 4; ++slot)
    {
        auto content = stateContent (slot + 10);
        // Position -1 appends, so the slots arrive in order. Slot 1 gets no content and becomes an
        // empty slot in the middle. Slot 3 is filled, so there is no trailing empty slot for the
        // import to drop. Flags alternate 0, 1, 0, 1.
        ASSERT_TRUE (m->insertPreset (0, -1, awkward + juce::String (slot), slot % 2, slot == 1 ? nullptr : &content, true, false));
    }

    for (bool inlineContent : { false, true })
    {
        SCOPED_TRACE (inlineContent ? "inline" : "base64");
        // Imported banks are left in place, so the count is 1 on the first pass and 2 on the
        // second. It is also the index the next appended bank will have.
        const auto bankCount = m->getNumBanks();

        std::unique_ptr<juce::XmlElement> exported (m->createBankXml (m->getBankId (0), inlineContent));
        const auto firstText = fileText (*exported);
        const auto file = writeFile ("bank.qvb", firstText);

        juce::String problem;
        const auto record = m->readBankFile (file, problem);
        ASSERT_TRUE (record.has_value()) << problem;
        // Must be empty and not merely accompanied by a record, since a skipped entry would be
        // reported here while the bank still counted as read.
        EXPECT_TRUE (problem.isEmpty()) << problem;
        EXPECT_EQ (record->name, awkward);
        EXPECT_EQ (record->allowCondition, "cond'ition");
        ASSERT_TRUE (m->insertBankRecord (-1, *record, false)) << m->getLastError();
        ASSERT_EQ (m->getNumBanks(), bankCount + 1);

        std::unique_ptr<juce::XmlElement> again (m->createBankXml (m->getBankId (bankCount), inlineContent));
        // Equal text covers the names, flags, indices, condition and contents of the whole bank in
        // one comparison.
        EXPECT_EQ (fileText (*again), firstText);
        EXPECT_EQ (names (*m, bankCount), names (*m, 0));

        // A single preset the same way.
        std::unique_ptr<juce::XmlElement> preset (m->createPresetXml (0, 2, inlineContent));
        ASSERT_NE (preset, nullptr);
        const auto presetText = fileText (*preset);
        const auto presetRecord = m->readPresetFile (writeFile ("preset.qvp", presetText), problem);
        ASSERT_TRUE (presetRecord.has_value()) << problem;
        // The first argument chooses between inserting a new slot (true) and writing over an
        // existing one (false). With -1 the new slot goes to the end, where the next line finds
        // it.
        ASSERT_TRUE (m->storePresetRecord (true, 0, -1, *presetRecord, false));
        const int last = m->getNumPresetsInBank (0) - 1;
        std::unique_ptr<juce::XmlElement> presetAgain (m->createPresetXml (0, last, inlineContent));
        EXPECT_EQ (fileText (*presetAgain), presetText);
        // Takes the extra slot away again, so that the second pass exports the same four slots as
        // the first.
        ASSERT_TRUE (m->deletePreset (0, last, false));
    }

    // A preset element stored over the empty slot fills it.
    std::unique_ptr<juce::XmlElement> preset (m->createPresetXml (0, 3, false));
    // Slot 1 was created without content. After the store it carries the name and flag of slot 3,
    // which are the name ending in "3" and 3 % 2 = 1.
    ASSERT_TRUE (m->storePresetXml (false, 0, 1, std::move (preset), {}, false)) << m->getLastError();
    EXPECT_EQ (m->getPresetName (0, 1), awkward + "3");
    EXPECT_EQ (m->getPresetFlag (0, 1), 1);
}

//==============================================================================
namespace
{
    // Starts each test with one bank of two presets and keeps what is needed to prove that nothing
    // moved: the rows as they were and a log of each listener call.
    class MalformedFiles : public PresetFiles
    {
    protected:
        void SetUp() override
        {
            // The order matters: the snapshot is taken after the bank has been filled, and the
            // listener joins last so that filling the bank does not show up in the log.
            manager = openManager();
            fill (*manager, { { "Mine", "ab" } });
            before = Sql (databaseFile()).snapshot();
            manager->addListener (&listener);
        }

        // Members are destroyed in reverse order, so the listener goes before the manager. It has
        // to be removed first, or the manager would still hold a pointer to it.
        void TearDown() override { manager->removeListener (&listener); }

        /** Reads the file both ways the program does (as a file, and as an element handed to the
            storing operations) and expects a refusal that changes nothing. */
        void expectRefused (const juce::String& name, const juce::MemoryBlock& bytes, bool asBank)
        {
            SCOPED_TRACE (name);
            const auto file = folder.getChildFile (name);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

            juce::String problem;
            const bool read = asBank ? manager->readBankFile (file, problem).has_value()
                                     : manager->readPresetFile (file, problem).has_value();
            EXPECT_FALSE (read);
            // The reason names the file, so a user who opens several can tell which one was
            // refused.
            EXPECT_TRUE (problem.contains (file.getFileName())) << problem;

            juce::String ignored;
            // Text that is not well-formed gives a null element here, and the storing operation
            // then has to refuse the null itself.
            auto element = PresetManager::parseDocumentText (file.loadFileAsString(), ignored);
            // The last argument asks for listeners to be told, so a change that did slip through
            // would show in the log as well as in the rows.
            const bool stored = asBank ? manager->insertBank (-1, std::move (element), {}, true)
                                       : manager->storePresetXml (true, 0, -1, std::move (element), {}, true);
            EXPECT_FALSE (stored);
            expectUnchanged();
        }

        // Checks the database file, the model in memory, the transaction state and the listeners
        // separately, because any of them could be changed without the others.
        void expectUnchanged()
        {
            EXPECT_EQ (Sql (databaseFile()).snapshot(), before);
            EXPECT_EQ (manager->getNumBanks(), 1);
            EXPECT_EQ (names (*manager, 0), "ab");
            EXPECT_FALSE (manager->hasOpenTransaction());
            EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");
        }

        static juce::MemoryBlock bytesOf (const juce::String& text)
        {
            return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        std::unique_ptr<PresetManager> manager;
        juce::String before;
        juce::StringArray log;
        // Keeps a reference to the log, so it must stay declared after it.
        RecordingListener listener { log };
    };
}

TEST_F (MalformedFiles, AreRefusedWithAReasonAndChangeNothing)
{
    // The file really exists, so the document naming it as an external entity is not refused
    // merely because there is nothing to read.
    const auto secretFile = folder.getChildFile ("secret.txt");
    secretFile.replaceWithText ("do not read");

    // Each kind of damage, applied to a valid preset file and to a valid bank file.
    struct Case { const char* name; std::function<juce::String (const juce::String& valid, const char* tag)> damage; };
    // Each function receives a valid document and its root tag and returns the damaged text. Both
    // valid documents have name="p" on the root element while the preset inside the bank is called
    // "q", so replacing name="p" hits the root in either kind.
    const Case cases[] = {
        { "empty", [] (auto&, auto) { return juce::String(); } },
        { "plain text", [] (auto&, auto) { return juce::String ("this is not XML at all"); } },
        { "truncated", [] (auto& v, auto) { return v.substring (0, v.length() / 2); } },
        { "other root", [] (auto&, auto) { return juce::String ("<?xml version=\"1.0\"?><setup version=\"2\"/>"); } },
        { "wrong kind", [] (auto& v, auto tag) { return v.replace (juce::String ("<") + tag, juce::String (tag) == "bank" ? "<preset" : "<bank"); } },
        { "version 2", [] (auto& v, auto) { return v.replaceFirstOccurrenceOf ("manager_format_version=\"1\"", "manager_format_version=\"2\""); } },
        { "foreign product", [] (auto& v, auto) { return v.replace ("Zor TVX", "Zor TVY"); } },
        { "no name", [] (auto& v, auto) { return v.replaceFirstOccurrenceOf ("name=\"p\"", ""); } },
        { "external entity", [secret = secretFile.getFullPathName()] (auto& v, auto tag) {
              return "<!DOCTYPE " + juce::String (tag) + " [<!ENTITY x SYSTEM \"" + secret + "\">]>" + v.replace ("name=\"p\"", "name=\"&x;\"");
          } },
        { "recursive entity", [] (auto& v, auto tag) {
              // The entity refers to itself, so expanding it would never end.
              return "<!DOCTYPE " + juce::String (tag) + " [<!ENTITY a \"&a;\">]>" + v.replace ("name=\"p\"", "name=\"&a;\"");
          } },
        { "entity expansion", [] (auto& v, auto tag) {
              // Each entity is ten times as long as the one before: a has 10 characters, b 100, c
              // 1,000 and d 10,000. Ten uses of d make a name of 100,000 characters from a very
              // short document.
              return "<!DOCTYPE " + juce::String (tag) + " [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                     + v.replace ("name=\"p\"", "name=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"");
          } },
        { "deep nesting", [] (auto&, auto tag) {
              // Half a million open elements would exhaust the stack of a parser that calls itself
              // for each level.
              return "<" + juce::String (tag) + ">" + juce::String::repeatedString ("<a>", 500000);
          } },
    };

    const auto validPreset = withContent (R"(<preset manager_format_version="1" name="p" flag="0" product_name="Zor TVX" content="$C"/>)");
    const auto validBank = withContent (R"(<bank manager_format_version="1" name="p" product_name="Zor TVX" created_with="65539" allow_condition="">)"
                                        R"(<preset manager_format_version="1" name="q" flag="0" product_name="Zor TVX" content="$C" index="0"/></bank>)");

    for (auto& c : cases)
    {
        expectRefused (juce::String (c.name) + ".qvp", bytesOf (c.damage (validPreset, "preset")), false);
        expectRefused (juce::String (c.name) + ".qvb", bytesOf (c.damage (validBank, "bank")), true);
    }

    juce::MemoryBlock garbage (4096);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (1234);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    expectRefused ("binary.qvp", garbage, false);
    expectRefused ("binary.qvb", garbage, true);

    juce::String problem;
    EXPECT_FALSE (manager->readBankFile (folder.getChildFile ("missing.qvb"), problem).has_value());
    EXPECT_TRUE (problem.contains ("missing.qvb"));
    // A folder is passed where a file is expected, which must also end in a refusal.
    EXPECT_FALSE (manager->readPresetFile (folder.getFile(), problem).has_value());
    expectUnchanged();
}

namespace
{
    /** JUCE's XML parser takes a damaged tag or attribute name (one starting with a digit, say)
        and, in a build with assertions, reports that it is not a valid name before going on.
        That is expected here: those reports are taken out of the error stream, and anything
        else written there is passed on, so any other assertion still fails the test. */
    class ParserNameReports
    {
    public:
        // Swapping the buffer hands back the old one, which is kept for the destructor. The
        // captured stream must exist by then, so it is declared before the pointer.
        ParserNameReports() : previous (std::cerr.rdbuf (captured.rdbuf())) {}

        // The old buffer is put back before anything is printed, so the lines passed on reach the
        // real error stream, and std::cerr no longer points into the captured stream when that is
        // destroyed.
        ~ParserNameReports()
        {
            std::cerr.rdbuf (previous);
            std::istringstream lines (captured.str());

            for (std::string line; std::getline (lines, line);)
                if (line.rfind ("JUCE Assertion failure in juce_XmlElement.cpp", 0) != 0)
                    std::cerr << line << std::endl;
        }

    private:
        std::ostringstream captured;
        std::streambuf* previous;
    };
}

TEST_F (MalformedFiles, RandomlyDamagedBankFilesNeverCrashAndNeverChangeTheDatabaseUnlessAccepted)
{
    // A named object that lives until the end of the test, so that it covers every parse below. An
    // unnamed temporary would restore the stream at once.
    const ParserNameReports parserNameReports;
    std::unique_ptr<juce::XmlElement> source (manager->createBankXml (manager->getBankId (0), false));
    std::unique_ptr<juce::XmlElement> inlined (manager->createBankXml (manager->getBankId (0), true));
    // Even rounds damage the Base64 form and odd rounds the inline form, 150 of each.
    const juce::String originals[] = { fileText (*source), fileText (*inlined) };
    juce::Random random (20261226);
    int accepted = 0, refused = 0;

    for (int round = 0; round < 300; ++round)
    {
        auto text = originals[round % 2];
        // One to four damages are applied on top of each other.
        const int damage = 1 + random.nextInt (4);

        for (int d = 0; d < damage; ++d)
        {
            // An earlier cut can leave the text empty, and nextInt needs a range of at least 1.
            const int at = random.nextInt (juce::jmax (1, text.length()));
            // Pieces that matter to XML or to numbers, a lone first byte of a two-byte UTF-8
            // character, a control character, and a second index attribute. The empty piece turns
            // a replacement into the removal of one character.
            const char* pieces[] = { "<", ">", "\"", "=", "&", "-", "9", "99999", "/", " ", "", "\xc3", "\x01", "index=\"1\" " };
            const auto piece = juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]);

            // Replaces one character, inserts the piece, or cuts off everything from the position
            // on.
            switch (random.nextInt (3))
            {
                case 0:  text = text.replaceSection (at, 1, piece); break;
                case 1:  text = text.substring (0, at) + piece + text.substring (at); break;
                default: text = text.substring (0, at); break;
            }
        }

        // Puts the damaged text into the message of a failing check, so the document can be tried
        // again by itself.
        SCOPED_TRACE (text);
        const auto file = writeFile ("damaged.qvb", text);
        juce::String problem;
        const auto record = manager->readBankFile (file, problem);

        // A document may fail while it is read or only when its record is stored. Both count as
        // refused, and both must leave the rows and the bank list as they were.
        if (! record.has_value() || ! manager->insertBankRecord (-1, *record, false))
        {
            ++refused;
            ASSERT_EQ (Sql (databaseFile()).snapshot(), before);
            ASSERT_EQ (manager->getNumBanks(), 1);
            continue;
        }

        ++accepted;
        ASSERT_EQ (manager->getNumBanks(), 2);

        // Whatever survived is consistent: every slot row in place, every filled slot loadable.
        for (int p = 0; p < manager->getNumPresetsInBank (1); ++p)
        {
            ASSERT_GT (manager->getPresetId (1, p), 0);
            juce::MemoryBlock content;
            // Content must be returned exactly for the slots that are not reported as empty. A
            // filled slot that cannot be loaded fails here, and so does an empty one that yields
            // bytes.
            ASSERT_EQ (manager->getPresetContent (1, p, content), ! manager->isPresetEmpty (1, p));
        }

        // Removing the accepted bank has to bring back the starting rows exactly, as later rounds
        // compare with the same snapshot.
        ASSERT_TRUE (manager->deleteBank (1, false));
        ASSERT_EQ (Sql (databaseFile()).snapshot(), before);
    }

    // Both outcomes must have occurred, otherwise one of the two branches above was never tested.
    EXPECT_GT (accepted, 0);
    EXPECT_GT (refused, 0);
    // Inserting and deleting were called with notification off, so even the accepted rounds must
    // leave the log empty.
    EXPECT_TRUE (log.isEmpty());
}
