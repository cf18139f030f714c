/*
 * Runs the new-version check end to end against a local HTTP server and reads off what it would
 * show, open and store. The fixture points the update service at that server through environment
 * variables, and a recording presenter takes the place of real windows. A test scripts the offer,
 * runs the check while pumping messages, then inspects the recorded dialog and the settings file
 * that holds earlier answers. The connection state outlives a single check and is reset wherever
 * the next one must begin with a probe.
 */
#include "UpdateTestSupport.h"

#include "framework/base/LambdaThread.h"
#include "update/NewVersionAvailableComponent.h"
#include "framework/base/SettingsFile.h"
#include "update/NewVersionPresenter.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using zor::test::LocalHttpServer;
using Response = LocalHttpServer::Response;
using vq::NewVersionAvailableComponent;

namespace
{
    /** Records what the check would show and open. */
    struct RecordingPresenter : vq::NewVersionPresenter
    {
        // Takes ownership, so the dialog outlives the check and its children can still be read.
        // Tests clear shown between rounds but leave centres alone, so the two lists line up by
        // index just until the first clear.
        void showDialog (std::unique_ptr<NewVersionAvailableComponent> content, juce::Component* centreAround) override
        {
            shown.push_back (std::move (content));
            centres.push_back (centreAround);
        }

        void openInBrowser (const juce::URL& url) override { opened.add (url.toString (true)); }
        // Records the result and deletes nothing: the dialog stays with its owner, such as the
        // test that pressed the button.
        void closeDialog (int result) override { closed.push_back (result); }

        std::vector<std::unique_ptr<NewVersionAvailableComponent>> shown;
        std::vector<juce::Component*> centres;
        juce::StringArray opened;
        std::vector<int> closed;
    };

    juce::Component* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    // The server answers on its own thread and reads newVersionJson and changelogResponse without
    // a lock, so set both before the check starts and leave them alone until it has ended.
    class NewVersionCheckTest : public ::testing::Test
    {
    protected:
        // The server has to exist before host, whose value is the server's origin with the port it
        // got. That text is a temporary and lives until host's constructor returns.
        NewVersionCheckTest()
            : server ([this] (const LocalHttpServer::Request& request) { return answer (request); }),
              host (vq::UpdateService::hostEnvironmentVariable, server.getOrigin().toRawUTF8()),
              checkSwitch (vq::UpdateService::checkSwitchEnvironmentVariable, "1")
        {
        }

        void SetUp() override
        {
            vq::RpcClient::resetConnectionState();
            vq::NewVersionPresenter::set (&presenter);
        }

        // The order matters. The presenter is a member of the fixture, so it is unregistered
        // before it dies. Running transfers then get time to finish, and the service is shut down
        // before the thread count must read zero.
        void TearDown() override
        {
            vq::NewVersionPresenter::set (nullptr);
            EXPECT_TRUE (zor::test::waitForTransferThreads());
            vq::UpdateService::shutDown();
            EXPECT_EQ (zor::test::countUpdateThreads(), 0);
            vq::RpcClient::resetConnectionState();
        }

        // Plays the service. The form field vq_m selects the reply: the probe chco succeeds and
        // chve carries the offer in newVersionJson. The change log is recognised by its path
        // instead, and anything else gets a 404. A full check thus costs two requests, or three
        // when a change log is fetched.
        Response answer (const LocalHttpServer::Request& request)
        {
            const auto method = request.field ("vq_m");

            if (method == "chco")
                return Response::json (zor::test::successReply());

            if (method == "chve")
                return Response::json (zor::test::successReply (newVersionJson));

            if (request.path == "/changes.txt")
                return changelogResponse;

            Response missing;
            missing.status = 404;
            return missing;
        }

        juce::String offer (const juce::String& version, const juce::String& url, const juce::String& changelogUrl = {})
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("new", true);
            object->setProperty ("version", version);
            object->setProperty ("url", url);
            if (changelogUrl.isNotEmpty())
                object->setProperty ("changelogUrl", changelogUrl);
            return juce::JSON::toString (juce::var (object), true);
        }

        juce::String downloadPage() const { return server.getOrigin() + "/download?v=1.1.0"; }

