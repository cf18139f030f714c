#pragma once

// The panel over temporary preset databases and the product's real core, with scripted dialogs
// that record every question, name request, menu, chooser and clipboard access.

#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "presets/PresetManager.h"
#include "presets/panel/PluginPresetManagerComponent.h"
#include "product/Core.h"
#include "widgets/UserDialogs.h"

#include "support/TestSupport.h"

#include "product/ProductTestSupport.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace zor::test
{
    /** Answers from scripts: questions "Yes" unless told otherwise, names as proposed unless
        told otherwise, menus by item text, choosers by a queued file. Every answer arrives
        later, from the message queue, and only while the request's handle lives; requests of
        the kinds in holdKinds stay open until answerHeld(). */
    class PanelDialogs : public vq::UserDialogs
    {
    public:
        PanelDialogs()  { vq::UserDialogs::set (this); }
        ~PanelDialogs() override { vq::UserDialogs::set (nullptr); }

        std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) override
        {
            nameRequests.push_back (request);
            std::optional<juce::String> answer = request.initialText;

            if (! names.empty())
            {
                answer = names.front();
                names.pop_front();
            }

            return request_ ("name request", [callback, answer] { callback (answer.has_value(), answer.value_or (juce::String())); });
        }

        std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) override
        {
            asked.push_back (question);
            bool answer = true;

            if (question.cancelText.isNotEmpty() && ! answers.empty())
            {
                answer = answers.front();
                answers.pop_front();
            }

            return request_ (question.cancelText.isEmpty() ? "message" : "confirmation", [callback, answer] { callback (answer); });
        }

        using vq::UserDialogs::showMenu;

        std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                                           MenuCallback callback) override
        {
            menus.push_back (menu);
            const auto* item = findItem (menu, nextChoice());
            const int chosen = item != nullptr && item->isEnabled ? item->itemID : 0;
            return request_ ("popup menu", [callback, chosen] { callback (chosen); });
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

            return request_ ("file chooser", [callback, chosen] { callback (chosen); });
        }

        /** Whether every answer sent has arrived or was dropped. */
        bool settled() const { return counts->inFlight == 0; }

        /** Sends the answers of the held requests; returns how many of them were still open. */
        int answerHeld()
        {
            int open = 0;

            for (auto& request : held)
            {
                open += request->open ? 1 : 0;
                send_ (request);
            }

            held.clear();
            return open;
        }

        /** Whether a request is open: asked and neither answered nor closed by its handle. */
        bool anyOpen() const
        {
            return std::any_of (requests.begin(), requests.end(), [] (const auto& r) { return r->open; });
        }

        /** The kinds of the requests, in order ("confirmation", "message", "name request",
            "popup menu", "file chooser"). */
        juce::StringArray kinds() const
        {
            juce::StringArray all;

            for (const auto& r : requests)
                all.add (r->kind);

            return all;
        }

        /** Whether a request held for answerHeld() is still open. */
        bool anyHeldOpen() const
        {
            return std::any_of (held.begin(), held.end(), [] (const auto& r) { return r->open; });
        }

        int answered() const { return counts->answered; }
        int dropped() const { return counts->dropped; }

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
        /** Kinds of requests that wait for answerHeld() (see kinds()). */
        juce::StringArray holdKinds;

    private:
        struct Counts
        {
            int inFlight = 0, answered = 0, dropped = 0;
        };

        struct Request
        {
            juce::String kind;
            std::function<void()> answer;
            bool open = true;
        };

        struct Handle : Pending
        {
            explicit Handle (std::shared_ptr<Request> r) : request (std::move (r)) {}
            ~Handle() override { request->open = false; }
            bool isOpen() const override { return request->open; }
            std::shared_ptr<Request> request;
        };

        std::unique_ptr<Pending> request_ (const juce::String& kind, std::function<void()> answer)
        {
            auto request = std::make_shared<Request>();
            request->kind = kind;
            request->answer = std::move (answer);
            requests.push_back (request);

            if (holdKinds.contains (kind))
                held.push_back (request);
            else
                send_ (request);

            return std::make_unique<Handle> (request);
        }

        /** The answer goes through the message queue, as a real dialog's would; a handle
            deleted meanwhile drops it. */
        void send_ (const std::shared_ptr<Request>& request)
        {
            auto c = counts;
            ++c->inFlight;
            juce::MessageManager::callAsync ([c, request]
            {
                --c->inFlight;

                if (! request->open)
                {
                    ++c->dropped;
                    return;
                }

                request->open = false;
                ++c->answered;
                auto answer = std::move (request->answer);
                answer();
            });
        }

        std::shared_ptr<Counts> counts = std::make_shared<Counts>();
        std::vector<std::shared_ptr<Request>> requests, held;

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

        /** Runs the message loop until every scripted answer sent has arrived (or was dropped). */
        [[nodiscard]] bool settle()
        {
            return pumpMessagesUntil ([this] { return dialogs.settled(); });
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
