// The standalone window: what it saves to "standalone.xml", what it restores, and the
// geometry helpers. Window tests need an X display (the test script provides Xvfb).

#include "standalone/PluginStandaloneWindow.h"
#include "standalone/SmartAudioDeviceSelector.h"

#include "support/NullProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A processor whose whole state is one integer; a negative value stands for a processor
        that failed to start and has no state to give. */
    class StateProcessor : public zor::test::NullProcessor
    {
    public:
        StateProcessor()
            : NullProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                              .withOutput ("Out", juce::AudioChannelSet::stereo()))
        {}

        // The window gets its processor from createPluginFilter, which takes no arguments, so a
        // test passes the starting value through this static. It has to be set before the window
        // is built.
        static inline int nextInitialValue = 0;
        // Static so that it can be read without reaching the processor and outlives it. The value
        // -1000 means that no state was restored; a saved state cannot produce it, because
        // negative values are not written.
        static inline int lastRestoredValue = -1000;
        int value = nextInitialValue;

        const juce::String getName() const override { return "StateProcessor"; }
        bool acceptsMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override
        {
            auto* e = new juce::GenericAudioProcessorEditor (*this);
            e->setSize (320, 200);
            return e;
        }
        bool hasEditor() const override { return true; }

        // Appends the raw bytes of the integer. With a negative value the block stays as it was
        // passed in, which is how the tests imitate a processor that has nothing to save.
        void getStateInformation (juce::MemoryBlock& block) override
        {
            if (value >= 0)
                block.append (&value, sizeof (value));
        }

        // Takes a block of exactly the size of an int and ignores any other, leaving both value
        // and lastRestoredValue as they were. The bytes are copied with memcpy because the pointer
        // need not be aligned for an int.
        void setStateInformation (const void* data, int size) override
        {
            if (size == (int) sizeof (int))
            {
                std::memcpy (&value, data, sizeof (int));
                lastRestoredValue = value;
            }
        }
    };

    // Opens the settings file separately from the window, so it shows what has reached the disk.
    // The window under test must be destroyed first for its final values to be seen.
    std::unique_ptr<juce::PropertiesFile> readSettings()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off the timed save, so a test that changes a value has to call
        // save() itself.
        o.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (vq::PluginStandaloneWindow::getSettingsFileLocation(), o);
    }
}

// JUCE declares this function and expects the plug-in to define it, so it stands outside the
// anonymous namespace, where the linker can find it. The caller takes ownership of the returned
// processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new StateProcessor(); }

TEST (StandaloneWindow, SettingsFileLivesInTheUserDataFolder)
{
    const auto file = vq::PluginStandaloneWindow::getSettingsFileLocation();
    EXPECT_EQ (file.getFileName(), "standalone.xml");
    // Just the end of the path is compared, since the home folder in front of it differs from one
    // machine to the next.
    EXPECT_TRUE (file.getFullPathName().endsWith (".local/share/Quenvale/Zor TVX/standalone.xml")) << file.getFullPathName();
}

TEST (StandaloneWindow, PositionOffEveryDisplayMovesIntoTheirBoundingBox)
{
    // Two displays side by side with different heights. Their bounding box is 3200 x 1080, so it
    // also holds a strip below the second display that belongs to neither.
    juce::RectangleList<int> areas;
    areas.addWithoutMerging ({ 0, 0, 1920, 1080 });
    areas.addWithoutMerging ({ 1920, 0, 1280, 1024 });

    struct Case { juce::Rectangle<int> in, expected; };
    // A position past the right or bottom edge is pulled back by the window's own size: 3200 - 400
    // = 2800 for x and 1080 - 300 = 780 for y. The other coordinate stays when it already fits.
    const Case cases[] = {
        { { 100, 100, 400, 300 }, { 100, 100, 400, 300 } },     // on a display: unchanged
        { { 5000, 200, 400, 300 }, { 2800, 200, 400, 300 } },   // right of everything
        { { -300, -50, 400, 300 }, { 0, 0, 400, 300 } },        // above and left
        { { 100, 2000, 400, 300 }, { 100, 780, 400, 300 } },    // below
        { { 10, 10, 5000, 3000 }, { 0, 0, 5000, 3000 } },       // larger than the box: size kept
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::PluginStandaloneWindow::constrainToDisplays (c.in, areas), c.expected) << c.in.toString();
}

