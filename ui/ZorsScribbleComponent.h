#pragma once

#include "framework/assets/ScaledImage.h"
#include "product/ZorsCore.h"
#include "widgets/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZorsEditor;

/** The face of one scribble note: a strip of tape with the text written on it. It can be
    dragged within the editor's content area, resized from its corner handle, and edited from
    its menu or by a double click. Every change goes to the core, and the component follows the
    core's reports for its note. The editor deletes and recreates all notes whenever one is added
    or removed, so after asking for that, a handler touches nothing of its own. */
class ZorsScribbleComponent : public juce::Component,
                              public ZorsCoreListener
{
public:
    /** Only the editor base creates notes. */
    ZorsScribbleComponent (int noteId, ZorsEditor& editor);
    ~ZorsScribbleComponent() override;

    /** The sizes a note is drawn at, whatever is stored. */
    static constexpr float minimumSize = 17.0f, maximumSize = 42.0f;
    /** The size of a menu size item (4 "Tiny" ... 8 "Huge"). */
    static float sizeOfMenuItem (int itemId) noexcept { return 17.0f + (float) (itemId - 4) * 6.25f; }

    /** The menu item ids. */
    enum MenuItem { setTextItem = 1, duplicateItem = 2, deleteItem = 3, tinyItem = 4, hugeItem = 8 };

    int getNoteId() const noexcept { return id; }
    juce::Rectangle<int> getNaturalBounds() const noexcept { return naturalBounds; }
    juce::Component* getResizer() const noexcept { return resizer.get(); }
    bool isTextDialogOpen() const noexcept { return textDialog != nullptr; }

    /** Re-reads the note and lays the component out. */
    void updateFromScribble_();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void scribbleTextChanged (ZorsCore*, int noteId) override;
    void scribbleSizeChanged (ZorsCore*, int noteId) override;
    void scribblePositionChanged (ZorsCore*, int noteId) override;

private:
    bool isOwnEvent_ (const juce::MouseEvent&) const noexcept;
    ZorsCore* core_() const;
    void showMenu_();
    void menuItemChosen_ (int itemId);
    void showTextDialog_();
    static void textDialogFinished_ (juce::Component::SafePointer<ZorsScribbleComponent> note, bool accepted,
                                     const juce::String& text);

    int id;
    ZorsEditor* editor;
    ScaledImage tapeStart, tapeMiddle, tapeEnd;
    juce::Font font;
    juce::String text;
    bool naturalWidthKnown = false;
    juce::Rectangle<int> naturalBounds;
    juce::AffineTransform drawTransform;
    std::unique_ptr<juce::Component> resizer;
    std::unique_ptr<vq::UserDialogs::Pending> textDialog;
    juce::Rectangle<int> dragArea;
    juce::Rectangle<int> dragStartBounds;
    // Last: the open menu closes before anything its answer would reach.
    vq::OpenDialogs dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorsScribbleComponent)
};
