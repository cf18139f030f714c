// Bank mode: the preset-name area opens the bank-and-preset panel, restyled for the top bar, in
// a drop-down over the whole editor; a click outside the panel, a load or a save closes it.

#include "ui/ZorsToolbar.h"

#include "framework/assets/StuffRepository.h"
#include "plugin-core/PluginResources.h"
#include "presets/panel/PluginPresetManagerComponent.h"
#include "ui/FlatScrollBarLookAndFeel.h"
#include "ui/ZorsColours.h"
#include "ui/ZorsLookAndFeels.h"

namespace
{
    // Styling and teardown both walk this list, so an id added here gets the bar's look and has it
    // taken off again. Ids that the panel lacks, as presetAddButton can be, are skipped.
    const char* const buttonsWithTheBarLook[] { "bankAddButton", "bankRemoveButton", "presetLoadButton", "presetSaveButton",
                                                "presetAddButton", "presetClearButton" };

    /** The panel restyled for the top bar: two columns under their titles, the buttons in one
        row at the bottom, rows in the family's colours. */
    class PresetManagerComponent : public vq::PluginPresetManagerComponent,
                                   public juce::DragAndDropContainer
    {
    public:
        PresetManagerComponent (vq::PluginCore* processor, int flags)
            : vq::PluginPresetManagerComponent ("PresetManagerComponent", processor, flags)
        {
        }

        // The base part of the object is destroyed after buttonLook and scrollLook, so without
        // this body its list boxes and buttons would still refer to looks that are gone.
        ~PresetManagerComponent() override
        {
            // The looks are members: the children that use them let go of them first.
            for (auto* list : { findComponent ("bankListBox"), findComponent ("presetListBox") })
                if (auto* box = dynamic_cast<juce::ListBox*> (list))
                    box->getVerticalScrollBar().setLookAndFeel (nullptr);

            for (const char* id : buttonsWithTheBarLook)
                if (auto* button = findComponent (id))
                    button->setLookAndFeel (nullptr);
        }

        // Works from the current size alone, in whole pixels. At 498 x 398 the left column is 244
        // wide, a gap of 5 follows, and the right column starts at 249 and is 249 wide; with an
        // odd width the right column takes the extra pixel.
        void layoutComponents() override
        {
            const int w = getWidth(), h = getHeight();
            const int half = w / 2, c = half - 5, dR = w - half;

            auto place = [this] (const char* id, int x, int y, int width, int height)
            {
                if (auto* child = findComponent (id))
                    child->setBounds (x, y, width, height);
            };

            banksLabel.setBounds (0, 0, c, 24);
            presetsLabel.setBounds (half, 0, dR, 24);

            auto* bankList = findComponent ("bankListBox");
            // 49 is the 24-pixel title, the 24-pixel button row and one free pixel between list
            // and buttons: a height of 398 gives lists of 349, ending at 373, with the buttons at
            // 374. Below 49 both lists take the bank list's present height instead of a negative
            // one.
            const int listHeight = h - 49 >= 0 ? h - 49 : bankList->getHeight();
            place ("bankListBox", 0, 24, c, listHeight);
            place ("presetListBox", half, 24, dR, listHeight);

            const int y = h - 24;
            // The remove button is a 24-pixel square at the column's right end, narrower only if
            // the column is. With c = 244 it sits at 220, and ADD fills 0 to 219, leaving one
            // pixel between them.
            const int w1 = juce::jmin (c, 24);
            place ("bankRemoveButton", c - w1, y, w1, 24);
            place ("bankAddButton", 0, y, juce::jmax (0, c - w1 - 1), 24);

            const int w2 = juce::jmin (dR, 24);
            place ("presetClearButton", w - w2, y, w2, 24);
            // What the right column has left for the text buttons after the clear button and a
            // one-pixel gap: 249 - 24 - 1 = 224.
            const int k = juce::jmax (0, dR - w2 - 1);

            if (findComponent ("presetAddButton") == nullptr)
            {
                // With k = 224, SAVE gets 111 pixels from 362 and LOAD gets 112 from 249, one
                // pixel apart. LOAD takes the remainder of the division.
                const int l = juce::jmin (k, (k - 1) / 2);
                place ("presetSaveButton", half + k - l, y, l, 24);
                place ("presetLoadButton", half, y, juce::jmax (0, k - l - 1), 24);
                return;
            }

            // Banks of free size give the panel an ADD button: LOAD, SAVE and ADD share the row.
            const int part = juce::jmax (0, (k - 2) / 3);
            // Placed from the right end so that rounding falls to LOAD. With k = 224 each part is
            // 74: ADD starts at 399, SAVE at 324 and LOAD at 249, with one pixel between
            // neighbours.
            place ("presetAddButton", half + k - part, y, part, 24);
            place ("presetSaveButton", half + k - 2 * part - 1, y, part, 24);
            place ("presetLoadButton", half, y, juce::jmax (0, k - 2 * part - 2), 24);
        }

        // The base is given one pixel less than the row's height, 23 of the 24 set in styleList(),
        // so the list's black background can show as a line between rows.
        void paintBankRow (juce::Graphics& g, int bank, int width, int height, bool selected, bool usable, int row) override
        {
            g.setFont (rowFont);
            vq::PluginPresetManagerComponent::paintBankRow (g, bank, width, height - 1, selected, usable, row);
        }

        void paintPresetRow (juce::Graphics& g, int bank, int slot, int width, int height, bool selected, bool usable) override
        {
            g.setFont (rowFont);
            vq::PluginPresetManagerComponent::paintPresetRow (g, bank, slot, width, height - 1, selected, usable);
        }

        juce::Font rowFont;
        ZorsButtonLookAndFeel buttonLook;
        trel::FlatScrollBarLookAndFeel scrollLook;
        juce::Label banksLabel { "banksLabel", "BANKS" };
        juce::Label presetsLabel { "presetsLabel", "PRESETS" };
    };

