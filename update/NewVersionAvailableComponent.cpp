/*
 * Asks the update service in the background whether a newer version exists, and shows a notice
 * whose answer is remembered. The check runs on a launched thread, consults the stored answer and
 * then posts to the message thread, where the notice is built and handed to the presenter. Later
 * checks read what the buttons stored, under a key made of the running and the offered version.
 * The service's shutdown count is taken at launch and compared along the way, so a check that
 * outlives the service ends without a notice.
 */
#include "update/NewVersionAvailableComponent.h"

#include "framework/base/SettingsFile.h"
#include "framework/base/TextUtilities.h"

#include <limits>

#include "framework/base/LambdaThread.h"
#include "update/NewVersionPresenter.h"
#include "update/RpcClient.h"
#include "update/UpdateService.h"

#include "ZorBuildConfig.h"

namespace vq
{
    namespace
    {
        // One day in milliseconds: 24 x 60 x 60 x 1000.
        constexpr juce::int64 postponeMs = 86400000;

        // All three buttons are 140 wide. At x 20, 180 and 340 they stand 20 apart, and the last
        // ends at 480 in a notice 500 wide.
        std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, const juce::String& text, int x, int y)
        {
            auto button = std::make_unique<juce::TextButton> (text);
            button->setName (name);
            button->setComponentID (name);
            button->setBounds (x, y, 140, 30);
            return button;
        }

