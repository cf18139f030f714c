// The family core: the initial-preset files at start-up, writing state files, A/B compare,
// scribble notes with their listeners, and the error label.

#include "plugin-core/PluginResources.h"
#include "presets/PresetManager.h"
#include "product/Core.h"
#include "product/Setup.h"

#include "ProductTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::File userFolder()
    {
        return vq::PluginResources::Settings().getUserDataFolder();
    }

    class ZorsCoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            zor::test::useBuildSharedData();
            userFolder().getChildFile ("default.bin").deleteRecursively();
            userFolder().getChildFile ("initial.bin").deleteRecursively();
        }

        void TearDown() override { SetUp(); }

        static std::unique_ptr<Core> makeCore()
        {
            auto core = std::make_unique<Core>();
            core->markConstructionComplete();
            return core;
        }

        static juce::String presetText (vq::PluginCore& core)
        {
            std::unique_ptr<juce::XmlElement> xml (core.createStateXml (vq::PluginSetup::presetContent));
            return xml->toString();
        }

        static juce::String defaultText()
        {
            ::Setup fresh;
            std::unique_ptr<juce::XmlElement> xml (fresh.saveState());
            return xml->toString();
        }

        static juce::String fileText (const juce::File& file)
        {
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            return xml != nullptr ? xml->toString() : juce::String();
        }

        static float value (vq::PluginCore& core, const char* id) { return core.getSetup()->getParameterValue (id); }
    };

    /** Records the order of its calls into a shared log, and may remove itself or another. */
    struct LoggingListener : public ZorsCoreListener
    {
        LoggingListener (juce::StringArray& l, const char* n) : log (l), name (n) {}

        void scribbleTextChanged (ZorsCore* core, int) override
        {
            log.add (name);
            if (removeOnCall != nullptr)
                core->removeListener (removeOnCall);
        }
        void abSlotChanged (ZorsCore*) override { log.add (juce::String (name) + " ab"); }
        void scribbleAdded (ZorsCore*, int id) override { log.add (juce::String (name) + " added " + juce::String (id)); }

        juce::StringArray& log;
        const char* name;
        ZorsCoreListener* removeOnCall = nullptr;
    };
}

TEST_F (ZorsCoreTest, FirstStartWritesBothFilesWithTheDefaults)
{
    auto core = makeCore();
    const auto defaults = core->getDefaultStateFile();
    const auto initial = core->getInitialStateFile();

    EXPECT_EQ (defaults, userFolder().getChildFile ("default.bin"));
    EXPECT_EQ (initial, userFolder().getChildFile ("initial.bin"));
    ASSERT_TRUE (defaults.existsAsFile());
    ASSERT_TRUE (initial.existsAsFile());
    EXPECT_TRUE (defaults.hasIdenticalContentTo (initial));
    EXPECT_EQ (fileText (defaults), defaultText());
    EXPECT_EQ (presetText (*core), defaultText());
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), ZorsCore::initialPresetName);
    EXPECT_EQ (core->undoHistory.getNumSnapshots(), 1);

    // No temporary file is left beside them.
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*.bin").size(), 2);
}

TEST_F (ZorsCoreTest, AnExistingInitialPresetIsLoadedAndKept)
{
    {
        auto first = makeCore();
        first->setParameterNormalisedValue ("in_level", 0.75f, false);
        first->addScribble ("remember", { 10, 20 }, 12.0f, false);
        ASSERT_TRUE (first->saveStateToFile (first->getInitialStateFile(), false, "mine", {}).wasOk());
    }
    const auto initial = userFolder().getChildFile ("initial.bin");
    const auto saved = fileText (initial);
    juce::MemoryBlock before;
    initial.loadFileAsData (before);

    auto core = makeCore();
    EXPECT_FLOAT_EQ (core->getSetup()->getParameterNormalisedValue ("in_level"), 0.75f);
    EXPECT_EQ (core->getZorsSetup()->getScribbleIds().size(), 1);
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), ZorsCore::initialPresetName);

    juce::MemoryBlock after;
    initial.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (fileText (core->getDefaultStateFile()), defaultText());
}

TEST_F (ZorsCoreTest, AnEmptyInitialPresetIsNotLoaded)
{
    userFolder().createDirectory();
    ASSERT_TRUE (userFolder().getChildFile ("initial.bin").create());

    auto core = makeCore();
    EXPECT_EQ (presetText (*core), defaultText());
    EXPECT_EQ (userFolder().getChildFile ("initial.bin").getSize(), 0);
}

