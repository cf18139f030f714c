// The 31 boxes the build draws: they verify against the generated descriptors, hold what the
// panel asks for, their masks keep clicks off overlapping neighbours, and preloading them all
// stays within the start-up time and memory budget.

#include "widgets/box/BoxContentCheck.h"
#include "widgets/box/BoxLookAndFeels.h"
#include "widgets/box/SpriteComponent.h"

#include "BoxFileDescriptors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>

#include "BoxTestSupport.h"
#include "support/TestSupport.h"

namespace
{
    /** The build's boxes, copied into this process's box folder once. */
    const vq::box::BoxFileDescriptor& descriptorOf (const juce::String& id)
    {
        // The initialiser of a static local runs once, so the first lookup copies the whole set
        // and later lookups reuse it. Tests that measure time or memory therefore call this
        // function before they start measuring.
        static const bool copied = []
        {
            const auto built = juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX/assets_box");
            bool ok = built.isDirectory();

            for (const auto& box : zor::boxdata::boxes)
            {
                const auto from = built.getChildFile (box.descriptor.relativePath);
                const auto to = zor::test::boxTestFolder().getChildFile (box.descriptor.relativePath);
                // The earlier result comes last in the chain, so the remaining boxes are still
                // copied after one has failed, while a single failure keeps the final result
                // false.
                ok = to.getParentDirectory().createDirectory() && from.copyFileTo (to) && ok;
            }

            return ok;
        }();
        // Checked on each call, so a failed copy is reported in each test that looks up a box and
        // not just in the one that happened to run first.
        EXPECT_TRUE (copied);

        for (const auto& box : zor::boxdata::boxes)
            if (id == box.id)
                return box.descriptor;

        ADD_FAILURE() << "no box " << id;
        // A reference has to be returned even for an unknown id. The failure is already recorded,
        // so the first box merely lets the caller carry on.
        return zor::boxdata::boxes[0].descriptor;
    }

    std::unique_ptr<vq::box::Box> open (const juce::String& id)
    {
        // Each call builds a new Box on the same copied file, so frames decoded by one check are
        // not carried over to the next.
        return std::make_unique<vq::box::Box> (vq::box::getBoxFile (&descriptorOf (id)));
    }

    /** Steps of the stepped knobs: one frame each. */
    const std::map<juce::String, int> steppedKnobs {
        { "mid_peak1_freq", 5 }, { "mid_dip_freq", 11 }, { "mid_peak2_freq", 5 }, { "tvx_low_freq", 4 },
        { "tvx_high_freq", 7 }, { "tvx_atten_sel", 3 }, { "high_cut", 11 }, { "low_cut", 11 },
    };

    const char* const continuousKnobs[] = {
        "in_level", "out_level", "mid_level", "mid_peak1_boost", "mid_dip_atten", "mid_peak2_boost", "tvx_level",
        "tvx_low_boost", "tvx_low_atten", "tvx_bandwidth", "tvx_high_boost", "tvx_high_atten", "clip_level",
    };

    const char* const switches[] = { "mid_power", "tvx_power", "hpf_lpf_power" };
    const char* const lights[] = { "mid_power_led", "tvx_power_led", "hpf_lpf_power_led" };

    /** Does a click at a point of the background hit a control of these bounds with this box? */
    bool hits (const vq::box::Box& box, juce::Rectangle<int> bounds, juce::Point<int> onBackground)
    {
        // The bounds are tested first because the mask is in the control's own coordinates. A
        // rectangle includes its left and top edges but not its right and bottom ones.
        if (! bounds.contains (onBackground))
            return false;

        vq::box::KnobLaF laf (box, std::nullopt, -1);
        juce::Component component;
        // Moves the point from the background to the control. For example, (255, 274) in bounds
        // starting at (252, 212) becomes (3, 62).
        const auto local = onBackground - bounds.getPosition();
        return laf.hitTestSprite (component, local.x, local.y);
    }

    std::int64_t residentBytes()
    {
        // The second field of statm is the number of resident pages, counted here as 4096 bytes
        // each. Where the file can't be read there are no fields and the result is 0, so the
        // figure is printed but never asserted.
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        return fields.size() > 1 ? fields[1].getLargeIntValue() * 4096 : 0;
    }
}

