/*
 * Draws one note as a strip of tape and turns mouse gestures, menu choices and dialog answers into
 * requests to the core. A handler doesn't alter the note's look itself: it calls a core setter,
 * and the listener callbacks at the end read the stored note back. Text and size reports go
 * through updateFromScribble_, which works out natural strip, bounds and paint transform together,
 * while a position report just moves the centre. The constructor does no layout, so
 * updateFromScribble_ has to run before the note has a size.
 */
#include "ui/ZorsScribbleComponent.h"

#include "product/ZorsSetup.h"
#include "ui/ZorsEditor.h"
#include "ui/ZorsLookAndFeels.h"
#include "widgets/MouseClicks.h"
#include "widgets/box/Box.h"

#include <cmath>

namespace
{
    constexpr int resizerSize = 16;
    constexpr int maxTextLength = 32;

    /** Rounding noise of a few thousandths never adds a pixel row or column. */
    int floorOf (float v) { return (int) std::floor (v + 1.0e-3f); }
    // With the 0.001 tolerance 40.0004 becomes 39.9994 and gives 40, where a plain ceil would give
    // 41.
    int ceilOf (float v)  { return (int) std::ceil (v - 1.0e-3f); }
}

ZorsScribbleComponent::ZorsScribbleComponent (int noteId, ZorsEditor& owner)
    : id (noteId), editor (&owner)
{
    setName ("scribble" + juce::String (noteId));

    if (auto* box = owner.getScribbleBox())
    {
        tapeStart = box->getImage ("tape_start");
        tapeMiddle = box->getImage ("tape_mid");
        tapeEnd = box->getImage ("tape_end");
        // The font is sized for the unscaled tape and stays so; paint's transform brings the text
        // to the note's size.
        font = box->getFont ("Marker Felt Thin", tapeStart.getFloatHeight() * 0.75f);
    }

    // The width stays 0 until the text is measured, so naturalBounds counts as empty until then.
    naturalBounds = { 0, 0, 0, tapeStart.getHeight() };
    setOpaque (false);

    resizer = std::make_unique<juce::Component> ("resizer");
    resizer->setBounds (0, 0, resizerSize, resizerSize);
    resizer->setInterceptsMouseClicks (true, false);
    resizer->setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    // The handle is a plain component without handlers. Listening to it brings its events to the
    // mouse methods below, where eventComponent tells a resize from a move.
    resizer->addMouseListener (this, false);
    addAndMakeVisible (resizer.get());

    if (auto* core = core_())
        core->addListener (this);
}

ZorsScribbleComponent::~ZorsScribbleComponent()
{
    // Core reports stop first, while the members they use still exist.
    if (auto* core = core_())
        core->removeListener (this);
    resizer->removeMouseListener (this);
    // The menu's answer captures a bare this, so the menu must not outlive the note. The text
    // dialog's answer goes through a SafePointer instead.
    dialogs.closeAll();
    textDialog.reset();
    resizer.reset();
}

ZorsCore* ZorsScribbleComponent::core_() const
{
    return editor != nullptr ? editor->getCore() : nullptr;
}

void ZorsScribbleComponent::updateFromScribble_()
{
    auto* core = core_();
    auto* setup = core != nullptr ? core->getZorsSetup() : nullptr;
    const auto* note = setup != nullptr ? setup->getScribble (id) : nullptr;
    if (note == nullptr)
        return;

    // The text is measured again only when it changes. The flag forces the first measurement: a
    // note stored with empty text equals the initial member and would otherwise keep width 0.
    if (note->text != text || ! naturalWidthKnown)
    {
        text = note->text;
        naturalWidthKnown = true;
        naturalBounds.setWidth (tapeStart.getWidth() + font.getStringWidth (text) + tapeEnd.getWidth());
    }

    const float tapeHeight = tapeStart.getFloatHeight();
    // The stored height is clamped here for drawing only. With a tape 28 high and a stored height
    // of 50, s is 42 / 28 = 1.5, and a natural strip of 101 x 28 scales to 151.5 x 42, giving
    // bounds of 152 x 42.
    const float s = tapeHeight > 0.0f ? juce::jlimit (minimumSize, maximumSize, note->height) / tapeHeight : 0.0f;
    const auto scaled = naturalBounds.toFloat() * s;
    const int left = floorOf (scaled.getX()), top = floorOf (scaled.getY());
    const int w = ceilOf (scaled.getRight()) - left, h = ceilOf (scaled.getBottom()) - top;

    // The stored position is the centre. Halving with integers matches getCentre(): x 200 and w
    // 151 give a left edge of 125, and 125 + 75 is 200 again.
    setBounds (note->x - w / 2, note->y - h / 2, w, h);

    drawTransform = s > 0.0f && ! naturalBounds.isEmpty()
                        ? juce::RectanglePlacement (juce::RectanglePlacement::centred)
                              .getTransformToFit (naturalBounds.toFloat(), scaled)
                        : juce::AffineTransform();
}

