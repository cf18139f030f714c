/*
 * Tests the RPC client from the request on the wire to the text of a failure, mostly with a
 * scripted local server at the other end. A call first sends the probe chco unless its outcome is
 * already known, then posts its own method as a form, and that outcome is shared by the clients of
 * the process. Transfers run on one thread that shutDown cancels and joins, so some tests count
 * threads before and after. Two groups without the fixture check reply decoding and the address
 * rules with no server at all.
 */
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include "update/HttpTransfer.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

using zor::test::LocalHttpServer;
using Response = LocalHttpServer::Response;
using vq::RpcClient;

namespace
{
    // Resets the shared connection state on both sides of a test. The teardown waits for
    // transfers, then shuts the service down, and the thread count must be zero after that; asking
    // earlier could find the transfer thread still there.
    class RpcClientTest : public ::testing::Test
    {
    protected:
        void SetUp() override { RpcClient::resetConnectionState(); }

        void TearDown() override
        {
            EXPECT_TRUE (zor::test::waitForTransferThreads());
            vq::UpdateService::shutDown();
            EXPECT_EQ (zor::test::countUpdateThreads(), 0);
            RpcClient::resetConnectionState();
        }

        static juce::URL endpointOf (const LocalHttpServer& server)
        {
            return juce::URL (server.getOrigin() + vq::UpdateService::endpointPath);
        }

        /** A server that passes the probe and answers every other method with reply. */
        static LocalHttpServer::Handler probeThen (Response reply)
        {
            // Copies reply into the handler, which outlives this function. Because chco gets the
            // success reply here, a test has to call another method to see the scripted one.
            return [reply] (const LocalHttpServer::Request& request)
            {
                return request.field ("vq_m") == "chco" ? Response::json (zor::test::successReply()) : reply;
            };
        }

        /** Makes one call on a juce::Thread of its own, as the new-version check does. */
        struct Caller : juce::Thread
        {
            // Keeps a reference, so the client has to outlive the thread. result begins as ok and
            // is read after the thread has ended; a failure found there was therefore put there by
            // the call.
            Caller (RpcClient& c, int timeout) : juce::Thread ("caller"), client (c), timeoutMs (timeout) {}
            void run() override { juce::var v; result = client.call ("chco", {}, v, timeoutMs); }
            RpcClient& client;
            const int timeoutMs;
            juce::Result result { juce::Result::ok() };
        };

        /** A clock that reads start on its first call and start + elapsed afterwards. */
        static std::function<juce::int64()> steppingClock (juce::int64 elapsed)
        {
            // The counter is shared, so copies of the std::function go on counting together. With
            // elapsed 800 the clock reads 1000000 once and 1000800 from then on.
            auto calls = std::make_shared<int> (0);
            return [calls, elapsed] { return (*calls)++ == 0 ? juce::int64 (1000000) : juce::int64 (1000000) + elapsed; };
        }
    };
}

TEST_F (RpcClientTest, CallPostsFormToEndpointAfterProbeAndReadsReturnValue)
{
    LocalHttpServer server (probeThen (Response::json (zor::test::successReply ("{\"answer\": 42}"))));
    RpcClient client (endpointOf (server));

    juce::StringPairArray params;
    // The space and the ampersand would break a form that was not escaped, so getting them back
    // unchanged shows that it was.
    params.set ("x", "a b&c");
    juce::var returned;
    const auto result = client.call ("test", params, returned, 5000);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((int) returned.getProperty ("answer", 0), 42);
    EXPECT_EQ (RpcClient::getConnectionState(), RpcClient::connectionOk);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].field ("vq_m"), "chco");

    const auto& call = requests[1];
    EXPECT_EQ (call.method, "POST");
    EXPECT_EQ (call.path, "/api/rpc2.php");
    EXPECT_EQ (call.field ("vq_m"), "test");
    EXPECT_EQ (call.field ("x"), "a b&c");

    const auto expectedAgent = "User-Agent: "
        + juce::File::getSpecialLocation (juce::File::currentApplicationFile).getFileName()
        + "/1.0.3, Standalone, " + juce::SystemStats::getOperatingSystemName();
    EXPECT_EQ (client.getHeaders(), expectedAgent);
    EXPECT_TRUE (call.headers.contains (expectedAgent)) << call.headers;

    // The probe ran once: the next call goes straight to its method.
    ASSERT_TRUE (client.call ("again", {}, returned, 5000).wasOk());
    EXPECT_EQ (server.getNumRequests(), 3);
}

