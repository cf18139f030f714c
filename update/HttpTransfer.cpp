/*
 * Runs HTTP requests one after another on a single background thread while each caller waits for
 * its own with a time limit. A request is wrapped in a Transfer, queued, taken up by the thread's
 * loop, read to its end and then published, which wakes the caller. Caller and thread share the
 * Transfer, so a caller may leave early without pulling it from under the thread. One lock guards
 * the pointer to the thread, a second the queue and the transfer in flight, and each Transfer has
 * its own for its result and stream.
 */
#include "update/HttpTransfer.h"

#include "framework/base/TextUtilities.h"
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace vq
{
    namespace
    {
        constexpr const char* givenUpText = "The request was given up";
        constexpr const char* timeoutText = "Connection timeout";
        constexpr const char* tooLongText = "The reply of the update service is too long";
        constexpr const char* damagedText = "The reply of the update service is no UTF-8 text";

        // Counted up by a caller that gives up and down again by finish. Both happen under the
        // transfer's mutex, which keeps the count balanced.
        std::atomic<int> abandonedTransfers { 0 };

        /** Shared by the caller and the transfer thread. */
        struct Transfer
        {
            explicit Transfer (const HttpTransferRequest& r) : request (r) {}

            // A constant copy, so both threads can read it without the lock, even after the
            // caller's request is gone.
            const HttpTransferRequest request;

            /** Set when the caller gave the request up or the thread is being stopped: nothing
                more is read. */
            std::atomic<bool> givenUp { false };

            // Guards the fields below. The givenUp flag is atomic instead, since the thread reads
            // it between network reads without taking this lock.
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            bool abandoned = false;                   // the caller gave up before it finished
            juce::WebInputStream* stream = nullptr;   // while the transfer thread uses it

            juce::Result result { juce::Result::ok() };
            juce::String response;
            int statusCode = 0;
        };

        // Runs once for each queued transfer: from perform for one the thread took up, or from the
        // thread's destructor for one still waiting.
        void finish (Transfer& transfer, const juce::Result& result, const juce::String& response, int statusCode)
        {
            {
                const std::lock_guard<std::mutex> guard (transfer.mutex);
                transfer.result = result;
                transfer.response = response;
                transfer.statusCode = statusCode;
                transfer.finished = true;

                // The caller sets abandoned only while finished is false, under this same mutex.
                // So either the caller left first and is counted out here, or it finds the result
                // and does not give up.
                if (transfer.abandoned)
                    --abandonedTransfers;
            }

            transfer.done.notify_all();
        }

        juce::Result readReply (Transfer& transfer, juce::WebInputStream& stream, juce::String& response, int& statusCode)
        {
            // Cancelling also shows up as a failed connection, so the flag decides which text is
            // reported. The same holds for the error test after the loop.
            if (! stream.connect (nullptr) || stream.isError())
                return juce::Result::fail (transfer.givenUp ? givenUpText : transfer.request.noConnectionText);

            // Set before the body is read, so a reply that later proves too long or damaged still
            // reports its status.
            statusCode = stream.getStatusCode();

            juce::MemoryOutputStream data;
            char buffer[8192];

            for (;;)
            {
                if (transfer.givenUp)
                    return juce::Result::fail (givenUpText);

                const int numRead = stream.read (buffer, (int) sizeof (buffer));
                // Both the end of the reply and an error stop the loop here. The error test after
                // it tells them apart.
                if (numRead <= 0)
                    break;

                // Tested before writing, so the data held does not pass the limit. A reply of
                // exactly maxBytes is accepted: with 262144, 32 full buffers of 8192 fit and one
                // more byte fails. The sum is made in 64 bits so that it cannot overflow.
                if ((juce::int64) data.getDataSize() + numRead > transfer.request.maxBytes)
                    return juce::Result::fail (tooLongText);

                data.write (buffer, (size_t) numRead);
            }

            // A transfer broken off half-way is no reply.
            if (stream.isError())
                return juce::Result::fail (transfer.givenUp ? givenUpText : transfer.request.noConnectionText);

            return replyText (data.getData(), data.getDataSize(), response);
        }

        void perform (Transfer& transfer)
        {
            // Starts as given up, so a transfer dropped at either of the two tests below reports
            // just that.
            auto result = juce::Result::fail (givenUpText);
            juce::String response;
            int statusCode = 0;

            if (! transfer.givenUp)
            {
                const auto& request = transfer.request;
                juce::WebInputStream stream (request.url, request.usePost);
                stream.withExtraHeaders (request.headers)
                      .withConnectionTimeout (request.timeoutMs)
                      .withNumRedirectsToFollow (0);

                // The flag is tested again in the same locked step that publishes the stream.
                // Stopping sets the flag first and then looks for the stream under this lock, so
                // either the flag is seen here or the stream is found there and cancelled.
                // Splitting the step would let a request slip past both.
                bool go = false;
                {
                    const std::lock_guard<std::mutex> guard (transfer.mutex);
                    go = ! transfer.givenUp;
                    if (go)
                        transfer.stream = &stream;
                }

                if (go)
                {
                    result = readReply (transfer, stream, response, statusCode);

                    // The pointer is cleared under the lock before the stream goes out of scope,
                    // so cancel cannot reach a destroyed stream.
                    const std::lock_guard<std::mutex> guard (transfer.mutex);
                    transfer.stream = nullptr;
                }
            }

            finish (transfer, result, response, statusCode);
        }

        class TransferThread;

        // Guards the pointer to the running transfer thread. A plain static, not one made with
        // new: a plug-in module leaves nothing allocated behind when it is unloaded.
        std::recursive_mutex threadLock;

        // The lock has to be recursive: when the thread cannot be started, queueTransfer still
        // holds it while the new TransferThread is destroyed, and that destructor takes it again.
        std::recursive_mutex& getThreadLock() noexcept
        {
            return threadLock;
        }

        // Owns the thread object. It is set by queueTransfer and cleared either by
        // stopHttpTransfers or by the object's own destructor.
        TransferThread* runningThread = nullptr;

        /** The one thread the transfers run on: a joinable thread, so that stopping it waits
            until it has left our code. Stopped by stopHttpTransfers(), or at JUCE's shutdown
            when nothing stopped it before. */
        class TransferThread : public juce::DeletedAtShutdown
        {
        public:
            TransferThread() = default;

            ~TransferThread() override
            {
                {
                    // Unregistering comes first, so no new request is added to a thread that is
                    // ending. The comparison spares a newer thread that may have been started
                    // after stopHttpTransfers took this one out.
                    const std::lock_guard<std::recursive_mutex> guard (getThreadLock());
                    if (runningThread == this)
                        runningThread = nullptr;
                }

                std::deque<std::shared_ptr<Transfer>> waiting;
                std::shared_ptr<Transfer> inFlight;

                {
                    // The flag, the waiting requests and the one in flight are taken in one step.
                    // Since the loop moves a transfer from queue to current under this lock, each
                    // one is found in one place or the other. The shared pointer keeps the one in
                    // flight alive even if the loop lets go of it.
                    const std::lock_guard<std::mutex> guard (queueMutex);
                    stopping = true;
                    waiting.swap (queue);
                    inFlight = current;
                }

                queueChanged.notify_all();

                // These are finished here, not by the loop, so their callers wake without waiting
                // for the request in flight.
                for (auto& transfer : waiting)
                    finish (*transfer, juce::Result::fail (givenUpText), {}, 0);

                if (inFlight != nullptr)
                {
                    inFlight->givenUp = true;

                    // The thread sets and clears the stream under the same mutex, so the
                    // stream is alive here; cancelling makes its next step fail.
                    const std::lock_guard<std::mutex> guard (inFlight->mutex);
                    if (inFlight->stream != nullptr)
                        inFlight->stream->cancel();
                }

                // Not joinable when start failed. Otherwise this waits until the loop has
                // returned, so the members it uses stay valid to the end.
                if (thread.joinable())
                    thread.join();
            }

            bool start()
            {
                try
                {
                    // The constructor of std::thread throws when the system gives no thread. That
                    // becomes false, which the caller finally sees as its no-connection text.
                    thread = std::thread ([this] { run(); });
                    return true;
                }
                catch (const std::system_error&)
                {
                    return false;
                }
            }

            bool isRunning() const noexcept { return thread.joinable(); }

            void add (std::shared_ptr<Transfer> transfer)
            {
                {
                    const std::lock_guard<std::mutex> guard (queueMutex);
                    queue.push_back (std::move (transfer));
                }

                queueChanged.notify_one();
            }

        private:
            void run()
            {
                ::pthread_setname_np (::pthread_self(), httpTransferThreadName);

                for (;;)
                {
                    std::shared_ptr<Transfer> next;

                    {
                        std::unique_lock<std::mutex> lock (queueMutex);
                        // The condition covers spurious wake-ups, and requests added before the
                        // loop began to wait.
                        queueChanged.wait (lock, [this] { return stopping || ! queue.empty(); });

                        // Stopping wins over waiting work. Nothing is lost by it, as the
                        // destructor has already taken the queue and fails what was in it.
                        if (stopping)
                            return;

                        next = std::move (queue.front());
                        queue.pop_front();
                        current = next;
                    }

                    // Runs without the queue lock, so adding a request does not wait for the
                    // network.
                    perform (*next);

                    const std::lock_guard<std::mutex> guard (queueMutex);
                    current.reset();
                }
            }

            std::mutex queueMutex;
            std::condition_variable queueChanged;
            std::deque<std::shared_ptr<Transfer>> queue;
            std::shared_ptr<Transfer> current;
            bool stopping = false;
            std::thread thread;

            JUCE_DECLARE_NON_COPYABLE (TransferThread)
        };

        /** Hands the transfer to the thread, starting it when it does not run; false when it
            cannot be started. */
        bool queueTransfer (std::shared_ptr<Transfer> transfer)
        {
            // Held until the transfer has been added, so the thread cannot be taken away between
            // the test and the hand-over.
            const std::lock_guard<std::recursive_mutex> guard (getThreadLock());

            if (runningThread == nullptr)
            {
                auto thread = std::make_unique<TransferThread>();

                if (! thread->start())
                    return false;

                runningThread = thread.release();
            }

            runningThread->add (std::move (transfer));
            return true;
        }
    }

    juce::Result replyText (const void* data, size_t numBytes, juce::String& text)
    {
        // Only UTF-8 (after an optional byte-order mark) is taken: JUCE's guessing reader
        // reads a byte past a reply that is only a byte-order mark, and takes other bytes as
        // another encoding.
        auto* bytes = static_cast<const char*> (data);
        // Cleared first, so a failure leaves no old text behind.
        text.clear();

        if (bytes == nullptr || numBytes == 0)
            return juce::Result::ok();

        if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        {
            bytes += 3;
            numBytes -= 3;
        }

        // The conversion below takes its length as an int, so a longer reply is refused before the
        // cast could cut it short.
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

        if (! queueTransfer (transfer))
            return juce::Result::fail (request.noConnectionText);

        // Null when the caller is no juce::Thread, for instance the message thread. Then only the
        // deadline can end the wait early.
        auto* caller = juce::Thread::getCurrentThread();
        // The time spent queued behind other requests counts too: with a limit of 5000 ms and 3000
        // ms in the queue, 2000 ms are left for the transfer itself. A negative limit is treated
        // as 0.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, request.timeoutMs));

        std::unique_lock<std::mutex> lock (transfer->mutex);

        while (! transfer->finished)
        {
            // A request to exit goes before the time-out when both hold, and the text says which
            // it was.
            const bool asked = caller != nullptr && caller->threadShouldExit();

            if (asked || std::chrono::steady_clock::now() >= deadline)
            {
                // Only flags: the thread drops the request or stops reading it.
                transfer->givenUp = true;
                transfer->abandoned = true;
                ++abandonedTransfers;
                return juce::Result::fail (asked ? givenUpText : timeoutText);
            }

            // Waiting releases the lock, which finish needs to publish the result. The short
            // slices are there because a thread's exit request does not signal this condition, so
            // it has to be polled.
            transfer->done.wait_for (lock, std::chrono::milliseconds (10));
        }

        // The status is passed on even when the result is a failure.
        response = transfer->response;
        statusCode = transfer->statusCode;
        return transfer->result;
    }

    void stopHttpTransfers()
    {
        TransferThread* thread = nullptr;

        {
            const std::lock_guard<std::recursive_mutex> guard (getThreadLock());
            // The pointer is taken under the lock but the object is deleted outside it, because
            // its destructor waits for the thread. Meanwhile others can use the lock, and a new
            // request starts a fresh thread. Without a running thread, null is deleted, which does
            // nothing.
            std::swap (thread, runningThread);
        }

        delete thread;
    }

    int getNumAbandonedHttpTransfers() noexcept
    {
        return abandonedTransfers.load();
    }

    bool isHttpTransferThreadRunning()
    {
        const std::lock_guard<std::recursive_mutex> guard (getThreadLock());
        return runningThread != nullptr && runningThread->isRunning();
    }
}