void ZorsScribbleComponent::paint (juce::Graphics& g)
{
    g.addTransform (drawTransform);

    const int naturalWidth = naturalBounds.getWidth(), naturalHeight = naturalBounds.getHeight();
    tapeStart.draw (g, 0, 0);

    int x = naturalBounds.getX() + tapeStart.getWidth() - 1;
    // The part between the end pieces, allowing for the overlaps. With a total of 101, a start of
    // 20 and an end of 21, it is 101 - 19 - 21 + 1 = 62; x runs from 19 to 81, and the end piece
    // drawn at 80 finishes exactly at 101.
    int remaining = juce::jmax (0, naturalWidth - (tapeStart.getWidth() - 1)) - tapeEnd.getWidth() + 1;
    const int step = tapeMiddle.getWidth() - 1;

    // Each middle piece overlaps its left neighbour by one pixel.
    while (remaining > 0 && step > 0)
    {
        const int c = juce::jmin (step, remaining);
        tapeMiddle.draw (g, { x, naturalBounds.getY(), c + 1, naturalHeight }, { 0, 0, c + 1, naturalHeight });
        x += c;
        remaining -= c;
    }

    tapeEnd.draw (g, x - 1, 0);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.setFont (font);
    g.drawText (text, naturalBounds, juce::Justification::centred, true);
}

void ZorsScribbleComponent::resized()
{
    // The handle keeps its 16 pixels at any note size, because drawTransform acts in paint only.
    resizer->setTopLeftPosition (getWidth() - resizerSize, getHeight() - resizerSize);
}

bool ZorsScribbleComponent::isOwnEvent_ (const juce::MouseEvent& e) const noexcept
{
    return e.eventComponent == this || e.eventComponent == resizer.get();
}

void ZorsScribbleComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isOwnEvent_ (e))
        return;

    // The note moves while it is dragged, so each drag event is worked out from the bounds at the
    // press plus the whole offset; nothing accumulates.
    dragStartBounds = getBounds();
    dragArea = editor->getContentArea();
}

void ZorsScribbleComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! vq::isPlainLeftClick (e))
        return;

    auto* core = core_();
    if (core == nullptr)
        return;

    const auto d = e.getOffsetFromDragStart();
    const auto& area = dragArea;
    const auto& start = dragStartBounds;

    if (e.eventComponent == this)
    {
        int x = start.getX() + d.x;
        // In an area 400 wide starting at 0, a note 100 wide stops at x 300. A note wider than the
        // area is held at the left edge, and taking half the area's width below then centres it on
        // the area.
        x = x < area.getX() ? area.getX() : juce::jmin (x, area.getX() + juce::jmax (0, area.getWidth() - start.getWidth()));
        int y = start.getY() + d.y;
        y = y < area.getY() ? area.getY() : juce::jmin (y, area.getY() + juce::jmax (0, area.getHeight() - start.getHeight()));

        core->setScribblePosition (id, { x + juce::jmin (area.getWidth(), start.getWidth()) / 2,
                                         y + juce::jmin (area.getHeight(), start.getHeight()) / 2 }, true);
    }
    else if (e.eventComponent == resizer.get())
    {
        if (naturalBounds.isEmpty())
            return;

        // The note grows around its centre, so the corner follows the pointer only if the size
        // changes by twice the offset. The larger ratio wins: from 100 x 28 at natural size,
        // dragging 25 to the right gives ratios 1.5 and 1, hence size 42.
        const float w = (float) juce::jmax (0, start.getWidth() + 2 * d.x);
        const float h = (float) juce::jmax (0, start.getHeight() + 2 * d.y);
        const float size = tapeStart.getFloatHeight()
                           * juce::jmax (w / (float) naturalBounds.getWidth(), h / (float) naturalBounds.getHeight());
        core->setScribbleSize (id, juce::jlimit (minimumSize, maximumSize, size), true);
    }
}