TEST_F (RpcClientTest, RepliesThatAreNoAnswerFailWithAClearText)
{
    struct Case { const char* body; const char* expectedText; int expectedState; };
    // A null expectedText asks just for some message, as its wording belongs to the parser. The
    // last column separates two kinds of failure: a well-formed refusal with success false leaves
    // the connection ok, because the service did answer, while text that is no valid reply marks
    // it as failed. The limit of 18 digits keeps an integer inside 64 bits: 999999999999999999
    // fits below 9223372036854775807.
    const Case cases[] = {
        { " \r\n\t ", RpcClient::serverErrorText, RpcClient::connectionError },
        { "", RpcClient::serverErrorText, RpcClient::connectionError },
        { "[1, 2, 3]", RpcClient::notAnObjectText, RpcClient::connectionError },
        { "\"text\"", nullptr, RpcClient::connectionError },       // the parser's own message
        { "<html>oops</html>", nullptr, RpcClient::connectionError },
        { "{\"success\": false, \"errorMessage\": \"Unknown product\"}", "Unknown product", RpcClient::connectionOk },
        // JUCE's reader would overflow, read past the end or assert on these.
        { "{\"success\": true, \"returnValue\": 123456789012345678901234567890}",
          "The JSON text is refused: it holds a number of more than 18 digits", RpcClient::connectionError },
        { "{\"success\": true, \"returnValue\": 1e9999999999}",
          "The JSON text is refused: it holds a number with an exponent of more than 4 digits", RpcClient::connectionError },
        { "{\"success\": true, \"returnValue\": [-", "The JSON text is refused: it holds a minus sign without a number",
          RpcClient::connectionError },
        { "{\"success\": true, \"\": 1}", "The JSON text is refused: it holds an empty member name", RpcClient::connectionError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        RpcClient::resetConnectionState();
        LocalHttpServer server (probeThen (Response::json (c.body)));
        RpcClient client (endpointOf (server));

        juce::var returned;
        const auto result = client.call ("chve", {}, returned, 5000);

        EXPECT_TRUE (result.failed());
        EXPECT_FALSE (result.getErrorMessage().isEmpty());
        if (c.expectedText != nullptr)
        {
            EXPECT_EQ (result.getErrorMessage(), c.expectedText);
        }
        EXPECT_EQ (RpcClient::getConnectionState(), c.expectedState);
    }
}

TEST_F (RpcClientTest, ADeeplyNestedReplyIsRefusedBeforeItIsParsed)
{
    // Well under the size cap, far deeper than the stack of a recursive reader.
    juce::String deep ("{\"success\": true, \"returnValue\": ");
    // 33 characters in front, 200000 brackets and a closing brace make 200034. The assertion below
    // makes sure that this stays under the size cap, so that the refusal comes from the depth.
    deep << juce::String::repeatedString ("[", 100000) << juce::String::repeatedString ("]", 100000) << "}";
    ASSERT_LT (deep.length(), RpcClient::maxReplyBytes);

    LocalHttpServer server (probeThen (Response::json (deep)));
    RpcClient client (endpointOf (server));
    juce::var returned;
    const auto result = client.call ("chve", {}, returned, 5000);

    EXPECT_EQ (result.getErrorMessage(), "The JSON text is refused: it nests more than 32 levels deep");
    EXPECT_EQ (RpcClient::getConnectionState(), RpcClient::connectionError);
    EXPECT_TRUE (returned.isVoid());
}

TEST (RpcReply, RepliesAreUtf8AndTheirEscapedCharactersReadWhole)
{
    // A reply of exactly its bytes: JUCE's guessing reader reads one past a lone byte-order mark.
    const auto textOf = [] (const std::string& bytes, juce::String& text)
    {
        // The block has no terminating zero and ends with the last byte, so a memory checker sees
        // a read past the end.
        std::unique_ptr<char[]> exact (new char[bytes.size()]);
        std::memcpy (exact.get(), bytes.data(), bytes.size());
        return vq::replyText (exact.get(), bytes.size(), text);
    };

    struct Case { std::string bytes; bool taken; juce::String text; };
    // A byte-order mark is stripped, and alone it gives an empty text that is still accepted.
    // Texts with zero bytes need std::string with a length, since a plain literal would end at the
    // first zero. The last case, ed a0 80, decodes to d800, which is half of a surrogate pair and
    // not allowed in UTF-8.
    const Case cases[] = {
        { "\xef\xbb\xbf", true, {} },
        { "\xef\xbb\xbf{\"a\": 1}", true, "{\"a\": 1}" },
        { "{\"v\": \"caf\xc3\xa9\"}", true, juce::String::fromUTF8 ("{\"v\": \"caf\xc3\xa9\"}") },
        { "{\"v\": \"caf\xe9\"}", false, {} },                      // Latin-1, no UTF-8
        { std::string ("\xff\xfe{\0\"\0}\0", 8), false, {} },        // UTF-16
        { std::string ("{}\0", 3), false, {} },
        { "\xed\xa0\x80", false, {} },                                  // an encoded surrogate
    };

    for (const auto& c : cases)
    {
        // Starts filled, so a refused reply is seen to clear the text and not merely to leave it.
        juce::String text ("unchanged");
        EXPECT_EQ (textOf (c.bytes, text).wasOk(), c.taken) << c.bytes;
        EXPECT_EQ (text, c.text) << c.bytes;
    }

    juce::String text;
    ASSERT_TRUE (textOf ("\xef\xbb\xbf", text).wasOk());
    juce::var reply;
    EXPECT_EQ (RpcClient::parseReply (text, reply).getErrorMessage(), RpcClient::serverErrorText);

    // A version offered with characters beyond U+FFFF, as JUCE's writer escapes them.
    ASSERT_TRUE (RpcClient::parseReply ("{\"success\": true, \"returnValue\": {\"version\": \"2.0 \\ud83c\\udfb9\", "
                                        "\"lone\": \"\\ud800\"}}", reply).wasOk());
    EXPECT_EQ (reply["returnValue"]["version"].toString(), juce::String::fromUTF8 ("2.0 \xf0\x9f\x8e\xb9"));
    EXPECT_EQ (reply["returnValue"]["lone"].toString(), juce::String::charToString (0xfffd));
}

TEST_F (RpcClientTest, FailureFalseKeepsTheConnectionSoLaterCallsGoThrough)
{
    // Declared before the server, so it outlives the thread that counts with it. The || stops at
    // the probe, so chco does not count: the first m makes it 1 and is refused, the second makes
    // it 2 and succeeds.
    int calls = 0;
    LocalHttpServer server ([&calls] (const LocalHttpServer::Request& request)
    {
        if (request.field ("vq_m") == "chco" || ++calls > 1)
            return Response::json (zor::test::successReply ("1"));
        return Response::json ("{\"success\": false, \"errorMessage\": \"Try later\"}");
    });
    RpcClient client (endpointOf (server));
    juce::var returned;

    EXPECT_EQ (client.call ("m", {}, returned, 5000).getErrorMessage(), "Try later");
    EXPECT_TRUE (client.call ("m", {}, returned, 5000).wasOk());
    // One probe and two calls. A second probe would make it four, so the refusal did not cost the
    // connection.
    EXPECT_EQ (server.getNumRequests(), 3);
}

TEST_F (RpcClientTest, FailedProbeMakesTheProcessOfflineWithoutFurtherRequests)
{
    // Blank text fails the probe, so the version request is not sent and the count stays at 1.
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return Response::json ("   "); });
    RpcClient client (endpointOf (server));
    juce::var returned;

    const auto first = client.call ("chve", {}, returned, 5000);
    EXPECT_EQ (first.getErrorMessage(), RpcClient::offlineText);
    EXPECT_EQ (RpcClient::getConnectionState(), RpcClient::connectionError);
    EXPECT_EQ (server.getNumRequests(), 1);

    // Another client of the same process is offline too.
    RpcClient other (endpointOf (server));
    EXPECT_EQ (other.call ("chve", {}, returned, 5000).getErrorMessage(), RpcClient::offlineText);
    EXPECT_FALSE (other.checkConnection (false));
    EXPECT_EQ (server.getNumRequests(), 1);
}

