// Outside bytes in the product: every document the program writes reads back through the
// outside reader as the same tree JUCE's parser builds; the crash classes of outside numbers
// and mixed content; refused start-up files set aside.

#include "framework/base/OutsideXml.h"
#include "framework/base/SettingsFile.h"
#include "plugin-core/PluginResources.h"
#include "presets/PresetManager.h"
#include "product/Core.h"
#include "product/Resources.h"
#include "product/Setup.h"

#include "ProductTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The path comes from a default Settings object, not from the live resources, so the fixture
    // can clean the folder before a core exists.
    juce::File userFolder() { return vq::PluginResources::Settings().getUserDataFolder(); }

    // Each core in these tests comes from here, so none is used before its construction is marked
    // complete.
    std::unique_ptr<Core> makeCore()
    {
        auto core = std::make_unique<Core>();
        core->markConstructionComplete();
        return core;
    }

    /** The document read by both parsers: the trees must be alike, and the reader must take it. */
    void expectReadAlike (const juce::String& what, const void* data, size_t size)
    {
        // The reader under test goes first, on the raw bytes. If it refuses the document, its own
        // problem text is the failure message and JUCE's parser is not asked.
        juce::String problem;
        auto ours = vq::parseOutsideXml (data, size, problem);
        // A fatal assertion in a helper returns from the helper only. The calling test goes on
        // with its next document, which is why each failure carries the name in "what".
        ASSERT_NE (ours, nullptr) << what << ": " << problem;
        // JUCE's parser needs a String, so the bytes are decoded with their explicit length; they
        // need not end in a zero.
        auto theirs = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
        ASSERT_NE (theirs, nullptr) << what;
        // The false makes the order of attributes count as well. The comparison of the written
        // text below then covers how both trees are put out again.
        EXPECT_TRUE (theirs->isEquivalentTo (ours.get(), false)) << what;
        EXPECT_EQ (theirs->toString(), ours->toString()) << what;
    }

    // The byte count leaves out the terminating zero, so the reader gets just the bytes of the
    // document.
    void expectReadAlike (const juce::String& what, const juce::String& text)
    {
        expectReadAlike (what, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Loads the file as bytes and not as text, so the reader sees what is on disk, with no
    // decoding by JUCE in between.
    void expectReadAlike (const juce::String& what, const juce::File& file)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << what;
        expectReadAlike (what, bytes.getData(), bytes.getSize());
    }

    // The tests work in the program's real user data folder, which outlives each of them. Cleaning
    // before a test removes what an aborted run left; cleaning after it keeps a damaged or changed
    // start-up file from reaching the next suite.
    class OutsideInputTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Has to come before a test makes a core, because the resources look for the skin
            // archive and the installation record in this folder.
            zor::test::useBuildSharedData();
            clean();
        }

        void TearDown() override { clean(); }

        // Removes the start-up presets and the files set aside. Tests count the set-aside files,
        // so one left over would make the expected 1 a 2. "preferences.xml" stays.
        static void clean()
        {
            for (const auto& f : userFolder().findChildFiles (juce::File::findFiles, false, "*.damaged-*"))
                f.deleteFile();

            userFolder().getChildFile ("initial.bin").deleteFile();
            userFolder().getChildFile ("default.bin").deleteFile();
        }
    };
}

