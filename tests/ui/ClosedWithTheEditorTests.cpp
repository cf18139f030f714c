// A host closes the editor (and may delete the plug-in) while one of its dialogs is open: the
// dialog closes with its owner, its answer reaches nothing and nothing is written. Each kind
// the top bar and a note ask, with the scripted dialogs; and SAVE AS's real name dialog on a
// display.

#include "ui/Editor.h"
#include "ui/ZorsScribbleComponent.h"

#include "ToolbarTestSupport.h"

using zor::test::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

namespace
{
    /** Everything a late answer could change: every bank's presets with their content. */
    juce::String databaseDigest (vq::PresetManager& m)
    {
        juce::String digest;

        for (int bank = 0; bank < m.getNumBanks(); ++bank)
        {
            digest << "bank " << bank << "\n";

            for (int slot = 0; slot < m.getNumPresetsInBank (bank); ++slot)
            {
                juce::MemoryBlock content;
                m.getPresetContent (bank, slot, content);
                digest << slot << " " << m.getPresetName (bank, slot) << " " << content.toBase64Encoding() << "\n";
            }
        }

        return digest;
    }

    vq::PresetManager* userPresets()
    {
        auto* resources = vq::PluginResources::getInstance();
        return resources != nullptr ? resources->getUserPresetManager() : nullptr;
    }

    /** The product's editor over a real core, with every dialog held open until answered. */
    class ClosedWithTheEditor : public ::testing::TestWithParam<std::tuple<int, bool>>
    {
    public:
        struct Case
        {
            const char* name;
            Kind kind;
            /** Opens the dialog (answering what comes before it). */
            std::function<void (ClosedWithTheEditor&)> open;
            /** What the late answer says. */
            std::function<ScriptedDialogs::Answer (ClosedWithTheEditor&)> answer;
        };

        static const std::vector<Case>& cases();

    protected:
        void SetUp() override
        {
            core = zor::test::makeBuildCore();
            ASSERT_NE (core->getSetup(), nullptr) << vq::PluginResources::getInitialisationError();
            ASSERT_TRUE (Editor::areSpriteBoxesAvailable());
            auto* prefs = vq::PluginResources::getInstance()->getPreferences();
            prefs->set (ZorsResources::userScalePercentId, 100, 0, true);
            prefs->set (ZorsResources::showScribblesId, true, 0, true);
            prefs->set (vq::PluginResources::confirmLosingChangesId, true, 0, true);
            prefs->set (vq::PluginResources::confirmOverwritingPresetId, true, 0, true);

            // Two presets, the first loaded and changed; one note.
            auto& m = *userPresets();
            while (m.getNumBanks() > 0)
                ASSERT_TRUE (m.deleteBank (0, true));
            ASSERT_TRUE (m.insertEmptyBank (0, "Presets", {}, true));
            juce::MemoryBlock content;
            core->saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);
            ASSERT_TRUE (m.insertPreset (0, -1, "Warm", 0, &content, true, true));
            ASSERT_TRUE (m.insertPreset (0, -1, "Bright", 0, &content, true, true));
            ASSERT_TRUE (core->loadPreset (m, 0, 0).wasOk());
            core->addScribble ("note", { 300, 300 }, 24.0f, true);
            noteId = core->getZorsSetup()->getScribbleIds().getLast();
            core->setParameterNormalisedValue (vq::ParamHandle ("mid_level"), 0.93f, true);
            ASSERT_TRUE (core->isStateDirty());

            editor = std::make_unique<Editor> (core.get());
            ASSERT_TRUE (zor::test::pumpMessagesUntil ([this] { return editor->getScribbleComponent (noteId) != nullptr; }));
            zor::test::pumpMessagesFor (20);

            dialogs.hold = true;
            destination = folder.getFile().getChildFile ("state.qvp");
        }

        void TearDown() override
        {
            editor.reset();
            core.reset();
        }

        ZorsToolbar& bar() const { return *editor->getToolbar(); }

        void click (const juce::String& name)
        {
            auto* button = dynamic_cast<juce::Button*> (bar().findChild (name));
            ASSERT_NE (button, nullptr) << name;
            if (name == "burger menu")
                button->onClick();
            else
                bar().buttonClicked (button);
        }