TEST_F (RpcClientTest, QuickAndSlowFailuresAreToldApartByTheTimeoutLimit)
{
    struct Case { int timeoutMs; juce::int64 elapsed; int expectedState; };
    // The cases agree with a limit that is the larger of the time-out less 1000 and four fifths of
    // it: 15000 gives 14000, 1000 gives 800, and at 5000 both rules give 4000. A failure at the
    // limit or later counts as a time-out, one a millisecond earlier as an error.
    const Case cases[] = {
        { 15000, 13999, RpcClient::connectionError },
        { 15000, 14000, RpcClient::connectionTimeout },
        { 15000, 20000, RpcClient::connectionTimeout },
        { 1000, 799, RpcClient::connectionError },
        { 1000, 800, RpcClient::connectionTimeout },
        { 5000, 3999, RpcClient::connectionError },
        { 5000, 4000, RpcClient::connectionTimeout },
    };

    // A closed port refuses at once, so the real time hardly matters; the stepping clock supplies
    // the duration that is judged.
    const auto closedPort = LocalHttpServer::findClosedPort();
    const juce::URL endpoint ("http://127.0.0.1:" + juce::String (closedPort) + vq::UpdateService::endpointPath);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.timeoutMs) + " ms, failed after " + juce::String (c.elapsed) + " ms");
        RpcClient::resetConnectionState();
        RpcClient client (endpoint);
        client.setClock (steppingClock (c.elapsed));

        juce::var returned;
        // Calls the probe method itself, whose failure comes back with its own text. Another
        // method would report the offline text after a failed probe.
        const auto result = client.call ("chco", {}, returned, c.timeoutMs);

        EXPECT_EQ (RpcClient::getConnectionState(), c.expectedState);
        EXPECT_EQ (result.getErrorMessage(), c.expectedState == RpcClient::connectionTimeout
                                                 ? juce::String (RpcClient::timeoutText)
                                                 : RpcClient::getNoConnectionText());
    }
}

