#pragma once

#include "update/NewVersionReply.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
    class SettingsFile;

    class LambdaThreadLauncher;

    /** The "New version available" notice: the question, the change log when there is one,
        and the buttons "Yes" (open the download page), "Not now" (ask again in a day) and
        "Skip this version" (never ask about this version again). The answers are kept in
        "versioncheck.xml", one key per offered version.

        enterModalWindowIfNeeded() is the check itself: it asks the update service on a
        background thread and shows the notice when a newer version is offered that the user
        has neither postponed nor skipped. */
    class NewVersionAvailableComponent : public juce::Component,
                                         private juce::Button::Listener
    {
    public:
        using Reply = NewVersionReply;

        /** How the check is started. */
        struct EnterModalArgs
        {
            /** The product's number at the update service. */
            int checkId = -1;

            /** "versioncheck.xml" in the user data folder. */
            juce::File settingsFile;

            /** Passed by the product panel; the check does not read them. */
            bool flag = false;
            juce::String text;

            /** The notice is centred around it; it may close while the check runs, and the
                notice is then not shown. */
            juce::Component* parent = nullptr;

            /** Runs and owns the check's thread; null means the process-wide launcher. */
            LambdaThreadLauncher* launcher = nullptr;
        };

        /** Starts the check and returns at once (message thread). Nothing happens when the
            program has no update service or the check is switched off (see UpdateService).
            Every failure of the request is silent. When the launcher goes while the request
            runs, the check gives up within milliseconds; once UpdateService::shutDown() ran,
            a check started before shows nothing. */
        static void enterModalWindowIfNeeded (const EnterModalArgs& args);

        /** Builds the notice for the reply; the answers go to settingsFile. */
        NewVersionAvailableComponent (const juce::String& name, const Reply& reply, const juce::File& settingsFile);
        ~NewVersionAvailableComponent() override;

        /** The key of a version in "versioncheck.xml": "nextUpdateFrom_1.0.3_To_" + version.
            Its value is the time (ms since 1970) before which the version is not offered
            again, or -1 for a skipped version. */
        static juce::String getSettingsKey (const juce::String& offeredVersion);

        /** Whether the settings file lets the version be offered at the given time. */
        static bool shouldOffer (const juce::File& settingsFile, const juce::String& offeredVersion, juce::int64 nowMs);

        /** The name of the thread the check runs on, and its stop time-out. */
        static constexpr const char* threadName = "newVersionCheck";
        static constexpr int threadStopTimeoutMs = 5000;

        void buttonClicked (juce::Button* button) override;

    private:
        void storeAnswer_ (const juce::String& value);

        juce::String version;
        juce::URL downloadUrl;
        juce::String changelogText;
        std::unique_ptr<SettingsFile> settings;

        std::unique_ptr<juce::Label> textLabel;
        std::unique_ptr<juce::TextEditor> changelogEditor;
        std::unique_ptr<juce::TextButton> yesButton, notNowButton, skipVersionButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewVersionAvailableComponent)
    };
}