TEST (GeneratedBoxes, AllThirtyOneVerifyInRegistrationOrder)
{
    // The empty id is a box as well: its file lies directly in the box folder, while the others
    // have a folder named after their id.
    const char* const order[] = {
        "fonts", "scribble", "", "in_level", "out_level", "mid_peak1_freq", "mid_peak1_boost", "mid_dip_freq",
        "mid_dip_atten", "mid_peak2_freq", "mid_peak2_boost", "tvx_low_boost", "tvx_low_atten", "tvx_high_boost",
        "tvx_high_atten", "tvx_atten_sel", "high_cut", "tvx_low_freq", "tvx_bandwidth", "tvx_high_freq", "low_cut",
        "mid_power", "tvx_power", "hpf_lpf_power", "mid_level", "tvx_level", "mid_power_led", "tvx_power_led",
        "hpf_lpf_power_led", "clip_level", "clipper_light",
    };
    // Fatal on purpose: the loop below reads 31 entries from both tables and would run past the
    // end of a shorter one.
    ASSERT_EQ (zor::boxdata::numBoxes, 31);

    for (const auto& box : zor::boxdata::boxes)
        descriptorOf (box.id); // copies the files first

    // The clock starts after the copying, so the printed time is that of the verification and the
    // name checks.
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < 31; ++i)
    {
        const auto& box = zor::boxdata::boxes[i];
        EXPECT_STREQ (box.id, order[i]);

        const juce::String path (box.descriptor.relativePath);
        const juce::String md5 (box.descriptor.md5);
        // The file is named after its own checksum: "id/md5.box", or just "md5.box" for the empty
        // id. New contents therefore mean a new path as well as a new descriptor.
        EXPECT_EQ (path, (juce::String (box.id).isEmpty() ? juce::String() : juce::String (box.id) + "/") + md5 + ".box");
        EXPECT_TRUE (md5.containsOnly ("0123456789abcdef") && md5.length() == 32);

        const auto verdict = vq::box::verifyBoxFile (&descriptorOf (box.id));
        EXPECT_TRUE (verdict.wasOk()) << verdict.getErrorMessage();
    }

    const auto elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    std::cout << "verifying all boxes: " << juce::String (elapsedMs, 1) << " ms" << std::endl;

    // Every frame's image data is whole, too.
    for (const auto& box : zor::boxdata::boxes)
    {
        const auto deep = vq::box::checkBoxContents (vq::box::getBoxFile (&box.descriptor), true);
        EXPECT_TRUE (deep.wasOk()) << box.id << ": " << deep.getErrorMessage();
    }
}

TEST (GeneratedBoxes, KnobsHaveTheirFramesAndMasks)
{
    // The fatal check inside returns from this lambda and not from the test, so the knobs after a
    // broken one are still checked. The trace adds the knob's id to each message.
    auto checkKnob = [] (const juce::String& id, int expectedFrames)
    {
        SCOPED_TRACE (id);
        const auto box = open (id);
        EXPECT_EQ (box->getNumAnimationFrames(), expectedFrames);

        for (int i = 0; i < box->getNumAnimationFrames(); ++i)
        {
            const auto& frame = box->getAnimationFrame (i);
            EXPECT_EQ (frame.getScale(), 2);
            // The mask is asked with points in the control's coordinates, so it has to cover the
            // same rectangle as each frame. Otherwise clicks would land beside the picture.
            EXPECT_EQ (frame.getBounds(), box->getHitTestImage().getBounds());
        }

        const auto& mask = box->getHitTestImage();
        ASSERT_FALSE (mask.isNull());
        const auto centre = mask.getBounds().getCentre();
        // The centre must hit and the corner must not. The transparent corners are what lets the
        // rectangles of neighbouring knobs overlap on the panel.
        EXPECT_TRUE (mask.hitTest (centre.x, centre.y));
        EXPECT_FALSE (mask.hitTest (1, 1));
    };

    for (const auto& [id, steps] : steppedKnobs)
        checkKnob (id, steps);

    for (const char* id : continuousKnobs)
    {
        // Three knobs count as small: "mid_level", "tvx_level" and "clip_level". "in_level" and
        // "out_level" share the ending but have the large size, so they are excluded by name.
        const bool small = juce::String (id).endsWith ("_level") && juce::String (id) != "in_level" && juce::String (id) != "out_level";
        checkKnob (id, small ? 49 : 33);
        EXPECT_EQ (open (id)->getHitTestImage().getBounds(), small ? juce::Rectangle<int> (0, 0, 110, 65) : juce::Rectangle<int> (0, 0, 175, 125));
    }
}