TEST (StandaloneWindow, AWindowThatGrewMovesIntoTheWorkAreaOrKeepsItsTopOnIt)
{
    const juce::Rectangle<int> area { 0, 30, 1600, 1170 };   // a panel above

    struct Case { juce::Rectangle<int> in, expected; };
    // The area ends at x = 1600 and y = 1200, so the second case gives 1600 - 893 = 707 and 1200 -
    // 640 = 560. The axes are handled separately: in the sixth case 1786 is wider than 1600, so x
    // becomes 0, while y stays 200 because 200 + 640 is still above 1200.
    const Case cases[] = {
        { { 100, 100, 893, 640 }, { 100, 100, 893, 640 } },        // inside: stays
        { { 800, 700, 893, 640 }, { 707, 560, 893, 640 } },        // past the right and bottom edges
        { { -50, 10, 893, 640 }, { 0, 30, 893, 640 } },            // past the left and top edges
        { { 300, 200, 1600, 1170 }, { 0, 30, 1600, 1170 } },       // exactly the work area
        { { 300, 200, 1786, 1280 }, { 0, 30, 1786, 1280 } },       // larger both ways: top left at the area's
        { { 300, 200, 1786, 640 }, { 0, 200, 1786, 640 } },        // wider only: the height still fits
        { { 300, 900, 893, 1280 }, { 300, 30, 893, 1280 } },       // taller only
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::PluginStandaloneWindow::placeWithinWorkArea (c.in, area), c.expected) << c.in.toString();
}

TEST (StandaloneWindow, ContentThatGrowsKeepsTheWindowOnTheScreen)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    // A file left by another test would restore its own position and state, so the window has to
    // start without one.
    vq::PluginStandaloneWindow::getSettingsFileLocation().deleteFile();
    StateProcessor::nextInitialValue = 3;
    vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue);
    window.setVisible (true);
    // The X server shows a window asynchronously. Until that has happened, the screen bounds and
    // the frame size read below are not dependable.
    zor::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 3000);
    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);

    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
    // The window manager may not have reported a frame, in which case a border of zero is used.
    // The frame matters because getBounds() leaves out a native title bar, which must also stay on
    // the area.
    const auto frameIfKnown = window.getPeer()->getFrameSizeIfPresent();
    const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();

    // Grows near the bottom right corner, to a size that fits: the whole window moves onto the area.
    window.setTopLeftPosition (area.getRight() - 400, area.getBottom() - 300);
    // The corner was placed 400 and 300 pixels from the area's far edges. On an area of 1600 x
    // 1170 the content becomes 800 x 585, so the window would overrun both edges if it were not
    // moved.
    content->setSize (area.getWidth() / 2, area.getHeight() / 2);
    // Lets repositioning that is triggered through the message queue run before the bounds are
    // read.
    zor::test::pumpMessagesFor (50);
    EXPECT_TRUE (area.contains (frame.addedTo (window.getBounds()))) << window.getBounds().toString() << " on " << area.toString();

    // Larger than the area: its top left corner, title bar and top with it, at the area's.
    window.setTopLeftPosition (area.getX() + 200, area.getY() + 150);
    // Larger in both directions, so no position can hold the window and the check below is limited
    // to the top left corner.
    content->setSize (area.getWidth() + 186, area.getHeight() + 80);
    zor::test::pumpMessagesFor (50);
    EXPECT_EQ (frame.addedTo (window.getBounds()).getTopLeft(), area.getTopLeft());

    // A move by the user alone is left as it is.
    content->setSize (320, 200);
    // Leaves 100 pixels of a window at least 320 wide on the area, a position that the growth
    // handling would have corrected.
    window.setTopLeftPosition (area.getRight() - 100, area.getY() + 10);
    // The wait gives an unwanted correction the time to show itself; without it the next check
    // could pass too early.
    zor::test::pumpMessagesFor (50);
    EXPECT_EQ (window.getX(), area.getRight() - 100);
}

