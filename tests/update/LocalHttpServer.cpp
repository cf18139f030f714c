/*
 * Runs a small HTTP server on the loopback address, on its own thread, so that a test can talk to
 * a real socket and then inspect what was sent. The thread accepts one connection at a time, reads
 * the request, records it, asks the handler for a response and plays that response out, before it
 * accepts the next. The recorded requests and the stalled sockets are shared with the test's
 * thread and guarded by one mutex. Loops wait in short steps, so that a stop request is noticed
 * soon.
 */
#include "LocalHttpServer.h"

#include <csignal>

namespace zor::test
{
    // Looks a field up in a form-encoded body; the first match wins and an absent name gives an
    // empty string. Plus signs become spaces before the percent escapes are decoded, so "a+b%2Bc"
    // yields "a b+c".
    juce::String LocalHttpServer::Request::field (const juce::String& name) const
    {
        for (const auto& pair : juce::StringArray::fromTokens (body, "&", ""))
            if (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)) == name)
                return juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false).replace ("+", " "));

        return {};
    }

    LocalHttpServer::LocalHttpServer (Handler handlerToUse)
        : juce::Thread ("local http server"), handler (std::move (handlerToUse))
    {
        // Writing to a client that has gone must fail the write, not end the test process.
        std::signal (SIGPIPE, SIG_IGN);

        // Port 0 lets the system pick a free port. It is read back before the thread starts, so
        // getOrigin() is usable as soon as the constructor returns.
        if (listener.createListener (0, "127.0.0.1"))
            port = listener.getBoundPort();

        jassert (port > 0);
        startThread();
    }

    // The thread is stopped before the stalled sockets are released, as serve_ could otherwise
    // still add one. Clearing them closes the connections of clients left waiting.
    LocalHttpServer::~LocalHttpServer()
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);

        const std::lock_guard<std::mutex> guard (mutex);
        stalledSockets.clear();
    }

    juce::String LocalHttpServer::getOrigin() const
    {
        return "http://127.0.0.1:" + juce::String (port);
    }

    // Returns a copy made under the lock, since the server thread may append at the same time.
    std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return requests;
    }

    int LocalHttpServer::getNumRequests() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return (int) requests.size();
    }

    // Binds a port the system picks and releases it at once, so a connection there is refused as
    // long as nothing else takes the port.
    int LocalHttpServer::findClosedPort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const int freePort = probe.getBoundPort();
        probe.close();
        return freePort;
    }

    void LocalHttpServer::run()
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());
            if (socket != nullptr)
                serve_ (socket);
        }
    }

    // Collects bytes until the headers and the announced body are in, for at most five seconds.
    // With the blank line at 60 and a Content-Length of 10, it stops at 60 + 4 + 10 = 74 bytes.
    // Without a Content-Length the body counts as empty. It fails if the connection ends early or
    // the headers never complete.
    bool LocalHttpServer::readRequest_ (juce::StreamingSocket& socket, Request& request)
    {
        juce::MemoryBlock data;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        int headerEnd = -1;
        int contentLength = 0;

        while (juce::Time::getMillisecondCounter() < deadline && ! threadShouldExit())
        {
            if (headerEnd >= 0 && (int) data.getSize() >= headerEnd + 4 + contentLength)
                break;

            if (socket.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[4096];
            const int numRead = socket.read (buffer, (int) sizeof (buffer), false);
            if (numRead <= 0)
                return false;

            data.append (buffer, (size_t) numRead);

            if (headerEnd < 0)
            {
                const auto text = data.toString();
                headerEnd = text.indexOf ("\r\n\r\n");

                if (headerEnd >= 0)
                {
                    const auto head = text.substring (0, headerEnd);
                    const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
                    request.method = requestLine.upToFirstOccurrenceOf (" ", false, false);
                    request.path = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
                    request.headers = head.fromFirstOccurrenceOf ("\r\n", false, false);

                    for (const auto& line : juce::StringArray::fromLines (request.headers))
                        if (line.startsWithIgnoreCase ("Content-Length:"))
                            contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
                }
            }
        }

        if (headerEnd < 0)
            return false;

        request.body = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + headerEnd + 4,
                                               juce::jmax (0, (int) data.getSize() - headerEnd - 4));
        return true;
    }

    // Takes the owning pointer by reference so that a stalled connection can outlive this call;
    // otherwise run() closes it on return.
    void LocalHttpServer::serve_ (std::unique_ptr<juce::StreamingSocket>& connection)
    {
        auto& socket = *connection;
        Request request;
        if (! readRequest_ (socket, request))
            return;

        {
            const std::lock_guard<std::mutex> guard (mutex);
            // Recorded before the handler runs, and the lock is released first, so a handler may
            // itself call getRequests().
            requests.push_back (request);
        }

        const auto response = handler (request);

        if (response.delayMs > 0)
            juce::Thread::sleep (response.delayMs);

        if (response.mode == Response::Mode::stall)
        {
            // Kept open without a word until the server goes.
            const std::lock_guard<std::mutex> guard (mutex);
            stalledSockets.push_back (std::move (connection));
            return;
        }

        if (response.mode == Response::Mode::endless)
        {
            // No Content-Length is sent, so the client can't tell from the headers where the body
            // ends.
            const juce::String head ("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            socket.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());

            // 16 characters repeated 256 times make chunks of 4096 bytes.
            const juce::String chunk = juce::String::repeatedString ("{\"success\":true,", 256);

            while (! threadShouldExit())
                if (socket.waitUntilReady (false, 100) == 1
                    && socket.write (chunk.toRawUTF8(), (int) chunk.getNumBytesAsUTF8()) < 0)
                    break;

            return;
        }

        // Converted to UTF-8 bytes first, because Content-Length counts bytes and not characters.
        const auto body = response.body.toStdString();
        juce::String head;
        head << "HTTP/1.1 " << response.status << (response.status == 200 ? " OK" : " Error") << "\r\n"
             << "Content-Type: application/json\r\n"
             << "Content-Length: " << (int) body.size() << "\r\n"
             << "Connection: close\r\n\r\n";

        socket.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        // A long body may go out in several writes.
        for (size_t sent = 0; sent < body.size() && ! threadShouldExit();)
        {
            if (socket.waitUntilReady (false, 100) != 1)
                continue;

            const int n = socket.write (body.data() + sent, (int) juce::jmin ((size_t) 65536, body.size() - sent));

            if (n < 0)
                break;

            // Advances by what was really taken: 150000 bytes need at least three writes, of
            // 65536, 65536 and 18928.
            sent += (size_t) n;
        }

        // Let the client read everything before the socket closes.
        for (int i = 0; i < 50 && ! threadShouldExit(); ++i)
        {
            // Waits about a second at most (50 times 20 ms), discarding input, and stops early
            // once the client closes its end.
            if (socket.waitUntilReady (true, 20) == 1)
            {
                char sink[256];
                if (socket.read (sink, (int) sizeof (sink), false) <= 0)
                    break;
            }
        }
    }
}
