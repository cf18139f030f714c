// The product panel without a display: its geometry against the drawn background, the boxes and
// looks every panel shares, the snaps of the clipper and level knobs, the in/out link, the value
// labels, the power and clipper lights, and the editor content the core hands out.

#include "ui/ResponseGraphComponent.h"
#include "ui/ZorsToolbar.h"

#include "PanelTestSupport.h"
#include "widgets/WidgetTestSupport.h"

#include <cmath>

using namespace zor::test;

namespace
{
    // Drives the panel by calling the components' own mouse callbacks and the core's setters, then
    // compares what the component shows with what the core's parameter holds. Each test gets its
    // own core and editor from the base fixture, while the preferences, the sprite boxes and the
    // ticker are reached through shared statics, so a test that changes a preference has to put it
    // back. Drags are given in pixels and worked out from the wanted change of the normalised
    // value. The clipper light is brought up to date by playing audio and then calling the ticker
    // by hand.
    class PanelTest : public PanelFixture
    {
    protected:
        /** Drags the knob upwards from its centre by the pixel distances (250 pixels are the
            whole travel), one drag step each, then releases it. */
        void dragKnob (const juce::String& id, std::initializer_list<float> pixels, int mods = leftButton)
        {
            auto& knob = *editor->getKnob (id);
            const auto from = knob.getLocalBounds().getCentre().toFloat();
            knob.mouseDown (mouseEventFor (knob, from, juce::ModifierKeys (mods), from, false));
            // Starts at the press point, so the release below has a valid position even if no
            // distances were given.
            auto last = from;
            for (auto p : pixels)
            {
                // Each distance counts from the press point, not from the step before: { 50, 100 }
                // ends 100 pixels up, not 150. Screen y grows downwards, hence the minus; a
                // negative distance drags the knob down.
                last = from.translated (0.0f, -p);
                knob.mouseDrag (mouseEventFor (knob, last, juce::ModifierKeys (mods), from, true));
            }
            knob.mouseUp (mouseEventFor (knob, last, juce::ModifierKeys (mods), from, true));
        }

        /** Plays a second of a sine at the amplitude through the core. */
        void play (float amplitude)
        {
            // 480 samples at 48 kHz are 10 ms, so the 100 blocks below make up the second. The
            // 1000 Hz sine has 48 samples to a period, ten whole periods to a block.
            core->prepareToPlay (48000.0, 480);
            juce::AudioBuffer<float> buffer (2, 480);
            juce::MidiBuffer midi;
            // Counts on across the blocks, so the sine's phase runs through without a jump at the
            // block borders.
            int n = 0;
            for (int block = 0; block < 100; ++block)
            {
                // The buffer is filled anew for each block because processBlock() works in place
                // and leaves its output there.
                for (int i = 0; i < 480; ++i, ++n)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0));
                core->processBlock (buffer, midi);
            }
        }

        // The box with the empty id is the panel's main one; it holds the background picture.
        const vq::box::Box& mainBox() const { return *Editor::getSpriteBox (""); }
    };
}

