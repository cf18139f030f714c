#pragma once

#include "framework/base/LambdaThread.h"
#include "framework/assets/ScaledImage.h"
#include "widgets/box/LambdaTimer.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vq::box
{
    /** One sprite archive ("box"): a zip of frames, numbered animation frames, a hit-test mask
        ("_hit_test") and typefaces.

        Entries are classified by name (after one trailing ".rc4", which marks an enciphered
        entry): "K.png" and "K@2x.png" are frames with the key K (the later entry wins), a key of
        digits only is also an animation frame, "N.typeface" a typeface. Frames are decoded once,
        on first use or ahead on a "box preload" thread, and can be dropped again when nobody
        else holds them. A missing, empty or damaged archive gives an empty box. */
    class Box
    {
    public:
        /** When the preload thread decodes the animation. */
        enum PreloadFrames : std::int32_t
        {
            preloadNow = 0,            ///< at once
            preloadAfterFirstFrame = 1 ///< once the first animation frame has been asked for
        };

        /** Opens and indexes the archive; nothing is decoded but the hit-test mask. */
        explicit Box (const juce::File& file);

        /** Stops the preload thread (up to 1000 ms) before anything is freed. */
        ~Box();

        /** The frame with exactly that key, decoded on first use; the empty image when there is
            none. */
        const ScaledImage& getImage (const juce::String& key) const;

        int getNumAnimationFrames() const noexcept { return (int) animation.size(); }

        /** The animation frame at that index, decoded on first use; the empty image for an index
            out of range. The first one served wakes a preload thread waiting for it. */
        const ScaledImage& getAnimationFrame (int index) const;

        /** The hit-test mask (empty when the archive has none). */
        const ScaledImage& getHitTestImage() const noexcept { return hitTestImage; }

        /** Starts decoding the animation on a "box preload" thread; only the first call counts. */
        void preloadFrames (PreloadFrames mode) const;

        /** The typeface with that key, made on first use; null when there is none. */
        juce::Typeface::Ptr getTypeface (const juce::String& key) const;

        /** A font on the typeface with that key at that height (the default font at that height
            when the box has no such typeface). */
        juce::Font getFont (const juce::String& key, float height) const;

        /** Drops every decoded frame that only the box holds, then stops the sweep timer. */
        void sweepFrames() const;

        /** The timer that runs sweepFrames once when started. */
        LambdaTimer& getSweepTimer() const noexcept { return sweepTimer; }

        /** True when the archive had at least one frame entry. */
        bool hasFrames() const noexcept { return ! frames.empty(); }

        /** True while a preload thread exists and runs (for diagnostics and tests). */
        bool isPreloading() const;

        /** Decoded bytes of the frames the box holds now (for diagnostics and tests). */
        std::int64_t getDecodedBytes() const;

        const juce::File& getFile() const noexcept { return file; }

    private:
        struct Frame
        {
            int entryIndex = -1;
            std::unique_ptr<juce::SpinLock> lock;
            std::optional<ScaledImage> image;
        };

        struct TypefaceEntry
        {
            int entryIndex = -1;
            juce::Typeface::Ptr typeface;
            bool made = false;
        };

        const ScaledImage& decodeFrame_ (int frameIndex) const;
        void preloadBody_() const;

        juce::File file;
        std::unique_ptr<juce::ZipFile> zip;
        mutable std::vector<Frame> frames;
        std::map<juce::String, int> frameByKey;
        std::vector<int> animation;
        ScaledImage hitTestImage;
        mutable std::map<juce::String, TypefaceEntry> typefaces;

        mutable bool preloadRequested = false;
        mutable PreloadFrames preloadMode = preloadNow;
        mutable std::atomic<bool> firstFrameServed { false };
        mutable std::unique_ptr<LambdaThread> preloadThread;
        mutable LambdaTimer sweepTimer;

        JUCE_DECLARE_NON_COPYABLE (Box)
    };
}
