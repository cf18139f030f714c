/*
 * Sends calls to the update service and turns each answer into a juce::Result plus a value. A call
 * first consults the connection state shared by the whole process, which may send a probe through
 * the same call path. It then transfers, parses the reply and records the outcome in that state.
 * The new-version request builds on this and afterwards fetches the change log with a plain GET
 * that leaves the state alone.
 */
#include "update/RpcClient.h"

#include "framework/base/OutsideJson.h"
#include "update/HttpTransfer.h"
#include "update/UpdateService.h"

#include "ZorBuildConfig.h"

#include <atomic>

namespace vq
{
    namespace
    {
        std::atomic<int> connectionState { RpcClient::connectionUnknown };

        // Each limit covers one request, so the limits add up: a first new-version check may use
        // 5000 for the probe, 15000 for the request and 5000 for the change log, 25 seconds in
        // all.
        constexpr int probeTimeoutMs = 5000;
        constexpr int newVersionTimeoutMs = 15000;
        constexpr int changelogTimeoutMs = 5000;

        constexpr const char* refusedAddressText =
            "The update service address is not allowed: only secure (https) addresses are contacted";

        juce::String getApplicationFileName()
        {
            return juce::File::getSpecialLocation (juce::File::currentApplicationFile).getFileName();
        }

        // Only the file name: a full path would carry the user's login name.
        juce::String getHostApplicationFileName()
        {
            return juce::File (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName()).getFileName();
        }
    }

    RpcClient::RpcClient (const juce::URL& endpointToUse)
        : endpoint (endpointToUse)
    {
        headers << "User-Agent: " << getApplicationFileName() << "/" << ZOR_VERSION_STRING << ", "
                << "Standalone, " << juce::SystemStats::getOperatingSystemName();
    }

    juce::String RpcClient::getNoConnectionText()
    {
        return "No connection\nCheck that your internet connection is working\nand that the "
               + UpdateService::getSiteName() + " website is reachable.";
    }

    int RpcClient::getConnectionState() noexcept
    {
        return connectionState.load();
    }

    void RpcClient::resetConnectionState() noexcept
    {
        connectionState = connectionUnknown;
    }

    void RpcClient::setClock (std::function<juce::int64()> newClock)
    {
        // now_() reads this without a lock, so set it before another thread uses the client.
        clock = std::move (newClock);
    }

    int RpcClient::getNumAbandonedTransfers() noexcept
    {
        return getNumAbandonedHttpTransfers();
    }

    juce::int64 RpcClient::now_() const
    {
        return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
    }

    bool RpcClient::checkConnection (bool force)
    {
        // Error and time-out states stick: without force, a process that failed once gets false
        // here without sending anything.
        if (connectionState == connectionUnknown || force)
        {
            // The result can be dropped because call() leaves the outcome in connectionState. It
            // skips its own check for "chco", which ends the recursion between the two methods.
            juce::var ignored;
            call ("chco", {}, ignored, probeTimeoutMs);
        }

        return connectionState == connectionOk;
    }

    juce::Result RpcClient::call (const juce::String& method, const juce::StringPairArray& params,
                                  juce::var& returnValue, int timeoutMs)
    {
        // This costs a request only while the state is still unknown; afterwards it just reads the
        // state.
        if (method != "chco" && ! checkConnection (false))
            return juce::Result::fail (offlineText);

        auto parameters = params;
        // Set last, on a copy, so a "vq_m" among the caller's params cannot replace the method and
        // the caller's array stays unchanged.
        parameters.set ("vq_m", method);

        const auto start = now_();
        juce::String response;
        const auto result = perform (*this, response, endpoint.withParameters (parameters), true, timeoutMs);

        if (result.wasOk())
        {
            juce::var reply;

            if (const auto parsed = parseReply (response, reply); parsed.failed())
            {
                // A reply that arrives but cannot be read counts as a connection failure too, so
                // it takes the whole process offline.
                connectionState = connectionError;
                return parsed;
            }

            // A readable reply proves the connection works, even when it reports a failed call.
            // The state is therefore ok and returnValue is filled in before "success" is looked
            // at.
            connectionState = connectionOk;
            returnValue = reply.getProperty ("returnValue", {});

            if (static_cast<bool> (reply.getProperty ("success", false)))
                return juce::Result::ok();

            // A missing "success" ends here as well. With no message, juce::Result supplies its
            // own "Unknown Error" text.
            return juce::Result::fail (reply.getProperty ("errorMessage", {}).toString());
        }

        const auto elapsed = now_() - start;
        // A time-out is recognised by the time used, not by the error text. The limit is 14000 for
        // 15000, 4000 for 5000 and 1600 for 2000; both formulas give 4000 at 5000, so there is no
        // jump between them. With a time-out of 5000, a failure after 3000 ms keeps its own
        // message, while one after 4500 ms is reported as a time-out.
        const juce::int64 limit = timeoutMs < 5000 ? 4 * timeoutMs / 5 : timeoutMs - 1000;

        if (elapsed < limit)
        {
            connectionState = connectionError;
            return result;
        }

        connectionState = connectionTimeout;
        return juce::Result::fail (timeoutText);
    }