TEST_F (RpcClientTest, NoConnectionTextNamesTheWebSite)
{
    {
        zor::test::ScopedEnvironment site (vq::UpdateService::siteNameEnvironmentVariable, nullptr);
        EXPECT_EQ (RpcClient::getNoConnectionText(),
                   "No connection\nCheck that your internet connection is working\nand that the Quenvale website is reachable.");
    }
    zor::test::ScopedEnvironment site (vq::UpdateService::siteNameEnvironmentVariable, "Example");
    EXPECT_TRUE (RpcClient::getNoConnectionText().endsWith ("and that the Example website is reachable."));
}

TEST_F (RpcClientTest, StalledServerTimesOutWithinTheTimeout)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return Response::stalled(); });
    RpcClient client (endpointOf (server));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::var returned;
    const auto result = client.call ("chco", {}, returned, 1000);
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (result.getErrorMessage(), RpcClient::timeoutText);
    EXPECT_EQ (RpcClient::getConnectionState(), RpcClient::connectionTimeout);
    // The lower bound shows that the client did wait and did not fail for another reason; 50 ms
    // are allowed for timer tolerance.
    EXPECT_GE (took, 950.0);
    // A client that ignored its time-out would wait for the stalled server until the test ends;
    // the bound leaves room for a loaded machine (the sanitizer builds at full parallel load).
    EXPECT_LT (took, 4000.0);
}

TEST_F (RpcClientTest, EndlessReplyIsCutOffAtTheSizeCap)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return Response::endless(); });
    RpcClient client (endpointOf (server));

    juce::String response;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // perform is called directly, so there is no probe and the transfer's own message arrives
    // unchanged. The time-out of 30 s is twice the bound checked below, which keeps the two ways
    // of ending apart.
    const auto result = RpcClient::perform (client, response, endpointOf (server), true, 30000);

    // Cut off by the size cap ("too long"), long before the time-out would have ended it.
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("too long"));
    EXPECT_TRUE (response.isEmpty());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0);
}