TEST_F (OutsideInputTest, EveryWrittenDocumentReadsAsJuceReadsIt)
{
    auto core = makeCore();
    // The note mixes markup characters, quotes, a line break, a tab, a two-byte and a four-byte
    // UTF-8 character and control character 2. Each takes its own path through escaping on writing
    // and decoding on reading.
    core->addScribble (juce::String::fromUTF8 ("kick <&> \"snare\"\n\t\xc3\xa9\xf0\x9f\x8e\xb9") + juce::String::charToString (2), { 120, -30 }, 14.5f, true);
    core->getSetup()->setSourcePresetName ("name with \"quotes\" & <angles>");

    for (auto domain : { vq::PluginSetup::hostState, vq::PluginSetup::presetContent, vq::PluginSetup::undoSnapshot })
    {
        juce::MemoryBlock block;
        // Each domain is written as JUCE's binary form, a short header followed by XML text. Only
        // the text goes to both parsers, so the header is checked separately by findBinaryXmlText.
        core->getStateAsBinary (block, domain);
        const char* text = nullptr;
        size_t length = 0;
        ASSERT_EQ (vq::findBinaryXmlText (block.getData(), block.getSize(), text, length), vq::BinaryXmlCheck::ok);
        expectReadAlike ("state of domain " + juce::String ((int) domain), text, length);

        // And the core takes its own state back unchanged.
        ASSERT_TRUE (core->setStateFromMemory (block.getData(), (int) block.getSize(), domain).wasOk());
        // Saving again must give the same bytes. That holds for preset content too, although it
        // leaves "power" alone on loading: the state came from this very core, so "power" already
        // has the saved value.
        juce::MemoryBlock again;
        core->getStateAsBinary (again, domain);
        EXPECT_EQ (again, block) << (int) domain;
    }

    // "initial.bin" and "default.bin".
    const auto initial = userFolder().getChildFile ("initial.bin");
    ASSERT_TRUE (core->saveStateToFile (initial, false, "x", {}).wasOk());
    juce::MemoryBlock initialBytes;
    initial.loadFileAsData (initialBytes);
    juce::String problem;
    // Here the whole file goes in, header included, so this covers the entry point that unwraps
    // and parses in one step.
    EXPECT_NE (vq::parseOutsideBinaryXml (initialBytes.getData(), initialBytes.getSize(), problem), nullptr) << problem;

    // Preset and bank files, inline and with Base64 content, from the factory presets.
    auto* factory = vq::PluginResources::getInstance()->getFactoryPresetManager();
    // The factory presets belong to the resources of the running product, so this part needs the
    // core made above to be alive.
    ASSERT_NE (factory, nullptr);
    ASSERT_GT (factory->getNumBanks(), 0);

    for (bool inlineContent : { true, false })
    {
        std::unique_ptr<juce::XmlElement> bank (factory->createBankXml (factory->getBankId (0), inlineContent));
        ASSERT_NE (bank, nullptr);
        expectReadAlike (inlineContent ? "inline bank" : "bank", bank->toString());
        // The first preset is written out on its own below, as a document with the preset element
        // as its root, so it has to exist.
        ASSERT_NE (bank->getFirstChildElement(), nullptr);
        expectReadAlike (inlineContent ? "inline preset" : "preset", bank->getFirstChildElement()->toString());

        // The bank read back holds the same presets.
        auto reread = factory->parseBankXml (vq::PresetManager::parseDocumentText (bank->toString(), problem), {});
        ASSERT_TRUE (reread.has_value()) << problem;
        // The number of child elements can serve as the expected count because a bank element
        // holds nothing but its presets. One preset dropped in reading makes the counts differ.
        EXPECT_EQ ((int) reread->presets.size(), bank->getNumChildElements());
    }

    // "preferences.xml" as start-up wrote it, and the list the factory presets come from.
    const auto preferences = userFolder().getChildFile ("preferences.xml");
    // Saved explicitly, so the file is on disk with the current values when it is read.
    vq::PluginResources::getInstance()->getPreferences()->save();
    expectReadAlike ("preferences.xml", preferences);
    expectReadAlike ("factory list", juce::File (ZOR_SOURCE_DIR).getChildFile ("tools/factory-presets/presets.xml"));

    // "standalone.xml" with every key the window writes.
    zor::test::TempFolder folder;
    const auto settingsFile = folder.getChildFile ("standalone.xml");
    {
        // The block ends the settings object before the file is read. Nothing here asks for a
        // save, so the file must be complete once the object is gone.
        vq::SettingsFile settings (settingsFile);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        juce::MemoryBlock state;
        core->getStateInformation (state);
        settings.setValue ("windowMaximised", false);
        settings.setValue ("windowX", -20);
        // This value is an XML element, so the file gets nested elements beside its plain values.
        settings.setValue ("audioSetup", &setup);
        // JUCE's own Base64 form begins with the byte count and a dot, which makes this a long
        // attribute with characters outside the standard alphabet.
        settings.setValue ("filterState", state.toBase64Encoding());
    }
    expectReadAlike ("standalone.xml", settingsFile);
}

TEST_F (OutsideInputTest, TextBetweenTheElementsOfASetupDocumentIsIgnored)
{
    auto core = makeCore();
    std::unique_ptr<juce::XmlElement> state (core->createStateXml (vq::PluginSetup::presetContent));
    // One line without a header means no indentation between the elements, so the letters put in
    // below are the only text there.
    auto text = state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // Text before, between and inside the elements the setup reads.
    text = text.replace ("<effect", "x<effect").replace ("<parameters>", "<parameters>y").replace ("<scribbles", "z<scribbles");

    juce::String problem;
    auto mixed = vq::parseOutsideXml (text, problem);
    ASSERT_NE (mixed, nullptr) << problem;
    // The saved setup begins with its notes, so the "z" in front of them becomes the first child.
    // This proves that the reader kept the text as a node and that setState below really meets it.
    ASSERT_TRUE (mixed->getFirstChildElement()->isTextElement()) << text;

    EXPECT_TRUE (core->setState (*mixed, vq::PluginSetup::presetContent).wasOk());
    EXPECT_TRUE (core->setState (*mixed, vq::PluginSetup::hostState).wasOk());
}

