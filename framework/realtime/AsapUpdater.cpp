/*
 * Runs an update at once where the calling thread may do so, and otherwise raises the relay, whose
 * notification ends in the same handleAsyncUpdate.
 */
#include "framework/realtime/AsapUpdater.h"

namespace vq
{
    AsapUpdater::AsapUpdater (juce::AudioProcessor* processorToFollow)
        : processor (processorToFollow)
    {
    }

    AsapUpdater::~AsapUpdater()
    {
        relay.cancel();
        cancelPendingUpdate();
    }

    void AsapUpdater::updateAsap()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool deliverNow = mm == nullptr
                             || mm->currentThreadHasLockedMessageManager()
                             || (processor != nullptr && processor->isNonRealtime());

        if (! deliverNow)
        {
            relay.notify();
            return;
        }

        // Whatever still waits is withdrawn first, as this call covers it; otherwise the handler
        // would run again for the same trigger.
        relay.cancel();
        cancelPendingUpdate();
        handleAsyncUpdate();
    }

    void AsapUpdater::handleAsyncUpdate()
    {
        handleAsapUpdate();
    }

    void AsapUpdater::handleAsapUpdate()
    {
        if (handler != nullptr)
            handler();
    }
}
