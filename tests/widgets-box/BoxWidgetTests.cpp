// The widgets drawn from boxes: knob frame choice, switch images and their fallbacks, sprite
// frames, disabled opacity, hit masks and sweeping when a look-and-feel goes.

#include "widgets/box/BoxLookAndFeels.h"
#include "widgets/box/SpriteComponent.h"

#include <gtest/gtest.h>

#include "BoxTestSupport.h"
#include "support/TestSupport.h"

using zor::test::BoxEntry;
using zor::test::pngOf;
using zor::test::writeBox;

namespace
{
    /** Draws through the function onto a white 4 x 4 image and returns its top-left pixel. */
    juce::Colour drawn (const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::RGB, 4, 4, true);
        juce::Graphics g (image);
        // The white ground makes two results readable from one pixel. A paint that draws nothing
        // returns plain white, and a black pixel drawn at half opacity returns about 128 in each
        // channel, since 255 * 0.5 = 127.5.
        g.fillAll (juce::Colours::white);
        paint (g);
        return image.getPixelAt (0, 0);
    }

    std::vector<BoxEntry> colouredFrames (int n)
    {
        // Frame i is a solid 4 x 4 picture whose red channel is i, so the red of a drawn pixel
        // reads back as the index of the frame that was chosen. The index is cast to a byte, so
        // more than 256 frames would repeat colours.
        std::vector<BoxEntry> entries;

        for (int i = 0; i < n; ++i)
            entries.push_back ({ juce::String (i) + ".png", pngOf (4, 4, juce::Colour ((juce::uint8) i, 0, 0)) });

        return entries;
    }

    // Ties a look-and-feel to a button for the length of a test. The look is declared after the
    // button and so is destroyed before it. The destructor body runs ahead of both and clears the
    // button's pointer, so the button is not left pointing at a deleted look.
    struct Switch
    {
        juce::ToggleButton button;
        std::unique_ptr<vq::box::SwitchLaF> laf;

        Switch (const vq::box::Box& box, int type) : laf (std::make_unique<vq::box::SwitchLaF> (box, type, -1))
        {
            button.setSize (4, 4);
            button.setLookAndFeel (laf.get());
        }

        ~Switch() { button.setLookAndFeel (nullptr); }

        juce::Colour draw (bool on, bool over, bool down)
        {
            button.setToggleState (on, juce::dontSendNotification);
            // Hover and press are handed straight to the look, so no mouse has to be simulated.
            // The toggle state is set on the button first, and a test sets the enabled state there
            // too.
            return drawn ([&] (juce::Graphics& g) { laf->drawButtonBackground (g, button, {}, over, down); });
        }
    };
}

TEST (KnobLaF, FrameIndexTable)
{
    // The expected indices are position * (frames - 1) rounded to the nearest whole number. With 5
    // frames, 0.124 * 4 = 0.496 gives 0 and 0.126 * 4 = 0.504 gives 1; with 11 frames, 0.95 * 10 =
    // 9.5 gives 10. A single frame gives 0 at each position.
    const struct { int frames; float position; int index; } cases[] = {
        { 101, 0.0f, 0 }, { 101, 0.004f, 0 }, { 101, 0.006f, 1 }, { 101, 0.5f, 50 }, { 101, 1.0f, 100 },
        { 1, 0.0f, 0 }, { 1, 0.7f, 0 }, { 1, 1.0f, 0 },
        { 5, 0.124f, 0 }, { 5, 0.126f, 1 }, { 5, 0.874f, 3 }, { 5, 0.876f, 4 },
        { 33, 0.5f, 16 }, { 11, 0.95f, 10 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::box::KnobLaF::getFrameIndex (c.frames, c.position), c.index) << c.frames << " frames at " << c.position;
}

TEST (KnobLaF, DrawsTheFrameOfThePositionAtTheOriginAndDimsWhenDisabled)
{
    // With 101 frames the last index is 100, so position 0.5 picks frame 50 and the pixel's red
    // must be 50.
    const vq::box::Box box (writeBox ("fixtures/knob101.box", colouredFrames (101)));
    vq::box::KnobLaF laf (box, std::nullopt, -1);
    juce::Slider slider;
    slider.setSize (4, 4);
    slider.setLookAndFeel (&laf);

    auto frameAt = [&] (float position)
    {
        return drawn ([&] (juce::Graphics& g) { laf.drawRotarySlider (g, 0, 0, 4, 4, position, 0.0f, 1.0f, slider); });
    };

    EXPECT_EQ (frameAt (0.0f).getRed(), 0);
    EXPECT_EQ (frameAt (0.006f).getRed(), 1);
    EXPECT_EQ (frameAt (0.5f).getRed(), 50);
    EXPECT_EQ (frameAt (1.0f).getRed(), 100);

    // Disabled: half opacity over white by default, opaque with an opaque colour of its own.
    slider.setEnabled (false);
    // Frame 0 is black, so the green that remains is the white ground showing through. The
    // tolerance of 2 takes up rounding in the blend.
    EXPECT_NEAR (frameAt (0.0f).getGreen(), 128, 2);
    slider.setColour (vq::box::disabledColourId, juce::Colours::black);
    EXPECT_EQ (frameAt (0.0f).getGreen(), 0);

    // No frames: nothing is drawn; one frame: always that one.
    const vq::box::Box empty { juce::File() };
    vq::box::KnobLaF none (empty, std::nullopt, -1);
    // The slider is still disabled and still has the first look set. The other look is called
    // directly and takes the slider just as an argument.
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { none.drawRotarySlider (g, 0, 0, 4, 4, 0.3f, 0.0f, 1.0f, slider); }), juce::Colours::white);

    const vq::box::Box single (writeBox ("fixtures/knob1.box", colouredFrames (1)));
    vq::box::KnobLaF one (single, std::nullopt, -1);
    slider.setEnabled (true);
    // Position 0.9 would be far along a longer strip, but with one frame the index stays 0, whose
    // colour is black.
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { one.drawRotarySlider (g, 0, 0, 4, 4, 0.9f, 0.0f, 1.0f, slider); }), juce::Colour (0, 0, 0));
    slider.setLookAndFeel (nullptr);
}

