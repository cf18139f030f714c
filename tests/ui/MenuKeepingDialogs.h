#pragma once

// The real dialogs with the menus kept for the test instead of shown.

#include "widgets/UserDialogs.h"

#include <vector>

namespace zor::test
{
    /** The real dialogs, with the menus kept for the test instead of shown. */
    class MenuKeepingDialogs : public vq::UserDialogs
    {
    public:
        explicit MenuKeepingDialogs (vq::UserDialogs& realDialogs) : real (realDialogs) {}

        std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) override
        {
            return real.askText (request, std::move (callback));
        }

        std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) override
        {
            return real.ask (question, std::move (callback));
        }

        std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                                           MenuCallback callback) override
        {
            menus.push_back (menu);
            auto handle = std::make_unique<Handle>();
            callbacks.push_back ({ std::move (callback), handle->open });
            return handle;
        }

        /** Answers the last menu with the item of that text, as a click on it would, while the
            menu's handle lives. */
        bool choose (const juce::String& text)
        {
            if (menus.empty() || ! *callbacks.back().open)
                return false;

            for (juce::PopupMenu::MenuItemIterator it (menus.back(), true); it.next();)
            {
                auto& item = it.getItem();
                if (item.text == text && item.isEnabled && item.subMenu == nullptr)
                {
                    *callbacks.back().open = false;
                    if (auto callback = callbacks.back().callback)
                        callback (item.itemID);
                    return true;
                }
            }

            return false;
        }

        vq::UserDialogs& real;
        std::vector<juce::PopupMenu> menus;

    private:
        struct Handle : Pending
        {
            ~Handle() override { *open = false; }
            bool isOpen() const override { return *open; }
            std::shared_ptr<bool> open = std::make_shared<bool> (true);
        };

        struct Asked
        {
            MenuCallback callback;
            std::shared_ptr<bool> open;
        };

        std::vector<Asked> callbacks;
    };


    /** The texts of a menu's items, submenus' included. */
    inline juce::StringArray menuItemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            texts.add (it.getItem().text);
        return texts;
    }
}
