#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** Where the update service lives and which addresses the program may contact or open on
        its behalf.

        The service's origin comes from the build setting ZOR_UPDATE_HOST, or from the
        environment variable of the same name when that is set and not empty. A bare host name
        means https on that host; an origin may be given in full ("https://host[:port]").
        Only https origins are accepted, plus plain http on 127.0.0.1 (the local test server).
        With no accepted origin the program has no update service: no check runs and nothing is
        contacted. */
    struct UpdateService
    {
        /** The environment variable that overrides the build's service host. */
        static constexpr const char* hostEnvironmentVariable = "ZOR_UPDATE_HOST";

        /** The environment variable that overrides the build's web-site name. */
        static constexpr const char* siteNameEnvironmentVariable = "ZOR_UPDATE_SITE_NAME";

        /** The switch that turns the new-version check off ("0", "off" or "false"); the test
            harness sets it so that no test starts a check by accident. */
        static constexpr const char* checkSwitchEnvironmentVariable = "ZOR_UPDATE_CHECK";

        /** The path of the remote-procedure endpoint below the origin. */
        static constexpr const char* endpointPath = "/api/rpc2.php";

        /** The accepted origin ("https://host" or "https://host:port"), or empty. */
        static juce::String getOrigin();

        /** The endpoint URL (origin + endpointPath), or an empty URL without an origin. */
        static juce::URL getEndpoint();

        /** The web-site name shown when the service cannot be reached. */
        static juce::String getSiteName();

        /** False when there is no origin or the check switch is off. */
        static bool isNewVersionCheckEnabled();

        /** True for an address the client may contact: an https URL on any host, or an http URL
            on 127.0.0.1, written with plain URL characters only, without user information. */
        static bool isContactableAddress (const juce::String& url);

        /** True for an http or https URL, written with plain URL characters only (no quotes,
            blanks, "$", "`", parentheses or control characters) and without user information,
            whose host is the service's host. Download pages and change logs must pass it. */
        static bool isOnServiceHost (const juce::String& url);

        /** Ends what the update service runs in this process: the transfer in flight is
            cancelled, those waiting fail, and the transfer thread is joined before this returns
            (within the connection time-out). A new-version check started before shows nothing
            afterwards, and an offer's window still open closes (when called on the message
            thread). Called when the last core goes (with the process-wide resources), so that
            nothing of the service runs once a host may unload the module; a later request starts
            the thread again. Any thread but the transfer thread. */
        static void shutDown();

        /** How many times shutDown() ran: a check remembers it when it starts and shows
            nothing once it changed. */
        static int getShutdownCount() noexcept;

        /** The parts of an absolute http(s) URL, when it is written safely. */
        struct Address
        {
            bool valid = false;
            juce::String scheme;    // "http" or "https", lower case
            juce::String host;      // lower case
            int port = 0;           // 0 when not given
        };

        /** Splits an absolute http(s) URL; invalid for any other scheme, for user information,
            an empty or malformed host or port, over 2048 characters, or any character outside
            the plain set. */
        static Address parseAddress (const juce::String& url);
    };
}
