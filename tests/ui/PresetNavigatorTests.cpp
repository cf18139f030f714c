// The top bar's preset decisions without a bar, a dialog or a display: the name map, which
// preset previous and next load, which slot SAVE writes, and what SAVE AS does with a name.
// Each case is set up in a small database of its own.

#include "ui/ZorsPresetNavigator.h"

#include "product/ZorsCore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
    using Slot = ZorsPresetNavigator::Slot;
    using Banks = std::vector<std::vector<juce::String>>;

    /** Banks of presets by name, "" for an empty slot; a navigator over them. */
    class PresetNavigator : public ::testing::Test
    {
    protected:
        // Replaces the whole set each time: a new database, a manager on it and a navigator over
        // that manager. A reference returned by an earlier call dangles after the next one, so a
        // test must be done with its first navigator before it calls make again. The failed steps
        // are reported with EXPECT, because ASSERT cannot be used in a function that returns a
        // value.
        ZorsPresetNavigator& make (const Banks& banks, bool bankMode)
        {
            // The navigator was given a raw pointer to the manager, so it has to go first.
            navigator.reset();
            manager.reset();
            // The counter gives presets1.db, presets2.db and so on, so several calls within one
            // test never meet the presets of an earlier call.
            auto file = folder.getChildFile ("presets" + juce::String (++databases) + ".db");
            EXPECT_TRUE (vq::PresetManager::createDatabase (file));
            manager = std::make_unique<vq::PresetManager> ("Zor TVX", 0, file);
            EXPECT_TRUE (manager->open (true, false)) << manager->getLastError();

            for (const auto& presets : banks)
            {
                EXPECT_TRUE (manager->insertEmptyBank (-1, "Bank", {}, false));
                // The bank just inserted is taken to be the last one, which makes the bank numbers
                // follow the order of the outer list.
                const int b = manager->getNumBanks() - 1;

                for (const auto& name : presets)
                {
                    juce::MemoryBlock content ("state", 5);
                    // An empty name goes in with a null content, and that pair is what stands for
                    // an empty slot here. It still takes up an index: in { "a", "", "b" } the
                    // preset b is in slot 2.
                    EXPECT_TRUE (manager->insertPreset (b, -1, name, 0, name.isEmpty() ? nullptr : &content, true, false));
                }
            }

            navigator = std::make_unique<ZorsPresetNavigator> (manager.get(), bankMode);
            // Fills the name map from the finished banks; it has to come after the inserts, or the
            // lookups by name would not see them.
            navigator->updateNameMap();
            return *navigator;
        }

        /** The id of a slot in its text form (as the setup holds it); "" for none. */
        juce::String idOf (std::optional<Slot> slot) const
        {
            // Reads from the current manager, so it must be called after make. No slot becomes an
            // empty string, which is how the tests tell the navigator that there is no source.
            return slot ? juce::String (manager->getPresetId (slot->bank, slot->preset)) : juce::String();
        }

        // Slots are compared as "bank:preset" text, so a failed check prints both positions in
        // readable form.
        static juce::String text (std::optional<Slot> slot)
        {
            return slot ? juce::String (slot->bank) + ":" + juce::String (slot->preset) : juce::String ("none");
        }

        // Members are destroyed in reverse order: navigator, manager, then the folder with the
        // database files. Moving the folder below the manager would remove it while the manager
        // still exists.
        zor::test::TempFolder folder;
        int databases = 0;
        std::unique_ptr<vq::PresetManager> manager;
        std::unique_ptr<ZorsPresetNavigator> navigator;
    };
}

TEST_F (PresetNavigator, NameMapListsTheFirstBankByNameIgnoringCase)
{
    // Slots of the first bank: Bright 0, air 1, empty 2, AIR 3. The map joins air and AIR into one
    // entry that keeps the key "air" but points to slot 3.
    auto& nav = make ({ { "Bright", "air", "", "AIR" }, { "other" } }, false);

    ASSERT_EQ (nav.getNameMap().size(), 2u);
    EXPECT_EQ (nav.getNameMap().begin()->first, "air") << "the first spelling";
    EXPECT_EQ (nav.findInNameMap ("Air"), 3) << "the last index";
    EXPECT_EQ (nav.findInNameMap ("bright"), 0);
    EXPECT_EQ (nav.findInNameMap ("other"), -1) << "only the first bank";
    EXPECT_EQ (nav.findInNameMap (""), -1);
    // The second argument is a slot to leave out. With slot 1 left out AIR is found in 3, with
    // slot 3 left out the search still finds air in 1, and Bright has no namesake.
    EXPECT_EQ (nav.findOtherPresetNamed ("AIR", 1), 3);
    EXPECT_EQ (nav.findOtherPresetNamed ("AIR", 3), 1);
    EXPECT_EQ (nav.findOtherPresetNamed ("bright", 0), -1);

    EXPECT_TRUE (make ({ { "a" } }, true).getNameMap().empty()) << "bank mode keeps no name map";
}