TEST_F (ZorsCoreTest, SavingStateFilesReportsEveryFailureByPath)
{
    userFolder().getChildFile ("default.bin").createDirectory();
    auto core = makeCore();  // start-up goes on without "default.bin"
    EXPECT_FALSE (core->getInitialStateFile().existsAsFile());

    const auto folder = core->getDefaultStateFile();
    const auto asDirectory = core->saveStateToFile (folder, true, "x", "7");
    EXPECT_EQ (asDirectory.getErrorMessage(), "\"" + folder.getFullPathName() + "\" already exists and is a directory");

    // A file whose folder cannot exist (its parent is a file).
    const auto blocked = core->getInitialStateFile().getChildFile ("state.bin");
    core->getInitialStateFile().replaceWithText ("a file, not a folder");
    const auto unwritable = core->saveStateToFile (blocked, true, "x", "7");
    EXPECT_EQ (unwritable.getErrorMessage(), "Unable to write to \"" + blocked.getFullPathName() + "\"");

    // Failures leave the source, the dirty flag and the history alone.
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), "");
    EXPECT_EQ (core->undoHistory.descriptions, juce::StringArray ("Default state"));
}

TEST_F (ZorsCoreTest, SavingReplacesTheFileAndCanMakeItTheSource)
{
    auto core = makeCore();
    const auto file = userFolder().getChildFile ("saved.bin");
    file.replaceWithText ("old content that is longer than any state could possibly be, or nearly");

    core->setParameterNormalisedValue ("out_level", 0.25f, false);
    core->setStateDirty (true, false);
    ASSERT_TRUE (core->saveStateToFile (file, false, "kept", "1").wasOk());
    EXPECT_EQ (fileText (file), presetText (*core));
    EXPECT_TRUE (core->isStateDirty());

    ASSERT_TRUE (core->saveStateToFile (file, true, "Mine", "42").wasOk());
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), "Mine");
    EXPECT_EQ (core->getSetup()->getSourcePresetId(), "42");
    EXPECT_EQ (core->getSetup()->getSourceBankName(), "");
    EXPECT_EQ (core->undoHistory.descriptions, juce::StringArray ("Mine"));
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*saved*").size(), 1);
    file.deleteFile();
}

TEST_F (ZorsCoreTest, AbSlotsKeepTwoWholeStates)
{
    auto core = makeCore();
    juce::StringArray log;
    LoggingListener listener (log, "l");
    core->addListener (&listener);

    core->switchAbSlot (true, true);  // already A
    EXPECT_TRUE (log.isEmpty());
    EXPECT_TRUE (core->isAbSlotA());

    // Slot A: a changed value, a note, modified, with a source of its own.
    core->setParameterNormalisedValue ("mid_level", 0.9f, false);
    core->addScribble ("A note", { 1, 2 }, 10.0f, false);
    core->setPresetSource ("bank", "preset A", "5", false);
    ASSERT_TRUE (core->isStateDirty());
    const auto stateA = presetText (*core);

    core->switchAbSlot (false, true);
    EXPECT_FALSE (core->isAbSlotA());
    EXPECT_EQ (log, juce::StringArray ("l ab"));
    EXPECT_EQ (presetText (*core), defaultText());  // B started as the start-up state
    EXPECT_FALSE (core->isStateDirty());
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), ZorsCore::initialPresetName);

    core->switchAbSlot (true, false);
    EXPECT_EQ (log.size(), 1);
    EXPECT_EQ (presetText (*core), stateA);
    EXPECT_TRUE (core->isStateDirty());
    EXPECT_EQ (core->getSetup()->getSourcePresetName(), "preset A");
    EXPECT_EQ (core->getSetup()->getSourceBankName(), "bank");

    // Copying to the other slot and switching changes nothing audible.
    core->copyStateToOtherAbSlot();
    core->switchAbSlot (false, false);
    EXPECT_EQ (presetText (*core), stateA);

    core->removeListener (&listener);
}