TEST (StandaloneWindow, SavedStateSizesAreCheckedBeforeTheBlockIsMade)
{
    // JUCE's own text form of a block is its size in decimal, a dot and then the encoded bytes, so
    // these ten bytes begin with "10.". The cases below keep the payload and change what stands in
    // front of it.
    juce::MemoryBlock valid ("0123456789", 10);
    const auto text = valid.toBase64Encoding();
    const auto payload = text.fromFirstOccurrenceOf (".", false, false);

    struct Case { juce::String text; bool ok; };
    // The refused sizes are a negative one, one past the largest int, the largest unsigned 32-bit
    // number and one too long for 64 bits. The size 1000 is a sound number, but the 14 payload
    // characters carry 6 bits each and so hold 10 bytes at most.
    const Case cases[] = {
        { text, true },
        { "-1." + payload, false },
        { "2147483648." + payload, false },
        { "4294967295." + payload, false },
        { "99999999999999999999999." + payload, false },
        { "1000." + payload, false },       // more than the text can hold
        { "10" + payload, false },          // no dot
        { "x." + payload, false },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock state;
        // The result is a description of the problem, and an empty one means that the text was
        // decoded into state.
        const auto problem = vq::PluginStandaloneWindow::decodeSavedState (c.text, state);
        EXPECT_EQ (problem.isEmpty(), c.ok) << c.text << ": " << problem;
        // Holds for refused texts as well: a block of 1000 bytes or more here would mean that the
        // claimed size had been used before it was checked.
        EXPECT_LE (state.getSize(), (size_t) 16) << c.text;

        if (c.ok)
        {
            EXPECT_EQ (state, valid);
        }
    }
}

TEST (SmartAudioDeviceSelector, HeightFitsChildrenWithTopMarginOfAtMost100)
{
    juce::Component parent, a, b;
    // The parent's own height of 450 plays no part in the results below; they follow from the
    // children alone.
    parent.setSize (500, 450);
    EXPECT_EQ (vq::SmartAudioDeviceSelector::heightToFitChildren (parent), 200) << "no children: 100 + 100";

    parent.addAndMakeVisible (a);
    parent.addAndMakeVisible (b);
    a.setBounds (0, 150, 10, 50);   // bottom 200
    b.setBounds (0, 120, 10, 260);  // bottom 380; every child below y = 100
    // The height is the lowest bottom edge plus a margin equal to the highest child's top, capped
    // at 100. The tops are 150 and 120, so the cap applies: 380 + 100 = 480.
    EXPECT_EQ (vq::SmartAudioDeviceSelector::heightToFitChildren (parent), 380 + 100);

    b.setBounds (0, 30, 10, 20);
    // The two numbers may come from different children: the bottom of 200 is a's, and the margin
    // of 30 is b's top.
    EXPECT_EQ (vq::SmartAudioDeviceSelector::heightToFitChildren (parent), 200 + 30);
}

TEST (SmartAudioDeviceSelector, OpensOnADeviceManagerWithoutDevices)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    // Never initialised, so it has no current device. It is declared before the selector and
    // therefore outlives it.
    juce::AudioDeviceManager manager;
    vq::SmartAudioDeviceSelector selector (manager, 1, 2, 1, 2, false, false, false, false);
    selector.setSize (500, 450);
    selector.fitHeightToChildren();
    EXPECT_GT (selector.getHeight(), 0);
    // Change messages are delivered asynchronously, so the selector's reaction to this one runs
    // during the pumping below.
    manager.sendChangeMessage();
    zor::test::pumpMessagesFor (50);
}

TEST (StandaloneWindow, SavesAndRestoresPositionStateAndDeviceSetup)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    vq::PluginStandaloneWindow::getSettingsFileLocation().deleteFile();

    StateProcessor::nextInitialValue = 42;
    {
        // The settings are read after this block, because closing the window is what brings its
        // last position and state to the file.
        vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue);
        ASSERT_NE (window.getProcessor(), nullptr);
        EXPECT_NE (window.getContentComponent(), nullptr) << "the editor is the window's content";
        window.setTopLeftPosition (130, 170);
    }

    {
        auto settings = readSettings();
        for (auto* key : { "windowMaximised", "windowX", "windowY", "audioSetup", "filterState" })
            EXPECT_TRUE (settings->containsKey (key)) << key;
        EXPECT_FALSE (settings->getBoolValue ("windowMaximised"));
    }

    // Differs from the saved 42, so finding 42 below proves that the value came from the file and
    // not from the new processor.
    StateProcessor::nextInitialValue = 7;
    StateProcessor::lastRestoredValue = -1000;
    {
        vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue);
        EXPECT_EQ (StateProcessor::lastRestoredValue, 42);
        EXPECT_EQ (window.getPosition(), juce::Point<int> (130, 170));
    }
}

