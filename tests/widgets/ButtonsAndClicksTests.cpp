// Hit areas, the left-click-only and rich text buttons, styled labels, click classification
// and the modal helpers.

#include "widgets/ModalState.h"
#include "widgets/MouseClicks.h"
#include "widgets/RichTextButton.h"
#include "widgets/StyledLabel.h"

#include "WidgetTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zor::test;

namespace
{
    // The mixin is asked directly through hitTestArea in these tests, so the component does not
    // need to override hitTest.
    struct HitComponent : public juce::Component, public vq::SettableHitArea {};

    /** A look-and-feel that is itself a hit area, as sprite looks are. */
    struct HitLookAndFeel : public juce::LookAndFeel_V4, public vq::SettableHitArea {};

    /** Counts the focus notifications that reach juce::Button. */
    struct FocusSpyButton : public juce::TextButton
    {
        using juce::TextButton::TextButton;
        // Counts first and then passes the call on, so the button behaves as usual while the test
        // can see whether the call got through.
        void focusGained (juce::Component::FocusChangeType cause) override { ++focusCalls; juce::TextButton::focusGained (cause); }
        int focusCalls = 0;
    };
}

TEST (SettableHitArea, KindsDecideWhichPointsHit)
{
    HitComponent c;
    c.setSize (40, 40);

    EXPECT_EQ (c.getHitAreaKind(), vq::SettableHitArea::askLookAndFeel);
    // (39, 39) is the last pixel of the 40 x 40 component.
    EXPECT_TRUE (c.hitTestArea (39, 39));   // a plain look-and-feel: every point

    c.setHitAreaCircle (10.0f, 10.0f, 5.0f);
    // The radius is 5 and 5 * 5 = 25, so this point lies exactly on the circle and shows that the
    // edge belongs to it.
    EXPECT_TRUE (c.hitTestArea (13, 14));   // 9 + 16 = 25
    EXPECT_FALSE (c.hitTestArea (14, 14));  // 32

    c.setHitAreaRectangle (5, 6, 10, 4);
    EXPECT_TRUE (c.hitTestArea (5, 6));
    // The rectangle starts at (5, 6) and is 10 x 4, so it covers x from 5 to 14 and y from 6 to 9.
    // (14, 9) is its last point; x = 15 and y = 10 are already outside.
    EXPECT_TRUE (c.hitTestArea (14, 9));
    EXPECT_FALSE (c.hitTestArea (15, 9));
    EXPECT_FALSE (c.hitTestArea (14, 10));
    EXPECT_FALSE (c.hitTestArea (4, 6));

    c.setHitAreaWholeBounds();
    // The answer does not depend on the component's size: a point far outside the 40 x 40 bounds
    // hits as well.
    EXPECT_TRUE (c.hitTestArea (-100, 1000));
}

TEST (SettableHitArea, LookAndFeelThatIsAHitAreaDecides)
{
    // Declared before the button that uses it, so that it outlives the button.
    HitLookAndFeel look;
    look.setHitAreaRectangle (0, 0, 10, 10);

    vq::RichTextButton button ("b", {});
    button.setSize (40, 40);
    button.setLookAndFeel (&look);

    EXPECT_TRUE (button.hitTest (5, 5));
    // The point is inside the 40 x 40 button but outside the look's 10 x 10 rectangle. The button
    // is left on its default kind, which passes the question to the look.
    EXPECT_FALSE (button.hitTest (20, 20));

    look.setHitAreaFromLookAndFeel();   // the look asks further: it has no component, so it hits
    EXPECT_TRUE (button.hitTest (20, 20));

    // The plain component test comes first.
    button.setInterceptsMouseClicks (false, false);
    // The look accepts this point at the moment, so the refusal can come only from the component's
    // own test.
    EXPECT_FALSE (button.hitTest (5, 5));

    button.setLookAndFeel (nullptr);
}

