// The real notice window (under Xvfb): shown modal, answered with a button, closed with the
// close button.

#include "UpdateTestSupport.h"

#include "update/NewVersionAvailableComponent.h"
#include "framework/base/SettingsFile.h"
#include "update/NewVersionPresenter.h"
#include "update/UpdateService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/PluginDialog.h"

#include <gtest/gtest.h>

using vq::NewVersionAvailableComponent;

namespace
{
    // Shows the notice and returns the window as the component that is modal now, or null when
    // none is or it is no DocumentWindow. The caller does not own it.
    juce::DocumentWindow* showNotice (const juce::File& settingsFile, const juce::String& changelog)
    {
        vq::NewVersionReply reply;
        reply.isNew = true;
        reply.version = "1.1.0";
        reply.changelogText = changelog;

        vq::NewVersionPresenter::get().showDialog (
            std::make_unique<NewVersionAvailableComponent> ("newVersionAvailableComponent", reply, settingsFile), nullptr);

        return dynamic_cast<juce::DocumentWindow*> (juce::Component::getCurrentlyModalComponent (0));
    }

    juce::Button* findButton (juce::Component& content, const juce::String& name)
    {
        for (auto* child : content.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*> (child);

        return nullptr;
    }
}

TEST (NewVersionDialog, RealWindowIsModalAndClosesWithItsAnswer)
{
    // A real window needs a display; without one the test is skipped, not failed.
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    // Selects the real presenter, so get() hands out the one that opens windows.
    vq::NewVersionPresenter::set (nullptr);
    zor::test::TempFolder folder;
    const auto settingsFile = folder.getChildFile ("versioncheck.xml");

    auto* window = showNotice (settingsFile, "Faster.\nSmaller.");
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "New version available");
    EXPECT_NE (dynamic_cast<vq::PluginDialog*> (window), nullptr);
    EXPECT_EQ (vq::PluginDialog::findOpenDialog (5), window);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowIsResizable, 0);

    auto* content = dynamic_cast<NewVersionAvailableComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds().getWidth(), 500);
    // The height for a dialog with a change log; the empty one further down gives 150.
    EXPECT_EQ (content->getBounds().getHeight(), 310);

    zor::test::pumpMessagesFor (100);
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    const auto shotFile = juce::File (ZOR_BINARY_DIR).getChildFile ("test-output/new-version-dialog.png");
    shotFile.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that exists, so an older picture has to go first.
    shotFile.deleteFile();
    juce::FileOutputStream out (shotFile);
    juce::PNGImageFormat().writeImageToStream (shot, out);

    // Becomes null when the window is deleted, which lets the test wait for that without touching
    // a dead pointer.
    juce::Component::SafePointer<juce::Component> watch (window);
    // triggerClick posts the click, so nothing happens until messages are pumped.
    findButton (*content, "notNowButton")->triggerClick();
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return watch == nullptr; }, 2000));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), nullptr);

    vq::SettingsFile stored (settingsFile);
    EXPECT_GT (stored.getValue ("nextUpdateFrom_1.0.3_To_1.1.0").getLargeIntValue(), juce::Time::currentTimeMillis());

    // The close button answers nothing.
    settingsFile.deleteFile();
    window = showNotice (settingsFile, {});
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 150);
    watch = window;
    window->closeButtonPressed();
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return watch == nullptr; }, 2000));
    EXPECT_FALSE (settingsFile.exists());
}

TEST (NewVersionDialog, AnOpenOfferClosesWhenTheServiceStops)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    // The last core going stops the service; a host may unload the module right after, so the
    // window must not wait for the message loop to go.
    vq::NewVersionPresenter::set (nullptr);
    zor::test::TempFolder folder;
    const auto settingsFile = folder.getChildFile ("versioncheck.xml");
    // Holds the window weakly: shutDown deletes it, and a raw pointer could not show that.
    juce::Component::SafePointer<juce::Component> window (showNotice (settingsFile, "Faster."));
    ASSERT_NE (window, nullptr);

    vq::UpdateService::shutDown();
    // Checked with no message pumped since shutDown, so the window must have been deleted inside
    // that call.
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (vq::PluginDialog::findOpenDialog (vq::NewVersionPresenter::dialogModalId), nullptr);

    // Pumping afterwards runs anything still queued for the window; it must neither bring a modal
    // component back nor store an answer.
    zor::test::pumpMessagesFor (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), nullptr);
    EXPECT_FALSE (settingsFile.exists());
}
