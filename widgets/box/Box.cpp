/*
 * Indexes a zip of images and typefaces by name and hands out its pictures, decoding each one when
 * it is first asked for. The constructor fills the lookup tables once; lookups then lead to
 * decodeFrame_, which reads, deciphers, checks and decodes an entry and keeps the result in its
 * frame slot. A preload thread runs the same path over the animation, so each slot has a spin lock
 * of its own. The sweep empties slots whose pixels nobody else holds, and the next request decodes
 * them again.
 */
#include "widgets/box/Box.h"

#include "widgets/box/BoxContentCheck.h"

namespace vq::box
{
    namespace
    {
        const ScaledImage& emptyImage()
        {
            static const ScaledImage empty;
            return empty;
        }

        const ScaledImage& emptyAnimationImage()
        {
            static const ScaledImage empty;
            return empty;
        }

        bool isAllDigits (const juce::String& key)
        {
            return key.containsOnly ("0123456789");
        }

        /** The frame's pixel scale from its name; a name without a scale suffix is a 1x frame. */
        int frameScale (const juce::String& entryName)
        {
            const auto scale = ScaledImage::getScaleFromFileName (entryName);
            return scale >= 1 ? scale : 1;
        }

        ScaledImage decodePng (const juce::MemoryBlock& bytes, int scale)
        {
            // Only a PNG with a sane header and intact chunks reaches the decoder, which fails
            // cleanly on image data that is no image.
            if (checkPngBytes (bytes.getData(), bytes.getSize()).failed())
                return {};

            return ScaledImage (decodePngImage (bytes.getData(), bytes.getSize()), scale);
        }
    }

    Box::Box (const juce::File& fileToOpen)
        : file (fileToOpen)
    {
        // Leaves zip null and the tables empty; lookups then return before they touch zip.
        if (file == juce::File() || ! file.existsAsFile())
            return;

        zip = std::make_unique<juce::ZipFile> (file);
        const int numEntries = zip->getNumEntries();
        frames.reserve ((size_t) numEntries);
        // Sorted by number rather than by text, so 10 comes after 2. "1" and "01" are separate
        // keys but the same number, and the later entry takes the place in the animation.
        std::map<int, int> numbered;

        for (int i = 0; i < numEntries; ++i)
        {
            const auto name = withoutCipherSuffix (zip->getEntry (i)->filename);

            if (name.endsWithIgnoreCase (".png"))
            {
                auto key = name.upToLastOccurrenceOf (".", false, false);

                if (key.containsChar ('@'))
                    key = key.upToLastOccurrenceOf ("@", false, false);

                Frame frame;
                frame.entryIndex = i;
                // The lock sits behind a pointer because a SpinLock cannot be moved, while a Frame
                // must be to enter the vector.
                frame.lock = std::make_unique<juce::SpinLock>();
                frames.push_back (std::move (frame));

                const int frameIndex = (int) frames.size() - 1;
                frameByKey[key] = frameIndex;

                // Frame numbers beyond nine digits (no box holds that many) are no numbers.
                if (isAllDigits (key) && key.length() <= 9)
                    numbered[key.getIntValue()] = frameIndex;
            }
            else if (name.endsWithIgnoreCase (".typeface"))
            {
                const auto key = name.upToLastOccurrenceOf (".", false, false);

                // Unlike with frames, the first typeface entry with a key wins.
                if (typefaces.find (key) == typefaces.end())
                    typefaces[key].entryIndex = i;
            }
        }

        sweepTimer.callback = [this] { sweepFrames(); };

        // Gaps close up: frames numbered 3, 7 and 10 get the indices 0, 1 and 2.
        for (const auto& [number, frameIndex] : numbered)
            animation.push_back (frameIndex);

        // Needs the finished tables. The copy shares its pixels with the frame's slot, so a sweep
        // finds them in use and leaves the mask decoded.
        hitTestImage = getImage ("_hit_test");
    }

    Box::~Box()
    {
        // The thread reads zip and frames, so it has to end first; stopThread also wakes it from
        // an endless wait for the first frame.
        if (preloadThread != nullptr)
            preloadThread->stopThread (1000);

        sweepTimer.stopTimer();
        sweepTimer.callback = nullptr;
        preloadThread.reset();
    }