TEST_F (ZorsCoreTest, ScribbleChangesMarkModifiedAndNotifyOnlyWhenSomethingChanged)
{
    auto core = makeCore();
    juce::StringArray log;
    LoggingListener a (log, "a"), b (log, "b"), c (log, "c");
    core->addListener (&a);
    core->addListener (&b);
    core->addListener (&c);
    core->addListener (&b);  // already there

    core->addScribble ("note", { 3, 4 }, 11.0f, true);
    EXPECT_EQ (log, juce::StringArray ({ "c added 1", "b added 1", "a added 1" }));
    EXPECT_TRUE (core->isStateDirty());

    struct Change
    {
        const char* what;
        std::function<void (bool notify)> apply;
    };

    const Change unchanged[] = {
        { "same text", [&] (bool n) { core->setScribbleText (1, "note", n); } },
        { "same size", [&] (bool n) { core->setScribbleSize (1, 11.0f, n); } },
        { "same place", [&] (bool n) { core->setScribblePosition (1, { 3, 4 }, n); } },
        { "no such note", [&] (bool n) { core->setScribbleText (9, "other", n); core->removeScribble (9, n); } },
    };

    for (const auto& change : unchanged)
    {
        SCOPED_TRACE (change.what);
        core->setStateDirty (false, false);
        log.clear();
        change.apply (true);
        EXPECT_FALSE (core->isStateDirty());
        EXPECT_TRUE (log.isEmpty());
    }

    // A new text without notification marks the state modified silently.
    log.clear();
    core->setScribbleText (1, "quiet", false);
    EXPECT_TRUE (core->isStateDirty());
    EXPECT_TRUE (log.isEmpty());
    EXPECT_EQ (core->getZorsSetup()->getScribble (1)->text, "quiet");

    core->setScribbleSize (1, 20.0f, false);
    core->setScribblePosition (1, { 30, 40 }, false);
    const auto* note = core->getZorsSetup()->getScribble (1);
    EXPECT_FLOAT_EQ (note->height, 20.0f);
    EXPECT_EQ (note->x, 30);
    EXPECT_EQ (note->y, 40);

    // Last added first; one that removes itself, or one above it, makes nobody skipped or repeated.
    b.removeOnCall = &b;
    core->setScribbleText (1, "loud", true);
    EXPECT_EQ (log, juce::StringArray ({ "c", "b", "a" }));

    log.clear();
    core->addListener (&b);  // now last: a, c, b
    b.removeOnCall = nullptr;
    c.removeOnCall = &b;     // removes one above it that was already called
    core->setScribbleText (1, "louder", true);
    EXPECT_EQ (log, juce::StringArray ({ "b", "c", "a" }));
    c.removeOnCall = nullptr;

    core->removeScribble (1, true);
    EXPECT_EQ (core->getZorsSetup()->getScribble (1), nullptr);

    core->removeListener (&a);
    core->removeListener (&b);
    core->removeListener (&c);
}

TEST_F (ZorsCoreTest, TheFamilyOptionStartsWithTheFirstUserPreset)
{
    // A fresh user database is restored from the factory one, so its first preset is the
    // factory list's first.
    userFolder().getChildFile ("presets.db").deleteFile();
    ZorsCore core (Core::makeSettings(), true);
    core.markConstructionComplete();

    auto* presets = vq::PluginResources::getInstance()->getUserPresetManager();
    ASSERT_NE (presets, nullptr);
    ASSERT_GT (presets->getNumPresetsInBank (0), 0);
    EXPECT_EQ (core.getSetup()->getSourcePresetName(), presets->getPresetName (0, 0));
    EXPECT_EQ (core.getSetup()->getSourceBankName(), presets->getBankName (0));
    EXPECT_FALSE (core.isStateDirty());
    EXPECT_TRUE (core.getDefaultStateFile().existsAsFile());
}

TEST (ZorsCoreLabel, ErrorLabelFitsItsTextWithA40PixelBorder)
{
    const juce::Font font (20.0f, juce::Font::bold);
    const juce::String text ("short line\na much longer second line");

    std::unique_ptr<juce::Label> label (ZorsCore::createErrorLabel (text));
    EXPECT_EQ (label->getName(), "error message");
    EXPECT_EQ (label->getText(), text);
    EXPECT_EQ (label->getHeight(), (int) std::ceil (2.0f * font.getHeight()) + 80);
    EXPECT_EQ (label->getWidth(), (int) std::ceil (font.getStringWidthFloat ("a much longer second line")) + 80);
    EXPECT_EQ (label->getPosition(), juce::Point<int>());
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xff8b0000));
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (40));

    const std::pair<const char*, int> lineCounts[] = { { "", 0 }, { "one", 1 }, { "one\n", 1 }, { "one\n\nthree", 3 }, { "\n", 1 } };
    for (const auto& [t, lines] : lineCounts)
        EXPECT_EQ (ZorsCore::getTextBlockSize (t, font).y, (int) std::ceil ((float) lines * font.getHeight())) << t;
}
