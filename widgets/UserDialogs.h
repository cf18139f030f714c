#pragma once

// The seam through which editors ask the user things: confirmations, messages, a line of
// text and popup menus. The default shows JUCE alert windows; tests install scripted answers.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vq
{
    /** Asks the user through modal alert windows that never block the caller. Each request
        returns a handle that owns the open dialog: deleting the handle closes the dialog at once
        and its callback is then never called. Message thread only. */
    class UserDialogs
    {
    public:
        /** An open dialog; deleting it dismisses the dialog without an answer. */
        class Pending
        {
        public:
            virtual ~Pending() = default;
        };

        /** What a text request shows. */
        struct TextRequest
        {
            juce::String title, message;
            juce::String fieldName = "text";
            juce::String initialText;
            int maxLength = 0;                  ///< 0: no limit
            juce::String okText = "OK", cancelText = "Cancel";
            juce::LookAndFeel* lookAndFeel = nullptr;
            juce::Component* associated = nullptr;
        };

        /** What a question or a message shows (a message has no cancel text). */
        struct Question
        {
            juce::String title, message;
            juce::String okText = "OK", cancelText;
            juce::LookAndFeel* lookAndFeel = nullptr;
            juce::Component* associated = nullptr;
        };

        using TextCallback = std::function<void (bool accepted, const juce::String& text)>;
        using AnswerCallback = std::function<void (bool accepted)>;

        virtual ~UserDialogs() = default;

        /** A line of text: OK (Return) answers true with the field's text, Cancel (Escape) false. */
        virtual std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) = 0;

        /** A question with an OK (Return) and a cancel (Escape) button, or a message with its OK
            button only (the answer is then always true). */
        virtual std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) = 0;

        /** Shows a popup menu and waits for the choice (0: dismissed). */
        virtual int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;

        /** The dialogs in use: the installed ones, else JUCE alert windows. */
        static UserDialogs& get();

        /** Installs dialogs (not owned); null restores the default. */
        static void set (UserDialogs* dialogs) noexcept;
    };
}