TEST_F (PanelTest, GeometryFollowsTheBackgroundAndTheControlTable)
{
    // The expected sizes are taken from the picture itself, so only the toolbar's height of 40 and
    // the positions on the background are fixed numbers here.
    const auto& bg = mainBox().getImage ("bg");
    const int w = bg.getWidth(), h = bg.getHeight();
    ASSERT_GT (w, 0);
    ASSERT_GT (h, 0);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, w, h + 40));
    EXPECT_EQ (editor->getToolbar()->getBounds(), juce::Rectangle<int> (0, 0, w, 40));
    EXPECT_EQ (editor->getBackground().getBounds(), juce::Rectangle<int> (0, 40, w, h));
    EXPECT_EQ (editor->getContentArea(), juce::Rectangle<int> (0, 40, w, h));
    // Relative to the background, like the control table, so the toolbar's 40 pixels are not part
    // of these coordinates.
    EXPECT_EQ (editor->getResponseGraph()->getBounds(), juce::Rectangle<int> (345, 10, 280, 157));
    EXPECT_EQ (editor->getResponseGraph()->getParentComponent(), &editor->getBackground());

    // Every knob and switch, found by its name, in the table's place and stacking order; the
    // graph lies under all of them.
    int lastIndex = editor->getBackground().getIndexOfChildComponent (editor->getResponseGraph());
    for (const auto& place : panelControls())
    {
        auto* child = named (place.id);
        ASSERT_NE (child, nullptr) << place.id;
        EXPECT_EQ (child->getBounds(), place.bounds) << place.id;
        // In JUCE a higher child index lies further in front. Starting from the graph's index and
        // asking for a strictly greater one each time checks the stacking order and the graph's
        // place at the bottom in one pass.
        const int index = editor->getBackground().getIndexOfChildComponent (child);
        EXPECT_GT (index, lastIndex) << place.id;
        lastIndex = index;
    }

    const std::pair<const char*, juce::Rectangle<int>> lights[] = {
        { "mid_power", { 48, 207, 90, 60 } }, { "tvx_power", { 48, 419, 90, 60 } }, { "hpf_lpf_power", { 645, 419, 90, 60 } }
    };
    for (const auto& [id, bounds] : lights)
    {
        auto* light = editor->getLight (id);
        ASSERT_NE (light, nullptr) << id;
        EXPECT_EQ (light->getBounds(), bounds) << id;
        // Both start as true, so the check passes only if the call really writes false. It matters
        // because the lights reach over controls: the one at (48, 207, 90, 60) overlaps mid_level
        // at (84, 236, 110, 65), and must not take clicks meant for the knob.
        bool self = true, children = true;
        light->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << id;
    }
    EXPECT_EQ (editor->getClipLightBase().getBounds(), juce::Rectangle<int> (787, 28, 90, 60));
    EXPECT_EQ (editor->getClipLightGlow().getBounds(), juce::Rectangle<int> (787, 28, 90, 60));

    // Value labels: only the five level knobs have one, in absolute background coordinates.
    const std::pair<const char*, juce::Rectangle<int>> labels[] = {
        { "in_level", { 233, 25, 60, 20 } }, { "out_level", { 678, 25, 60, 20 } }, { "mid_level", { 102, 220, 60, 20 } },
        { "tvx_level", { 107, 434, 60, 20 } }, { "clip_level", { 801, 74, 60, 20 } }
    };
    // Counted over the whole control table, so a label on a control outside the list above shows
    // up as a number other than five. Controls without a knob record are passed over.
    int withLabel = 0;
    for (const auto& place : panelControls())
        if (auto* record = editor->getKnobRecord (place.id); record != nullptr && record->label != nullptr)
            ++withLabel;
    EXPECT_EQ (withLabel, 5);
    // The labels keep a fixed offset from their knobs: (+43, -10) for the two large ones, as
    // in_level goes from (190, 35) to (233, 25), and (+18, -16) for the three small ones. A knob
    // moved in the control table needs its label moved here too.
    for (const auto& [id, bounds] : labels)
    {
        auto* record = editor->getKnobRecord (id);
        ASSERT_NE (record->label, nullptr) << id;
        EXPECT_EQ (record->label->getBounds(), bounds) << id;
        EXPECT_NE (record->labelCarer, nullptr);
        EXPECT_FALSE (record->label->isVisible()) << id;
    }

    // The link button sits on the top bar.
    auto& link = editor->getLinkControls();
    EXPECT_EQ (link.linkButton.getParentComponent(), editor->getToolbar());
    // In the toolbar's coordinates: 5 pixels above and below the 30 pixel button fill the bar's
    // height of 40.
    EXPECT_EQ (link.linkButton.getBounds(), juce::Rectangle<int> (600, 5, 30, 30));
}