TEST (RichTextButton, BuiltFromItsOptions)
{
    juce::LookAndFeel_V4 look;
    vq::RichTextButton::Options options;
    options.clickingTogglesState = true;
    options.lookAndFeel = &look;
    options.radioGroupId = 7;
    options.colours[juce::TextButton::textColourOffId] = juce::Colours::red;
    options.colours[juce::TextButton::buttonColourId] = juce::Colours::green;
    options.properties.set ("kind", "switch");
    options.wantsKeyboardFocus = false;

    vq::RichTextButton button ("powerSwitch", options);

    EXPECT_EQ (button.getName(), "powerSwitch");
    // The name given to the constructor does not become the button's text.
    EXPECT_TRUE (button.getButtonText().isEmpty());
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_EQ (button.getRadioGroupId(), 7);
    // Compares addresses: the button uses the very object the options pointed to. That object
    // lives on the stack here, so the button must not own it.
    EXPECT_EQ (&button.getLookAndFeel(), &look);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colours::red);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colours::green);
    EXPECT_EQ (button.getProperties()["kind"].toString(), "switch");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    EXPECT_EQ (button.getHitAreaKind(), vq::SettableHitArea::askLookAndFeel);

    // Default options keep the keyboard focus and leave toggling off, the opposite of what was set
    // above.
    const vq::RichTextButton plain ("plain", {});
    EXPECT_TRUE (plain.getWantsKeyboardFocus());
    EXPECT_FALSE (plain.getClickingTogglesState());

    button.setLookAndFeel (nullptr);
}

TEST (LeftClickOnly, OnlyTheLeftButtonPressesAndTogglesAndRightReleaseCallsBack)
{
    vq::RichTextButton::Options options;
    options.clickingTogglesState = true;
    vq::RichTextButton button ("b", options);
    button.setBounds (0, 0, 30, 20);
    button.setVisible (true);

    int rightClicks = 0;
    // No callback is installed yet, so this covers a right click that has nowhere to go.
    clickOn (button, { 5.0f, 5.0f }, rightButton);
    EXPECT_FALSE (button.getToggleState());   // no callback yet: ignored

    // The check inside needs the release event to still carry the right button's flag, which is
    // how the receiver can tell which button was let go.
    button.setRightClickCallback ([&] (const juce::MouseEvent& e) { ++rightClicks; EXPECT_TRUE (e.mods.isRightButtonDown()); });

    // Press, drag and release are sent one by one so that the button's state can be checked in
    // between. A right press must not show the button as down, not even while dragging.
    button.mouseDown (mouseEventFor (button, { 5.0f, 5.0f }, rightButton, { 5.0f, 5.0f }, false));
    EXPECT_FALSE (button.isDown());
    button.mouseDrag (mouseEventFor (button, { 8.0f, 5.0f }, rightButton, { 5.0f, 5.0f }, true));
    EXPECT_FALSE (button.isDown());
    button.mouseUp (mouseEventFor (button, { 8.0f, 5.0f }, rightButton, { 5.0f, 5.0f }, true));
    EXPECT_FALSE (button.getToggleState());
    // The whole gesture makes one callback, and the toggle state is still off.
    EXPECT_EQ (rightClicks, 1);

    clickOn (button, { 5.0f, 5.0f }, middleButton);
    EXPECT_FALSE (button.getToggleState());
    // The middle button neither toggles nor reaches the callback, which is kept for the right one.
    EXPECT_EQ (rightClicks, 1);

    clickOn (button, { 5.0f, 5.0f }, leftButton);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (rightClicks, 1);
}

TEST (LeftClickOnly, FocusFromAnotherMouseButtonLeavesTheLookAlone)
{
    vq::LeftClickOnly<FocusSpyButton> button ("b");
    // The modifiers are global to the process, so they are saved here and put back at the end;
    // otherwise later tests would see a mouse button held down.
    const auto saved = juce::ModifierKeys::currentModifiers;

    struct Case { int mods; int expectedCalls; };
    // With no button held the focus call gets through. Right or middle alone blocks it, but left
    // together with right lets it pass, so what counts is whether left is among the buttons.
    const Case cases[] = { { 0, 1 }, { leftButton, 1 }, { rightButton, 0 }, { middleButton, 0 }, { leftButton | rightButton, 1 } };

    for (const auto& c : cases)
    {
        button.focusCalls = 0;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.mods);
        // The cause is the same in each case, so the global modifiers alone make the difference.
        button.focusGained (juce::Component::focusChangedByMouseClick);
        EXPECT_EQ (button.focusCalls, c.expectedCalls) << c.mods;
    }

    juce::ModifierKeys::currentModifiers = saved;
}