TEST (KnobLaF, StartsPreloadingWhenGivenAMode)
{
    const vq::box::Box box (writeBox ("fixtures/knob-preload.box", colouredFrames (4)));
    vq::box::KnobLaF laf (box, vq::box::Box::preloadAfterFirstFrame, -1);
    // Preloading counts as running from construction, yet nothing is decoded until a first frame
    // has been asked for.
    EXPECT_TRUE (box.isPreloading());
    EXPECT_EQ (box.getDecodedBytes(), 0);

    // Asking for frame 0 sets the rest going. The remaining frames finish while messages are
    // pumped, so the test has to pump rather than simply wait.
    box.getAnimationFrame (0);
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return ! box.isPreloading(); }, 5000));
    // A decoded frame takes 4 * 4 pixels of 4 bytes, which is 64 bytes.
    EXPECT_EQ (box.getDecodedBytes(), 4 * 64);
}

TEST (SwitchLaF, UpDownAndMidOnlyFallBackAsDocumented)
{
    const juce::Colour up (10, 0, 0), down (20, 0, 0), mid (30, 0, 0);
    const vq::box::Box box (writeBox ("fixtures/switch-min.box", {
        { "up.png", pngOf (4, 4, up) }, { "down.png", pngOf (4, 4, down) }, { "mid.png", pngOf (4, 4, mid) } }));
    // Type 2 shows "up" while the button is on and "down" while it is off. The box has one pressed
    // picture, "mid", shared by both states, and no hover pictures, so hovering falls back to the
    // normal one.
    Switch s (box, 2);

    EXPECT_EQ (s.draw (true, false, false), up);
    EXPECT_EQ (s.draw (false, false, false), down);
    EXPECT_EQ (s.draw (true, false, true), mid);
    EXPECT_EQ (s.draw (false, false, true), mid);
    EXPECT_EQ (s.draw (true, true, false), up);
    EXPECT_EQ (s.draw (false, true, false), down);

    s.button.setEnabled (false);
    const auto dimmed = s.draw (true, false, false);
    // Half opacity mixes the picture's red of 10 with the white ground's 255, giving about 132.
    EXPECT_NEAR (dimmed.getRed(), (10 + 255) / 2, 2);
    EXPECT_NEAR (dimmed.getGreen(), 128, 2);
}

TEST (SwitchLaF, VariantsAreFoundUnderBothSpellingsAndOddTypesDrawNothing)
{
    const juce::Colour on (1, 0, 0), onOver (2, 0, 0), onPressed (3, 0, 0), onDisabled (4, 0, 0);
    const juce::Colour off (5, 0, 0), offOver (6, 0, 0), disabled (8, 0, 0);
    // The names mix "_" and "-" on purpose. There is no pressed or disabled picture for the off
    // state, so the checks below can follow the fallbacks. Each picture has a red value of its
    // own, which tells which one was drawn.
    const vq::box::Box box (writeBox ("fixtures/switch-full.box", {
        { "on.png", pngOf (4, 4, on) }, { "on_over.png", pngOf (4, 4, onOver) }, { "on-pressed.png", pngOf (4, 4, onPressed) },
        { "on-disabled.png", pngOf (4, 4, onDisabled) }, { "off.png", pngOf (4, 4, off) }, { "off-over.png", pngOf (4, 4, offOver) },
        { "disabled.png", pngOf (4, 4, disabled) } }));

    Switch s (box, 0);
    EXPECT_EQ (s.draw (true, true, false), onOver);
    EXPECT_EQ (s.draw (true, false, true), onPressed);
    EXPECT_EQ (s.draw (false, true, false), offOver);
    EXPECT_EQ (s.draw (false, false, true), offOver); // no pressed image and no "mid": the over image

    s.button.setEnabled (false);
    EXPECT_EQ (s.draw (true, false, false), onDisabled);
    // With no disabled picture for off, the shared "disabled" is drawn. On has its own, which wins
    // over the shared one above.
    EXPECT_EQ (s.draw (false, false, false), disabled);

    // Type 1 swaps the two sets: a button that is on draws the "off" picture.
    Switch swapped (box, 1);
    EXPECT_EQ (swapped.draw (true, false, false), off);
    EXPECT_EQ (swapped.draw (false, false, false), on);

    Switch odd (box, 9);
    EXPECT_EQ (odd.draw (true, false, false), juce::Colours::white);
}