TEST_F (PanelTest, BoxesDescriptorsAndLooksAreSharedByEveryPanel)
{
    // 31 descriptors, registered once, in the order the panel checks and uses them.
    const auto& ids = PanelBoxFiles::getIds();
    const std::vector<juce::String> expected {
        "fonts", "scribble", "", "in_level", "out_level", "mid_peak1_freq", "mid_peak1_boost", "mid_dip_freq",
        "mid_dip_atten", "mid_peak2_freq", "mid_peak2_boost", "tvx_low_boost", "tvx_low_atten", "tvx_high_boost",
        "tvx_high_atten", "tvx_atten_sel", "high_cut", "tvx_low_freq", "tvx_bandwidth", "tvx_high_freq", "low_cut",
        "mid_power", "tvx_power", "hpf_lpf_power", "mid_level", "tvx_level", "mid_power_led", "tvx_power_led",
        "hpf_lpf_power_led", "clip_level", "clipper_light"
    };
    EXPECT_EQ (ids, expected);
    // An ASSERT, since the loop below indexes the descriptors with positions from the id list.
    ASSERT_EQ (boxFileDescriptors().size(), 31u);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ (boxFileDescriptors()[i], PanelBoxFiles::getDescriptor (ids[i]));
        const juce::String path (boxFileDescriptors()[i]->relativePath);
        const juce::String file = juce::String (boxFileDescriptors()[i]->md5) + ".box";
        // A box lies in a folder named after its id, under its MD5 as the file name. The main box
        // has no id and so no folder; prefixing it like the others would give a path starting with
        // a slash.
        EXPECT_EQ (path, ids[i].isEmpty() ? file : ids[i] + "/" + file);
    }

    // Every box opened with frames; the labels' typeface is the fonts box's own.
    for (const auto& id : ids)
        EXPECT_TRUE (Editor::getSpriteBox (id)->hasFrames() || id == "fonts") << id;
    EXPECT_NE (Editor::getFontsBox()->getTypeface ("Myriad Pro Regular"), nullptr);
    EXPECT_EQ (Editor::getSpriteBox ("scribble"), editor->getScribbleBox());

    // Built on the same core while the first editor is still alive. It has to find the existing
    // descriptors, looks and boxes, so the comparisons below are by address, not by content.
    Editor second (core.get());
    EXPECT_EQ (boxFileDescriptors().size(), 31u);
    for (const auto& place : panelControls())
    {
        auto* a = dynamic_cast<vq::box::LookAndFeelBase*> (&named (place.id)->getLookAndFeel());
        // The fixture's named() searches only its own editor, so the second panel's child is
        // looked up by hand.
        juce::Component* other = nullptr;
        for (auto* child : second.getBackground().getChildren())
            if (child->getName() == place.id)
                other = child;
        ASSERT_NE (a, nullptr) << place.id;
        ASSERT_NE (other, nullptr) << place.id;
        EXPECT_EQ (&other->getLookAndFeel(), a) << place.id;
        EXPECT_EQ (&a->getBox(), Editor::getSpriteBox (place.id)) << place.id;
    }
    EXPECT_EQ (&second.getLight ("tvx_power")->getBox(), &editor->getLight ("tvx_power")->getBox());
    EXPECT_EQ (&second.getClipLightGlow().getBox(), Editor::getSpriteBox ("clipper_light"));
}

TEST_F (PanelTest, ClipperKnobHoldsZeroDecibelsUntilTheVeryTop)
{
    // On this knob 12/13 is 0 dB and the top is +1, so the last thirteenth of the travel spans one
    // unit.
    const double zero = 12.0 / 13.0;

    // From the bottom, drags ending anywhere in the last thirteenth but the top give 0 dB.
    for (const float target : { 0.9231f, 0.95f, 0.99f, 0.999f })
    {
        // Back to the bottom before each drag, so the distance is simply the target times 250:
        // 0.95 is 237.5 pixels. The first target, 0.9231, lies just above 12/13 = 0.92308, the
        // lower edge of the snap.
        setNormalised ("clip_level", 0.0f);
        dragKnob ("clip_level", { target * 250.0f });
        // Checks the knob as well as the parameter: both must hold the snapped value, not the one
        // the mouse reached.
        EXPECT_FLOAT_EQ ((float) editor->getKnob ("clip_level")->getValue(), (float) zero) << target;
        EXPECT_FLOAT_EQ (normalised ("clip_level"), (float) zero) << target;
        EXPECT_NEAR (parameter ("clip_level").getValue(), 0.0f, 1e-4f) << target;
    }

    // Just below the range the drag is free; the top itself (and past it) is +1, "Off".
    setNormalised ("clip_level", 0.0f);
    dragKnob ("clip_level", { 0.9f * 250.0f });
    EXPECT_NEAR (normalised ("clip_level"), 0.9f, 1e-5f);
    for (const float pixels : { 250.0f, 300.0f })
    {
        setNormalised ("clip_level", 0.0f);
        // 300 pixels would be 1.2 of the travel; the value has to stop at 1.
        dragKnob ("clip_level", { pixels });
        EXPECT_FLOAT_EQ (normalised ("clip_level"), 1.0f);
        EXPECT_NEAR (parameter ("clip_level").getValue(), 1.0f, 1e-4f);
    }
}