        /** Runs one check to its end on a launcher of its own, message loop included. */
        void runCheck (juce::Component* parent = nullptr)
        {
            vq::LambdaThreadLauncher launcher;
            NewVersionAvailableComponent::EnterModalArgs args;
            args.checkId = 3015;
            args.settingsFile = settingsFile;
            args.parent = parent;
            args.launcher = &launcher;

            NewVersionAvailableComponent::enterModalWindowIfNeeded (args);
            // The check hands its dialog over through the message loop, so waiting has to pump
            // messages. The short extra pumping delivers a notice posted just before the thread
            // ended.
            EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return launcher.getNumThreads() == 0; }, 10000));
            zor::test::pumpMessagesFor (10);
        }

        // Writes an answer under the key for that version. The ASSERT leaves just this helper on
        // failure; the calling test goes on.
        void storeValue (const juce::String& version, const juce::String& value)
        {
            vq::SettingsFile file (settingsFile);
            file.setValue (NewVersionAvailableComponent::getSettingsKey (version), value);
            ASSERT_TRUE (file.save());
        }

        juce::String storedValue (const juce::String& version) const
        {
            vq::SettingsFile file (settingsFile);
            return file.getValue (NewVersionAvailableComponent::getSettingsKey (version));
        }

        NewVersionAvailableComponent& shownDialog()
        {
            EXPECT_EQ (presenter.shown.size(), 1u);
            return *presenter.shown.front();
        }

        LocalHttpServer server;
        zor::test::ScopedEnvironment host, checkSwitch;
        zor::test::TempFolder folder;
        // Names a file that does not exist yet. Tests rely on that: if it exists after a run,
        // something was stored.
        juce::File settingsFile { folder.getChildFile ("versioncheck.xml") };
        RecordingPresenter presenter;
        juce::String newVersionJson { "{\"new\": false}" };
        Response changelogResponse { Response::json ("Faster.\nSmaller.") };
    };
}

TEST_F (NewVersionCheckTest, OfferWithoutStoredAnswerOpensTheDialogAroundTheParent)
{
    // No change log address, so the check ends after two requests: the probe, then the version
    // request at index 1 with the check id in field i.
    newVersionJson = offer ("1.1.0", downloadPage());
    juce::Component parent;
    runCheck (&parent);

    auto& dialog = shownDialog();
    EXPECT_EQ (presenter.centres.front(), &parent);
    EXPECT_EQ (dialog.getName(), "newVersionAvailableComponent");

    auto* label = dynamic_cast<juce::Label*> (findChild (dialog, "textLabel"));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "A new version of Zor TVX is available (1.1.0).\n\nDo you want to download it?");
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredTop);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (20, 20, 460, 60));

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].field ("i"), "3015");
}

TEST_F (NewVersionCheckTest, StoredAnswersPostponeOrSkipOnlyTheirVersion)
{
    struct Case { const char* stored; const char* offered; bool shown; };
    // Stored answers are times in milliseconds, and 3600000 is one hour. Both strings must stay
    // alive through the loop, because the cases keep raw pointers into them.
    const auto inAnHour = juce::String (juce::Time::currentTimeMillis() + 3600000);
    const auto anHourAgo = juce::String (juce::Time::currentTimeMillis() - 3600000);
    // The stored value belongs to 1.1.0 throughout, and the key contains the version. With "-1"
    // stored, a 1.1.0 offer finds it and stays hidden, while 1.2.0 looks under another key, finds
    // nothing and is shown. A past time, or text that reads as 0, lies before now and does not
    // postpone.
    const Case cases[] = {
        { inAnHour.toRawUTF8(), "1.1.0", false },
        { anHourAgo.toRawUTF8(), "1.1.0", true },
        { "-1", "1.1.0", false },
        { "-1", "1.2.0", true },            // a skipped version does not hide a newer one
        { "soon", "1.1.0", true },          // not a number: reads 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + " stored, " + c.offered + " offered");
        settingsFile.deleteFile();
        storeValue ("1.1.0", c.stored);
        vq::RpcClient::resetConnectionState();
        presenter.shown.clear();

        newVersionJson = offer (c.offered, downloadPage());
        runCheck();

        EXPECT_EQ (presenter.shown.size(), c.shown ? 1u : 0u);
    }
}

