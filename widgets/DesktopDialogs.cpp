/*
 * Sends alerts and file or folder requests to the desktop, through a replaceable DesktopDialogs
 * object or the free functions. Opening and revealing both end in the string overload of
 * openWithDesktop, which starts xdg-open and leaves a background thread to wait for its exit
 * status.
 */
#include "DesktopDialogs.h"

#include "framework/base/LambdaThread.h"

#include <memory>

namespace vq
{
    namespace
    {
        class DefaultDesktopDialogs : public DesktopDialogs
        {
        public:
            void showMessageAsync (const juce::String& title, const juce::String& message, juce::Component* associated) override
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message, "OK", associated, nullptr);
            }

            // The result is dropped, so a folder that does not exist simply shows nothing.
            void revealInFileManager (const juce::File& fileOrFolder) override
            {
                revealWithDesktop (fileOrFolder);
            }
        };

        // Not owned and not locked: whoever installs dialogs must call set(nullptr) before
        // destroying them.
        DesktopDialogs* installedDialogs = nullptr;
    }

    DesktopDialogs& DesktopDialogs::get()
    {
        static DefaultDesktopDialogs defaultDialogs;
        return installedDialogs != nullptr ? *installedDialogs : defaultDialogs;
    }

    void DesktopDialogs::set (DesktopDialogs* dialogs) noexcept
    {
        installedDialogs = dialogs;
    }

    bool openWithDesktop (const juce::String& fileFolderOrUrl, std::function<void()> failedLater)
    {
        // Shared because the lambda is stored in a copyable std::function, which a ChildProcess
        // could not be captured in by value; it also keeps the process object alive after this
        // function returns.
        auto process = std::make_shared<juce::ChildProcess>();

        if (! process->start (juce::StringArray { "xdg-open", fileFolderOrUrl }, 0))
            return false;

        // Reap the helper when it ends, without keeping the program from quitting. Its exit
        // status says whether anything opened it (a helper that cannot be run at all ends
        // with a failure status too).
        LambdaThreadLauncher::LaunchRequest request;
        request.name = "xdg-open";
        request.timeoutMs = 1000;
        request.function = [process, failedLater]
        {
            // Polls every 50 ms so that a request to stop the thread is noticed soon. In that case
            // it leaves without calling failedLater.
            while (process->isRunning())
            {
                if (juce::Thread::currentThreadShouldExit())
                    return;

                juce::Thread::sleep (50);
            }

            if (process->getExitCode() != 0 && failedLater)
                juce::MessageManager::callAsync (failedLater);
        };
        LambdaThreadLauncher::getInstance().launch (request);
        return true;
    }

    bool openWithDesktop (const juce::File& fileOrFolder, std::function<void()> failedLater)
    {
        if (! fileOrFolder.exists())
            return false;

        // Passing a String selects the other overload. The full path also does not depend on the
        // helper's working directory.
        return openWithDesktop (fileOrFolder.getFullPathName(), std::move (failedLater));
    }

    bool revealWithDesktop (const juce::File& fileOrFolder)
    {
        // File managers cannot be asked through xdg-open to select a file: open its folder.
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();

        if (! folder.isDirectory())
            return false;

        // No callback is given, so a failure after the helper has started goes unreported.
        return openWithDesktop (folder, {});
    }
}