TEST_F (PanelTest, LevelKnobsSnapToTheirCentreUnlessAltIsHeld)
{
    for (const char* id : { "in_level", "out_level", "mid_level", "tvx_level" })
    {
        // From 0.3: 0.475, 0.5 and 0.525 stick at 0.5; 0.53 does not.
        for (const auto& [end, expected] : { std::pair<float, float> { 0.475f, 0.5f }, { 0.5f, 0.5f }, { 0.525f, 0.5f }, { 0.53f, 0.53f }, { 0.47f, 0.47f } })
        {
            setNormalised (id, 0.3f);
            // For 0.475 this is 0.175 * 250 = 43.75 pixels. The knob sticks within 0.025 either
            // side of the centre, both edges included.
            dragKnob (id, { (end - 0.3f) * 250.0f });
            EXPECT_NEAR (normalised (id), expected, 1e-5f) << id << " " << end;
        }

        setNormalised (id, 0.3f);
        // 75 pixels are the 0.3 the knob starts from, so it moves 52.5 pixels, or 0.21, and ends
        // at 0.51. Without Alt that would snap to 0.5.
        dragKnob (id, { 0.51f * 250.0f - 75.0f }, leftButton | alt);
        EXPECT_NEAR (normalised (id), 0.51f, 1e-5f) << id;
    }

    // Alt suspends the clipper's snap as well.
    setNormalised ("clip_level", 0.0f);
    dragKnob ("clip_level", { 0.95f * 250.0f }, leftButton | alt);
    EXPECT_NEAR (normalised ("clip_level"), 0.95f, 1e-5f);
}

TEST_F (PanelTest, LinkedLevelsMoveOppositeWaysAndTheLinkButtonShowsIt)
{
    auto& link = editor->getLinkControls();
    // The cast to a reference throws if the toggle is no button, which ends the test at once.
    auto& toggle = dynamic_cast<juce::Button&> (*link.toggles.at (0).first);
    EXPECT_EQ (toggle.getButtonText(), "In & Out Level");
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (10, 10, 135, 26));
    // The toggle with 10 pixels around it: 10 + 135 + 10 = 155 wide and 10 + 26 + 10 = 46 high.
    EXPECT_EQ (link.linkContent.getWidth(), 155);
    EXPECT_EQ (link.linkContent.getHeight(), 46);
    EXPECT_EQ (link.linkWindow.getName(), "Link");
    EXPECT_FALSE (link.linkWindow.isVisible());
    EXPECT_EQ (link.linkWindow.getParentComponent(), editor.get());

    // Looks the colours up anew on each call, so it can be compared before and after a change.
    const auto colours = [&link] {
        return std::pair (link.linkButton.findColour (juce::TextButton::buttonColourId),
                          link.linkButton.findColour (juce::TextButton::textColourOffId));
    };

    // Off: the knobs are independent and the button is dark.
    core->setParameterBoolValue (vq::ParamHandle ("link_in_out"), false, true);
    EXPECT_EQ (colours(), std::pair (ZorsColours::control, ZorsColours::text));
    setNormalised ("in_level", 0.5f);
    setNormalised ("out_level", 0.5f);
    // 25 pixels are 0.1 of the travel, enough to leave the snap around 0.5.
    dragKnob ("in_level", { 25.0f });
    EXPECT_NEAR (normalised ("in_level"), 0.6f, 1e-5f);
    EXPECT_NEAR (normalised ("out_level"), 0.5f, 1e-5f);

    // The toggle in the "Link" window turns it on: the button takes the accent at once.
    toggle.triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before its effect can be
    // seen.
    zor::test::pumpMessagesFor (20);
    EXPECT_TRUE (parameter ("link_in_out").getBoolValue());
    EXPECT_EQ (colours(), std::pair (ZorsColours::accent, ZorsColours::textOnAccent));

    // From 0.6 down by 0.2: out goes up by as much from where it was.
    dragKnob ("in_level", { -50.0f });
    // The link passes on the change, not a mirrored position: the two started at 0.6 and 0.5, so
    // out lands on 0.7. Mirroring in around the centre would have given 0.6.
    EXPECT_NEAR (normalised ("in_level"), 0.4f, 1e-5f);
    EXPECT_NEAR (normalised ("out_level"), 0.7f, 1e-5f);

    // Loading a state where the link is off brings the dark colours back.
    std::unique_ptr<juce::XmlElement> fresh (::Setup().saveState());
    // setStateInformation() takes the binary form, so the XML of a newly made Setup is wrapped in
    // it first.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*fresh, block);
    core->setStateInformation (block.getData(), (int) block.getSize());
    zor::test::pumpMessagesFor (20);
    EXPECT_FALSE (parameter ("link_in_out").getBoolValue());
    EXPECT_EQ (colours(), std::pair (ZorsColours::control, ZorsColours::text));
}

