// A reply of the update service, read as RpcClient reads it (its bytes as text, the JSON object)
// and taken apart as the new-version check does; the offered version then goes into a
// "versioncheck.xml" that must read back as it was written.
#include "FuzzSupport.h"
#include "framework/base/SettingsFile.h"
#include "framework/update/HttpTransfer.h"
#include "framework/update/NewVersionAvailableComponent.h"
#include "framework/update/RpcClient.h"
#include "framework/update/UpdateService.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();

    if (size > (size_t) vq::RpcClient::maxReplyBytes)
        return 0;

    juce::String text;
    juce::var reply;

    if (vq::replyText (data, size, text).failed() || vq::RpcClient::parseReply (text, reply).failed())
        return 0;

    const auto returned = reply.getProperty ("returnValue", {});
    const auto version = returned.getProperty ("version", {}).toString();
    vq::UpdateService::isOnServiceHost (returned.getProperty ("url", {}).toString());
    vq::UpdateService::isOnServiceHost (returned.getProperty ("changelogUrl", {}).toString());
    reply.getProperty ("errorMessage", {}).toString();

    const auto file = zor::fuzz::userDataFolder().getChildFile ("versioncheck.xml");
    juce::StringPairArray written;
    {
        vq::SettingsFile settings (file);
        settings.setValue (vq::NewVersionAvailableComponent::getSettingsKey (version), "-1");
        settings.save();
        written = settings.getAllProperties();
    }

    vq::SettingsFile reread (file);

    if (! reread.isValidFile() || reread.getAllProperties() != written)
        __builtin_trap();

    file.deleteFile();
    return 0;
}