    // Returns a reference into the frame's slot, good only until a sweep empties that slot;
    // whoever needs the picture longer copies the ScaledImage, which also keeps the sweep off it.
    // frames does not grow after the constructor, so slots do not move.
    const ScaledImage& Box::decodeFrame_ (int frameIndex) const
    {
        auto& frame = frames[(size_t) frameIndex];

        {
            const juce::SpinLock::ScopedLockType sl (*frame.lock);

            if (frame.image.has_value())
                return *frame.image;
        }

        // The entry is read and decoded outside the lock, which is held only to publish: the
        // message thread never spins behind a whole decode of the preload thread. When both
        // decode the same frame at once, the first image published is the one kept.
        const auto name = withoutCipherSuffix (zip->getEntry (frame.entryIndex)->filename);
        juce::MemoryBlock bytes;
        ScaledImage image;

        // A failed read or decode leaves a null image, which is published like any other, so a
        // damaged entry is not tried again.
        if (readEntryBytes (*zip, frame.entryIndex, bytes))
            image = decodePng (bytes, frameScale (name));

        if (! image.isNull())
        {
            // juce::Image is a handle to shared pixels, so the property set through this one shows
            // on the kept image too.
            auto pixels = image.getImage();
            pixels.getProperties()->set ("file_name", name);
        }

        const juce::SpinLock::ScopedLockType sl (*frame.lock);

        if (! frame.image.has_value())
            frame.image = image;

        return *frame.image;
    }

    const ScaledImage& Box::getImage (const juce::String& key) const
    {
        const auto found = frameByKey.find (key);
        return found == frameByKey.end() ? emptyImage() : decodeFrame_ (found->second);
    }

    const ScaledImage& Box::getAnimationFrame (int index) const
    {
        if (index < 0 || index >= (int) animation.size())
            return emptyAnimationImage();

        const auto& image = decodeFrame_ (animation[(size_t) index]);

        // The frame is already decoded here, so the woken thread finds it done. exchange lets only
        // the first caller notify, and a frame served before preloadFrames does not count.
        if (preloadRequested && preloadMode == preloadAfterFirstFrame && ! firstFrameServed.exchange (true))
            if (preloadThread != nullptr)
                preloadThread->notify();

        return image;
    }

    void Box::preloadFrames (PreloadFrames mode) const
    {
        if (preloadRequested)
            return;

        preloadMode = mode;
        preloadRequested = true;

        if (mode == preloadNow)
            firstFrameServed = true;

        if (animation.empty())
            return;

        // Stored before start, because the body takes its thread from preloadThread.
        preloadThread = std::make_unique<LambdaThread> ("box preload");
        preloadThread->start ([this] { preloadBody_(); });
    }

    void Box::preloadBody_() const
    {
        auto* thread = preloadThread.get();

        if (preloadMode == preloadAfterFirstFrame && ! firstFrameServed)
            thread->wait (-1);

        for (size_t i = 0; i < animation.size(); ++i)
        {
            if (thread->threadShouldExit())
                return;

            decodeFrame_ (animation[i]);
            juce::Thread::yield();
        }
    }

    bool Box::isPreloading() const
    {
        return preloadThread != nullptr && preloadThread->isThreadRunning();
    }

    juce::Typeface::Ptr Box::getTypeface (const juce::String& key) const
    {
        const auto found = typefaces.find (key);

        if (found == typefaces.end())
            return nullptr;

        auto& entry = found->second;

        if (! entry.made)
        {
            // Set before the attempt, so a damaged entry stays null and is not read again.
            entry.made = true;
            juce::MemoryBlock bytes;

            // A damaged stream would make juce::CustomTypeface read garbage: check it first.
            if (readEntryBytes (*zip, entry.entryIndex, bytes)
                 && checkTypefaceBytes (bytes.getData(), bytes.getSize()).wasOk())
            {
                juce::MemoryInputStream in (bytes, false);
                entry.typeface = new juce::CustomTypeface (in);
            }
        }

        return entry.typeface;
    }

    juce::Font Box::getFont (const juce::String& key, float height) const
    {
        if (auto typeface = getTypeface (key))
            return juce::Font (typeface).withHeight (height);

        return juce::Font (height);
    }

    void Box::sweepFrames() const
    {
        for (auto& frame : frames)
        {
            const juce::SpinLock::ScopedLockType sl (*frame.lock);

            // A count of 1 means that the slot is the sole holder. Null images stay, as they
            // record a failed decode.
            if (frame.image.has_value() && ! frame.image->isNull()
                 && frame.image->getImage().getReferenceCount() == 1)
                frame.image.reset();
        }

        sweepTimer.stopTimer();
    }

    std::int64_t Box::getDecodedBytes() const
    {
        std::int64_t total = 0;

        for (auto& frame : frames)
        {
            const juce::SpinLock::ScopedLockType sl (*frame.lock);

            if (frame.image.has_value() && ! frame.image->isNull())
            {
                // Row stride times height: a 100 x 50 ARGB image with 400 bytes a row counts
                // 20000.
                const auto& pixels = frame.image->getImage();
                const juce::Image::BitmapData data (pixels, juce::Image::BitmapData::readOnly);
                total += (std::int64_t) data.lineStride * data.height;
            }
        }

        return total;
    }
}