TEST_F (PanelTest, LinkButtonOpensItsWindowCentredUnderIt)
{
    auto& link = editor->getLinkControls();
    // Converted to the editor's coordinates, since the button is a child of the toolbar and the
    // window a child of the editor. With the toolbar at the origin the window's top belongs at 35
    // and its centre at x = 615.
    const auto button = editor->getLocalArea (&link.linkButton, link.linkButton.getLocalBounds());

    for (int round = 0; round < 2; ++round)
    {
        // The window is not closed between the rounds, so the second click meets an open one and
        // must leave it open instead of toggling it shut.
        link.linkButton.triggerClick();
        zor::test::pumpMessagesFor (20);
        EXPECT_TRUE (link.linkWindow.isVisible());
        EXPECT_EQ (link.linkWindow.getY(), button.getBottom());
        EXPECT_EQ (link.linkWindow.getBounds().getCentreX(), button.getX() + button.getWidth() / 2);

        // Moved away while open, the next click brings it back under the button.
        link.linkWindow.setTopLeftPosition (10, 300);
    }

    link.linkWindow.closeButtonPressed();
    EXPECT_FALSE (link.linkWindow.isVisible());
}

TEST_F (PanelTest, ValueLabelShowsOnlyWhileItsKnobIsChanged)
{
    auto& record = *editor->getKnobRecord ("in_level");
    auto& knob = *record.slider;
    const auto from = knob.getLocalBounds().getCentre().toFloat();
    // Sent one by one rather than with dragKnob(), which would already have released the knob
    // before the label could be looked at.
    knob.mouseDown (mouseEventFor (knob, from, juce::ModifierKeys (leftButton), from, false));
    // 10 pixels are 0.04 of the travel, more than the 0.025 snap, so even a knob resting at its
    // centre changes its value.
    knob.mouseDrag (mouseEventFor (knob, from.translated (0, -10), juce::ModifierKeys (leftButton), from, true));
    EXPECT_TRUE (record.label->isVisible());
    EXPECT_EQ (record.label->getText(), parameter ("in_level").getValueText (true));
    knob.mouseUp (mouseEventFor (knob, from.translated (0, -10), juce::ModifierKeys (leftButton), from, true));
    EXPECT_FALSE (record.label->isVisible());
}

TEST_F (PanelTest, PowerLightsFollowTheirParameters)
{
    for (const char* id : { "mid_power", "tvx_power", "hpf_lpf_power" })
    {
        auto* light = editor->getLight (id);
        ASSERT_EQ (light->getNumFrames(), 2) << id;
        // Off and then on, so at least one of the two calls changes the parameter whatever it held
        // before. The frame is read without running the message loop: the light must have followed
        // by the time the setter returns.
        core->setParameterBoolValue (vq::ParamHandle (id), false, true);
        EXPECT_EQ (light->getCurrentFrame(), 0) << id;
        core->setParameterBoolValue (vq::ParamHandle (id), true, true);
        EXPECT_EQ (light->getCurrentFrame(), 1) << id;
    }
}