        /** Chooses an item of the menu just opened, by its text. */
        void choose (const juce::String& text)
        {
            ASSERT_FALSE (dialogs.menus.empty());
            auto* item = zor::test::findMenuItem (dialogs.menus.back(), text);
            ASSERT_NE (item, nullptr) << text;
            ASSERT_TRUE (dialogs.answerMenu (item->itemID)) << text;
        }

        ZorsScribbleComponent& note() const
        {
            auto* n = editor->getScribbleComponent (noteId);
            EXPECT_NE (n, nullptr);
            return *n;
        }

        /** What a late answer could have changed, the core's part while it lives. */
        juce::String everything() const
        {
            juce::String digest = databaseDigest (*userPresets());
            digest << "file " << (int) destination.exists() << "\n";

            if (core != nullptr)
            {
                auto* setup = core->getZorsSetup();
                digest << "source " << setup->getSourcePresetName() << " " << setup->getSourcePresetId()
                       << " dirty " << (int) core->isStateDirty()
                       << " mid " << setup->getParameter (vq::ParamHandle ("mid_level"))->getNormalisedValue() << "\n";

                for (const int id : setup->getScribbleIds())
                    digest << "note " << id << " " << setup->getScribble (id)->text << " " << setup->getScribble (id)->height
                           << "\n";
            }

            return digest;
        }

        zor::test::ToolbarDialogs dialogs;
        zor::test::TempFolder folder;
        std::unique_ptr<Core> core;
        std::unique_ptr<Editor> editor;
        int noteId = 0;
        juce::File destination;
    };

    ScriptedDialogs::Answer accepting (const juce::String& text = {})
    {
        ScriptedDialogs::Answer a;
        a.accepted = true;
        a.text = text;
        return a;
    }

    const std::vector<ClosedWithTheEditor::Case>& ClosedWithTheEditor::cases()
    {
        using T = ClosedWithTheEditor;
        static const std::vector<Case> table {
            { "BarConfirmation", Kind::question,
              [] (T& t) {
                  // SAVE AS over an existing name: the overwrite question; Yes would write.
                  t.click ("saveAsButton");
                  ASSERT_TRUE (t.dialogs.answerText (true, "Bright"));
              },
              [] (T&) { return accepting(); } },
            { "BarMessage", Kind::question,
              [] (T& t) {
                  // The reserved name: its message's OK would ask for the name again.
                  t.click ("saveAsButton");
                  ASSERT_TRUE (t.dialogs.answerText (true, "Initial Preset"));
                  ASSERT_TRUE (t.dialogs.latest (Kind::question)->title == "Reserved name");
              },
              [] (T&) { return accepting(); } },
            { "BarNameRequest", Kind::text,
              [] (T& t) { t.click ("saveAsButton"); },
              [] (T&) { return accepting ("Fresh"); } },
            { "BarPresetMenu", Kind::menu,
              [] (T& t) { t.click ("openMenuButton"); },
              [] (T&) { auto a = accepting(); a.item = ZorsToolbar::firstPresetItem + 1; return a; } },
            { "BarMainMenu", Kind::menu,
              [] (T& t) { t.click ("burger menu"); },
              [] (T& t) {
                  auto a = accepting();
                  a.item = zor::test::findMenuItem (t.dialogs.menus.back(), "Add Scribble")->itemID;
                  return a;
              } },
            { "BarFileChooser", Kind::files,
              [] (T& t) {
                  t.click ("burger menu");
                  t.choose ("Current state");
              },
              [] (T& t) { auto a = accepting(); a.files = { t.destination }; return a; } },
            { "NoteMenu", Kind::menu,
              [] (T& t) {
                  auto& n = t.note();
                  const juce::Point<float> at (4.0f, 4.0f);
                  n.mouseDown (zor::test::eventAt (n, at, zor::test::rightMouse, at, false));
                  n.mouseUp (zor::test::eventAt (n, at, zor::test::rightMouse, at, false));
              },
              [] (T&) { auto a = accepting(); a.item = ZorsScribbleComponent::hugeItem; return a; } },
            { "NoteText", Kind::text,
              [] (T& t) {
                  auto& n = t.note();
                  const juce::Point<float> at (4.0f, 4.0f);
                  n.mouseDoubleClick (zor::test::eventAt (n, at, zor::test::leftMouse, at, false, 2));
              },
              [] (T&) { return accepting ("late words"); } },
        };
        return table;
    }
}