TEST_F (NewVersionCheckTest, ButtonsStoreTheAnswerAndCloseTheDialog)
{
    // The three arrays run in parallel. The buttons are 140 wide with gaps of 20: 20 + 140 + 20 =
    // 180, 180 + 140 + 20 = 340, and 340 + 140 = 480 leaves a right margin of 20.
    const juce::Rectangle<int> expectedBounds[] = { { 20, 100, 140, 30 }, { 180, 100, 140, 30 }, { 340, 100, 140, 30 } };
    const char* names[] = { "yesButton", "notNowButton", "skipVersionButton" };
    const char* texts[] = { "Yes", "Not now", "Skip this version" };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (names[i]);
        settingsFile.deleteFile();
        presenter.closed.clear();
        presenter.opened.clear();

        vq::NewVersionReply reply;
        reply.isNew = true;
        reply.version = "1.1.0";
        reply.downloadUrl = juce::URL::createWithoutParsing (downloadPage());

        auto dialog = std::make_unique<NewVersionAvailableComponent> ("newVersionAvailableComponent", reply, settingsFile);
        auto* button = dynamic_cast<juce::TextButton*> (findChild (*dialog, names[i]));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), texts[i]);
        EXPECT_EQ (button->getBounds(), expectedBounds[i]);

        const auto before = juce::Time::currentTimeMillis();
        dialog->buttonClicked (button);
        const auto after = juce::Time::currentTimeMillis();
        dialog.reset();

        // The three buttons close with the same result, 1. The answer shows in what was opened and
        // in the settings file, not in this number.
        EXPECT_EQ (presenter.closed, std::vector<int> { 1 });

        if (i == 0)
        {
            EXPECT_EQ (presenter.opened, juce::StringArray (downloadPage()));
            EXPECT_FALSE (settingsFile.exists());      // nothing stored: offered again next start
        }
        else if (i == 1)
        {
            const auto stored = storedValue ("1.1.0").getLargeIntValue();
            EXPECT_GE (stored, before + 86400000);
            EXPECT_LE (stored, after + 86400000);
            // 86399000 is a day less one second, so the offer is still held back there. At exactly
            // the stored time it comes again, so the limit itself counts as due.
            EXPECT_FALSE (NewVersionAvailableComponent::shouldOffer (settingsFile, "1.1.0", after + 86399000));
            EXPECT_TRUE (NewVersionAvailableComponent::shouldOffer (settingsFile, "1.1.0", stored));
        }
        else
        {
            EXPECT_EQ (storedValue ("1.1.0"), "-1");
            auto xml = juce::parseXML (settingsFile);
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
            auto* value = xml->getChildByName ("VALUE");
            ASSERT_NE (value, nullptr);
            EXPECT_EQ (value->getStringAttribute ("name"), "nextUpdateFrom_1.0.3_To_1.1.0");
            EXPECT_EQ (value->getStringAttribute ("val"), "-1");
        }
    }
}

TEST_F (NewVersionCheckTest, ChangeLogDecidesTheGeometry)
{
    struct Case { const char* changelog; int buttonY; int height; bool editor; };
    // Without a change log the buttons sit at 100 and the height is 100 + 30 + 20 = 150. With one,
    // the editor takes 100 to 240, the buttons follow after a gap of 20 at 260, and the height
    // becomes 260 + 30 + 20 = 310.
    const Case cases[] = { { "", 100, 150, false }, { "Faster.\nSmaller.", 260, 310, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.changelog);
        vq::NewVersionReply reply;
        reply.isNew = true;
        reply.changelogText = c.changelog;

        NewVersionAvailableComponent dialog ("newVersionAvailableComponent", reply, settingsFile);
        EXPECT_EQ (dialog.getWidth(), 500);
        EXPECT_EQ (dialog.getHeight(), c.height);
        EXPECT_EQ (findChild (dialog, "notNowButton")->getY(), c.buttonY);
        EXPECT_EQ (dynamic_cast<juce::Label*> (findChild (dialog, "textLabel"))->getText(),
                   "A new version of Zor TVX is available.\n\nDo you want to download it?");

        auto* editor = dynamic_cast<juce::TextEditor*> (findChild (dialog, "changelogText"));
        EXPECT_EQ (editor != nullptr, c.editor);

        if (editor != nullptr)
        {
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (20, 100, 460, 140));
            EXPECT_EQ (editor->getText(), c.changelog);
            EXPECT_TRUE (editor->isReadOnly());
            EXPECT_TRUE (editor->isMultiLine());
            EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xff413b33));
        }
    }
}

