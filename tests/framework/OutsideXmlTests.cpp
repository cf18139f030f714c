// The reader of outside XML: the same trees as JUCE's parser for valid documents, refusals
// for everything JUCE's parser hangs, crashes or over-reads on, and the checked conversions of
// outside text and numbers.

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "framework/base/OutsideXml.h"
#include "framework/base/SettingsFile.h"
#include "framework/base/TextUtilities.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <string>

namespace
{
    // Hands over pointer and length, so zero bytes and documents cut off in the middle reach the
    // reader as they are. The default nesting of 128 is the limit that the nesting test probes.
    std::unique_ptr<juce::XmlElement> parseBytes (const std::string& bytes, juce::String& problem, int nesting = 128)
    {
        return vq::parseOutsideXml (bytes.data(), bytes.size(), problem, nesting);
    }

    /** Both trees alike down to attribute order and text elements. */
    void expectSameTree (const juce::XmlElement& juceTree, const juce::XmlElement& ours, const std::string& what)
    {
        // The false makes the order of attributes count. Comparing the written texts as well gives
        // a readable difference when a test fails.
        EXPECT_TRUE (juceTree.isEquivalentTo (&ours, false)) << what << "\nJUCE: " << juceTree.toString()
                                                            << "\nours: " << ours.toString();
        EXPECT_EQ (juceTree.toString(), ours.toString()) << what;
    }

    /** A document of the shapes the program writes, with every kind of character a user's
        text may hold. */
    std::unique_ptr<juce::XmlElement> richDocument()
    {
        auto root = std::make_unique<juce::XmlElement> ("setup");
        root->setAttribute ("version", 2);
        root->setAttribute ("setup_bpm", 120.5);
        // Markup characters, both kinds of quotes, tab, line feed and carriage return, then
        // characters of two, three and four UTF-8 bytes.
        root->setAttribute ("name", juce::String::fromUTF8 ("kick <&> \"snare\" 'x'\ttab\nline\r\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9"));
        // XML 1.0 does not allow these two characters in a document as they are, so they test the
        // numeric references that stand for them.
        root->setAttribute ("control", juce::String::charToString (1) + juce::String::charToString (31) + "z");
        // Private-use characters next to them (the reader moves control characters into a
        // private-use block while it parses).
        root->setAttribute ("private", juce::String::charToString (0xF0001) + juce::String::charToString (0xF001F)
                                           + juce::String::charToString (0x10FFFD));
        auto* notes = root->createNewChildElement ("scribbles");
        // Spaces at both ends of an attribute value belong to the user's text and must not be
        // trimmed.
        notes->createNewChildElement ("scribble")->setAttribute ("text", "  leading and trailing  ");
        root->createNewChildElement ("effect")->addTextElement (juce::String::fromUTF8 ("text \xc3\xa9 & <more>\nnext line"));
        root->createNewChildElement ("empty");
        return root;
    }
}

TEST (OutsideXml, WrittenDocumentsGiveJucesTree)
{
    const auto doc = richDocument();

    // The same tree in three layouts: neither the header nor the white space used for indenting
    // may leave a trace in what is read.
    struct Form { const char* name; juce::String text; };
    const Form forms[] = {
        { "indented with header", doc->toString() },
        { "single line", doc->toString (juce::XmlElement::TextFormat().singleLine()) },
        { "no header", doc->toString (juce::XmlElement::TextFormat().withoutHeader()) },
    };

    for (const auto& f : forms)
    {
        juce::String problem;
        auto ours = vq::parseOutsideXml (f.text, problem);
        // Stops the test here on failure, since the tree is dereferenced right below.
        ASSERT_NE (ours, nullptr) << f.name << ": " << problem;
        EXPECT_TRUE (problem.isEmpty());
        expectSameTree (*juce::parseXML (f.text), *ours, f.name);
        // And the document is the one written.
        EXPECT_TRUE (doc->isEquivalentTo (ours.get(), false)) << f.name;
    }

    // Binary XML, as states and preset contents are stored.
    juce::MemoryBlock block;
    // The block starts with an eight-byte header, a magic number and the length of the text, and
    // the XML text follows.
    juce::AudioProcessor::copyXmlToBinary (*doc, block);
    juce::String problem;
    auto ours = vq::parseOutsideBinaryXml (block.getData(), block.getSize(), problem);
    ASSERT_NE (ours, nullptr) << problem;
    // Both readers get the same block, so the binary route is held to JUCE's result just as the
    // text route is above.
    expectSameTree (*juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()), *ours, "binary");
}