TEST_F (OutsideInputTest, OutsideNumbersAreRangeCheckedBeforeUse)
{
    // A setup without a core still needs the product's resources. They are declared first, so they
    // outlive the setup.
    zor::test::ScopedProductResources resources;
    ::Setup setup;

    // Scribble ids: one the next id would overflow from is dropped, as are ids that are no
    // numbers of the range; positions are clamped.
    auto doc = juce::parseXML (R"(<setup version="2"><scribbles>
        <scribble id="2147483647" text="too large"/>
        <scribble id="-5" text="negative"/>
        <scribble id="99999999999999999999" text="far too large"/>
        <scribble id="1073741824" text="largest" x="2147483647" y="-2147483648" height="1e300"/>
      </scribbles><effect id="WQ_ZOR_TVX"/></setup>)");
    ASSERT_NE (doc, nullptr);
    ASSERT_TRUE (setup.loadState (*doc, vq::PluginSetup::hostState).wasOk());
    // Of four notes one is left. 2147483647 is the largest int, so the id after it could not be
    // represented; -5 is negative; the third number fits no integer type. 1073741824 is 2 to the
    // power of 30 and is accepted.
    EXPECT_EQ (setup.getScribbleIds(), (juce::Array<int> { 1073741824 }));
    // Positions and heights are held to 1048576 either way. The x given was the largest int and
    // the y the smallest.
    EXPECT_EQ (setup.getScribble (1073741824)->x, 1 << 20);
    EXPECT_EQ (setup.getScribble (1073741824)->y, -(1 << 20));
    // 1e300 does not even fit a float, so it must be limited before it is narrowed. The limit is a
    // power of two, which a float holds exactly.
    EXPECT_FLOAT_EQ (setup.getScribble (1073741824)->height, (float) (1 << 20));
    // The next id is the largest loaded one plus one, here still far from the end of the int
    // range.
    EXPECT_EQ (setup.addScribble ("next", {}, 1.0f), 1073741825);

    // The meter calibration of any stored int is computed without overflow.
    for (int stored : { std::numeric_limits<int>::min(), -1, 0, 986000, std::numeric_limits<int>::max() })
        EXPECT_TRUE (std::isfinite (MeterCalibrationCarer::toDecibels (stored))) << stored;

    // The offset is taken off in double. For the smallest int that gives -2148483648, which an int
    // cannot hold, and then about -2148483.6 dB after the division by 1000.
    EXPECT_FLOAT_EQ (MeterCalibrationCarer::toDecibels (std::numeric_limits<int>::min()),
                     (float) ((double) std::numeric_limits<int>::min() - 1000000.0) / 1000.0f);
}

TEST_F (OutsideInputTest, ARefusedInitialPresetIsSetAsideAndReplacedByTheDefaults)
{
    const auto initial = userFolder().getChildFile ("initial.bin");
    // The explicit length of 8 is needed because the header contains zero bytes, at the first of
    // which a plain conversion from the literal would stop. The text after it breaks off inside a
    // hexadecimal character reference, so no parser can finish it.
    const std::string damaged = std::string ("VC2!\x10\0\0\0", 8) + "<setup>&#x";
    // On a first run no core has made the folder yet, and the file could not be written without
    // it.
    ASSERT_TRUE (userFolder().createDirectory());
    ASSERT_TRUE (initial.replaceWithData (damaged.data(), damaged.size()));

    {
        // The refused file must not stop the start: the core comes up with the default input
        // level. The block destroys the core before the folder is looked at.
        auto core = makeCore();
        EXPECT_EQ (core->getSetup()->getParameterValue ("in_level"), ::Setup().getParameterValue ("in_level"));
    }

    const auto aside = userFolder().findChildFiles (juce::File::findFiles, false, "initial.damaged-*.bin");
    // Fatal, because the first entry is read next. The set-aside name keeps "initial" in front and
    // the extension at the end.
    ASSERT_EQ (aside.size(), 1);
    juce::MemoryBlock kept;
    aside[0].loadFileAsData (kept);
    // The file is kept byte for byte, so whatever the user had in it can still be recovered.
    EXPECT_EQ (kept, juce::MemoryBlock (damaged.data(), damaged.size()));

    // The defaults took its place, so the next start is clean.
    juce::MemoryBlock initialNow, defaults;
    initial.loadFileAsData (initialNow);
    userFolder().getChildFile ("default.bin").loadFileAsData (defaults);
    EXPECT_EQ (initialNow, defaults);

    { auto core = makeCore(); }
    // A second start finds the replaced preset and reads it, so nothing more is set aside and the
    // count stays at 1.
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "initial.damaged-*.bin").size(), 1);
}
