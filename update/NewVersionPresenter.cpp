/*
 * Hands the check's desktop actions to a replaceable object: the installed presenter if there is
 * one, else a default that forwards to the static helpers, which other presenters can reuse. The
 * installed pointer is plain shared state without a lock, so installing and fetching belong on one
 * thread.
 */
#include "update/NewVersionPresenter.h"

#include "update/NewVersionAvailableComponent.h"
#include "update/UpdateService.h"
#include "widgets/DesktopDialogs.h"
#include "widgets/ModalState.h"
#include "widgets/PluginDialog.h"

namespace vq
{
    namespace
    {
        class DefaultPresenter : public NewVersionPresenter
        {
        public:
            void showDialog (std::unique_ptr<NewVersionAvailableComponent> content, juce::Component* centreAround) override
            {
                showModalDialog (std::move (content), centreAround);
            }

            void openInBrowser (const juce::URL& url) override
            {
                // True keeps the URL's GET parameters in the text, so the address check sees them
                // too.
                openUrlWithDesktop (url.toString (true));
            }

            void closeDialog (int result) override
            {
                exitCurrentModalState (result);
            }
        };

        // Not owned: set (nullptr) must run before the installed presenter is destroyed, or get()
        // returns a dangling reference.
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

        // Close button only, deleted (with its content) when dismissed.
        PluginDialog::showModal ("New version available", 4, content.release(), dialogModalId, centreAround, nullptr);
    }

    void NewVersionPresenter::exitCurrentModalState (int result)
    {
        // Without "vq::" the name would find this member itself and recurse without end.
        vq::exitCurrentModalState (result);
    }

    bool openUrlWithDesktop (const juce::String& url)
    {
        // Both http and https pass here, on whatever host; the limit to the service's own host was
        // applied when the reply was read.
        const auto address = UpdateService::parseAddress (url);
        if (! address.valid)
            return false;

        return openWithDesktop (url);
    }
}
