// Each use of Alt with the mouse has a second form that window managers leave to programs
// (openbox, xfwm and others move or resize windows on Alt with a button): ctrl for passing over
// a knob's hold, Shift for the extra items of the main menu and the preset menu. The events go
// in at the window's peer, as the X server delivers them, with the modifier state the X event
// handler sets. Skipped without an X display.

#include "MenuKeepingDialogs.h"
#include "PanelTestSupport.h"

#include "ui/ZorsToolbar.h"

namespace
{
    using namespace zor::test;

    class OptionKeyWindowTest : public PanelFixture
    {
    protected:
        void SetUp() override
        {
            PanelFixture::SetUp();
            if (! hasDisplay())
                GTEST_SKIP() << "needs an X display";

            showPanelWindow();
            ASSERT_NE (editor->getPeer(), nullptr);

            vq::UserDialogs::set (nullptr);
            dialogs = std::make_unique<MenuKeepingDialogs> (vq::UserDialogs::get());
            vq::UserDialogs::set (dialogs.get());
        }

        void TearDown() override
        {
            vq::UserDialogs::set (nullptr);
            juce::ModifierKeys::currentModifiers = {};
            if (editor != nullptr && editor->isOnDesktop())
                editor->removeFromDesktop();
            PanelFixture::TearDown();
        }

        /** A pointer event at a point of the editor, with these keys and buttons held. */
        void pointer (juce::Point<int> at, int mods)
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (mods);
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys (mods),
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, time += 20);
            pumpMessagesFor (5);
        }

        /** A click on a button. A button released before it was painted down flashes: it shows
            itself down and a timer, 100 ms later, sets its state from where the real pointer is,
            which is not where these events are. That timer must be over before the next press,
            or it lets the button go between press and release and the click is lost. */
        void click (juce::Component& target, int keys)
        {
            const auto at = editor->getLocalArea (&target, target.getLocalBounds()).getCentre();
            pointer (at, keys);
            pointer (at, keys | juce::ModifierKeys::leftButtonModifier);
            pointer (at, keys);
            juce::ModifierKeys::currentModifiers = {};
            pumpMessagesFor (300);
            readEveryWindowSystemEvent();
        }

        /** Presses the knob at its centre, drags it up in four steps and lets go. The release
            puts the real pointer back on the knob, and the server's news of that (the pointer
            moved, no button held) is read before the next press, or it would end that drag
            halfway. */
        void dragUp (const juce::String& id, int pixels, int keys)
        {
            auto& knob = *editor->getKnob (id);
            const auto at = editor->getLocalArea (&knob, knob.getLocalBounds()).getCentre();
            pointer (at, keys);
            pointer (at, keys | juce::ModifierKeys::leftButtonModifier);
            for (int step = 1; step <= 4; ++step)
                pointer (at.translated (0, -pixels * step / 4), keys | juce::ModifierKeys::leftButtonModifier);
            pointer (at.translated (0, -pixels), keys);
            juce::ModifierKeys::currentModifiers = {};
            readEveryWindowSystemEvent();
        }

        juce::Component& toolbarChild (const juce::String& name)
        {
            for (auto* child : editor->getToolbar()->getChildren())
                if (child->getName() == name)
                    return *child;
            ADD_FAILURE() << "no " << name;
            return *editor->getToolbar();
        }

        std::unique_ptr<MenuKeepingDialogs> dialogs;
        juce::int64 time = juce::Time::currentTimeMillis();
    };

    constexpr int alt = juce::ModifierKeys::altModifier, ctrl = juce::ModifierKeys::ctrlModifier,
                  shift = juce::ModifierKeys::shiftModifier;
}

TEST_F (OptionKeyWindowTest, CtrlPassesOverAKnobsHoldAsAltDoes)
{
    // In Level from 0.3, dragged into its hold around the centre: held at 0.5 without keys,
    // passed over with Alt or with ctrl.
    for (const char* id : { "in_level", "clip_level" })
    {
        const float from = std::string (id) == "in_level" ? 0.3f : 0.5f;
        const int pixels = std::string (id) == "in_level" ? 55 : 110;   // to 0.52 and 0.94
        std::map<int, float> reached;

        for (const int keys : { 0, alt, ctrl })
        {
            setNormalised (id, from);
            dragUp (id, pixels, keys);
            reached[keys] = normalised (id);
        }

        const float held = std::string (id) == "in_level" ? 0.5f : 12.0f / 13.0f;
        EXPECT_NEAR (reached[0], held, 1e-5f) << id << ": the hold";
        EXPECT_GT (std::abs (reached[alt] - held), 1e-3f) << id << ": Alt passes over it";
        EXPECT_NEAR (reached[ctrl], reached[alt], 1e-5f) << id << ": ctrl as Alt";
    }
}

TEST_F (OptionKeyWindowTest, ShiftShowsTheMenusExtraItemsAsAltDoes)
{
    const auto extras = [] (const juce::StringArray& texts)
    {
        juce::StringArray found;
        for (const auto& t : texts)
            if (t.startsWith ("Reveal") || t.startsWith ("Restore"))
                found.add (t);
        return found.joinIntoString (", ");
    };

    for (const auto& [name, expected] : { std::pair<const char*, const char*> { "burger menu", "Reveal user data files, Reveal application folder" },
                                          { "openMenuButton", "Restore Initial Preset to default settings" } })
    {
        std::map<int, juce::String> shown;

        for (const int keys : { 0, alt, shift })
        {
            dialogs->menus.clear();
            click (toolbarChild (name), keys);
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! dialogs->menus.empty(); }, 5000))
                << "no menu opened: " << name << " " << keys;
            ASSERT_EQ (dialogs->menus.size(), 1u) << name << " " << keys;
            shown[keys] = extras (menuItemTexts (dialogs->menus.back()));
        }

        EXPECT_EQ (shown[0], "") << name;
        EXPECT_EQ (shown[alt], expected) << name;
        EXPECT_EQ (shown[shift], expected) << name;
    }
}