TEST (GeneratedBoxes, SwitchesLightsBackgroundTapeAndTypefaces)
{
    for (const char* id : switches)
    {
        SCOPED_TRACE (id);
        const auto box = open (id);
        vq::box::SwitchLaF laf (*box, 2, -1);

        // Images are compared by the pixel data they share and not by their contents. The checks
        // below thus show that hover and pressed have images of their own instead of reusing the
        // neighbouring state's; they do not show that the pictures look different.
        for (const auto* images : { &laf.getOnImages(), &laf.getOffImages() })
        {
            EXPECT_FALSE (images->normal.isNull());
            EXPECT_NE (images->over.getImage(), images->normal.getImage());
            EXPECT_NE (images->pressed.getImage(), images->over.getImage());
        }

        EXPECT_EQ (box->getHitTestImage().getBounds(), juce::Rectangle<int> (0, 0, 90, 60));
    }

    for (const char* id : lights)
        EXPECT_EQ (open (id)->getNumAnimationFrames(), 2) << id;

    EXPECT_EQ (open ("clipper_light")->getNumAnimationFrames(), 3);

    const auto main = open ("");
    const auto& bg = main->getImage ("bg");
    EXPECT_EQ (bg.getScale(), 2);
    // The size is a lower limit, so a background larger than 893 x 600 also passes.
    EXPECT_GE (bg.getWidth(), 893);
    EXPECT_GE (bg.getHeight(), 600);

    const auto fonts = open ("fonts");
    for (const char* face : { "Myriad Pro Regular", "DIN-Regular Regular" })
    {
        const auto typeface = fonts->getTypeface (face);
        ASSERT_NE (typeface, nullptr) << face;
        // A missing face stops the test above with its name. The width check goes further: eight
        // characters at height 18 must take more than 20 units, which a face with empty or
        // zero-width glyphs would not reach.
        EXPECT_GT (fonts->getFont (face, 18.0f).getStringWidthFloat ("-12.5 dB"), 20.0f);
    }

    const auto scribble = open ("scribble");
    for (const char* tape : { "tape_start", "tape_mid", "tape_end" })
        EXPECT_FALSE (scribble->getImage (tape).isNull()) << tape;
    EXPECT_NE (scribble->getTypeface ("Marker Felt Thin"), nullptr);
}

TEST (GeneratedBoxes, MasksKeepClicksOffOverlappingNeighbours)
{
    // These are the controls' places on the background. The first knob spans x from 140 up to 315
    // and the second starts at 252, so they share 315 - 252 = 63 columns, where the masks have to
    // decide.
    const juce::Rectangle<int> peak1Freq (140, 212, 175, 125), peak1Boost (252, 212, 175, 125);
    const juce::Rectangle<int> midLevel (84, 236, 110, 65), midPower (57, 273, 90, 60);
    ASSERT_EQ (peak1Freq.getIntersection (peak1Boost).getWidth(), 63);

    const auto freq = open ("mid_peak1_freq"), boost = open ("mid_peak1_boost");
    const auto level = open ("mid_level"), power = open ("mid_power");

    // Over the frequency knob's pointer, inside the boost knob's rectangle: only the frequency.
    EXPECT_TRUE (hits (*freq, peak1Freq, { 255, 274 }));
    // The point is (115, 62) within the frequency knob but (3, 62) within the boost knob, close to
    // its left edge, where its mask is transparent.
    EXPECT_FALSE (hits (*boost, peak1Boost, { 255, 274 }));

    // The boost rectangle's corner over the frequency knob's rectangle: neither.
    EXPECT_FALSE (hits (*freq, peak1Freq, { 254, 214 }));
    // Both rectangles contain this point, at (114, 2) and (2, 2), so it is the masks that refuse
    // it.
    EXPECT_FALSE (hits (*boost, peak1Boost, { 254, 214 }));
    // A mask that refused everything would pass the negative checks, so the centre has to hit too.
    EXPECT_TRUE (hits (*boost, peak1Boost, peak1Boost.getCentre()));

    // The power switch's lever inside the level knob's rectangle: only the switch.
    EXPECT_TRUE (hits (*power, midPower, { 102, 285 }));
    // The point is (45, 12) within the switch and (18, 49) within the level knob, so both
    // rectangles contain it and just one mask accepts it.
    EXPECT_FALSE (hits (*level, midLevel, { 102, 285 }));
    EXPECT_TRUE (hits (*level, midLevel, midLevel.getCentre()));
    // A point in both rectangles again, at (83, 25) in the switch and (56, 62) in the level knob,
    // this time accepted by neither.
    EXPECT_FALSE (hits (*power, midPower, { 140, 298 }));
    EXPECT_FALSE (hits (*level, midLevel, { 140, 298 }));
}

