#include "update/HttpTransfer.h"

#include "framework/base/TextUtilities.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vq
{
    namespace
    {
        constexpr const char* givenUpText = "The request was given up";
        constexpr const char* timeoutText = "Connection timeout";
        constexpr const char* tooLongText = "The reply of the update service is too long";
        constexpr const char* damagedText = "The reply of the update service is no UTF-8 text";

        std::atomic<int> helperThreads { 0 };

        // Held by the transfer threads for a whole request. Never destroyed: a transfer that
        // was given up may still hold it while the process ends.
        juce::CriticalSection& getRequestLock()
        {
            static auto* lock = new juce::CriticalSection();
            return *lock;
        }

        /** Shared by the caller and the helper threads of one transfer. */
        struct Transfer
        {
            explicit Transfer (const HttpTransferRequest& r) : request (r) {}

            const HttpTransferRequest request;
            std::atomic<bool> givenUp { false };

            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            juce::WebInputStream* stream = nullptr;   // while the transfer thread uses it

            juce::Result result { juce::Result::ok() };
            juce::String response;
            int statusCode = 0;
        };

        juce::Result readReply (Transfer& transfer, juce::WebInputStream& stream, juce::String& response, int& statusCode)
        {
            if (! stream.connect (nullptr) || stream.isError())
                return juce::Result::fail (transfer.givenUp ? givenUpText : transfer.request.noConnectionText);

            statusCode = stream.getStatusCode();

            juce::MemoryOutputStream data;
            char buffer[8192];

            for (;;)
            {
                if (transfer.givenUp)
                    return juce::Result::fail (givenUpText);

                const int numRead = stream.read (buffer, (int) sizeof (buffer));
                if (numRead <= 0)
                    break;

                if ((juce::int64) data.getDataSize() + numRead > transfer.request.maxBytes)
                    return juce::Result::fail (tooLongText);

                data.write (buffer, (size_t) numRead);
            }

            // A transfer broken off half-way is no reply.
            if (stream.isError())
                return juce::Result::fail (transfer.givenUp ? givenUpText : transfer.request.noConnectionText);

            return replyText (data.getData(), data.getDataSize(), response);
        }

        void runTransfer (std::shared_ptr<Transfer> transfer)
        {
            auto result = juce::Result::fail (givenUpText);
            juce::String response;
            int statusCode = 0;

            {
                const juce::ScopedLock requestLock (getRequestLock());

                if (! transfer->givenUp)
                {
                    const auto& request = transfer->request;
                    juce::WebInputStream stream (request.url, request.usePost);
                    stream.withExtraHeaders (request.headers)
                          .withConnectionTimeout (request.timeoutMs)
                          .withNumRedirectsToFollow (0);

                    bool go = false;
                    {
                        const std::lock_guard<std::mutex> guard (transfer->mutex);
                        go = ! transfer->givenUp;
                        if (go)
                            transfer->stream = &stream;
                    }

                    if (go)
                    {
                        result = readReply (*transfer, stream, response, statusCode);

                        const std::lock_guard<std::mutex> guard (transfer->mutex);
                        transfer->stream = nullptr;
                    }
                }
            }

            {
                const std::lock_guard<std::mutex> guard (transfer->mutex);
                transfer->result = result;
                transfer->response = response;
                transfer->statusCode = statusCode;
                transfer->finished = true;
            }

            transfer->done.notify_all();
            transfer.reset();
            --helperThreads;
        }

        // Called with the transfer's mutex held by the caller, who returns at once afterwards.
        // Cancelling may block inside the network library, so it happens on a thread of its own.
        void giveUp (const std::shared_ptr<Transfer>& transfer)
        {
            transfer->givenUp = true;

            if (transfer->stream == nullptr)
                return;

            try
            {
                ++helperThreads;
                std::thread ([shared = transfer]() mutable
                {
                    {
                        const std::lock_guard<std::mutex> guard (shared->mutex);
                        if (shared->stream != nullptr)
                            shared->stream->cancel();
                    }

                    shared.reset();
                    --helperThreads;
                }).detach();
            }
            catch (const std::system_error&)
            {
                --helperThreads;   // the transfer still ends by its own time-out
            }
        }
    }

    juce::Result replyText (const void* data, size_t numBytes, juce::String& text)
    {
        // Only UTF-8 (after an optional byte-order mark) is taken: JUCE's guessing reader
        // reads a byte past a reply that is only a byte-order mark, and takes other bytes as
        // another encoding.
        auto* bytes = static_cast<const char*> (data);
        text.clear();

        if (bytes == nullptr || numBytes == 0)
            return juce::Result::ok();

        if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        {
            bytes += 3;
            numBytes -= 3;
        }

        if (numBytes > (size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (bytes, numBytes))
            return juce::Result::fail (damagedText);

        text = juce::String::fromUTF8 (bytes, (int) numBytes);
        return juce::Result::ok();
    }

    juce::Result runHttpTransfer (const HttpTransferRequest& request, juce::String& response, int& statusCode)
    {
        response.clear();
        statusCode = 0;

        auto transfer = std::make_shared<Transfer> (request);

        try
        {
            ++helperThreads;
            std::thread (runTransfer, transfer).detach();
        }
        catch (const std::system_error&)
        {
            --helperThreads;
            return juce::Result::fail (request.noConnectionText);
        }

        auto* caller = juce::Thread::getCurrentThread();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, request.timeoutMs));

        std::unique_lock<std::mutex> lock (transfer->mutex);

        while (! transfer->finished)
        {
            if (caller != nullptr && caller->threadShouldExit())
            {
                giveUp (transfer);
                return juce::Result::fail (givenUpText);
            }

            if (std::chrono::steady_clock::now() >= deadline)
            {
                giveUp (transfer);
                return juce::Result::fail (timeoutText);
            }

            transfer->done.wait_for (lock, std::chrono::milliseconds (10));
        }

        response = transfer->response;
        statusCode = transfer->statusCode;
        return transfer->result;
    }

    int getNumHttpTransferThreads() noexcept
    {
        return helperThreads.load();
    }
}