TEST_F (RpcClientTest, CallerAskedToExitGivesUpAtOnce)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return Response::stalled(); });
    RpcClient client (endpointOf (server));

    Caller caller (client, 15000);

    caller.startThread();
    // The request has to be at the server first; otherwise the thread might be stopped before its
    // call began to wait.
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return server.getNumRequests() == 1; }, 3000));

    // At once: well before the call's own 15 s time-out, with room for a loaded machine.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Asks the thread to exit and waits; true means that it ended by itself within the 10 s.
    // Reading result further down needs that end.
    EXPECT_TRUE (caller.stopThread (10000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_TRUE (caller.result.failed());

    // The transfer thread still holds the request, reading nothing more of it, until the
    // service stops.
    EXPECT_EQ (RpcClient::getNumAbandonedTransfers(), 1);
    vq::UpdateService::shutDown();
    EXPECT_EQ (RpcClient::getNumAbandonedTransfers(), 0);
}

TEST_F (RpcClientTest, ShutDownCancelsTheTransfersAndJoinsTheirThreadWithinTheTimeout)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return Response::stalled(); });
    RpcClient client (endpointOf (server));
    // Taken while no transfer thread exists yet but the server already runs, so the same number
    // must come back after the shutdown. Zero would mean that threads cannot be counted here.
    const int threadsBefore = zor::test::countThreads();
    ASSERT_GT (threadsBefore, 0);

    // One request on the wire, stalled; one waiting behind it.
    Caller inFlight (client, 15000), waiting (client, 15000);
    inFlight.startThread();
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return server.getNumRequests() == 1; }, 3000));
    waiting.startThread();
    // The second request leaves no trace at the server, so there is nothing to wait for but time.
    // The thread count that follows shows that both share one transfer thread.
    juce::Thread::sleep (100);
    EXPECT_EQ (zor::test::countThreadsNamed (vq::httpTransferThreadName), 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    vq::UpdateService::shutDown();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    // Joined before shutDown returned: the cancelled transfer ends at the network library's
    // next step (it waits a second at most), far within the request's time-out.
    EXPECT_LT (took, 5000.0);
    std::cout << "[ figures  ] shutting down with a stalled transfer took " << took << " ms" << std::endl;
    EXPECT_FALSE (vq::isHttpTransferThreadRunning());
    EXPECT_EQ (zor::test::countThreadsNamed (vq::httpTransferThreadName), 0);

    // Both callers are told at once; the waiting request never went out.
    EXPECT_TRUE (inFlight.waitForThreadToExit (1000));
    EXPECT_TRUE (waiting.waitForThreadToExit (1000));
    EXPECT_TRUE (inFlight.result.failed());
    EXPECT_TRUE (waiting.result.failed());
    EXPECT_EQ (server.getNumRequests(), 1);
    EXPECT_EQ (RpcClient::getNumAbandonedTransfers(), 0);
    EXPECT_EQ (zor::test::countThreads(), threadsBefore) << "a thread of ours is left";

    // A later request starts the thread again.
    LocalHttpServer answering ([] (const LocalHttpServer::Request&) { return Response::json (zor::test::successReply()); });
    // Shutting down is not final. The reset drops the state left by the cancelled calls, so that
    // the new client is free to connect.
    RpcClient::resetConnectionState();
    RpcClient other (endpointOf (answering));
    juce::var returned;
    EXPECT_TRUE (other.call ("chco", {}, returned, 5000).wasOk());
    EXPECT_TRUE (vq::isHttpTransferThreadRunning());
}