    /** The drop-down: a one-pixel black frame around the panel, and the hidden component that
        the panel's dialogs are associated with. */
    class BanksAndPresetsPanel : public juce::Component
    {
    public:
        explicit BanksAndPresetsPanel (vq::PluginCore* processor)
            : presets (processor, vq::PluginPresetManagerComponent::drawableClearButton
                                      | vq::PluginPresetManagerComponent::drawableBankRemoveButton)
        {
        }

        // The panel is set opaque, so this must cover its whole area; the frame is what the inset
        // child leaves uncovered.
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff000000));
        }

        void resized() override
        {
            const auto inner = getLocalBounds().reduced (1);
            presets.setBounds (inner.getX(), inner.getY(), juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
            dialogParent.setBounds (presets.getBounds());
        }

        PresetManagerComponent presets;
        juce::Component dialogParent;
    };

    // The list keeps only a reference to look, so whoever owns the look must take it off the
    // scroll bar before destroying it; ~PresetManagerComponent() does this.
    void styleList (juce::ListBox& list, trel::FlatScrollBarLookAndFeel& look)
    {
        list.setRowHeight (24);
        list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff000000));
        list.getViewport()->setScrollBarThickness (8);
        list.getVerticalScrollBar().setLookAndFeel (&look);
    }

    std::unique_ptr<BanksAndPresetsPanel> makeBanksAndPresetsPanel (vq::PluginCore* processor)
    {
        auto panel = std::make_unique<BanksAndPresetsPanel> (processor);
        auto& presets = panel->presets;
        auto& scroll = presets.scrollLook;

        // White at about 10 percent opacity for hovering and 20 percent for pressing.
        scroll.setColour (trel::FlatScrollBarLookAndFeel::thumbHoverOverlayColourId, juce::Colour (0x1affffff));
        scroll.setColour (trel::FlatScrollBarLookAndFeel::thumbPressedOverlayColourId, juce::Colour (0x33ffffff));
        presets.setColour (vq::PluginPresetManagerComponent::dropMarkerColourId, ZorsColours::accent);
        presets.rowFont = makeZorsFont (findZorsTypeface ("Myriad Pro Regular"), 18.0f);
        scroll.thumbInsets = { 1, 1, 1, 1 };
        scroll.setColour (juce::ScrollBar::thumbColourId, ZorsColours::control);
        presets.buttonLook.setTextHeightProportion (7.0f / 12.0f);
        presets.menuLookAndFeel = ZorsPopupMenuLookAndFeel::getInstance();

        for (auto* label : { &presets.banksLabel, &presets.presetsLabel })
        {
            label->setFont (makeZorsFont (findZorsTypeface ("Myriad Pro Semibold"), 18.0f));
            label->setColour (juce::Label::textColourId, ZorsColours::text);
            presets.addAndMakeVisible (label);
        }

        presets.setShowFlags (false);

        // layoutComponents() doesn't place these two, so the zero size set here isn't overwritten
        // by it. The bar has its own name label and unsaved-changes dot.
        for (const char* id : { "loadedPresetLabel", "presetDirtyIndicator" })
            if (auto* child = presets.findComponent (id))
            {
                child->setSize (0, 0);
                child->setVisible (false);
            }

        styleList (presets.getBankList(), scroll);
        styleList (presets.getPresetList(), scroll);

        presets.setColour (vq::PluginPresetManagerComponent::rowBackgroundColourId, ZorsColours::control);
        presets.setColour (vq::PluginPresetManagerComponent::rowTextColourId, ZorsColours::text);
        presets.setColour (vq::PluginPresetManagerComponent::rowNumberColourId, ZorsColours::text);
        presets.setColour (vq::PluginPresetManagerComponent::selectedRowBackgroundColourId, ZorsColours::accent);
        presets.setColour (vq::PluginPresetManagerComponent::selectedRowTextColourId, ZorsColours::textOnAccent);
        presets.setColour (vq::PluginPresetManagerComponent::selectedRowNumberColourId, ZorsColours::textOnAccent);

        if (auto* add = dynamic_cast<juce::Button*> (presets.findComponent ("bankAddButton")))
            add->setButtonText ("ADD");

        for (const char* id : buttonsWithTheBarLook)
            if (auto* button = presets.findComponent (id))
                button->setLookAndFeel (&presets.buttonLook);

        auto* resources = vq::PluginResources::getInstance();
        // Each step of this lookup may give null. The two buttons then keep the images they have
        // and get only the indent.
        auto* repository = resources != nullptr ? resources->getStuffRepository() : nullptr;
        auto* trash = repository != nullptr ? repository->getDrawable ("/vector/trash") : nullptr;

        for (const char* id : { "bankRemoveButton", "presetClearButton" })
            if (auto* button = dynamic_cast<juce::DrawableButton*> (presets.findComponent (id)))
            {
                if (trash != nullptr)
                {
                    // DrawableButton::setImages() makes its own copies, so this one may go at the
                    // end of the block.
                    auto image = trash->createCopy();
                    button->setImages (image.get());
                }

                button->setEdgeIndent (5);
            }

        panel->setOpaque (true);
        panel->dialogParent.setLookAndFeel (ZorsAlertWindowLookAndFeel::getInstance());
        panel->addChildComponent (panel->dialogParent);
        presets.dialogParent = &panel->dialogParent;
        panel->addAndMakeVisible (presets);
        // Comes last because it triggers resized(), which gives the finished inner panel its
        // bounds of 498 x 398.
        panel->setSize (500, 400);
        return panel;
    }
}

