#pragma once

// A top bar on the editor base over a real core and the user preset database of the test's own
// data folder, with every dialog scripted: questions, messages, names, menus, file choosers,
// the clipboard and the desktop.

#include "ui/ZorsToolbar.h"

#include "UiTestSupport.h"

#include "plugin-core/PluginResources.h"
#include "product/ZorsResources.h"

#include <deque>
#include <optional>

namespace zor::test
{
    /** Scripted answers for everything the top bar asks; what was asked is recorded. Questions
        take the next of answers (else defaultAnswer), name requests the next of names (none:
        Cancel), file choosers the next of chosenFiles (none: cancelled), menus the next of
        menuAnswers (none: the menu stays open for choose()). */
    class ToolbarDialogs : public ScriptedDialogs
    {
    public:
        juce::String getClipboardText() override { return clipboard; }
        void setClipboardText (const juce::String& text) override { clipboard = text; }

        void openWithDesktop (const juce::File& file, std::function<void()> failed) override
        {
            opened.push_back (file);

            if (useRealDesktop)
                UserDialogs::openWithDesktop (file, std::move (failed));
        }

    protected:
        std::optional<Answer> automaticQuestion (const Question& question) override
        {
            asked.push_back (question);
            Answer a;
            a.accepted = true;

            if (question.cancelText.isNotEmpty())
            {
                a.accepted = defaultAnswer;

                if (! answers.empty())
                {
                    a.accepted = answers.front();
                    answers.pop_front();
                }
            }

            return a;
        }

        std::optional<Answer> automaticText (const TextRequest& request) override
        {
            nameRequests.push_back (request);
            Answer a;

            if (! names.empty())
            {
                a.accepted = names.front().has_value();
                a.text = names.front().value_or (juce::String());
                names.pop_front();
            }

            return a;
        }

        std::optional<Answer> automaticFiles (const FileRequest& request) override
        {
            fileRequests.push_back (request);
            Answer a;

            if (! chosenFiles.empty())
            {
                a.files = chosenFiles.front();
                chosenFiles.pop_front();
            }

            return a;
        }

    public:
        /** Questions (not messages) asked so far, as "title: message". */
        juce::StringArray questionTexts() const
        {
            juce::StringArray texts;
            for (const auto& q : asked)
                if (q.cancelText.isNotEmpty())
                    texts.add (q.title + ": " + q.message);
            return texts;
        }

        /** Messages (one button) shown so far, as "title: message". */
        juce::StringArray messageTexts() const
        {
            juce::StringArray texts;
            for (const auto& q : asked)
                if (q.cancelText.isEmpty())
                    texts.add (q.title + ": " + q.message);
            return texts;
        }

        std::vector<Question> asked;
        std::deque<bool> answers;
        bool defaultAnswer = true;
        std::vector<TextRequest> nameRequests;
        std::deque<std::optional<juce::String>> names;
        std::vector<FileRequest> fileRequests;
        std::deque<juce::Array<juce::File>> chosenFiles;
        juce::String clipboard;
        std::vector<juce::File> opened;
        bool useRealDesktop = false;
    };

    /** One item of a menu (its sub-menus included), found by its text. */
    inline const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    /** The texts of a menu's items, separators as "-", sub-menu items after their parent's. */
    inline juce::StringArray menuTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);
        return texts;
    }

    /** A core, the editor base with options of choice and a top bar 800 by 40 on it. */
    class ToolbarFixture : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            ASSERT_NE (manager(), nullptr);
            ASSERT_TRUE (manager()->isWritable());
        }

        void TearDown() override
        {
            juce::ModifierKeys::currentModifiers = {};
            toolbar.reset();
            EditorFixture::TearDown();
        }

        /** Builds (again) the bar on an editor with these options. */
        ZorsToolbar& makeToolbar (const ZorsEditor::Options& options = productOptions())
        {
            toolbar.reset();
            editor = std::make_unique<TestEditor> (core.get(), options);
            toolbar = std::make_unique<ZorsToolbar> (*editor);
            editor->addAndMakeVisible (*toolbar);
            toolbar->setBounds (0, 0, 800, 40);
            return *toolbar;
        }

        static ZorsEditor::Options productOptions()
        {
            return ZorsEditor::Options().withUndoRedoAtRight (true).withImportExport (true);
        }

        static vq::PresetManager* manager()
        {
            auto* resources = vq::PluginResources::getInstance();
            return resources != nullptr ? resources->getUserPresetManager() : nullptr;
        }

        /** Replaces the user database's banks with one bank "Presets" holding these names
            (an empty name makes an empty slot), each with the current state as content. */
        void useBank (const juce::StringArray& names)
        {
            auto& m = *manager();
            while (m.getNumBanks() > 0)
                ASSERT_TRUE (m.deleteBank (0, true));
            ASSERT_TRUE (m.insertEmptyBank (0, "Presets", {}, true));
            addBank (0, names);
        }

        void addBank (int bank, const juce::StringArray& names, const juce::String& bankName = "Presets")
        {
            auto& m = *manager();
            if (bank >= m.getNumBanks())
                ASSERT_TRUE (m.insertEmptyBank (bank, bankName, {}, true));

            juce::MemoryBlock content;
            core->saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);

            for (const auto& name : names)
            {
                if (name.isEmpty())
                    ASSERT_TRUE (m.insertEmptyPreset (bank, -1, true));
                else
                    ASSERT_TRUE (m.insertPreset (bank, -1, name, 0, &content, true, true));
            }
        }

        juce::Button& button (const juce::String& name)
        {
            auto* b = dynamic_cast<juce::Button*> (toolbar->findChild (name));
            EXPECT_NE (b, nullptr) << name;
            return *b;
        }

        /** What a click does, then the message loop until every scripted answer is through. */
        void click (const juce::String& name)
        {
            auto& b = button (name);
            if (name == "burger menu")
                b.onClick();
            else
                toolbar->buttonClicked (&b);
            EXPECT_TRUE (dialogs.settle()) << "the answers to what " << name << " asked did not all arrive";
        }

        /** Chooses an enabled item of the last menu while it is open, then lets the answers
            that follow through. */
        bool choose (const juce::String& text)
        {
            if (dialogs.menus.empty())
                return false;
            auto* item = findMenuItem (dialogs.menus.back(), text);
            if (item == nullptr || ! item->isEnabled || ! dialogs.answerMenu (item->itemID))
                return false;
            EXPECT_TRUE (dialogs.settle()) << "the answers after " << text << " did not all arrive";
            return true;
        }

        juce::String sourceName() const { return core->getSetup()->getSourcePresetName(); }
        juce::String sourceId() const { return core->getSetup()->getSourcePresetId(); }

        void setParameter (const juce::String& id, float normalised)
        {
            core->setParameterNormalisedValue (vq::ParamHandle (id), normalised, true);
        }

        float parameter (const juce::String& id) const
        {
            return core->getSetup()->getParameter (vq::ParamHandle (id))->getNormalisedValue();
        }

        ToolbarDialogs dialogs;
        std::unique_ptr<ZorsToolbar> toolbar;
    };
}