TEST_F (RpcClientTest, OnlySecureOrLocalTestAddressesAreContacted)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return Response::json (zor::test::successReply()); });
    RpcClient client (endpointOf (server));

    const char* refused[] = { "http://localhost:1/api/rpc2.php", "http://example.com/api/rpc2.php", "file:///etc/passwd",
                              "ftp://127.0.0.1/x", "http://user@127.0.0.1:1/x", "" };

    for (auto* address : refused)
    {
        SCOPED_TRACE (address);
        juce::String response;
        const auto result = RpcClient::perform (client, response, juce::URL (address), false, 1000);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("not allowed"));
        EXPECT_TRUE (response.isEmpty());
    }

    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (RpcClientTest, NewVersionRequestSendsFileNamesNotPaths)
{
    LocalHttpServer server (probeThen (Response::json (zor::test::successReply ("{\"new\": false}"))));
    RpcClient client (endpointOf (server));

    // Filled with old values on purpose: an answer of "new": false has to clear the version too.
    vq::NewVersionReply reply;
    reply.isNew = true;
    reply.version = "stale";
    ASSERT_TRUE (client.checkNewVersion (3015, "1.0.3", false, true, reply).wasOk());
    EXPECT_FALSE (reply.isNew);
    EXPECT_TRUE (reply.version.isEmpty());

    const auto request = server.getRequests().back();
    EXPECT_EQ (request.field ("vq_m"), "chve");
    EXPECT_EQ (request.field ("i"), "3015");
    EXPECT_EQ (request.field ("v"), "1.0.3");
    EXPECT_EQ (request.field ("w"), "0");
    EXPECT_EQ (request.field ("b"), "1");
    EXPECT_EQ (request.field ("o"), juce::SystemStats::getOperatingSystemName());

    const auto appName = juce::File::getSpecialLocation (juce::File::currentApplicationFile).getFileName();
    EXPECT_EQ (request.field ("pp"), appName);
    EXPECT_EQ (request.field ("hp"), appName);
    // %2F is an escaped slash, so its absence shows that no field of the body holds a Unix path.
    EXPECT_FALSE (request.body.contains ("%2F")) << request.body;
}

TEST (UpdateServiceAddress, OriginComesFromTheSettingAndOnlySafeAddressesPass)
{
    using vq::UpdateService;
    {
        zor::test::ScopedEnvironment host (UpdateService::hostEnvironmentVariable, nullptr);
        EXPECT_TRUE (UpdateService::getOrigin().isEmpty());      // the build's default: no service
        EXPECT_TRUE (UpdateService::getEndpoint().isEmpty());
        EXPECT_FALSE (UpdateService::isNewVersionCheckEnabled());
    }

    struct OriginCase { const char* setting; const char* origin; };
    // A bare host name gets https in front. The second case shows the normal form: lower case, no
    // closing slash, port 8443 kept. An origin is scheme, host and port, so a path, a user part or
    // a space makes the whole setting void, and an empty origin means no service.
    const OriginCase origins[] = {
        { "updates.example.com", "https://updates.example.com" },
        { "https://Updates.Example.com:8443/", "https://updates.example.com:8443" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://updates.example.com", "" },            // plain http only for the local test server
        { "https://updates.example.com/path", "" },
        { "https://evil@updates.example.com", "" },
        { "file:///tmp", "" },
        { "https://exa mple.com", "" },
    };

    for (const auto& c : origins)
    {
        SCOPED_TRACE (c.setting);
        zor::test::ScopedEnvironment host (UpdateService::hostEnvironmentVariable, c.setting);
        EXPECT_EQ (UpdateService::getOrigin(), c.origin);
    }

    zor::test::ScopedEnvironment host (UpdateService::hostEnvironmentVariable, "https://updates.example.com");
    EXPECT_EQ (UpdateService::getEndpoint().toString (false), "https://updates.example.com/api/rpc2.php");

    struct HostCase { const char* url; bool onHost; };
    // The host is compared whole and without regard to case, while http on port 8080 matches
    // although the service uses https. A host that merely begins with the service's name fails. So
    // does the name placed before an @, where it is a user part, or inside a query. Quotes, a
    // dollar sign, backticks and spaces rule an address out even on the right host.
    const HostCase urls[] = {
        { "https://updates.example.com/download?v=1.1.0#top", true },
        { "http://UPDATES.example.com:8080/changes.txt", true },
        { "https://updates.example.com/dl'x", false },
        { "https://updates.example.com/$(touch /tmp/pwned)", false },
        { "https://updates.example.com/`id`", false },
        { "https://updates.example.com/a b", false },
        { "https://updates.example.com/a\"b", false },
        { "https://updates.example.com.evil.org/", false },
        { "https://updates.example.com@evil.org/", false },
        { "https://evil.org/?https://updates.example.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& c : urls)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (UpdateService::isOnServiceHost (c.url), c.onHost);
    }
}
