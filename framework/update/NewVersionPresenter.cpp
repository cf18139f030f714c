#include "framework/update/NewVersionPresenter.h"

#include "framework/base/LambdaThread.h"
#include "framework/update/NewVersionAvailableComponent.h"
#include "framework/update/UpdateService.h"

namespace vq
{
    namespace
    {
        /** The modal window the new-version notice is shown in; it deletes itself (and its
            content) when its modal state ends. */
        class NewVersionDialogWindow : public juce::DocumentWindow
        {
        public:
            NewVersionDialogWindow (const juce::String& title, int titleBarButtons)
                : juce::DocumentWindow (title, juce::Colour::fromRGB (0x5a, 0x5a, 0x5a), titleBarButtons, true)
            {
                setUsingNativeTitleBar (true);
            }

            void closeButtonPressed() override
            {
                exitModalState (0);
            }
        };

        class DefaultPresenter : public NewVersionPresenter
        {
        public:
            void showDialog (std::unique_ptr<NewVersionAvailableComponent> content, juce::Component* centreAround) override
            {
                showModalDialog (std::move (content), centreAround);
            }

            void openInBrowser (const juce::URL& url) override
            {
                openUrlWithDesktop (url.toString (true));
            }

            void closeDialog (int result) override
            {
                exitCurrentModalState (result);
            }
        };

        NewVersionPresenter* installedPresenter = nullptr;
    }

    NewVersionPresenter& NewVersionPresenter::get()
    {
        static DefaultPresenter defaultPresenter;
        return installedPresenter != nullptr ? *installedPresenter : defaultPresenter;
    }

    void NewVersionPresenter::set (NewVersionPresenter* presenter)
    {
        installedPresenter = presenter;
    }

    void NewVersionPresenter::showModalDialog (std::unique_ptr<NewVersionAvailableComponent> content, juce::Component* centreAround)
    {
        if (content == nullptr)
            return;

        auto* window = new NewVersionDialogWindow ("New version available", juce::DocumentWindow::closeButton);
        window->setContentOwned (content.release(), true);
        window->setResizable (false, false);

        if (! juce::JUCEApplicationBase::isStandaloneApp())
            window->setAlwaysOnTop (true);

        window->centreAroundComponent (centreAround, window->getWidth(), window->getHeight());
        window->getProperties().set ("modalId", 5);
        window->setVisible (true);
        window->enterModalState (true, nullptr, true);
    }

    void NewVersionPresenter::exitCurrentModalState (int result)
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent (0))
            modal->exitModalState (result);
    }

    bool openUrlWithDesktop (const juce::String& url)
    {
        const auto address = UpdateService::parseAddress (url);
        if (! address.valid)
            return false;

        auto process = std::make_shared<juce::ChildProcess>();
        if (! process->start (juce::StringArray { "xdg-open", url }, 0))
            return false;

        // Reap the helper when it ends, without keeping the program from quitting.
        LambdaThreadLauncher::LaunchRequest request;
        request.name = "xdg-open";
        request.timeoutMs = 1000;
        request.function = [process]
        {
            while (process->isRunning() && ! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (50);
        };
        LambdaThreadLauncher::getInstance().launch (request);
        return true;
    }
}
