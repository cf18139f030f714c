#pragma once

// The panel over temporary preset databases and the product's real core, with scripted dialogs
// that record every question, name request, menu, chooser and clipboard access.

#include "framework/core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "presets/PresetManager.h"
#include "presets/panel/PluginPresetManagerComponent.h"
#include "product/Core.h"
#include "widgets/UserDialogs.h"

#include "product/ProductTestSupport.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace zor::test
{
    /** Answers from scripts: questions "Yes" unless told otherwise, names as proposed unless
        told otherwise, menus by item text, choosers by a queued file. */
    class PanelDialogs : public vq::UserDialogs
    {
    public:
        PanelDialogs()  { vq::UserDialogs::set (this); }
        ~PanelDialogs() override { vq::UserDialogs::set (nullptr); }

        std::unique_ptr<Pending> askText (const TextRequest&, TextCallback) override { ADD_FAILURE() << "asynchronous text"; return {}; }
        std::unique_ptr<Pending> ask (const Question&, AnswerCallback) override       { ADD_FAILURE() << "asynchronous question"; return {}; }

        bool askModal (const Question& question) override
        {
            asked.push_back (question);

            if (question.cancelText.isEmpty() || answers.empty())
                return true;

            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        }

        bool askTextModal (const TextRequest& request, juce::String& text) override
        {
            nameRequests.push_back (request);
            std::optional<juce::String> answer = request.initialText;

            if (! names.empty())
            {
                answer = names.front();
                names.pop_front();
            }

            text = answer.value_or (juce::String());
            return answer.has_value();
        }

        int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
        {
            menus.push_back (menu);
            const auto* item = findItem (menu, nextChoice());
            return item != nullptr && item->isEnabled ? item->itemID : 0;
        }

        std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                           MenuCallback callback) override
        {
            const int answer = showMenu (menu, options);
            if (callback)
                callback (answer);
            return {};
        }

        void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
        {
            menus.push_back (menu);
            const auto* item = findItem (menu, nextChoice());

            if (item != nullptr && item->isEnabled && item->action)
                item->action();
        }

        std::unique_ptr<Pending> chooseFiles (const FileRequest& request, FilesCallback callback) override
        {
            fileRequests.push_back (request);
            juce::Array<juce::File> chosen;

            if (! chosenFiles.empty())
            {
                chosen.add (chosenFiles.front());
                chosenFiles.pop_front();
            }

            callback (chosen);
            return {};
        }

        juce::String getClipboardText() override { return clipboard; }
        void setClipboardText (const juce::String& text) override { clipboard = text; }

        /** The item of the text anywhere in the menu, sub-menus included. */
        static const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                    return &it.getItem();

            return nullptr;
        }

        /** Every item text of the menu, sub-menus followed by their items, "-" for separators. */
        static juce::StringArray itemTexts (const juce::PopupMenu& menu)
        {
            juce::StringArray texts;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);

            return texts;
        }

        juce::StringArray askedTitles() const
        {
            juce::StringArray titles;

            for (const auto& q : asked)
                titles.add (q.title);

            return titles;
        }

        std::vector<Question> asked;
        std::deque<bool> answers;
        std::vector<TextRequest> nameRequests;
        std::deque<std::optional<juce::String>> names;
        std::vector<juce::PopupMenu> menus;
        std::deque<juce::String> menuChoices;
        std::vector<FileRequest> fileRequests;
        std::deque<juce::File> chosenFiles;
        juce::String clipboard;

    private:
        juce::String nextChoice()
        {
            if (menuChoices.empty())
                return {};

            auto choice = menuChoices.front();
            menuChoices.pop_front();
            return choice;
        }
    };

    /** A product core, a temporary user database of its own (fixed or free slot counts) and a
        panel over it, laid out 300 by 600. */
    class PanelFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            useBuildSharedData();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            processor.reset (createPluginFilter());
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            core = dynamic_cast<Core*> (processor.get());
            ASSERT_NE (core, nullptr) << vq::PluginResources::getInitialisationError();
            prefs().set (vq::PluginResources::confirmOverwritingPresetId, true, 0, false);
            prefs().set (vq::PluginResources::lastDialogDirectoryId, folder.getFullPathName(), 0, false);
        }

        void TearDown() override
        {
            panel.reset();
            manager.reset();
            core = nullptr;
            processor.reset();
            folder.deleteRecursively();
        }

        static vq::PreferencesSet& prefs() { return *vq::PluginResources::getInstance()->getPreferences(); }
        static juce::String productName() { return vq::PluginResources::getInstance()->getUserPresetManager()->getProductName(); }

        /** A fresh database; banks given as lists of preset names ("" for an empty slot). */
        void makeDatabase (int fixedSlots, std::initializer_list<std::pair<const char*, std::vector<const char*>>> banks)
        {
            panel.reset();
            manager.reset();
            databaseFile = folder.getChildFile ("user" + juce::String (++databases) + ".db");
            ASSERT_TRUE (vq::PresetManager::createDatabase (databaseFile));
            manager = std::make_unique<vq::PresetManager> (productName(), fixedSlots, databaseFile);
            ASSERT_TRUE (manager->open (true, false)) << manager->getLastError();

            for (const auto& [bankName, presets] : banks)
            {
                const int bank = manager->getNumBanks();
                ASSERT_TRUE (manager->insertEmptyBank (bank, bankName, {}, false));

                for (int slot = 0; slot < (int) presets.size(); ++slot)
                {
                    if (fixedSlots <= 0)
                    {
                        ASSERT_TRUE (manager->insertEmptyPreset (bank, slot, false));
                    }

                    if (juce::String (presets[(size_t) slot]).isNotEmpty())
                    {
                        ASSERT_TRUE (core->savePreset (*manager, bank, slot, presets[(size_t) slot]));
                    }
                }
            }

            core->setPresetSource ({}, {}, {}, false);
            // A new database: what an earlier panel remembered does not apply to it.
            core->uiProperties.clear();
        }

        /** The panel over the database (and the given factory manager), laid out. */
        void makePanel (vq::PresetManager* factory = nullptr)
        {
            panel = std::make_unique<vq::PluginPresetManagerComponent> ("panel", core, 0, manager.get(), factory);
            panel->setSize (300, 600);
        }

        /** Bank names with their presets, "Bank[a b - ]" ("-" for an empty slot). */
        juce::String describe() const
        {
            juce::String out;

            for (int b = 0; b < manager->getNumBanks(); ++b)
            {
                out << manager->getBankName (b) << "[";

                for (int p = 0; p < manager->getNumPresetsInBank (b); ++p)
                    out << (manager->isPresetEmpty (b, p) ? juce::String ("-") : manager->getPresetName (b, p)) << " ";

                out = out.trimEnd() + "]";
            }

            return out;
        }

        int shownBank() const { return panel->getPresetListModel().bankIndex; }
        int highlightedSlot() const { return panel->getPresetList().getSelectedRow(); }

        /** A preset of the database written as a ".qvp" file. */
        juce::File writePresetFile (int bank, int slot, const juce::String& fileName)
        {
            std::unique_ptr<juce::XmlElement> xml (manager->createPresetXml (bank, slot, false));
            const auto file = folder.getChildFile (fileName);
            EXPECT_TRUE (xml != nullptr && xml->writeTo (file));
            return file;
        }

        juce::File writeBankFile (int bank, const juce::String& fileName)
        {
            std::unique_ptr<juce::XmlElement> xml (manager->createBankXml (manager->getBankId (bank), false));
            const auto file = folder.getChildFile (fileName);
            EXPECT_TRUE (xml != nullptr && xml->writeTo (file));
            return file;
        }

        juce::File writeTextFile (const juce::String& fileName, const juce::String& text)
        {
            const auto file = folder.getChildFile (fileName);
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        /** The middle of a row of a list, in the list's coordinates, moved by a fraction of the
            row height (negative: above the middle). */
        static juce::Point<int> rowPoint (juce::ListBox& list, int row, float offset = 0.0f)
        {
            const auto area = list.getRowPosition (row, true);
            return { area.getCentreX(), area.getCentreY() + juce::roundToInt (offset * (float) area.getHeight()) };
        }

        /** A click on a row as the list delivers it to its model: in the row's coordinates. */
        static juce::MouseEvent rowEvent (juce::ListBox& list, int row, juce::Point<int> inRow, int mods, int clicks = 1)
        {
            auto* rowComponent = list.getComponentForRowNumber (row);
            auto& target = rowComponent != nullptr ? *rowComponent : static_cast<juce::Component&> (list);
            const auto p = inRow.toFloat();
            return mouseEventFor (target, p, juce::ModifierKeys (mods), p, false, clicks);
        }

        juce::File folder = [] {
            auto f = juce::File::createTempFile ("panel");
            f.createDirectory();
            return f;
        }();
        PanelDialogs dialogs;
        std::unique_ptr<juce::AudioProcessor> processor;
        Core* core = nullptr;
        std::unique_ptr<vq::PresetManager> manager;
        std::unique_ptr<vq::PluginPresetManagerComponent> panel;
        juce::File databaseFile;
        int databases = 0;
    };
}