TEST (StandaloneWindow, ProcessorWithoutStateKeepsTheSavedFilterState)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    vq::PluginStandaloneWindow::getSettingsFileLocation().deleteFile();

    StateProcessor::nextInitialValue = 5;
    { vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue); }
    const auto saved = readSettings()->getValue ("filterState");
    // Two empty strings would also compare equal at the end, so the first window must really have
    // saved something.
    ASSERT_TRUE (saved.isNotEmpty());

    // A processor that gives no state (as one that could not start) must not wipe it; the
    // restored state is replaced by the failing one before the window closes.
    StateProcessor::nextInitialValue = -1;
    {
        vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue);
        dynamic_cast<StateProcessor*> (window.getProcessor())->value = -1;
    }
    EXPECT_EQ (readSettings()->getValue ("filterState"), saved);
}

TEST (StandaloneWindow, MissingOrImpossibleCoordinatesCentreTheWindow)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    struct Case { const char* x; const char* y; };
    // In turn: y is missing, both values are the largest int, so that adding a width would
    // overflow, x is the smallest int, and x is written with an exponent.
    const Case cases[] = { { "3", nullptr }, { "2147483647", "2147483647" }, { "-2147483648", "5" }, { "1e9", "0" } };

    for (const auto& c : cases)
    {
        {
            auto settings = readSettings();
            // The window of the previous round wrote its own position when it closed, which must
            // not mix with this case.
            settings->clear();
            settings->setValue ("windowX", c.x);
            if (c.y != nullptr)
                settings->setValue ("windowY", c.y);
            ASSERT_TRUE (settings->save());
        }

        StateProcessor::nextInitialValue = 1;
        vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue);
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // Two pixels of tolerance absorb the rounding when a width is odd. The horizontal centre
        // alone is compared.
        EXPECT_NEAR (window.getBounds().getCentreX(), area.getCentreX(), 2) << c.x;
    }
}

TEST (StandaloneWindow, ARefusedFileOrStateIsSetAsideAndTheWindowStartsFromDefaults)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto file = vq::PluginStandaloneWindow::getSettingsFileLocation();
    // Searches the folder anew on each call, so it can be used before and after a window has run.
    const auto setAside = [&file]
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "standalone.damaged-*.xml");
    };

    // Breaks off inside a character reference, so it is not well-formed XML, although a complete
    // entry stands before the damage.
    const std::string damagedFile = "<PROPERTIES><VALUE name=\"windowX\" val=\"10\"/><?x?><VALUE name=\"&#x";
    // Well-formed XML this time; what must be refused is the state inside it, whose size is
    // negative.
    const std::string damagedState = "<PROPERTIES><VALUE name=\"filterState\" val=\"-1.ABCD\"/></PROPERTIES>";

    for (const auto& bytes : { damagedFile, damagedState })
    {
        // Files from the previous round would spoil the exact count of one below.
        for (const auto& f : setAside())
            f.deleteFile();

        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        // The window falls back to this value and saves it on closing, which is why 3 is expected
        // from the second start.
        StateProcessor::nextInitialValue = 3;
        StateProcessor::lastRestoredValue = -1000;
        { vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue); }
        // Still the marker value, so nothing from the refused file reached the processor.
        EXPECT_EQ (StateProcessor::lastRestoredValue, -1000);

        const auto aside = setAside();
        ASSERT_EQ (aside.size(), 1);
        juce::MemoryBlock kept;
        aside[0].loadFileAsData (kept);
        // The bytes set aside must equal the original exactly, so that a user's damaged file is
        // not lost or rewritten.
        EXPECT_EQ (kept, juce::MemoryBlock (bytes.data(), bytes.size()));

        // The file written at the end is sound: the next start restores from it.
        { vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::lightblue); }
        EXPECT_EQ (StateProcessor::lastRestoredValue, 3);
        // Still the one file from the first start: the second start found nothing to refuse.
        EXPECT_EQ (setAside().size(), 1);
    }

    for (const auto& f : setAside())
        f.deleteFile();
}