TEST (OutsideXml, TextCommentsAndCdataAsJuceReadsThem)
{
    // Valid documents JUCE's parser reads well: the trees must be the same.
    const char* cases[] = {
        "<a>  \n  </a>",
        "<a> x <b/> y </a>",
        "<a>one<!-- c -->two</a>",
        "<a><!-- c -->  <b/>  <!-- d --></a>",
        "<a><![CDATA[ <raw> & ]]><![CDATA[   ]]>tail</a>",
        "<a>x\r\ny\rz</a>",
        "<a t='single &apos;q&apos;' u=\"&#233;&#x20AC;&lt;&gt;&amp;&quot;\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n<a/>\n<!-- after -->\n",
        "\xef\xbb\xbf<a>bom</a>",
        "  \n<a b=\"1\" c=\"2\" a=\"3\"><n:x n:y=\"ns\"/></a>",
    };

    for (const auto* text : cases)
    {
        juce::String problem;
        auto ours = parseBytes (text, problem);
        ASSERT_NE (ours, nullptr) << text << ": " << problem;
        // JUCE skips a byte-order mark only when it reads a file.
        const auto* start = std::string (text).rfind ("\xef\xbb\xbf", 0) == 0 ? text + 3 : text;
        auto theirs = juce::parseXML (juce::String::fromUTF8 (start));
        // A null here would mean that JUCE refuses the case, leaving nothing to compare with; the
        // table may hold only documents both readers accept.
        ASSERT_NE (theirs, nullptr) << text;
        expectSameTree (*theirs, *ours, text);
    }
}

TEST (OutsideXml, ControlReferencesAreReadOnlyInTextAndAttributeValues)
{
    const auto ctl = [] (int c) { return juce::String::charToString ((juce::juce_wchar) c); };
    // Converts exactly as ctl does. The separate name shows in the table which expected characters
    // are private-use ones and which are control characters.
    const auto pu = [] (int c) { return juce::String::charToString ((juce::juce_wchar) c); };

    // What the root's first text element and its attributes "v" and "w" read as.
    struct Case { const char* text; juce::String content, v, w; };
    // Within CDATA, comments and processing instructions "&#1;" is not a reference. The third case
    // has a CDATA opening inside a comment, which must not start a section, so the "&#5;" after it
    // is still decoded. The others put control characters next to private-use ones, written as
    // bytes or as references (983041 is 0xF0001), and neither may turn into the other.
    const Case cases[] = {
        { "<a><![CDATA[x&#1;y]]></a>", "x&#1;y", {}, {} },
        { "<a v=\"&#1;\"><![CDATA[&#2;]]><!-- &#3; --><?p &#4;?></a>", "&#2;", ctl (1), {} },
        { "<a v=\"&#x1f;\"><!-- <![CDATA[ -->t&#5;</a>", "t" + ctl (5), ctl (31), {} },
        { "<a v=\"&#1;\" w=\"\xf3\xb0\x80\x81\"/>", {}, ctl (1), pu (0xF0001) },
        { "<a v=\"&#1;\" w=\"&#983041;&#xF001F;\"/>", {}, ctl (1), pu (0xF0001) + pu (0xF001F) },
        { "<a w=\"&#983041;\">&#1;\xf3\xb0\x80\xa1</a>", ctl (1) + pu (0xF0021), {}, pu (0xF0001) },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        auto e = parseBytes (c.text, problem);
        ASSERT_NE (e, nullptr) << c.text << ": " << problem;
        // Documents with attributes alone have no child, and a missing attribute reads as an empty
        // string; both match the empty fields in the table.
        const auto* first = e->getFirstChildElement();
        EXPECT_EQ (first != nullptr ? first->getText() : juce::String(), c.content) << c.text;
        EXPECT_EQ (e->getStringAttribute ("v"), c.v) << c.text;
        EXPECT_EQ (e->getStringAttribute ("w"), c.w) << c.text;
    }
}