    juce::Result RpcClient::parseReply (const juce::String& response, juce::var& reply)
    {
        reply = juce::var();

        if (response.trim().isEmpty())
            return juce::Result::fail (serverErrorText);

        // Outside JSON goes to JUCE's reader only through the checks of parseOutsideJson.
        if (const auto parsed = parseOutsideJson (response, reply); parsed.failed())
            return parsed;

        // An array parses too, but it is no reply: reading members from it would report a
        // failure without a reason.
        if (reply.getDynamicObject() == nullptr)
        {
            // Dropped again, so a caller that ignores the result does not find an array or a plain
            // value here.
            reply = juce::var();
            return juce::Result::fail (notAnObjectText);
        }

        return juce::Result::ok();
    }

    juce::Result RpcClient::perform (const RpcClient& client, juce::String& response, const juce::URL& url,
                                     bool usePost, int timeoutMs)
    {
        int statusCode = 0;
        return perform (client, response, url, usePost, timeoutMs, statusCode);
    }

    juce::Result RpcClient::perform (const RpcClient& client, juce::String& response, const juce::URL& url,
                                     bool usePost, int timeoutMs, int& statusCode)
    {
        // Cleared before the address check, so a refused request leaves an empty text and status 0
        // instead of values from an earlier one.
        response.clear();
        statusCode = 0;

        // False leaves out parameters added with withParameters(), so their length and characters
        // cannot get the address refused. A query that is part of the address text itself is still
        // checked.
        if (! UpdateService::isContactableAddress (url.toString (false)))
            return juce::Result::fail (refusedAddressText);

        HttpTransferRequest request;
        request.url = url;
        request.usePost = usePost;
        request.headers = client.headers;
        request.timeoutMs = timeoutMs;
        request.maxBytes = maxReplyBytes;
        request.noConnectionText = getNoConnectionText();

        return runHttpTransfer (request, response, statusCode);
    }

    juce::Result RpcClient::checkNewVersion (int checkId, const juce::String& version, bool w, bool b,
                                             NewVersionReply& reply)
    {
        juce::StringPairArray params;
        params.set ("i", juce::String (checkId));
        params.set ("v", version);
        params.set ("w", w ? "1" : "0");
        params.set ("b", b ? "1" : "0");
        params.set ("o", juce::SystemStats::getOperatingSystemName());
        params.set ("pp", getApplicationFileName());
        params.set ("hp", getHostApplicationFileName());

        juce::var returned;
        const auto result = call ("chve", params, returned, newVersionTimeoutMs);

        // Reset before the failure return, so nothing from an earlier check survives in the
        // caller's object.
        reply = {};

        if (result.failed())
            return result;

        // If the return value is missing or is no object, getProperty gives the default, which
        // means no new version.
        reply.isNew = static_cast<bool> (returned.getProperty ("new", false));

        if (! reply.isNew)
            return result;

        reply.version = returned.getProperty ("version", {}).toString();

        // The download page and the change log are taken only from the service's own host,
        // over http(s): anything else (a local file, another site, a text made to trick a
        // helper program) is ignored.
        const auto downloadText = returned.getProperty ("url", {}).toString();
        // A refused address leaves downloadUrl empty while isNew stays true. createWithoutParsing
        // keeps the text exactly as it was checked.
        if (UpdateService::isOnServiceHost (downloadText))
            reply.downloadUrl = juce::URL::createWithoutParsing (downloadText);

        const auto changelogText = returned.getProperty ("changelogUrl", {}).toString();
        if (changelogText.isNotEmpty() && UpdateService::isOnServiceHost (changelogText))
        {
            juce::String text;
            int statusCode = 0;

            // Uses perform() rather than call() because the body is plain text and a failure must
            // not take the process offline. Status 200 is required so that an error page, such as
            // one sent with 404, is not shown as the change log. A failure here still leaves the
            // check's own result ok.
            if (perform (*this, text, juce::URL::createWithoutParsing (changelogText), false, changelogTimeoutMs, statusCode).wasOk()
                && statusCode == 200)
                reply.changelogText = text;
        }

        return result;
    }
}
