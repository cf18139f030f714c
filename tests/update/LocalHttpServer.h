#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the update service tests: each request gets the
// answer its handler scripts, including the hostile ones (a stalled connection, an endless
// reply). It serves one connection at a time on its own thread.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zor::test
{
    class LocalHttpServer : private juce::Thread
    {
    public:
        struct Request
        {
            juce::String method, path, headers, body;

            /** A form field of the body ("" when absent). */
            juce::String field (const juce::String& name) const;
        };

        struct Response
        {
            enum class Mode { reply, stall, endless };

            Mode mode = Mode::reply;
            int status = 200;
            juce::String body;
            int delayMs = 0;

            static Response json (const juce::String& text) { Response r; r.body = text; return r; }
            static Response stalled() { Response r; r.mode = Mode::stall; return r; }
            static Response endless() { Response r; r.mode = Mode::endless; return r; }
        };

        using Handler = std::function<Response (const Request&)>;

        explicit LocalHttpServer (Handler handler);
        ~LocalHttpServer() override;

        int getPort() const noexcept { return port; }

        /** "http://127.0.0.1:<port>" */
        juce::String getOrigin() const;

        std::vector<Request> getRequests() const;
        int getNumRequests() const;

        /** A port on 127.0.0.1 where nothing listens. */
        static int findClosedPort();

    private:
        void run() override;
        void serve_ (std::unique_ptr<juce::StreamingSocket>& connection);
        bool readRequest_ (juce::StreamingSocket& socket, Request& request);

        Handler handler;
        juce::StreamingSocket listener;
        int port = 0;

        mutable std::mutex mutex;
        std::vector<Request> requests;
        std::vector<std::unique_ptr<juce::StreamingSocket>> stalledSockets;
    };
}
