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

        int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override { menus.push_back (menu); return 0; }
        void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override { menus.push_back (menu); }

        /** Runs the action of the item of the last menu with that text. */
        bool choose (const juce::String& text)
        {
            if (menus.empty())
                return false;

            for (juce::PopupMenu::MenuItemIterator it (menus.back(), true); it.next();)
            {
                auto& item = it.getItem();
                if (item.text == text && item.isEnabled && item.action)
                {
                    item.action();
                    return true;
                }
            }

            return false;
        }

        vq::UserDialogs& real;
        std::vector<juce::PopupMenu> menus;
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