TEST_P (ClosedWithTheEditor, TheAnswerReachesNothingAndNothingIsWritten)
{
    const auto& c = cases()[(size_t) std::get<0> (GetParam())];
    const bool coreGoesToo = std::get<1> (GetParam());

    const auto before = everything();
    c.open (*this);
    ASSERT_FALSE (HasFatalFailure());
    auto request = dialogs.latest (c.kind);
    ASSERT_NE (request, nullptr) << c.name << ": nothing was asked";
    ASSERT_TRUE (request->open) << c.name;
    const auto answer = c.answer (*this);
    const auto coreBefore = everything();

    editor.reset();
    EXPECT_FALSE (request->open) << "the dialog closes with the editor";
    EXPECT_FALSE (request->respond) << "its callback, which reaches the editor, is let go";
    EXPECT_EQ (dialogs.numOpen(), 0) << "nothing else stays open";

    if (coreGoesToo)
        core.reset();

    EXPECT_FALSE (dialogs.answer (c.kind, answer));
    zor::test::pumpMessagesFor (100);

    if (coreGoesToo)
    {
        // The database as the next instance finds it.
        core = zor::test::makeBuildCore();
        EXPECT_EQ (databaseDigest (*userPresets()) + "file " + juce::String ((int) destination.exists()) + "\n",
                   before.upToFirstOccurrenceOf ("source ", false, false));
    }
    else
    {
        EXPECT_EQ (everything(), coreBefore);
        EXPECT_EQ (databaseDigest (*userPresets()), before.upToFirstOccurrenceOf ("file ", false, false));
    }

    EXPECT_FALSE (destination.exists());
}

INSTANTIATE_TEST_SUITE_P (Dialogs, ClosedWithTheEditor,
                          ::testing::Combine (::testing::Range (0, (int) ClosedWithTheEditor::cases().size()),
                                              ::testing::Bool()),
                          [] (const ::testing::TestParamInfo<std::tuple<int, bool>>& info)
                          {
                              return std::string (ClosedWithTheEditor::cases()[(size_t) std::get<0> (info.param)].name)
                                     + (std::get<1> (info.param) ? "ThenTheCore" : "");
                          });

//==============================================================================
namespace
{
    juce::AlertWindow* alertOnTheDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                return alert;

        return nullptr;
    }
}

TEST (ClosedWithTheEditorWindow, SaveAsNameDialogLeavesTheDesktopWithTheEditor)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    auto core = zor::test::makeBuildCore();
    ASSERT_TRUE (Editor::areSpriteBoxesAvailable());
    vq::PluginResources::getInstance()->getPreferences()->set (ZorsResources::userScalePercentId, 100, 0, true);
    const int presets = userPresets()->getNumPresetsInBank (0);
    auto editor = std::make_unique<Editor> (core.get());
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->getPreferencesWindow()->setVisible (true);
    zor::test::pumpMessagesFor (30);

    auto* saveAs = dynamic_cast<juce::Button*> (editor->getToolbar()->findChild ("saveAsButton"));
    ASSERT_NE (saveAs, nullptr);
    editor->getToolbar()->buttonClicked (saveAs);
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([] { return alertOnTheDesktop() != nullptr; })) << "the name dialog never showed";
    juce::Component::SafePointer<juce::AlertWindow> alert (alertOnTheDesktop());
    alert->getTextEditor ("name")->setText ("never saved");

    editor.reset();
    EXPECT_EQ (alert.getComponent(), nullptr) << "the dialog is deleted with the editor";
    zor::test::pumpMessagesFor (100);
    EXPECT_EQ (alertOnTheDesktop(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << "no window of the editor's is left";
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_EQ (userPresets()->getNumPresetsInBank (0), presets);
}
