#include "tests/presets-panel/PanelTestSupport.h"

#include <string>

// A host may close the editor while the panel asks something: deleting the panel (and then the
// processor) closes each kind of dialog and drops its answer. Nothing is written, nothing of
// the panel runs after it, nothing stays open. Run under AddressSanitizer, a callback that
// reached the deleted panel or core is a use after free.

using namespace zor::test;

namespace
{
    struct PanelLifetime : PanelFixture
    {
        enum class Gone { panel, panelThenProcessor };

        struct Case
        {
            const char* kind;    ///< the kind of request left open
            bool writes;         ///< whether its answer changes the database
            std::function<void (PanelLifetime&)> open;
        };

        /** The five kinds, each opened by a command whose answer would go on (after start()). */
        std::vector<Case> cases()
        {
            const auto good = writePresetFile (1, 0, "good.qvp");
            const auto bad = writeTextFile ("bad.qvp", "<preset/>");

            return {
                { "confirmation", true, [] (PanelLifetime& t) { t.panel->deletePreset (0, 0, true); } },
                { "message", false, [bad] (PanelLifetime& t)
                  {
                      // The chooser answers; the message about the file is left open, with the
                      // selection of the rows still to come.
                      t.dialogs.chosenFiles = { bad };
                      t.panel->importPresetFromFile (0, -1);
                  } },
                { "name request", true, [] (PanelLifetime& t)
                  {
                      t.dialogs.names = { juce::String ("Renamed") };
                      t.panel->renamePreset (0, 0);
                  } },
                { "popup menu", true, [] (PanelLifetime& t)
                  {
                      t.dialogs.menuChoices = { "Cut" };
                      t.panel->showPresetMenu (0, 1, false);
                  } },
                { "file chooser", true, [good] (PanelLifetime& t)
                  {
                      t.dialogs.chosenFiles = { good };
                      t.panel->importPresetFromFile (0, -1);
                  } },
            };
        }

        void start()
        {
            if (core == nullptr)
                SetUp();  // the previous case deleted the processor

            makeDatabase (0, { { "A", { "a", "b" } }, { "B", { "x" } } });
            makePanel();
            panel->getBankList().selectRow (0);
        }

        /** The database's model and every byte of its files. */
        juce::String snapshot() const
        {
            auto text = describe();

            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, databaseFile.getFileName() + "*"))
            {
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
                text << "|" << file.getFileName() << ":" << juce::String::toHexString ((juce::int64) std::hash<std::string>() (raw));
            }

            return text;
        }

        void deleteOwners (Gone gone)
        {
            panel.reset();

            if (gone == Gone::panelThenProcessor)
            {
                core = nullptr;
                processor.reset();
            }
        }
    };

    const char* nameOf (PanelLifetime::Gone gone)
    {
        return gone == PanelLifetime::Gone::panel ? "panel deleted" : "panel, then processor deleted";
    }
}

TEST_F (PanelLifetime, ScriptedDialogsOfADeletedPanelCloseAndTheirAnswersAreDropped)
{
    start();

    for (auto& c : cases())
    {
        // Answered while the panel lives, the request goes on (and writes, where it writes):
        // the cases below would show a fault if the answer got through.
        {
            SCOPED_TRACE (juce::String (c.kind) + ", answered while the panel lives");
            start();
            const auto before = snapshot();
            dialogs.holdKinds = { c.kind };
            c.open (*this);
            ASSERT_TRUE (pumpMessagesUntil ([this] { return dialogs.anyHeldOpen(); })) << "no " << c.kind << " was opened";
            EXPECT_EQ (dialogs.answerHeld(), 1);
            ASSERT_TRUE (settle());
            EXPECT_EQ (snapshot() != before, c.writes) << describe();
            dialogs.holdKinds.clear();
        }

        for (const auto gone : { Gone::panel, Gone::panelThenProcessor })
            for (const bool answer : { true, false })
            {
                SCOPED_TRACE (juce::String (c.kind) + ", " + nameOf (gone) + (answer ? ", then answered" : ", then the loop runs"));
                start();
                const auto before = snapshot();
                dialogs.holdKinds = { c.kind };
                c.open (*this);
                ASSERT_TRUE (pumpMessagesUntil ([this] { return dialogs.anyHeldOpen(); })) << "no " << c.kind << " was opened";
                const int answered = dialogs.answered();

                deleteOwners (gone);
                EXPECT_FALSE (dialogs.anyOpen()) << "a dialog outlived the panel";

                if (answer)
                    EXPECT_EQ (dialogs.answerHeld(), 0);

                ASSERT_TRUE (settle());
                pumpMessagesFor (20);
                EXPECT_EQ (dialogs.answered(), answered) << "an answer reached a deleted panel";
                EXPECT_EQ (snapshot(), before);
                dialogs.holdKinds.clear();
            }
    }
}

TEST_F (PanelLifetime, RealDialogsCloseWithThePanel)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: alert windows, menus and choosers need an X server";

    const auto bad = writeTextFile ("bad.qvp", "<preset/>");

    const std::pair<const char*, std::function<void()>> opened[] {
        { "confirmation", [this] { panel->deletePreset (0, 0, true); } },
        { "message", [this, bad] { panel->getPresetList().filesDropped ({ bad.getFullPathName() }, 5, 1000); } },
        { "name request", [this] { panel->renamePreset (0, 0); } },
        { "popup menu", [this] { panel->showPresetMenu (0, 1, false); } },
        { "file chooser", [this] { panel->importPresetFromFile (0, -1); } },
    };

    for (const auto& [kind, open] : opened)
        for (const auto gone : { Gone::panel, Gone::panelThenProcessor })
        {
            SCOPED_TRACE (juce::String (kind) + ", " + nameOf (gone));
            start();
            const auto before = snapshot();
            vq::UserDialogs::set (nullptr);
            open();
            const bool shown = pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
            juce::Component::SafePointer<juce::Component> window (juce::Component::getCurrentlyModalComponent());

            deleteOwners (gone);
            pumpMessagesFor (50);
            vq::UserDialogs::set (&dialogs);

            ASSERT_TRUE (shown) << "the " << kind << " never appeared";
            EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
            EXPECT_TRUE (window == nullptr || ! window->isVisible()) << "the " << kind << " is still on the screen";
            EXPECT_EQ (snapshot(), before);
        }
}
