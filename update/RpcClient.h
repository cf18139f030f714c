#pragma once

#include "update/NewVersionReply.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vq
{
    /** Remote procedure calls to the update service: form parameters sent by HTTP POST to one
        endpoint, answered with a JSON object {"success", "returnValue", "errorMessage"}.

        Before the first real call of the process a cheap probe ("chco") is sent; once a call
        has failed, the whole process stays offline until it ends, so a missing network never
        slows the program down twice. All requests of the process go through one lock: at most
        one is on the wire at a time. Calls may come from any thread.

        Only https addresses (and http on 127.0.0.1) are contacted, no redirect is followed,
        replies are read up to maxReplyBytes, and no request outlives its time-out. The
        transfers run on the update service's one transfer thread (runHttpTransfer), which
        UpdateService::shutDown() stops and joins. A request made on a juce::Thread is given up
        within a few milliseconds when that thread is asked to exit, so the caller never waits
        on the network. */
    class RpcClient
    {
    public:
        /** The process-wide connection state shared by all clients. */
        enum ConnectionState
        {
            connectionUnknown = 0,
            connectionOk = 1,
            connectionError = 2,
            connectionTimeout = 3
        };

        /** The longest reply (or change log) that is read; a longer one fails the request. */
        static constexpr int maxReplyBytes = 256 * 1024;

        /** Keeps the endpoint and builds the User-Agent header. */
        explicit RpcClient (const juce::URL& endpoint);

        /** One remote call: the probe first (unless method is "chco"), then method with params
            plus "vq_m" = method, POSTed with the given time-out. returnValue receives the
            reply's "returnValue" when the reply could be read. */
        juce::Result call (const juce::String& method, const juce::StringPairArray& params,
                           juce::var& returnValue, int timeoutMs);

        /** A reply's text as the JSON object it must be (read through parseOutsideJson); a
            failure with the reason when it is empty, refused, no JSON or no object. */
        static juce::Result parseReply (const juce::String& response, juce::var& reply);

        /** Sends the probe when nothing has been tried yet in this process (or when forced);
            true exactly when the connection state is then ok. */
        bool checkConnection (bool force);

        /** The "chve" request: whether a version newer than the given one exists, with its
            download page and change log. */
        juce::Result checkNewVersion (int checkId, const juce::String& version, bool w, bool b,
                                      NewVersionReply& reply);

        /** One HTTP request on the transfer thread, one at a time: the whole reply as text, or
            the no-connection text when no connection could be made. */
        static juce::Result perform (const RpcClient& client, juce::String& response, const juce::URL& url,
                                     bool usePost, int timeoutMs);

        /** The same, also giving the HTTP status code (0 when none was received). */
        static juce::Result perform (const RpcClient& client, juce::String& response, const juce::URL& url,
                                     bool usePost, int timeoutMs, int& statusCode);

        const juce::URL& getEndpoint() const noexcept { return endpoint; }

        /** The extra header text: "User-Agent: <application file name>/1.0.3, Standalone, <OS>". */
        const juce::String& getHeaders() const noexcept { return headers; }

        static int getConnectionState() noexcept;

        /** Puts the process back into the "nothing tried yet" state (tests). */
        static void resetConnectionState() noexcept;

        /** Replaces the millisecond clock that times failed calls (tests); null restores it. */
        void setClock (std::function<juce::int64()> newClock);

        /** Transfers their callers gave up that the transfer thread still holds. */
        static int getNumAbandonedTransfers() noexcept;

        /** The no-connection text, naming the service's web site. */
        static juce::String getNoConnectionText();

        static constexpr const char* offlineText =
            "A network problem has been detected before, working in offline mode to avoid performance degradation";
        static constexpr const char* serverErrorText =
            "Server error. This condition is being reported to Quenvale. It will be fixed as soon as possible!";
        static constexpr const char* timeoutText = "Connection timeout";
        static constexpr const char* notAnObjectText =
            "The update service sent a reply that is not a JSON object";

    private:
        juce::int64 now_() const;

        juce::URL endpoint;
        juce::String headers;
        std::function<juce::int64()> clock;
    };
}