TEST_F (PanelTest, ClipperLightFollowsTheMeterOnTheSharedTick)
{
    auto& base = editor->getClipLightBase();
    auto& glow = editor->getClipLightGlow();
    EXPECT_EQ (glow.getCurrentFrame(), 2);
    EXPECT_EQ (glow.getAlpha(), 0.0f);
    auto& setup = dynamic_cast<::Setup&> (*core->getSetup());

    // Clipper off (+1, the top): dark and no glow, however loud the signal.
    setNormalised ("clip_level", 1.0f);
    play (4.0f);
    // Calling the ticker's callback directly updates the light at a known moment, without waiting
    // for a timer or running the message loop.
    trel::Ticker::getInstance().timerCallback();
    EXPECT_EQ (base.getCurrentFrame(), 0);
    EXPECT_EQ (glow.getAlpha(), 0.0f);

    // At 0 dB and below the base is lit and the glow is as strong as the meter.
    for (const float clip : { (float) (12.0 / 13.0), 0.3f })
    {
        // 12/13 is 0 dB, the lowest position that is still a snap target; 0.3 stands for a clipper
        // set well below it. An amplitude of 4 is about 12 dB over full scale.
        setNormalised ("clip_level", clip);
        play (4.0f);
        trel::Ticker::getInstance().timerCallback();
        const float meter = setup.getMeterValue();
        EXPECT_GT (meter, 0.1f) << clip;
        EXPECT_EQ (base.getCurrentFrame(), 1) << clip;
        // JUCE keeps a component's alpha in eight bits, so the value read back can differ from the
        // meter by up to one step of 1/255.
        EXPECT_NEAR (glow.getAlpha(), meter, 1.0f / 255.0f) << clip;
    }

    // Silence lets the meter fall, and the glow with it.
    play (0.0f);
    trel::Ticker::getInstance().timerCallback();
    EXPECT_NEAR (glow.getAlpha(), setup.getMeterValue(), 1.0f / 255.0f);
    // Pairs with the prepareToPlay() calls made by play().
    core->releaseResources();
}

