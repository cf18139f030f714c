#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/ConvolutionEngine.h"
#include "dsp/DelayItem.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"

#include <atomic>
#include <mutex>
#include <vector>

/** The space section of the vocal channel strip: one of the stored stereo responses (the long
    ones shortened and faded by a time factor) in a convolution engine, a pre-delay, a tone
    tilt, a width control and the dry mix.

    Threads. Loads (a new response, a new time factor, the reload after a rate change) are
    built on the caller's thread, never the audio thread: the response is decoded, trimmed and
    turned into convolvers there, and the result handed over through one atomic slot. The audio
    thread installs it at the start of its next block (the engine fades it in) and hands every
    convolver it takes out of use back through a ring; the next load, prepare or the destructor
    frees those. So the audio thread never allocates or frees, and nothing it convolves with is
    freed under it. Callers of the load side are serialised by an internal mutex. */
class VocalSpace
{
public:
    /** Decodes and loads response 0 for one channel at 44100 Hz. */
    VocalSpace();
    ~VocalSpace();

    VocalSpace (const VocalSpace&) = delete;
    VocalSpace& operator= (const VocalSpace&) = delete;

    // Load side (any thread but the audio thread).

    /** Decodes response index (0 .. 24) and loads it trimmed by the current time factor. */
    void loadResponse (int index);

    /** The time factor (0.1 .. 2 counts, 1 keeps half of a long response); reloads the
        trimmed response. Responses 0 .. 14 are never trimmed, so they are not reloaded. */
    void setTimeFactor (float factor);

    /** Not while process runs: the engine's channel count and rate; after a change of rate the
        sounding response is rebuilt for the new rate and sounds from the next block. Also
        designs the tone for the rate. */
    void prepare (int channels, float rate);

    /** Frees the convolvers the audio thread has handed back. */
    void collectGarbage();

    int getResponseIndex() const noexcept { return index.load (std::memory_order_acquire); }

    /** The length in samples (at 44100 Hz) of the response last built for the engine. */
    int getLoadedLength() const noexcept { return loadedLength.load (std::memory_order_acquire); }

    // Audio side.

    void reset() noexcept ZOR_NONBLOCKING;
    void setAmount (float n) noexcept { amount.setValue (n); }
    void setLevel (float gain) noexcept { level.setValue (gain); }
    void setWidth (float wide) noexcept { width = wide / 10.0f + 1.0f; }
    void setDepth (float seconds) noexcept { depth = seconds; }
    void setTone (float value) noexcept ZOR_NONBLOCKING;

    /** Installs a load that is waiting, then one block per channel in place. */
    void process (SampleBlock* io, int channels) noexcept ZOR_NONBLOCKING;

    /** Installs a waiting load and hands back retired convolvers without processing (for
        blocks in which the section does not run). */
    void service() noexcept ZOR_NONBLOCKING;

    const ConvolutionEngine& getEngine() const noexcept { return engine; }

private:
    struct Load
    {
        ChannelConvolver* pair[2] = {};
        float rate = 0.0f;
        int length = 0;
    };

    /** A single-producer, single-consumer ring of pointers (the audio thread produces). */
    template <typename T, int Size>
    struct Ring
    {
        bool push (T* p) noexcept
        {
            const int w = write.load (std::memory_order_relaxed);
            if (w - read.load (std::memory_order_acquire) >= Size)
                return false;
            items[w % Size] = p;
            write.store (w + 1, std::memory_order_release);
            return true;
        }
        T* pop() noexcept
        {
            const int r = read.load (std::memory_order_relaxed);
            if (r == write.load (std::memory_order_acquire))
                return nullptr;
            T* p = items[r % Size];
            read.store (r + 1, std::memory_order_release);
            return p;
        }
        int room() const noexcept { return Size - (write.load (std::memory_order_relaxed) - read.load (std::memory_order_acquire)); }

        T* items[Size] = {};
        std::atomic<int> write { 0 }, read { 0 };
    };

    void decode_ (int newIndex);
    Load* build_ (float rate) const;
    void post_ (Load* load) noexcept;
    void collect_() noexcept;
    static void destroy_ (Load* load) noexcept;
    void designTone_() noexcept;

    // Load side, under mutex.
    std::mutex mutex;
    std::vector<float> decoded[2];
    int decodedLength = 0;
    float timeFactor = 1.0f;
    float loadRate = 44100.0f;
    int loadChannels = 1;

    std::atomic<int> index { 0 };
    std::atomic<int> loadedLength { 0 };
    std::atomic<Load*> incoming { nullptr };
    Ring<ChannelConvolver, 64> retiredConvolvers;
    Ring<Load, 64> retiredLoads;

    // Audio side.
    ConvolutionEngine engine;
    float rate = 44100.0f;
    float width = 1.0f, depth = 0.0f, tone = 0.0f;
    SmoothedGain amount { 0.3f }, level { 1.0f };
    DelayItem delays[2] { DelayItem (16384), DelayItem (16384) };
    BiquadSection toneSections[2];
    SampleBlock wet[2];
};