// Builds the panel on the first call and keeps it hidden between uses; later calls only place it,
// show it and select the current preset again. The bar owns both overlay and panel, though the
// overlay is a child of the editor.
void ZorsToolbar::showBanksAndPresetsPanel_()
{
    if (bankPanel == nullptr)
    {
        // A child is clipped to its parent, so the overlay goes into the editor and not into the
        // bar, whose strip could not hold the drop-down.
        editor.addChildComponent (overlay);
        auto panel = makeBanksAndPresetsPanel (&core_());

        // The bar declares overlay after bankPanel, so the overlay is destroyed first. The safe
        // pointer is null from then on, and a late callback from the panel does nothing.
        juce::Component::SafePointer<juce::Component> safeOverlay (&overlay);
        auto hideOverlay = [safeOverlay] (int, int)
        {
            if (safeOverlay != nullptr)
                safeOverlay->setVisible (false);
        };
        panel->presets.onPresetSaved = hideOverlay;
        panel->presets.onPresetLoaded = hideOverlay;

        bankPanel = std::move (panel);
        overlay.addAndMakeVisible (*bankPanel);
        overlay.setInterceptsMouseClicks (true, true);
        // False leaves out events of nested children: with true, a click inside the panel would
        // close it too.
        overlay.addMouseListener (&overlayMouseListener, false);

        // Closing takes two steps: the press hides the panel, but the overlay stays until the
        // release, so the whole click goes to it and not to a control underneath.
        overlayMouseListener.onMouseDown = [this] (const juce::MouseEvent&) { bankPanel->setVisible (false); };
        overlayMouseListener.onMouseUp = [this] (const juce::MouseEvent&) { overlay.setVisible (false); };
    }

    // Taken anew at each opening, since the editor may have been resized in between.
    overlay.setBounds (editor.getLocalBounds());
    overlay.setVisible (true);
    overlay.toFront (true);
    // Needed on reopening, because a click outside hides the panel itself and not just the
    // overlay.
    bankPanel->setVisible (true);

    // A component's bounds are in its parent's coordinates, so the conversion starts from the
    // button's parent. The overlay must already have its bounds and its place in the editor.
    const auto corner = overlay.getLocalPoint (openMenuButton->getParentComponent(), openMenuButton->getBounds().getBottomLeft());
    bankPanel->setTopLeftPosition (corner);

    // bankPanel is held as a plain Component because its real type is local to this source file,
    // hence the cast. Without a setup the selection is left alone.
    if (auto* panel = dynamic_cast<BanksAndPresetsPanel*> (bankPanel.get()))
        if (auto* setup = core_().getSetup())
            panel->presets.selectPresetById (setup->getSourcePresetId());
}
