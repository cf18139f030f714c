// A reply of the update service (also stretched, see below), read as RpcClient reads it (its
// bytes as text, the JSON object) and taken apart as the new-version check does; the offered
// version then goes into a "versioncheck.xml" that must read back as it was written.
#include "FuzzSupport.h"
#include "framework/base/SettingsFile.h"
#include "update/HttpTransfer.h"
#include "update/NewVersionAvailableComponent.h"
#include "update/RpcClient.h"
#include "update/UpdateService.h"

#include <vector>

namespace
{
    void readReply (const uint8_t* data, size_t size);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();

    if (size > (size_t) vq::RpcClient::maxReplyBytes)
        return 0;

    readReply (data, size);

    // The input also read stretched, so that replies far longer than the fuzzer's inputs are
    // reached (tens of thousands of levels of nesting): its first byte (1 to 8) is the length
    // of a unit that follows the two bytes of its repeat count; the rest comes after.
    if (size >= 3 && data[0] >= 1 && data[0] <= 8 && size >= 3u + data[0])
    {
        const size_t unit = data[0], count = (size_t) data[1] << 8 | data[2];
        std::vector<uint8_t> stretched;

        for (size_t i = 0; i < count && stretched.size() + unit <= (size_t) vq::RpcClient::maxReplyBytes; ++i)
            stretched.insert (stretched.end(), data + 3, data + 3 + unit);

        stretched.insert (stretched.end(), data + 3 + unit, data + size);

        if (stretched.size() <= (size_t) vq::RpcClient::maxReplyBytes)
            readReply (stretched.data(), stretched.size());
    }

    return 0;
}

namespace
{
void readReply (const uint8_t* data, size_t size)
{
    juce::String text;
    juce::var reply;

    if (vq::replyText (data, size, text).failed() || vq::RpcClient::parseReply (text, reply).failed())
        return;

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
}
}
