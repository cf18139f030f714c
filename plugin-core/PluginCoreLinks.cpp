/*
 * Passes setups from the core to its engine and ties the core to the receiver of host events. A
 * setup is first made pending and then installed; installFirst has to come before requestInstall,
 * because it also attaches the hooks that later installs report to.
 */
#include "plugin-core/PluginCoreLinks.h"

namespace vq
{
    PluginCore::EngineLink::EngineLink (PluginCore& owner, int numSpilloverSlots)
        : core (owner), engine (numSpilloverSlots)
    {
    }

    PluginCore::EngineLink::~EngineLink() = default;

    void PluginCore::EngineLink::installFirst (PluginSetup* setup)
    {
        // The first setup goes in on the constructing thread, before any audio, without hooks.
        engine.setPendingSetup (setup, PluginSetup::presetContent);
        engine.installPendingSetup (nullptr);
        engine.setInstallHooks (this);
    }

    void PluginCore::EngineLink::requestInstall (PluginSetup* incoming, int domain, juce::AudioProcessor* host)
    {
        engine.setPendingSetup (incoming, domain);
        engine.requestInstall (host);
    }

    void PluginCore::EngineLink::serveInstallRequest (juce::AudioProcessor* host) noexcept
    {
        engine.serveInstallRequest (host, true);
    }

    //==============================================================================
    PluginCore::HostEventsLink::HostEventsLink (PluginCore& owner) : core (owner) {}

    PluginCore::HostEventsLink::~HostEventsLink()
    {
        // The receiver member outlives this body, so its delegate is cleared before its own
        // destruction starts.
        receiver.setDelegate (nullptr);
    }

    void PluginCore::HostEventsLink::bind()
    {
        receiver.setDelegate (&core);
        receiver.setProcessor (&core);
    }
}