TEST_F (PresetNavigator, PreviousAndNextInTheNameMap)
{
    // Map order: a (slot 1), b (slot 0), c (slot 3); slot 2 is empty.
    const Banks banks { { "b", "a", "", "c" }, { "x" } };

    struct Case
    {
        const char* source;
        bool next;
        const char* expected;
    };

    // In simple mode the name alone sets the starting point. A name that is not found exactly
    // starts from an end: next gives the first entry, previous the last. "A" falls under this
    // although the map orders names without regard to case, and so does "x", which exists only in
    // the second bank.
    const Case cases[] {
        { "a", true, "0:0" },  { "b", true, "0:3" },  { "c", true, "0:1" },   // wraps to the first
        { "a", false, "0:3" }, { "b", false, "0:1" }, { "c", false, "0:0" },  // a wraps to the last
        { "", true, "0:1" },   { "", false, "0:3" },                          // no source: an end
        { "A", true, "0:1" },  { "A", false, "0:3" },                         // the match is exact
        { "x", true, "0:1" },  { "zz", false, "0:3" },
    };

    auto& nav = make (banks, false);

    for (const auto& c : cases)
        EXPECT_EQ (text (nav.adjacent (c.next, c.source, {})), c.expected) << c.source << (c.next ? " next" : " previous");

    // These calls replace the navigator behind nav, so they have to stay below the loop.
    EXPECT_EQ (text (make ({ { "", "" } }, false).adjacent (true, "a", {})), "none") << "an empty map";
    EXPECT_EQ (text (make ({ { "solo" } }, false).adjacent (false, "solo", {})), "0:0") << "one preset comes back";
}

TEST_F (PresetNavigator, PreviousAndNextAcrossTheBanks)
{
    // Filled slots are 0:0, 0:2 and 3:0. Next from 0:2 therefore passes two empty slots in bank 1
    // and the slotless bank 2 before it reaches 3:0.
    auto& nav = make ({ { "a", "", "b" }, { "", "" }, {}, { "c" } }, true);

    struct Case
    {
        std::optional<Slot> source;
        bool next;
        const char* expected;
    };

    const Case cases[] {
        { Slot { 0, 0 }, true, "0:2" },  { Slot { 0, 2 }, true, "3:0" },  { Slot { 3, 0 }, true, "0:0" },
        { Slot { 0, 0 }, false, "3:0" }, { Slot { 3, 0 }, false, "0:2" }, { Slot { 0, 2 }, false, "0:0" },
        { std::nullopt, true, "none" },  { std::nullopt, false, "none" },
    };

    // The name stays "a" for every source, even for 3:0, which holds c: in bank mode the id
    // decides the position.
    for (const auto& c : cases)
        EXPECT_EQ (text (nav.adjacent (c.next, "a", idOf (c.source))), c.expected)
            << text (c.source) << (c.next ? " next" : " previous");

    // Unlike an unknown name in simple mode, an unknown id does not fall back to the first or last
    // preset.
    EXPECT_EQ (text (nav.adjacent (true, "a", "987654321")), "none") << "an id of no slot";
}

TEST_F (PresetNavigator, SaveWritesTheSourceSlotOrBecomesSaveAs)
{
    struct Case
    {
        bool bankMode;
        const char* name;
        std::optional<Slot> source;
        const char* expected;
        const char* why;
    };

    // Simple mode: "Air" (0) and "air" (1) share the map entry of slot 1.
    const Case cases[] {
        { false, "Air", Slot { 0, 0 }, "0:0", "the source slot, not the map's entry of that name" },
        { false, "Air", std::nullopt, "0:1", "without a source slot, the map's entry" },
        { false, "air", Slot { 0, 1 }, "0:1", "" },
        { false, "AIR", Slot { 0, 0 }, "0:1", "the source slot's name differs: the map's entry" },
        { false, "Air", Slot { 1, 0 }, "0:1", "a source in another bank: the map's entry" },
        { false, "Bass", Slot { 1, 0 }, "none", "a name the map lacks: SAVE AS" },
        { false, "", std::nullopt, "none", "no name: SAVE AS" },
        { true, "whatever", Slot { 1, 0 }, "1:0", "bank mode: the source slot under any name" },
        { true, "Air", std::nullopt, "none", "bank mode without a source slot: SAVE AS" },
    };

    for (const auto& c : cases)
    {
        // The mode is fixed when the navigator is built, so each case needs its own. The id is
        // looked up afterwards, in the database of that case.
        auto& nav = make ({ { "Air", "air", "" }, { "Bass" } }, c.bankMode);
        EXPECT_EQ (text (nav.saveTarget (c.name, idOf (c.source))), c.expected) << c.name << ": " << c.why;
    }
}