TEST (OutsideXml, RefusesWhatJucesParserTakesBadlyWithoutHangingOrOverreading)
{
    // The reason is a fragment looked for in the message, so the wording around it may change
    // freely.
    struct Case { const char* name; std::string bytes; const char* reason; };
    // The zero-byte case passes its length of 8, because a string built from the bare literal
    // would end at the zero and test an unclosed "<a>" instead. The overlong case spells "/" in
    // two bytes where one is enough, which UTF-8 forbids.
    const Case cases[] = {
        { "character reference cut off", "<a>&#x", "not well-formed" },
        { "decimal reference cut off", "<a b=\"&#12", "not well-formed" },
        { "overlong UTF-8", "<a b=\"\xc0\xaf\"/>", "not well-formed" },
        { "surrogate in UTF-8", "<a>\xed\xa0\x80</a>", "not well-formed" },
        { "UTF-8 cut off", "<a>\xe2\x82", "not well-formed" },
        { "lone continuation bytes", "<a>\x80\x80\x80\x80\x80\x80</a>", "not well-formed" },
        { "quote in a tag name", "<set\"up version=\"2\"/>", "not well-formed" },
        { "zero byte", std::string ("<a>\0</a>", 8), "not well-formed" },
        { "document type", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "document type" },
        { "external entity", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", "document type" },
        { "undeclared entity", "<a>&nbsp;</a>", "not well-formed" },
        { "text after the root", "<a/>junk", "not well-formed" },
        { "second root", "<a/><b/>", "not well-formed" },
        { "unclosed", "<setup version=\"2\"><effect></setup>", "not well-formed" },
        { "foreign encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "encoding" },
        { "duplicate attribute", "<a b=\"1\" b=\"2\"/>", "not well-formed" },
        { "empty", "", "empty" },
        { "only whitespace", " \n\t ", "empty" },
        { "control character in text", "<a>\x01</a>", "not well-formed" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        EXPECT_EQ (parseBytes (c.bytes, problem), nullptr) << c.name;
        // A null tree is not enough: the caller must also get the right kind of reason, for
        // instance the document type rather than a general complaint about the form.
        EXPECT_TRUE (problem.contains (c.reason)) << c.name << ": " << problem;
    }
}

TEST (OutsideXml, ProcessingInstructionsInsideAndAfterTheRootAreRead)
{
    // JUCE's parser never returns from either.
    const auto start = std::chrono::steady_clock::now();
    juce::String problem;

    auto after = parseBytes ("<a/><?x?>", problem);
    ASSERT_NE (after, nullptr) << problem;
    EXPECT_EQ (after->getTagName(), "a");

    auto inside = parseBytes ("<a>one<?x data?>two</a>", problem);
    ASSERT_NE (inside, nullptr) << problem;
    // The instruction itself leaves no element, but it separates the text around it: two text
    // children, not a single "onetwo".
    ASSERT_EQ (inside->getNumChildElements(), 2);
    EXPECT_EQ (inside->getChildElement (0)->getText(), "one");
    EXPECT_EQ (inside->getChildElement (1)->getText(), "two");

    // The limit is generous for such tiny inputs; it is there to tell reading from getting stuck.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}

TEST (OutsideXml, NestingLimitAndWideDocuments)
{
    // Opens and closes the same element depth times: nested (2) is "<a><a></a></a>".
    const auto nested = [] (int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<a>";
        for (int i = 0; i < depth; ++i) s += "</a>";
        return s;
    };

    juce::String problem;
    // 128 levels are the most that pass and 129 the fewest that fail, which pins the limit from
    // both sides.
    EXPECT_NE (parseBytes (nested (128), problem), nullptr) << problem;
    EXPECT_EQ (parseBytes (nested (129), problem), nullptr);
    EXPECT_TRUE (problem.contains ("nested")) << problem;
    // The limit has to act during reading. A reader that recursed through the whole input before
    // checking its depth could run out of stack on 100000 levels.
    EXPECT_EQ (parseBytes (nested (100000), problem), nullptr);

    // Many siblings read in linear time.
    std::string wide = "<list>";
    // Finding the end of the child list afresh for each new sibling would take about 20 billion
    // steps for 200000 elements (half of 200000 squared), far beyond the time allowed below.
    for (int i = 0; i < 200000; ++i) wide += "<i/>";
    wide += "</list>";
    const auto start = std::chrono::steady_clock::now();
    auto list = parseBytes (wide, problem);
    ASSERT_NE (list, nullptr) << problem;
    EXPECT_EQ (list->getNumChildElements(), 200000);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
}

TEST (OutsideXml, BinaryBlocksAreCheckedBeforeTheirTextIsRead)
{
    juce::MemoryBlock valid;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("setup"), valid);

    // Copies the valid block and overwrites its second 32-bit word, the declared length, in
    // little-endian order. The magic number before it stays intact, so a refusal comes from the
    // length alone.
    const auto withDeclared = [&valid] (juce::uint32 declared)
    {
        juce::MemoryBlock b (valid);
        static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian (declared);
        return b;
    };

    struct Case { const char* name; juce::MemoryBlock block; const char* reason; };
    // The first case declares the size of the whole block, 8 bytes more than follow the header.
    // 0x80000000 and 0xffffffff turn negative when taken as signed 32-bit numbers, so a check that
    // merely asks for "not too large" would let them through. A block of just the 8 header bytes
    // counts as no binary XML at all.
    const Case cases[] = {
        { "declares more than it holds", withDeclared ((juce::uint32) valid.getSize()), "truncated" },
        { "declares 2 GB", withDeclared (0x80000000u), "truncated" },
        { "declares -1", withDeclared (0xffffffffu), "truncated" },
        { "declares nothing", withDeclared (0), "truncated" },
        { "no magic number", juce::MemoryBlock ("<setup/>  ", 10), "not binary XML" },
        { "only a header", juce::MemoryBlock (valid.getData(), 8), "not binary XML" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        EXPECT_EQ (vq::parseOutsideBinaryXml (c.block.getData(), c.block.getSize(), problem), nullptr) << c.name;
        EXPECT_TRUE (problem.contains (c.reason)) << c.name << ": " << problem;
    }

    juce::String problem;
    // The counterpart of the table: the block it was derived from is accepted, so the refusals are
    // due to the changes made to it.
    EXPECT_NE (vq::parseOutsideBinaryXml (valid.getData(), valid.getSize(), problem), nullptr) << problem;
}

TEST (OutsideText, InvalidUtf8BecomesReplacementCharacters)
{
    // Every byte of a malformed sequence gets a U+FFFD of its own (ef bf bd): the overlong slash
    // c0 af gives two, the four bytes above U+10FFFF give four. A zero byte is replaced as well.
    // Some literals are split before a letter such as "b" because the compiler would otherwise
    // read it as another hex digit of the escape.
    struct Case { const char* name; std::string bytes; const char* expected; };
    const Case cases[] = {
        { "valid", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9" },
        { "overlong slash", "a\xc0\xaf" "b", "a\xef\xbf\xbd\xef\xbf\xbd" "b" },
        { "overlong three bytes", "\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "above U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "cut off at the end", "ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd" },
        { "five-byte form", "\xf8\x88\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "zero byte", std::string ("a\0b", 3), "a\xef\xbf\xbd" "b" },
    };

    for (const auto& c : cases)
    {
        const auto s = vq::textFromOutsideUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (s, juce::String::fromUTF8 (c.expected)) << c.name;
        // JUCE's own check has to agree that the result is proper UTF-8, whatever bytes went in.
        EXPECT_TRUE (s.getCharPointer().isValidString (s.toRawUTF8(), (int) s.getNumBytesAsUTF8())) << c.name;
        // The name decides what is expected here: a further well-formed case, or a new name for
        // this one, means changing this comparison.
        EXPECT_EQ (vq::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), std::string (c.name) == "valid") << c.name;
    }

    // A null pointer gives an empty string even with a length that is not zero.
    EXPECT_EQ (vq::textFromOutsideUtf8 (nullptr, 5), juce::String());
}

TEST (OutsideNumbers, BoundedIntegersRefuseWhatDoesNotFit)
{
    struct Case { const char* text; bool ok; juce::int64 value; };
    // White space around the number and leading zeros are accepted, and 1000000 shows that the
    // upper limit is included. The long row of nines would overflow 64 bits and must be refused
    // rather than wrapped into the range. Fractions, exponents, hexadecimal and doubled signs are
    // refused whole, not read up to the first odd character.
    const Case cases[] = {
        { "0", true, 0 }, { " -42 ", true, -42 }, { "1000000", true, 1000000 }, { "007", true, 7 },
        { "1000001", false, 0 }, { "-1000001", false, 0 }, { "2147483647", false, 0 },
        { "99999999999999999999999", false, 0 }, { "", false, 0 }, { "-", false, 0 },
        { "12.5", false, 0 }, { "1e3", false, 0 }, { "0x10", false, 0 }, { "--1", false, 0 },
    };

    for (const auto& c : cases)
    {
        juce::int64 value = 0;
        EXPECT_EQ (vq::parseBoundedInt (c.text, -1000000, 1000000, value), c.ok) << c.text;
        // Refused cases expect 0, the value set before the call, so a partly read number must not
        // leak out.
        EXPECT_EQ (value, c.value) << c.text;
    }
}

TEST (SettingsFile, ReadsAndWritesWhatJucesPropertiesFileDoes)
{
    zor::test::TempFolder folder;
    const auto jucesFile = folder.getChildFile ("juce.xml");
    const auto ourFile = folder.getChildFile ("ours.xml");

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    // Fills either kind of file through the base class they share, so both get the same values in
    // the same order.
    const auto values = [&setup] (juce::PropertySet& set)
    {
        set.setValue ("windowX", 120);
        set.setValue ("filterState", "12.abcdefghijklmnop");
        set.setValue ("audioSetup", &setup);
        set.setValue ("text", juce::String::fromUTF8 ("<not xml & \"quoted\" \xc3\xa9"));
    };

    {
        juce::PropertiesFile::Options o;
        // A negative delay turns off JUCE's saving by timer, leaving the explicit save below to
        // write the file.
        o.millisecondsBeforeSaving = -1;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile theirs (jucesFile, o);
        values (theirs);
        ASSERT_TRUE (theirs.save());
    }
    {
        vq::SettingsFile ours (ourFile);
        values (ours);
        ASSERT_TRUE (ours.save());
    }

    // The two files must match character for character, which covers layout and order as well as
    // content.
    EXPECT_EQ (ourFile.loadFileAsString(), jucesFile.loadFileAsString());

    vq::SettingsFile reread (jucesFile);
    EXPECT_TRUE (reread.isValidFile());
    // The keys come back in the order in which they were set, not sorted.
    EXPECT_EQ (reread.getAllProperties().getAllKeys().joinIntoString ("|"), "windowX|filterState|audioSetup|text");
    EXPECT_EQ (reread.getIntValue ("windowX"), 120);
    EXPECT_EQ (reread.getValue ("text"), juce::String::fromUTF8 ("<not xml & \"quoted\" \xc3\xa9"));
    ASSERT_NE (reread.readXmlValue ("audioSetup"), nullptr);
    EXPECT_TRUE (reread.readXmlValue ("audioSetup")->isEquivalentTo (&setup, false));

    // Rewriting what was read changes nothing.
    const auto before = jucesFile.loadFileAsString();
    // No value was set since reading, so the settings are marked as changed by hand before they
    // are saved.
    reread.setNeedsToBeSaved (true);
    ASSERT_TRUE (reread.save());
    EXPECT_EQ (jucesFile.loadFileAsString(), before);
}

TEST (SettingsFile, WhatIsWrittenReadsBackAsItIsHeld)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("settings.xml");

    // Texts a string can hold but XML cannot carry as they are: a lone surrogate (what JUCE's
    // JSON reader makes of "\\uD800"), bytes that are no UTF-8 (a file name), U+FFFE; and
    // values that look like XML but would not read back as the same text.
    const auto lone = juce::String::charToString (0xd800);
    // The literal is in two parts because "c" and "d" are hex digits and would be taken into the
    // escape before them.
    const juce::String notUtf8 (juce::CharPointer_UTF8 ("ab\xff\xfe" "cd"));
    const auto nonCharacter = juce::String::charToString (0xfffe);

    {
        vq::SettingsFile settings (file);
        // The surrogate sits in the name here, not in the value, so names have to be made fit for
        // XML too.
        settings.setValue ("nextUpdateFrom_1.0.3_To_2.0" + lone, "-1");
        settings.setValue ("path", "/home/u/" + notUtf8);
        settings.setValue ("odd", "x" + nonCharacter + "y");
        settings.setValue ("spaces", "<a>  </a>");
        settings.setValue ("mixed", "<a>t<b/></a>");
        settings.setValue ("plain", juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb9"));
        ASSERT_TRUE (settings.save());

        vq::SettingsFile reread (file);
        ASSERT_TRUE (reread.isValidFile()) << reread.getLoadProblem();
        // After the save, both objects must hold the same text; otherwise a setting would change
        // merely because the program was started again.
        EXPECT_EQ (reread.getAllProperties().getDescription(), settings.getAllProperties().getDescription());
        // Each byte of the encoded surrogate becomes U+FFFD, as in all outside text.
        EXPECT_EQ (reread.getValue ("nextUpdateFrom_1.0.3_To_2.0" + juce::String::repeatedString (juce::String::charToString (0xfffd), 3)), "-1");
        // The two bad bytes become a U+FFFD each, between "ab" and "cd".
        EXPECT_EQ (reread.getValue ("path"), vq::textFromOutsideUtf8 ("/home/u/ab\xff\xfe" "cd"));
        // U+FFFE is correctly encoded in UTF-8 but not allowed in XML, so it is replaced as one
        // character, whereas the surrogate above gave three.
        EXPECT_EQ (reread.getValue ("odd"), "x" + juce::String::charToString (0xfffd) + "y");
        EXPECT_EQ (reread.getValue ("spaces"), "<a>  </a>");
        // Text beside an element must come back without added line breaks or indentation.
        EXPECT_EQ (reread.getValue ("mixed"), "<a>t<b/></a>");
        EXPECT_EQ (reread.getValue ("plain"), juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb9"));
    }
}

TEST (SettingsFile, ARefusedFileIsLeftAsItIs)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("settings.xml");
    // Breaks off inside a character reference of the second value. The first value is complete,
    // yet it must not be taken over either: a refused file yields no keys.
    const std::string damaged = "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=\"&#x";

    // The last would make JUCE write through a null pointer when it keeps the value as text.
    for (const auto& bytes : { damaged, std::string ("<OTHER/>"),
                               std::string ("<PROPERTIES><VALUE name=\"a\"><X>t<Y/></X></VALUE></PROPERTIES>") })
    {
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        {
            // The inner scope ends before the file is compared, so a write from the destructor of
            // the refused settings would be noticed too.
            vq::SettingsFile settings (file);
            EXPECT_FALSE (settings.isValidFile());
            EXPECT_TRUE (settings.getLoadProblem().isNotEmpty());
            EXPECT_TRUE (settings.getAllProperties().getAllKeys().isEmpty());
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        // Compared as raw bytes, so a rewrite that kept the meaning but changed the text would
        // fail as well.
        EXPECT_EQ (after, juce::MemoryBlock (bytes.data(), bytes.size()));
    }
}
