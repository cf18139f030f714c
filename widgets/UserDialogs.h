#pragma once

// The seam through which editors ask the user things and reach the desktop: confirmations,
// messages, a line of text, popup menus, file choosers, the clipboard and opening files with
// the desktop's applications. The default shows JUCE's windows; tests install scripted answers.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vq
{
    /** Asks the user through alert windows, popup menus and file choosers, never in a nested
        loop: every request returns at once with a handle that owns the open dialog, and the
        answer reaches the callback later, on the message thread, while the handle lives.
        Deleting the handle closes the dialog at once and drops the answer, so a component that
        keeps the handles of what it asked can be deleted at any moment (a host closing the
        window). A callback never runs before its request has returned; it may delete its own
        handle and ask the next question. The operations with a body here are the real ones;
        scripted dialogs override what a test needs to see. Message thread only. */
    class UserDialogs
    {
    public:
        /** An open dialog; deleting it dismisses the dialog without an answer. */
        class Pending
        {
        public:
            virtual ~Pending() = default;

            /** False once the dialog has closed (answered or dismissed). */
            virtual bool isOpen() const { return true; }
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
        /** The chosen item's id; 0 when the menu was dismissed. */
        using MenuCallback = std::function<void (int chosenItemId)>;
        /** The chosen files; empty when the chooser was cancelled. */
        using FilesCallback = std::function<void (const juce::Array<juce::File>& chosen)>;

        virtual ~UserDialogs() = default;

        /** A line of text: OK (Return) answers true with the field's text, Cancel (Escape) false. */
        virtual std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) = 0;

        /** A question with an OK (Return) and a cancel (Escape) button, or a message with its OK
            button only (the answer is then always true). */
        virtual std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) = 0;

        /** Shows a popup menu; the callback hears the chosen item's id (0: dismissed). The
            items' own actions are never run: the caller acts on the id it hears. */
        virtual std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                                   MenuCallback callback) = 0;

        /** Opens a file chooser; the callback hears the choice. */
        virtual std::unique_ptr<Pending> chooseFiles (const FileRequest& request, FilesCallback callback);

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

    /** The dialogs one object has open. Each request's handle is kept here, so deleting the
        owner closes them and drops their answers. Declare it after everything its dialogs use
        (look-and-feels, the objects their callbacks reach), so that it goes first. Message
        thread only. */
    class OpenDialogs
    {
    public:
        OpenDialogs() = default;
        ~OpenDialogs() { closeAll(); }

        /** Keeps the handle of a request just made (null is ignored); handles of dialogs that
            have closed are let go. */
        void keep (std::unique_ptr<UserDialogs::Pending> pending);

        /** Closes every dialog kept, without answers. */
        void closeAll();

        /** Whether any dialog kept is still open. */
        bool anyOpen() const;

    private:
        std::vector<std::unique_ptr<UserDialogs::Pending>> pending;

        JUCE_DECLARE_NON_COPYABLE (OpenDialogs)
    };

    /** Repaints every window of ours that lies under a screen area, such as the one a dialog
        covered until it closed: without a compositor, no one else does it for us. */
    void repaintWindowsUnder (juce::Rectangle<int> screenArea, const juce::Component* except = nullptr);

    /** Makes a dialog window repaint our windows under it whenever it is hidden or deleted
        (see repaintWindowsUnder), for windows that do not go through the seam: dialog windows,
        the file chooser's own box. The watch ends with the window. Message thread only. */
    void repaintUnderWhenClosed (juce::Component& dialogWindow);
}