TEST_F (PresetNavigator, SaveAsOverwritesTheSameNameRefusesAnotherCaseOrTakesANewSlot)
{
    using Kind = ZorsPresetNavigator::SaveAs::Kind;

    struct Case
    {
        bool bankMode;
        Banks banks;
        const char* name;
        std::optional<Slot> source;
        // Passed on as the wish to be asked before overwriting. It shows in the result only for an
        // overwrite; nameInUse and newSlot expect no confirmation even when it is true.
        bool confirm;
        Kind kind;
        const char* slot;
        // The spelling stored in the bank, not the typed one: "bass" reports "Bass".
        const char* existing;
        bool needsConfirmation;
    };

    // A new slot goes behind the last one and does not reuse an empty one, so three slots give
    // 0:3. Only the first bank counts in simple mode, which is why "Mid" is free there. In bank
    // mode the new slot goes to the source's bank, 1:2, or to bank 0 without a source, and an
    // equal name is no obstacle.
    const Banks simple { { "Air", "Bass", "" }, { "Mid" } };
    const Banks twoBanks { { "Air" }, { "Bass", "Mid" } };

    const Case cases[] {
        { false, simple, "Air", std::nullopt, true, Kind::overwrite, "0:0", "Air", true },
        { false, simple, "Air", std::nullopt, false, Kind::overwrite, "0:0", "Air", false },
        { false, simple, "bass", Slot { 0, 0 }, true, Kind::nameInUse, "0:1", "Bass", false },
        { false, simple, "Treble", Slot { 0, 1 }, true, Kind::newSlot, "0:3", "", false },
        { false, simple, "Mid", std::nullopt, true, Kind::newSlot, "0:3", "", false },
        { false, { { "" } }, "Air", std::nullopt, true, Kind::newSlot, "0:1", "", false },
        { true, twoBanks, "Bass", Slot { 1, 0 }, true, Kind::newSlot, "1:2", "", false },
        { true, twoBanks, "Air", std::nullopt, true, Kind::newSlot, "0:1", "", false },
    };

    for (const auto& c : cases)
    {
        auto& nav = make (c.banks, c.bankMode);
        const auto decision = nav.decideSaveAs (c.name, idOf (c.source), c.confirm);
        const auto what = juce::String (c.name) + (c.bankMode ? " (bank mode)" : "");

        EXPECT_EQ (decision.kind, c.kind) << what;
        EXPECT_EQ (text (decision.slot), c.slot) << what;
        EXPECT_EQ (decision.existingName, c.existing) << what;
        EXPECT_EQ (decision.needsConfirmation, c.needsConfirmation) << what;
    }
}

TEST_F (PresetNavigator, TypedNamesAndTheStartingText)
{
    using Check = ZorsPresetNavigator::NameCheck;
    const auto reserved = ZorsCore::initialPresetName;
    // With an empty reserved name the blank and reserved checks below could not be told apart.
    ASSERT_TRUE (reserved.isNotEmpty());

    EXPECT_EQ (ZorsPresetNavigator::cleanName ("  Warm  ", 63), "Warm");
    EXPECT_EQ (ZorsPresetNavigator::cleanName (juce::String::repeatedString ("x", 70), 63).length(), 63);
    // Without its leading space the text has 67 characters; cutting it to 63 leaves the 62 x and
    // one space, which must go as well.
    EXPECT_EQ (ZorsPresetNavigator::cleanName (" " + juce::String::repeatedString ("x", 62) + " tail", 63),
               juce::String::repeatedString ("x", 62))
        << "held to the length, then trimmed again";

    EXPECT_EQ (ZorsPresetNavigator::checkName ("", reserved), Check::blank);
    EXPECT_EQ (ZorsPresetNavigator::checkName (reserved, reserved), Check::reserved);
    EXPECT_EQ (ZorsPresetNavigator::checkName (reserved.toUpperCase(), reserved), Check::reserved);
    // The whole name is compared, so one that merely begins with the reserved name stays usable.
    EXPECT_EQ (ZorsPresetNavigator::checkName (reserved + "2", reserved), Check::usable);

    // juce::Time counts months from 0, so 11 is December. A fixed time makes the expected stamp
    // repeatable.
    const juce::Time now (2026, 11, 27, 9, 30, 15);
    const auto stamp = now.toString (true, true, true, false);
    EXPECT_EQ (ZorsPresetNavigator::saveAsInitialText ("Warm", reserved, now), "Warm");
    EXPECT_EQ (ZorsPresetNavigator::saveAsInitialText ("", reserved, now), stamp);
    EXPECT_EQ (ZorsPresetNavigator::saveAsInitialText (reserved.toLowerCase(), reserved, now), stamp);
}
