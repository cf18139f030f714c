#pragma once

// The seam through which editors ask the user things and reach the desktop: confirmations,
// messages, a line of text, popup menus, file choosers, the clipboard and opening files with
// the desktop's applications. The default shows JUCE's windows; tests install scripted answers.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vq
{
    /** Asks the user through modal alert windows. The asynchronous requests never block the
        caller: each returns a handle that owns the open dialog, and deleting the handle closes
        the dialog at once, its callback then never called. The modal forms (askModal,
        askTextModal, showMenu) run a nested loop and return the answer. The operations with a
        body here are the real ones; scripted dialogs override what a test needs to see.
        Message thread only. */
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

        /** What a file chooser shows. */
        struct FileRequest
        {
            juce::String title;
            /** The folder to start in, or a file in it to propose. */
            juce::File initialFile;
            /** Wildcard patterns such as "*.qvp"; empty for every file. */
            juce::String filters;
            /** juce::FileBrowserComponent flags: open or save, files or folders, several. */
            int flags = 0;
        };

        using TextCallback = std::function<void (bool accepted, const juce::String& text)>;
        using AnswerCallback = std::function<void (bool accepted)>;
        /** The chosen files; empty when the chooser was cancelled. */
        using FilesCallback = std::function<void (const juce::Array<juce::File>& chosen)>;

        virtual ~UserDialogs() = default;

        /** A line of text: OK (Return) answers true with the field's text, Cancel (Escape) false. */
        virtual std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) = 0;

        /** A question with an OK (Return) and a cancel (Escape) button, or a message with its OK
            button only (the answer is then always true). */
        virtual std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) = 0;

        /** Shows a popup menu and waits for the choice (0: dismissed). */
        virtual int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;

        /** A question or a message as ask() shows it, run modally: true for the OK button (and
            always for a message), false for the cancel button. */
        virtual bool askModal (const Question& question);

        /** A line of text as askText() shows it, run modally: true for OK, with the field's
            text in text; false for Cancel. */
        virtual bool askTextModal (const TextRequest& request, juce::String& text);

        /** The desktop's own message box with one OK button. */
        virtual void showNativeMessage (const juce::String& title, const juce::String& message);

        /** Shows a popup menu and returns at once; the chosen item's action runs later. */
        virtual void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options);

        /** Opens a file chooser and returns at once; the callback gets the choice later. */
        virtual void chooseFiles (const FileRequest& request, FilesCallback callback);

        virtual juce::String getClipboardText();
        virtual void setClipboardText (const juce::String& text);

        /** Opens a file or a folder with the desktop's application for it (see
            openWithDesktop). failed runs on the message thread, at once or later, when nothing
            could open it. */
        virtual void openWithDesktop (const juce::File& fileOrFolder, std::function<void()> failed);

        /** The dialogs in use: the installed ones, else JUCE alert windows. */
        static UserDialogs& get();

        /** Installs dialogs (not owned); null restores the default. */
        static void set (UserDialogs* dialogs) noexcept;
    };
}