TEST_F (NewVersionCheckTest, ChangeLogIsReadOnlyFromTheServiceHostAndWithinLimits)
{
    // expectRequest says whether the change log address may be contacted. The file address and the
    // other loopback host are not fetched; the endless reply and the status 500 are fetched, yet
    // their text is dropped whole. The dialog appears in all five cases, as an offer does not
    // depend on its change log.
    struct Case { juce::String url; Response response; bool expectRequest; const char* expected; };
    const Case cases[] = {
        { server.getOrigin() + "/changes.txt", Response::json ("Faster.\nSmaller."), true, "Faster.\nSmaller." },
        { "file://" + settingsFile.getFullPathName(), {}, false, "" },
        { "http://127.0.0.2:" + juce::String (server.getPort()) + "/changes.txt", {}, false, "" },
        { server.getOrigin() + "/changes.txt", Response::endless(), true, "" },
        { server.getOrigin() + "/changes.txt", [] { Response r; r.status = 500; r.body = "oops"; return r; }(), true, "" },
    };

    // The key made from "other" differs from the one for 1.1.0, so this value does not hold back
    // the offers below.
    storeValue ("other", "1");   // something readable in the file a file:// address names

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        vq::RpcClient::resetConnectionState();
        presenter.shown.clear();
        const int requestsBefore = server.getNumRequests();

        changelogResponse = c.response;
        newVersionJson = offer ("1.1.0", downloadPage(), c.url);
        runCheck();

        ASSERT_EQ (presenter.shown.size(), 1u);
        auto* editor = dynamic_cast<juce::TextEditor*> (findChild (*presenter.shown.front(), "changelogText"));
        EXPECT_EQ (editor != nullptr ? editor->getText() : juce::String(), c.expected);
        // Probe and version request make 2, and the change log adds the third. The probe repeats
        // because the state was reset.
        EXPECT_EQ (server.getNumRequests() - requestsBefore, c.expectRequest ? 3 : 2);
    }
}

TEST_F (NewVersionCheckTest, HostileDownloadAddressesAreNeverOfferedNorOpened)
{
    const auto origin = server.getOrigin();
    // unsafeText: no helper program is ever handed the text, whatever the host.
    struct Case { juce::String url; bool unsafeText; };
    // The flag tells why an address is refused. True means the text itself is unacceptable, by its
    // characters, scheme or user part; false means that the text is plain and it is the host that
    // is not the service's.
    const Case hostile[] = {
        { origin + "/dl'; touch /tmp/zor-pwned; '", true },
        { origin + "/$(touch /tmp/zor-pwned)", true },
        { origin + "/`touch /tmp/zor-pwned`", true },
        { origin + "/dl\" --flag", true },
        { "file:///etc/passwd", true },
        { "javascript:alert(1)", true },
        { "--help", true },
        { "", true },
        { "https://evil.example/download", false },
        { "http://evil@127.0.0.1:" + juce::String (server.getPort()) + "/dl", true },
    };

    for (const auto& [url, unsafeText] : hostile)
    {
        SCOPED_TRACE (url);
        vq::RpcClient::resetConnectionState();
        presenter.shown.clear();

        newVersionJson = offer ("1.1.0", url);
        runCheck();
        EXPECT_TRUE (presenter.shown.empty());

        // Built by hand with that address, the dialog's "Yes" opens nothing either.
        vq::NewVersionReply reply;
        reply.isNew = true;
        reply.version = "1.1.0";
        reply.downloadUrl = juce::URL::createWithoutParsing (url);
        NewVersionAvailableComponent dialog ("newVersionAvailableComponent", reply, settingsFile);
        dialog.buttonClicked (dynamic_cast<juce::Button*> (findChild (dialog, "yesButton")));
        EXPECT_TRUE (presenter.opened.isEmpty());

        // openUrlWithDesktop gets the text and not the service host, so the plain https address is
        // left out here.
        if (unsafeText)
        {
            EXPECT_FALSE (vq::openUrlWithDesktop (url));
        }
    }

    EXPECT_FALSE (juce::File ("/tmp/zor-pwned").exists());
}

