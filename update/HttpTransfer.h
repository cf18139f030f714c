#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** What one HTTP request asks for. */
    struct HttpTransferRequest
    {
        juce::URL url;
        bool usePost = false;
        juce::String headers;
        int timeoutMs = 5000;
        int maxBytes = 256 * 1024;
        juce::String noConnectionText;
    };

    /** One HTTP request, run on the update service's transfer thread.

        All requests of the process run one at a time, in the order they came, on that one
        thread ("updateTransfer"), started with the first request. The caller waits for its
        request until it ends, the time-out passes (fails with "Connection timeout") or the
        caller's juce::Thread is asked to exit (fails at once with "The request was given up");
        the caller never waits on the network beyond its time-out, and never blocks on the
        network library while giving up. A request given up that way is left to the thread,
        which drops it when it has not begun yet and reads nothing more of it once it has;
        stopHttpTransfers() cancels it. No redirect is followed; a reply longer than maxBytes
        fails, and so does one that is no well-formed UTF-8 (after an optional byte-order
        mark, which is dropped). statusCode is the HTTP status received (0 when none). */
    juce::Result runHttpTransfer (const HttpTransferRequest& request, juce::String& response, int& statusCode);

    /** The bytes of a reply as text: well-formed UTF-8 after an optional byte-order mark
        (dropped), else a failure; no bytes give an empty text. */
    juce::Result replyText (const void* data, size_t numBytes, juce::String& text);

    /** Stops the transfer thread: the request in flight is cancelled, those waiting fail as
        given up, and the thread is joined before this returns (within the time-out of the
        request in flight: a cancelled request ends at the network library's next step).
        Nothing of the transfers runs afterwards. A later request starts the thread again.
        Any thread but the transfer thread itself. */
    void stopHttpTransfers();

    /** Requests whose callers gave them up while the transfer thread still holds them. */
    int getNumAbandonedHttpTransfers() noexcept;

    /** Whether the transfer thread runs (started by a request and not yet stopped). */
    bool isHttpTransferThreadRunning();

    /** The name of the transfer thread. */
    constexpr const char* httpTransferThreadName = "updateTransfer";
}