        /** The check's thread body: ask, read the answers stored, hand the notice over. */
        void runCheck (const NewVersionAvailableComponent::EnterModalArgs& args,
                       juce::Component::SafePointer<juce::Component> parent, bool hadParent, int shutdownCount)
        {
            // The service went (the last core with it) while the check ran: nothing more.
            const auto serviceStopped = [shutdownCount] { return UpdateService::getShutdownCount() != shutdownCount; };

            RpcClient client (UpdateService::getEndpoint());
            NewVersionReply reply;

            const auto result = client.checkNewVersion (args.checkId, ZOR_VERSION_STRING, false, true, reply);

            // A reply without a download page on the service's own host offers nothing.
            if (result.failed() || ! reply.isNew || reply.downloadUrl.isEmpty() || juce::Thread::currentThreadShouldExit()
                || serviceStopped())
                return;

            // The stored answer is read here on the check's thread, so the message thread does not
            // wait for the settings file.
            if (! NewVersionAvailableComponent::shouldOffer (args.settingsFile, reply.version, juce::Time::currentTimeMillis()))
                return;

            // Asked again because reading the settings took time, in which the thread may have
            // been told to stop.
            if (juce::Thread::currentThreadShouldExit() || serviceStopped())
                return;

            // The posted task can run after the check has ended, so its copy of the arguments
            // carries no pointer to the launcher.
            auto taskArgs = args;
            taskArgs.launcher = nullptr;

            // Components belong to the message thread, so the notice is built there. Everything is
            // captured by value because runCheck returns before the task runs. A null parent ends
            // the task only if there was one at launch, as a check without a parent may still show
            // its notice.
            juce::MessageManager::callAsync ([taskArgs, reply, parent, hadParent, serviceStopped]
            {
                // The panel closed while the check ran: no notice for a window that is gone.
                if ((hadParent && parent == nullptr) || serviceStopped())
                    return;

                auto content = std::make_unique<NewVersionAvailableComponent> ("newVersionAvailableComponent", reply, taskArgs.settingsFile);
                NewVersionPresenter::get().showDialog (std::move (content), parent.getComponent());
            });
        }
    }

    //==============================================================================
    void NewVersionAvailableComponent::enterModalWindowIfNeeded (const EnterModalArgs& args)
    {
        // With the check switched off, no thread is launched at all.
        if (! UpdateService::isNewVersionCheckEnabled())
            return;

        auto& launcher = args.launcher != nullptr ? *args.launcher : LambdaThreadLauncher::getInstance();
        juce::Component::SafePointer<juce::Component> parent (args.parent);

        // The thread and the task it posts reach the parent only through the safe pointer.
        auto threadArgs = args;
        threadArgs.parent = nullptr;

        LambdaThreadLauncher::LaunchRequest request;
        request.name = threadName;
        request.timeoutMs = threadStopTimeoutMs;
        // Both values are fixed at launch, not when the thread begins. That way a shutdown in
        // between is noticed too, and a parent deleted since then is not mistaken for one that
        // never was.
        request.function = [threadArgs, parent, hadParent = args.parent != nullptr, shutdownCount = UpdateService::getShutdownCount()]
        {
            runCheck (threadArgs, parent, hadParent, shutdownCount);
        };

        launcher.launch (request);
    }

    //==============================================================================
    juce::String NewVersionAvailableComponent::getSettingsKey (const juce::String& offeredVersion)
    {
        // With 1.0 running and 1.1 offered the key is nextUpdateFrom_1.0_To_1.1. An answer thus
        // holds for that pair only, and a later version is offered afresh.
        return juce::String ("nextUpdateFrom_") + ZOR_VERSION_STRING + "_To_" + offeredVersion;
    }

    bool NewVersionAvailableComponent::shouldOffer (const juce::File& settingsFile, const juce::String& offeredVersion, juce::int64 nowMs)
    {
        // The stored number is the earliest time for the next offer, and -1 rules the offer out.
        // An answer of not now given at time 1000 stores 86401000, so the offer is refused at
        // 86400999 and made again at 86401000.
        const SettingsFile file (settingsFile);

        // A missing or non-numeric value (or one too long for a number) reads 0: offered.
        juce::int64 notBefore = 0;
        if (! parseBoundedInt (file.getValue (getSettingsKey (offeredVersion)), -1, std::numeric_limits<juce::int64>::max() / 2, notBefore))
            notBefore = 0;
        return notBefore >= 0 && nowMs >= notBefore;
    }

    //==============================================================================
    NewVersionAvailableComponent::NewVersionAvailableComponent (const juce::String& name, const Reply& reply,
                                                                const juce::File& settingsFile)
        : juce::Component (name),
          version (reply.version),
          downloadUrl (reply.downloadUrl),
          changelogText (reply.changelogText),
          settings (std::make_unique<SettingsFile> (settingsFile))
    {
        juce::String text ("A new version of Zor TVX is available");
        // A reply may come without a version, and then the brackets are left out.
        if (version.isNotEmpty())
            text << " (" << version << ")";
        text << ".\n\nDo you want to download it?";

        textLabel = std::make_unique<juce::Label> ("textLabel");
        textLabel->setComponentID ("textLabel");
        textLabel->setJustificationType (juce::Justification::centredTop);
        textLabel->setFont (juce::Font (15.0f));
        textLabel->setText (text, juce::dontSendNotification);
        textLabel->setBounds (20, 20, 460, 60);
        addAndMakeVisible (*textLabel);

        // The top of the button row. It stays at 100 without a changelog. With one, the text box
        // fills 100 to 240 and the row moves to 260.
        int y = 100;

        if (changelogText.isNotEmpty())
        {
            changelogEditor = std::make_unique<juce::TextEditor> ("changelogText");
            changelogEditor->setComponentID ("changelogText");
            changelogEditor->setReadOnly (true);
            changelogEditor->setMultiLine (true, true);
            changelogEditor->setScrollBarThickness (15);
            changelogEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.1f));
            changelogEditor->setColour (juce::TextEditor::textColourId, juce::Colour (0xff413b33));
            changelogEditor->setText (changelogText, false);
            changelogEditor->setBounds (20, 100, 460, 140);
            addAndMakeVisible (*changelogEditor);
            y = 260;
        }

        yesButton = makeButton ("yesButton", "Yes", 20, y);
        // Return stands for yes and escape for not now, so leaving by escape also stores the
        // postponement of a day.
        yesButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        notNowButton = makeButton ("notNowButton", "Not now", 180, y);
        notNowButton->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        skipVersionButton = makeButton ("skipVersionButton", "Skip this version", 340, y);

        for (auto* button : { yesButton.get(), notNowButton.get(), skipVersionButton.get() })
        {
            button->addListener (this);
            addAndMakeVisible (*button);
        }

        // The height leaves 20 below the buttons, which are 30 high: 150 in all without a
        // changelog and 310 with one.
        setSize (500, y + 50);
        // Clicks on the bare area pass through to whatever lies behind, while the buttons and the
        // text still get theirs.
        setInterceptsMouseClicks (false, true);
    }

    NewVersionAvailableComponent::~NewVersionAvailableComponent()
    {
        for (auto* button : { yesButton.get(), notNowButton.get(), skipVersionButton.get() })
            button->removeListener (this);

        settings.reset();   // saves the answer, when one was given
    }

    void NewVersionAvailableComponent::storeAnswer_ (const juce::String& value)
    {
        // Written to the file at once, so the answer does not depend on when the notice is
        // destroyed.
        settings->setValue (getSettingsKey (version), value);
        settings->saveIfNeeded();
    }

    void NewVersionAvailableComponent::buttonClicked (juce::Button* button)
    {
        auto& presenter = NewVersionPresenter::get();

        // The address is tested with its parameters included, and the browser opens only if it
        // lies on the service's host. The notice closes either way.
        if (button == yesButton.get())
        {
            // Nothing is stored: the offer comes back at the next start.
            if (UpdateService::isOnServiceHost (downloadUrl.toString (true)))
                presenter.openInBrowser (downloadUrl);
        }
        else if (button == notNowButton.get())
        {
            // Stores a point in time, not a duration, so shouldOffer can compare it directly with
            // the clock.
            storeAnswer_ (juce::String (juce::Time::currentTimeMillis() + postponeMs));
        }
        else if (button == skipVersionButton.get())
        {
            // The negative value makes shouldOffer refuse this version whatever the time.
            storeAnswer_ ("-1");
        }
        else
        {
            // Any other button stores nothing and leaves the notice open.
            return;
        }

        // Kept last, with no member used after it: the presenter was given the notice, so closing
        // may delete this object.
        presenter.closeDialog (1);
    }
}