TEST (StyledLabel, EmptyStyleAndFullStyle)
{
    // The function returns a plain pointer, and the caller takes ownership of the label.
    std::unique_ptr<juce::Label> plain (vq::createStyledLabel ("presetName", {}));
    EXPECT_EQ (plain->getName(), "presetName");
    EXPECT_TRUE (plain->getText().isEmpty());
    EXPECT_EQ (plain->getJustificationType().getFlags(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (plain->getMinimumHorizontalScale(), 1.0f);

    // Both start as true, so a false afterwards must have been written by the label.
    bool self = true, children = true;
    plain->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    juce::LookAndFeel_V4 look;
    LabelStyle style;
    style.justification = juce::Justification::centred;
    style.font = juce::Font (21.0f);
    style.minimumHorizontalScale = 0.5f;
    style.interceptsMouseClicks = true;
    style.border = juce::BorderSize<int> (1, 2, 3, 4);
    style.colours[juce::Label::textColourId] = juce::Colours::orange;
    style.lookAndFeel = &look;

    std::unique_ptr<juce::Label> styled (vq::createStyledLabel ("value", style));
    EXPECT_EQ (styled->getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (styled->getFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (styled->getMinimumHorizontalScale(), 0.5f);
    // Both variables are false from the first label, so a true here must come from this one.
    styled->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    EXPECT_EQ (styled->getBorderSize(), juce::BorderSize<int> (1, 2, 3, 4));
    EXPECT_EQ (styled->findColour (juce::Label::textColourId), juce::Colours::orange);
    EXPECT_EQ (&styled->getLookAndFeel(), &look);
    // The look is a local object that the label does not own, so the label lets go of it before
    // either is destroyed.
    styled->setLookAndFeel (nullptr);
}

TEST (ClickClassification, PlainLeftAndPopupMenuClicks)
{
    juce::Component c;
    struct Case { int mods; bool plainLeft, popupMenu; };
    // No row is both kinds, and some are neither. Ctrl turns a left click into a menu click but
    // does nothing for the middle button, while shift and alt leave a left click plain.
    const Case cases[] = {
        { leftButton, true, false },
        { leftButton | shift, true, false },
        { leftButton | alt, true, false },
        { leftButton | ctrl, false, true },   // a menu click here, though not by JUCE's Linux rule
        { rightButton, false, true },
        { rightButton | ctrl, false, true },
        { middleButton, false, false },
        { middleButton | ctrl, false, false },
        { 0, false, false },
    };

    for (const auto& k : cases)
    {
        const auto e = mouseEventFor (c, {}, juce::ModifierKeys (k.mods), {}, false);
        EXPECT_EQ (vq::isPlainLeftClick (e), k.plainLeft) << k.mods;
        EXPECT_EQ (vq::isPopupMenuClick (e), k.popupMenu) << k.mods;
    }
}

TEST (ModalState, ModalIdIsAnIntProperty)
{
    juce::Component window;
    vq::setModalId (window, 5);
    const auto& value = window.getProperties()["vq_modalId"];
    // The cast below would also convert a number stored as text, so the stored type is checked
    // separately.
    EXPECT_TRUE (value.isInt());
    EXPECT_EQ ((int) value, 5);
}

TEST (ModalState, ExitsEndTheTopmostFirst)
{
    vq::exitAllModalStates (0);   // nothing modal: nothing happens
    vq::exitCurrentModalState (0);
    // Anything left modal by an earlier test would spoil the counts below, so the test stops here
    // in that case.
    ASSERT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);

    juce::Array<int> endings;
    juce::Component bottom, top, third;
    // Each ending is the component's base plus the exit value, so 203 means that the second
    // component ended with 3. One number shows both who ended and with what.
    bottom.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { endings.add (100 + r); }));
    top.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { endings.add (200 + r); }));
    ASSERT_EQ (juce::Component::getNumCurrentlyModalComponents(), 2);

    vq::exitAllModalStates (3);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    // The components stop being modal at once, but their callbacks arrive later through the
    // message loop. Without pumping, the list would still be empty.
    pumpMessagesUntil ([&] { return endings.size() == 2; }, 2000);
    // The component entered last ends first, and both get the same exit value.
    EXPECT_EQ (endings, juce::Array<int> ({ 203, 103 }));

    endings.clear();
    bottom.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { endings.add (100 + r); }));
    third.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { endings.add (300 + r); }));
    // Ends just the topmost component. The one underneath stays modal until the second call, so
    // the values differ: 301 for the upper and 102 for the lower.
    vq::exitCurrentModalState (1);
    // Passing false asks whether the component is modal at any depth, not just whether it is the
    // foremost one.
    EXPECT_FALSE (third.isCurrentlyModal (false));
    EXPECT_TRUE (bottom.isCurrentlyModal (false));
    vq::exitCurrentModalState (2);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    pumpMessagesUntil ([&] { return endings.size() == 2; }, 2000);
    EXPECT_EQ (endings, juce::Array<int> ({ 301, 102 }));
}