void ZorsScribbleComponent::mouseUp (const juce::MouseEvent& e)
{
    if (isOwnEvent_ (e) && vq::isPopupMenuClick (e))
        showMenu_();
}

void ZorsScribbleComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isOwnEvent_ (e) && vq::isPlainLeftClick (e))
        showTextDialog_();
}

void ZorsScribbleComponent::showMenu_()
{
    juce::PopupMenu sizes;
    // These ids must stay within tinyItem to hugeItem. sizeOfMenuItem maps them to 17, 23.25,
    // 29.5, 35.75 and 42, so the ends meet minimumSize and maximumSize.
    sizes.addItem (4, "Tiny");
    sizes.addItem (5, "Small");
    sizes.addItem (6, "Normal");
    sizes.addItem (7, "Big");
    sizes.addItem (8, "Huge");

    juce::PopupMenu menu;
    menu.setLookAndFeel (ZorsPopupMenuLookAndFeel::getInstance());
    menu.addItem (setTextItem, "Set Text...");
    menu.addSubMenu ("Size", sizes);
    menu.addItem (duplicateItem, "Duplicate");
    menu.addSeparator();
    menu.addItem (deleteItem, "Delete");

    // The answer comes later, only while this note lives (a rebuild of the notes closes it).
    dialogs.keep (vq::UserDialogs::get().showMenu (menu, juce::PopupMenu::Options(),
                                                   [this] (int result) { menuItemChosen_ (result); }));
}

void ZorsScribbleComponent::menuItemChosen_ (int result)
{
    // JUCE reports 0 when a menu is dismissed without a choice.
    if (result == 0)
        return;

    auto* core = core_();
    auto* setup = core != nullptr ? core->getZorsSetup() : nullptr;
    if (setup == nullptr)
        return;

    if (result == setTextItem)
    {
        showTextDialog_();
    }
    else if (result >= tinyItem && result <= hugeItem)
    {
        core->setScribbleSize (id, sizeOfMenuItem (result), true);
    }
    else if (result == duplicateItem)
    {
        const auto* note = setup->getScribble (id);
        if (note == nullptr)
            return;

        // Adding a note rebuilds every note, this one included: nothing of it is touched after.
        const auto copyText = text;
        const auto copyPosition = getBounds().getCentre() + juce::Point<int> (5, 5);
        // The stored height is passed on, not the clamped one the note is drawn at.
        const float copySize = note->height;
        core->addScribble (copyText, copyPosition, copySize, true);
    }
    else if (result == deleteItem)
    {
        const int noteId = id;
        core->removeScribble (noteId, true);   // deletes this component
    }
}

void ZorsScribbleComponent::showTextDialog_()
{
    // Dropping an earlier request first leaves the note with one text dialog at most.
    textDialog.reset();

    vq::UserDialogs::TextRequest request;
    request.title = "Scribble Text";
    request.fieldName = "scribbleText";
    request.initialText = text;
    request.maxLength = maxTextLength;
    request.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();

    juce::Component::SafePointer<ZorsScribbleComponent> self (this);
    textDialog = vq::UserDialogs::get().askText (request, [self] (bool accepted, const juce::String& answer)
    {
        textDialogFinished_ (self, accepted, answer);
    });
}

void ZorsScribbleComponent::textDialogFinished_ (juce::Component::SafePointer<ZorsScribbleComponent> note,
                                                 bool accepted, const juce::String& answer)
{
    if (note == nullptr)
        return;

    // An answer counts only while the note still holds its pending request. Trimming before the
    // cut keeps leading blanks from using up the 32 characters.
    if (accepted && note->textDialog != nullptr)
        if (auto* core = note->core_())
            core->setScribbleText (note->id, answer.trim().substring (0, maxTextLength), true);

    // The text change may have rebuilt the notes.
    if (note != nullptr)
        note->textDialog.reset();
}

void ZorsScribbleComponent::scribbleTextChanged (ZorsCore*, int noteId)
{
    if (noteId == id)
        updateFromScribble_();
}

void ZorsScribbleComponent::scribbleSizeChanged (ZorsCore*, int noteId)
{
    if (noteId == id)
        updateFromScribble_();
}

void ZorsScribbleComponent::scribblePositionChanged (ZorsCore* core, int noteId)
{
    if (noteId != id || core == nullptr || core->getZorsSetup() == nullptr)
        return;

    // Size and transform don't depend on the position, so moving the centre is enough.
    if (const auto* note = core->getZorsSetup()->getScribble (id))
        setCentrePosition (note->x, note->y);
}