TEST_F (NewVersionCheckTest, NoServiceOrSwitchedOffMeansNoThreadAndNoConnection)
{
    newVersionJson = offer ("1.1.0", downloadPage());

    for (int i = 0; i < 2; ++i)
    {
        // Optionals let a round override one variable and drop the override at its end, so the two
        // reasons for staying idle are tested apart.
        std::optional<zor::test::ScopedEnvironment> noHost, off;
        if (i == 0)
            noHost.emplace (vq::UpdateService::hostEnvironmentVariable, nullptr);
        else
            off.emplace (vq::UpdateService::checkSwitchEnvironmentVariable, "0");

        vq::LambdaThreadLauncher launcher;
        NewVersionAvailableComponent::EnterModalArgs args;
        args.checkId = 3015;
        args.settingsFile = settingsFile;
        args.launcher = &launcher;
        NewVersionAvailableComponent::enterModalWindowIfNeeded (args);

        EXPECT_EQ (launcher.getNumThreads(), 0);
        zor::test::pumpMessagesFor (50);
    }

    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_TRUE (presenter.shown.empty());
}

TEST_F (NewVersionCheckTest, ParentClosedWhileTheCheckRunsShowsNothing)
{
    newVersionJson = offer ("1.1.0", downloadPage());
    vq::LambdaThreadLauncher launcher;

    auto parent = std::make_unique<juce::Component>();
    NewVersionAvailableComponent::EnterModalArgs args;
    args.checkId = 3015;
    args.settingsFile = settingsFile;
    args.parent = parent.get();
    args.launcher = &launcher;

    NewVersionAvailableComponent::enterModalWindowIfNeeded (args);
    parent.reset();

    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return launcher.getNumThreads() == 0; }, 10000));
    zor::test::pumpMessagesFor (10);

    // Both requests still go out: losing the parent does not stop the check. It suppresses the
    // dialog, which is not shown without a parent instead.
    EXPECT_EQ (server.getNumRequests(), 2);
    EXPECT_TRUE (presenter.shown.empty());
}

TEST_F (NewVersionCheckTest, QuittingDuringAStalledCheckIsImmediateAndLeavesNoThread)
{
    LocalHttpServer stalled ([] (const LocalHttpServer::Request&) { return Response::stalled(); });
    zor::test::ScopedEnvironment stalledHost (vq::UpdateService::hostEnvironmentVariable, stalled.getOrigin().toRawUTF8());
    // Counted after the stalled server started, so its thread is part of the baseline.
    const int threadsBefore = zor::test::countThreads();

    auto launcher = std::make_unique<vq::LambdaThreadLauncher>();
    NewVersionAvailableComponent::EnterModalArgs args;
    args.checkId = 3015;
    args.settingsFile = settingsFile;
    args.launcher = launcher.get();
    NewVersionAvailableComponent::enterModalWindowIfNeeded (args);

    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return stalled.getNumRequests() == 1; }, 3000));

    // What the product's resources do when the last core goes: the check's thread, then the
    // service with its transfer thread.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the launcher ends the check's thread, and shutDown then ends the service. Timing
    // the two apart shows that the check gives up on its own and does not lean on the service
    // stopping.
    launcher.reset();
    const auto tookCheck = juce::Time::getMillisecondCounterHiRes() - start;
    vq::UpdateService::shutDown();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (tookCheck, 200.0);
    EXPECT_LT (took, 3000.0);   // the probe's time-out is 5 s
    std::cout << "[ figures  ] stopping a stalled check took " << tookCheck << " ms, with the service "
              << took << " ms" << std::endl;
    EXPECT_EQ (zor::test::countUpdateThreads(), 0);
    EXPECT_EQ (zor::test::countThreads(), threadsBefore) << "a thread of ours is left";

    zor::test::pumpMessagesFor (50);
    EXPECT_TRUE (presenter.shown.empty());
    EXPECT_FALSE (settingsFile.exists());
}

TEST_F (NewVersionCheckTest, AnOfferThatArrivesAsTheServiceStopsIsNeverShown)
{
    newVersionJson = offer ("1.1.0", downloadPage());
    vq::LambdaThreadLauncher launcher;
    NewVersionAvailableComponent::EnterModalArgs args;
    args.checkId = 3015;
    args.settingsFile = settingsFile;
    args.launcher = &launcher;
    NewVersionAvailableComponent::enterModalWindowIfNeeded (args);

    // The reply is read and the notice handed to the message thread, which has not run yet
    // when the service stops.
    ASSERT_TRUE (zor::test::waitWithoutMessages ([&] { return server.getNumRequests() == 2; }, 5000));
    juce::Thread::sleep (300);
    vq::UpdateService::shutDown();

    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return launcher.getNumThreads() == 0; }, 10000));
    // Now the queued notice gets its turn and has to come to nothing, because the service has
    // stopped.
    zor::test::pumpMessagesFor (50);
    EXPECT_TRUE (presenter.shown.empty());
}
