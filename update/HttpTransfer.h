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

    /** One HTTP request under the process-wide request lock, which is held for the whole
        request including the reading of the reply, so requests of all threads go one at a time.

        The transfer itself runs on a helper thread; the caller waits for it until it ends, the
        time-out passes (fails with "Connection timeout") or the caller's juce::Thread is asked
        to exit (fails at once). A transfer given up that way is cancelled and finishes on its
        helper thread, so no caller ever waits on the network beyond its time-out. No redirect
        is followed; a reply longer than maxBytes fails, and so does one that is no well-formed
        UTF-8 (after an optional byte-order mark, which is dropped). statusCode is the HTTP status received
        (0 when none). */
    juce::Result runHttpTransfer (const HttpTransferRequest& request, juce::String& response, int& statusCode);

    /** The bytes of a reply as text: well-formed UTF-8 after an optional byte-order mark
        (dropped), else a failure; no bytes give an empty text. */
    juce::Result replyText (const void* data, size_t numBytes, juce::String& text);

    /** Helper threads of runHttpTransfer still running (tests wait for 0 before they end). */
    int getNumHttpTransferThreads() noexcept;
}
