#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
    class NewVersionAvailableComponent;

    /** Everything the new-version check does to the desktop: showing its dialog, opening the
        download page, closing the dialog. Tests install their own to script the answers; the
        default shows a real modal window and opens pages with xdg-open. Message thread only. */
    class NewVersionPresenter
    {
    public:
        virtual ~NewVersionPresenter() = default;

        /** Shows the content in a modal "New version available" window with a close button
            only, centred around centreAround (or the screen when null), and takes it over. */
        virtual void showDialog (std::unique_ptr<NewVersionAvailableComponent> content, juce::Component* centreAround) = 0;

        /** Opens an http(s) page in the user's browser. */
        virtual void openInBrowser (const juce::URL& url) = 0;

        /** Ends the dialog's modal state with the result, which closes and deletes it. */
        virtual void closeDialog (int result) = 0;

        /** The presenter in use: the one installed, else the default. */
        static NewVersionPresenter& get();

        /** Installs a presenter (not owned); null restores the default. */
        static void set (NewVersionPresenter* presenter);

        /** The modal id of the default's window (vq::PluginDialog::findOpenDialog finds it). */
        static constexpr int dialogModalId = 5;

        /** The default's ways, for presenters that replace only some of them. */
        static void showModalDialog (std::unique_ptr<NewVersionAvailableComponent> content, juce::Component* centreAround);
        static void exitCurrentModalState (int result);
    };

    /** Opens an http or https URL with the desktop's default application: "xdg-open" started
        with an argument list (no shell ever reads the URL). Anything else is refused. Returns
        whether the helper was started. */
    bool openUrlWithDesktop (const juce::String& url);
}
