#pragma once

// A top bar on the editor base over a real core and the user preset database of the test's own
// data folder, with every dialog scripted: questions, messages, names, menus, file choosers,
// the clipboard and the desktop.

#include "ui/ZorsToolbar.h"

#include "UiTestSupport.h"

#include "framework/core/PluginResources.h"
#include "product/ZorsResources.h"

#include <deque>
#include <optional>

namespace zor::test
{
    /** Scripted answers for everything the top bar asks; what was asked is recorded. */
    class ToolbarDialogs : public ScriptedDialogs
    {
    public:
        bool askModal (const Question& question) override
        {
            asked.push_back (question);

            if (question.cancelText.isEmpty())
                return true;

            if (answers.empty())
                return defaultAnswer;

            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        }

        bool askTextModal (const TextRequest& request, juce::String& text) override
        {
            nameRequests.push_back (request);

            if (names.empty())
                return false;

            const auto answer = names.front();
            names.pop_front();
            text = answer.value_or (juce::String());
            return answer.has_value();
        }

        void showNativeMessage (const juce::String& title, const juce::String& message) override
        {
            nativeMessages.add (title + ": " + message);
        }

        void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
        {
            asyncMenus.push_back (menu);
        }

        std::unique_ptr<Pending> chooseFiles (const FileRequest& request, FilesCallback callback) override
        {
            fileRequests.push_back (request);
            juce::Array<juce::File> chosen;

            if (! chosenFiles.empty())
            {
                chosen = chosenFiles.front();
                chosenFiles.pop_front();
            }

            callback (chosen);
            return {};
        }

        juce::String getClipboardText() override { return clipboard; }
        void setClipboardText (const juce::String& text) override { clipboard = text; }

        void openWithDesktop (const juce::File& file, std::function<void()> failed) override
        {
            opened.push_back (file);

            if (useRealDesktop)
                UserDialogs::openWithDesktop (file, std::move (failed));
        }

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
        juce::StringArray nativeMessages;
        std::vector<juce::PopupMenu> asyncMenus;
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

        /** What a click does, without the message loop in between. */
        void click (const juce::String& name)
        {
            auto& b = button (name);
            if (name == "burger menu")
                b.onClick();
            else
                toolbar->buttonClicked (&b);
        }

        /** Runs the action of an item of the last main menu. */
        bool choose (const juce::String& text)
        {
            if (dialogs.asyncMenus.empty())
                return false;
            auto* item = findMenuItem (dialogs.asyncMenus.back(), text);
            if (item == nullptr || ! item->isEnabled || ! item->action)
                return false;
            item->action();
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