TEST_F (PanelTest, PreferencesPanelBindsItsSixPreferences)
{
    auto& p = editor->getPreferencesControls();
    ASSERT_NE (editor->getPreferencesWindow(), nullptr);
    EXPECT_EQ (p.content->getName(), "preferencesPanel");
    // The rows are as wide as their texts need (the text-fit tests measure them), 340 at least.
    int right = 0;
    for (auto* child : p.content->getChildren())
        right = juce::jmax (right, child->getRight());
    EXPECT_EQ (p.content->getWidth(), right + 30);
    // 340 for the narrowest row plus 30 on either side.
    EXPECT_GE (p.content->getWidth(), 400);
    // The zoom row starts at 186 and is 26 high; 30 below it make 242.
    EXPECT_EQ (p.content->getHeight(), 242);
    EXPECT_FALSE (editor->getPreferencesWindow()->isVisible());
    EXPECT_EQ (editor->getPreferencesWindow()->getParentComponent(), editor.get());

    const struct { const char* text; int id; int y; } toggles[] = {
        { "Ask confirmation when losing unsaved changes", 0x1000001, 30 },
        { "Ask confirmation when overwriting another preset", 0x1000000, 60 },
        { "Show scribbles", 0x2000000, 90 },
        { "Enable oversampling", 1, 120 },
    };
    auto* prefs = vq::PluginResources::getInstance()->getPreferences();
    for (size_t i = 0; i < 4; ++i)
    {
        auto& toggle = *p.toggles[i].toggle;
        EXPECT_EQ (toggle.getButtonText(), toggles[i].text);
        // withWidth() takes the width out of this comparison, because it depends on the text; the
        // next line checks its lower limit.
        EXPECT_EQ (toggle.getBounds().withWidth (340), juce::Rectangle<int> (30, toggles[i].y, 340, 20));
        EXPECT_GE (toggle.getWidth(), 340);
        EXPECT_EQ (toggle.getToggleState(), (bool) prefs->get (toggles[i].id)) << toggles[i].text;
        // The first click must flip the stored value, and the second, below, puts it back for
        // whoever uses the shared preferences next.
        const bool before = prefs->get (toggles[i].id);
        toggle.triggerClick();
        zor::test::pumpMessagesFor (10);
        EXPECT_EQ ((bool) prefs->get (toggles[i].id), ! before) << toggles[i].text;
        toggle.triggerClick();
        zor::test::pumpMessagesFor (10);
    }

    EXPECT_EQ (p.calibrationCaption->getName(), "meterCalibrationCaption");
    EXPECT_EQ (p.calibrationCaption->getText(), "Unit calibration:");
    EXPECT_EQ (p.calibrationCaption->getBounds(), juce::Rectangle<int> (30, 150, 142, 26));
    EXPECT_EQ (p.calibrationBox->getName(), "meterCalibrationComboBox");
    EXPECT_EQ (p.calibrationBox->getBounds().withWidth (100), juce::Rectangle<int> (182, 150, 100, 26));
    EXPECT_GE (p.calibrationBox->getWidth(), 100);
    EXPECT_EQ (p.zoomCaption->getName(), "Zoom percentage");
    EXPECT_EQ (p.zoomCaption->getText(), "Zoom:");
    EXPECT_EQ (p.zoomCaption->getBounds(), juce::Rectangle<int> (30, 186, 142, 26));
    EXPECT_EQ (p.zoomBox->getName(), "Choose scale percent");
    EXPECT_EQ (p.zoomBox->getBounds().withWidth (100), juce::Rectangle<int> (182, 186, 100, 26));
    EXPECT_GE (p.zoomBox->getWidth(), 100);

    // Each id is 1000000 plus 1000 times the level: -18 dBFS gives 982000. That keeps the ids away
    // from 0, which a JUCE combo box reserves for "nothing selected".
    const std::vector<std::pair<juce::String, int>> calibrations { { "-8 dBFS", 992000 }, { "-14 dBFS", 986000 },
        { "-16 dBFS", 984000 }, { "-18 dBFS", 982000 }, { "-21 dBFS", 979000 } };
    ASSERT_EQ (p.calibrationBox->getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (p.calibrationBox->getItemText (i), calibrations[(size_t) i].first);
        EXPECT_EQ (p.calibrationBox->getItemId (i), calibrations[(size_t) i].second);
    }
    ASSERT_EQ (p.zoomBox->getNumItems(), 7);
    for (int i = 0; i < 7; ++i)
    {
        // The steps run from 50 to 200 percent, and the id is the percentage itself, so it can be
        // stored as it is.
        EXPECT_EQ (p.zoomBox->getItemId (i), 50 + 25 * i);
        EXPECT_EQ (p.zoomBox->getItemText (i), juce::String (50 + 25 * i) + "%");
    }

    // The boxes show the stored item and write the one picked; a stored value that is no item
    // leaves no selection.
    prefs->set (Resources::meterCalibrationId, 982000, 0, true);
    zor::test::pumpMessagesFor (10);
    EXPECT_EQ (p.calibrationBox->getSelectedId(), 982000);
    // With a synchronous notification the listeners have run when the call returns, so the
    // preference can be read without the message loop. The other direction, from preference to
    // box, is given time to arrive.
    p.calibrationBox->setSelectedId (979000, juce::sendNotificationSync);
    EXPECT_EQ ((int) prefs->get (Resources::meterCalibrationId), 979000);
    prefs->set (Resources::meterCalibrationId, 990000, 0, true);
    zor::test::pumpMessagesFor (10);
    EXPECT_EQ (p.calibrationBox->getSelectedId(), 0);

    p.zoomBox->setSelectedId (150, juce::sendNotificationSync);
    EXPECT_EQ ((int) prefs->get (ZorsResources::userScalePercentId), 150);
    // 150 percent must reach the editor as a scale factor of 1.5 in its transform.
    EXPECT_FLOAT_EQ (editor->getTransform().mat00, 1.5f);
    // 110 is not among the steps of 25, so the box has no item to show for it.
    prefs->set (ZorsResources::userScalePercentId, 110, 0, true);
    zor::test::pumpMessagesFor (10);
    EXPECT_EQ (p.zoomBox->getSelectedId(), 0);
    // The preferences outlive this test. The fixture's SetUp() resets only the zoom, so the
    // calibration would otherwise stay as the last step left it.
    prefs->set (ZorsResources::userScalePercentId, 100, 0, true);
    prefs->set (Resources::meterCalibrationId, 982000, 0, true);
}

TEST_F (PanelTest, CoreHandsOutThePanelWhenItsFactoryIsInstalled)
{
    // The factory is static and so shared by all cores. It is installed just for this one call and
    // taken out again, so that later tests do not find it set.
    Core::setEditorContentFactory (&Editor::createContentFor);
    // The caller owns the content. It is destroyed at the end of the test body, before TearDown()
    // releases the core it was made from.
    std::unique_ptr<juce::Component> content (core->createEditorContent());
    Core::setEditorContentFactory (nullptr);
    EXPECT_NE (dynamic_cast<Editor*> (content.get()), nullptr);
}
