#pragma once

// The one seam between the framework's windows and the desktop: alerts and the file manager.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vq
{
    /** Everything the editor shell hands to the desktop. The default shows real JUCE alert
        windows and opens folders with xdg-open; tests install their own to see what would be
        shown. Message thread only. */
    class DesktopDialogs
    {
    public:
        virtual ~DesktopDialogs() = default;

        /** An alert without icon: the title, the message and one "OK" button; returns at once.
            associated (may be null) is the component the alert belongs to. */
        virtual void showMessageAsync (const juce::String& title, const juce::String& message,
                                       juce::Component* associated) = 0;

        /** Shows a folder, or the folder holding a file, in the user's file manager. */
        virtual void revealInFileManager (const juce::File& fileOrFolder) = 0;

        /** The dialogs in use: the installed ones, else the default. */
        static DesktopDialogs& get();

        /** Installs dialogs (not owned); null restores the default. */
        static void set (DesktopDialogs* dialogs) noexcept;
    };

    /** Hands a file, folder or URL to the desktop's default application: "xdg-open" (found
        through PATH) started with it as its one argument, never through a shell, and reaped in
        the background. Returns whether the helper was started; when it ends with a failure
        (nothing can open it, or there is no helper), failedLater runs on the message thread.
        Callers check what they pass. */
    bool openWithDesktop (const juce::String& fileFolderOrUrl, std::function<void()> failedLater = {});

    /** Opens the folder (for a file: the folder holding it) with the desktop's file manager:
        "xdg-open" started with an argument list, so no shell ever reads the path. Returns
        whether the helper was started; nothing happens when the folder does not exist. */
    bool revealWithDesktop (const juce::File& fileOrFolder);

    /** Opens a file or a folder with the desktop's application for it: "xdg-open" (found
        through PATH) started with the path as its one argument, never through a shell, so
        quotes or "$(...)" in a path are only characters of a name. False when the file does
        not exist or the helper could not be started; when it ends with a failure (nothing
        can open the file, or there is no helper at all), failedLater runs on the message
        thread. */
    bool openWithDesktop (const juce::File& fileOrFolder, std::function<void()> failedLater);
}