TEST (SpriteComponent, ShowsFramesSetInRangeAndTakesItsSizeAndClicksFromTheMask)
{
    juce::Image mask (juce::Image::ARGB, 40, 20, true);
    // The opaque part is the left 10 of 40 columns, so x = 5 hits and x = 30 does not, though both
    // lie within the component.
    mask.clear ({ 0, 0, 10, 20 }, juce::Colours::white);
    juce::MemoryBlock maskPng;
    {
        // The inner scope matters: the stream's destructor trims the block to the bytes written,
        // so the block must not be used before the scope ends.
        juce::MemoryOutputStream out (maskPng, false);
        juce::PNGImageFormat().writeImageToStream (mask, out);
    }

    auto entries = colouredFrames (3);
    entries.push_back ({ "_hit_test.png", maskPng });
    const vq::box::Box box (writeBox ("fixtures/sprite.box", entries));

    vq::box::SpriteComponent sprite (box, std::nullopt);
    EXPECT_EQ (sprite.getWidth(), 40);
    EXPECT_EQ (sprite.getHeight(), 20);
    // The box has four entries, but the mask is not counted as a frame.
    EXPECT_EQ (sprite.getNumFrames(), 3);
    EXPECT_TRUE (sprite.hitTest (5, 10));
    EXPECT_FALSE (sprite.hitTest (30, 10));

    auto painted = [&]
    {
        return drawn ([&] (juce::Graphics& g) { sprite.paint (g); });
    };

    EXPECT_EQ (painted().getRed(), 0);
    sprite.setFrame (2);
    EXPECT_EQ (sprite.getCurrentFrame(), 2);
    EXPECT_EQ (painted().getRed(), 2);

    // The last valid index is 2, so 3 is the first one past the end. An index out of range leaves
    // the current frame as it was; it is not clamped.
    for (int ignored : { -1, 3, 100 })
    {
        sprite.setFrame (ignored);
        EXPECT_EQ (sprite.getCurrentFrame(), 2);
    }

    sprite.setEnabled (false);
    EXPECT_NEAR (painted().getGreen(), 128, 2);

    // Without a mask every point hits and the size stays.
    const vq::box::Box plain (writeBox ("fixtures/sprite-plain.box", colouredFrames (2)));
    vq::box::SpriteComponent light (plain, vq::box::Box::preloadNow);
    EXPECT_EQ (light.getWidth(), 0);
    // The component is still 0 x 0 here, so this hit does not depend on its bounds.
    EXPECT_TRUE (light.hitTest (1000, 1000));
}

TEST (LookAndFeelBase, SweepsTheBoxWhenDestroyedAsConfigured)
{
    const vq::box::Box box (writeBox ("fixtures/sweep-laf.box", colouredFrames (3)));
    // Decoded frames stay in the box, so its byte count tells whether a sweep has happened. The
    // frames must be decoded again after a sweep before the next case can show anything.
    const auto decodeAll = [&] { for (int i = 0; i < 3; ++i) box.getAnimationFrame (i); };

    decodeAll();
    { vq::box::KnobLaF keep (box, std::nullopt, -1); }
    // The last constructor argument decides what the look's destructor does: -1 leaves the frames
    // decoded, 0 drops them at once, and a positive value starts the box's sweep timer and leaves
    // them until it fires.
    EXPECT_EQ (box.getDecodedBytes(), 3 * 64);

    { vq::box::KnobLaF now (box, std::nullopt, 0); }
    EXPECT_EQ (box.getDecodedBytes(), 0);

    decodeAll();
    { vq::box::KnobLaF later (box, std::nullopt, 30); }
    EXPECT_TRUE (box.getSweepTimer().isTimerRunning());
    EXPECT_EQ (box.getDecodedBytes(), 3 * 64);
    // Calling the callback by hand spares the test the delay. The callback both sweeps and stops
    // the timer.
    box.getSweepTimer().timerCallback();
    EXPECT_EQ (box.getDecodedBytes(), 0);
    EXPECT_FALSE (box.getSweepTimer().isTimerRunning());

    // A switch keeps its images through any sweep.
    const vq::box::Box switchBox (writeBox ("fixtures/sweep-switch.box", {
        { "up.png", pngOf (4, 4, juce::Colours::red) }, { "down.png", pngOf (4, 4, juce::Colours::blue) } }));
    vq::box::SwitchLaF keeper (switchBox, 2, -1);
    { vq::box::SwitchLaF gone (switchBox, 2, 0); }
    // The sweep by the second look ran while the first still held both pictures, so their 2 * 64
    // bytes stay counted.
    EXPECT_EQ (switchBox.getDecodedBytes(), 2 * 64);
}
