// The new-version check against the life of the plug-in: when the last core goes, the check's
// thread and the update service's transfer thread go with the resources, so that a host may
// unload the module at once.

#include "framework/base/LambdaThread.h"
#include "plugin-core/PluginResources.h"
#include "update/NewVersionAvailableComponent.h"
#include "update/NewVersionPresenter.h"
#include "product/Core.h"

#include "ProductTestSupport.h"
#include "update/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    struct CountingPresenter : vq::NewVersionPresenter
    {
        void showDialog (std::unique_ptr<vq::NewVersionAvailableComponent>, juce::Component*) override { ++shown; }
        void openInBrowser (const juce::URL&) override {}
        void closeDialog (int) override {}
        int shown = 0;
    };
}

TEST (ProductUpdateCheck, DeletingTheLastCoreJoinsAStalledCheckWithinItsTimeout)
{
    zor::test::useBuildSharedData();
    zor::test::LocalHttpServer stalled ([] (const zor::test::LocalHttpServer::Request&)
    {
        return zor::test::LocalHttpServer::Response::stalled();
    });
    zor::test::ScopedEnvironment host (vq::UpdateService::hostEnvironmentVariable, stalled.getOrigin());
    zor::test::ScopedEnvironment checkSwitch (vq::UpdateService::checkSwitchEnvironmentVariable, "1");
    CountingPresenter presenter;
    vq::NewVersionPresenter::set (&presenter);
    vq::RpcClient::resetConnectionState();

    // JUCE's timer thread, once started, stays for the process.
    const auto threadsBesidesTimer = [] { return zor::test::countThreads() - zor::test::countThreadsNamed ("JUCE Timer"); };
    const int threadsBefore = threadsBesidesTimer();

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* resources = dynamic_cast<ZorsResources*> (vq::PluginResources::getInstance());
    ASSERT_NE (dynamic_cast<Core*> (processor.get()), nullptr) << vq::PluginResources::getInitialisationError();
    ASSERT_NE (resources, nullptr);

    // As the panel starts it.
    vq::NewVersionAvailableComponent::EnterModalArgs args;
    args.checkId = 3015;
    args.settingsFile = resources->getUserDataFolder().getChildFile ("versioncheck.xml");
    args.launcher = &resources->getThreadLauncher();
    vq::NewVersionAvailableComponent::enterModalWindowIfNeeded (args);
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return stalled.getNumRequests() == 1; }, 5000));
    const int threadsDuring = threadsBesidesTimer();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (vq::PluginResources::getInstance(), nullptr);
    EXPECT_LT (took, 3000.0);   // the probe's time-out is 5 s
    std::cout << "[ figures  ] deleting the last core during a stalled check took " << took << " ms" << std::endl;
    EXPECT_FALSE (vq::isHttpTransferThreadRunning());
    EXPECT_EQ (zor::test::countUpdateThreads(), 0);
    EXPECT_LT (threadsBesidesTimer(), threadsDuring);
    EXPECT_EQ (threadsBesidesTimer(), threadsBefore) << "a thread of ours is left";

    zor::test::pumpMessagesFor (100);
    EXPECT_EQ (presenter.shown, 0);
    vq::NewVersionPresenter::set (nullptr);
    vq::RpcClient::resetConnectionState();
}