TEST (GeneratedBoxes, PreloadingEveryBoxIsQuickAndFitsTheMemoryBudget)
{
    for (const auto& box : zor::boxdata::boxes)
        descriptorOf (box.id); // copies the files first

    // Taken after the copying, so that memory used by the copying is not counted as growth.
    const auto residentBefore = residentBytes();
    const auto start = std::chrono::steady_clock::now();

    // As the panel does: every box opened, knobs and lights preloading after their first
    // frame is drawn, the clipper light at once, switches holding their images.
    std::vector<std::unique_ptr<vq::box::Box>> boxes;
    // The looks and sprites are built on the boxes, so they are declared after them and are
    // destroyed first.
    std::vector<std::unique_ptr<juce::LookAndFeel>> lafs;
    std::vector<std::unique_ptr<vq::box::SpriteComponent>> sprites;

    for (const auto& generated : zor::boxdata::boxes)
    {
        const juce::String id (generated.id);
        boxes.push_back (open (id));
        // The vector holds pointers, so this reference and those given to the looks stay valid
        // when the vector grows.
        auto& box = *boxes.back();

        // The order of the cases counts: switches and lights are picked out by id first, and any
        // other box with frames is then taken for a knob. Boxes without frames, such as fonts, get
        // neither a look nor a sprite.
        if (std::any_of (std::begin (switches), std::end (switches), [&] (const char* s) { return id == s; }))
            lafs.push_back (std::make_unique<vq::box::SwitchLaF> (box, 2, -1));
        else if (id.endsWith ("_led") || id == "clipper_light")
            sprites.push_back (std::make_unique<vq::box::SpriteComponent> (box, id == "clipper_light" ? vq::box::Box::preloadNow
                                                                                                   : vq::box::Box::preloadAfterFirstFrame));
        else if (generated.numAnimationFrames > 0)
            lafs.push_back (std::make_unique<vq::box::KnobLaF> (box, vq::box::Box::preloadAfterFirstFrame, -1));

        box.getImage ("bg");
        // Stands in for the first drawing. Boxes set to preload after their first frame wait for
        // this request before they decode the others.
        box.getAnimationFrame (0);
    }

    // Preloading makes progress while messages are handled, so the loop pumps until no box is
    // still busy or the time limit is reached.
    const bool finished = zor::test::pumpMessagesUntil ([&]
    {
        return std::none_of (boxes.begin(), boxes.end(), [] (const auto& b) { return b->isPreloading(); });
    }, 20000);
    const auto elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE (finished);

    std::int64_t decoded = 0;
    for (const auto& box : boxes)
    {
        // The bytes are read before the loop below asks for the frames, so frames decoded late by
        // that loop could not hide in this box's total.
        decoded += box->getDecodedBytes();

        for (int i = 0; i < box->getNumAnimationFrames(); ++i)
            EXPECT_FALSE (box->getAnimationFrame (i).isNull());
    }

    // Measured while the boxes are still open, so the decoded frames are part of the growth.
    const auto residentGrowth = residentBytes() - residentBefore;
    std::cout << "preloading all boxes: " << juce::String (elapsedMs, 1) << " ms, decoded frames "
              << decoded / (1024 * 1024) << " MiB, resident memory grew by " << residentGrowth / (1024 * 1024) << " MiB" << std::endl;
    // Recorded properties go into the test report, where the figures can be compared between runs
    // even when the limits hold.
    RecordProperty ("preload_ms", juce::String (elapsedMs, 1).toStdString());
    RecordProperty ("decoded_mib", (int) (decoded / (1024 * 1024)));

    // The application starts at about 40 MiB; the pictures must leave room under 250 MiB.
    EXPECT_LT (decoded, (std::int64_t) 180 * 1024 * 1024);

   #if defined (NDEBUG) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
    // The time limit applies to optimised builds without sanitizers. Other builds still print and
    // record the time, but are too slow for it to mean anything.
    EXPECT_LT (elapsedMs, 1000.0);
   #endif

    // Users of the boxes go first and the boxes last, the same order as the locals' own
    // destruction.
    lafs.clear();
    sprites.clear();
    boxes.clear();
}
