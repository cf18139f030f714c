/*
 * Builds the editor's top bar, lays it out and routes its clicks. A widget that mirrors the core's
 * state gets a carer, created after the widget and refreshed at once so that it starts with the
 * current state. The preset buttons report to buttonClicked instead, and the burger button uses
 * its onClick. Looks are owned by the bar and merely pointed to by the buttons, which makes the
 * order of creation and destruction matter. The editor must have a core before the bar is built,
 * whereas the preset manager and the preferences may be null.
 */
#include "ui/ZorsToolbar.h"

#include "plugin-core/PluginResources.h"
#include "ui/ZorsToolbarIcons.h"

namespace
{
    std::unique_ptr<ZorsButtonLookAndFeel> makeIconLook (const juce::Path& icon,
                                                         juce::RectanglePlacement placement = juce::RectanglePlacement::centred)
    {
        auto look = std::make_unique<ZorsButtonLookAndFeel>();
        look->setIcon (icon, ZorsToolbarIcons::stroke(), ZorsToolbarIcons::designArea, placement);
        return look;
    }

    // The button doesn't own the look, so the caller must keep the look alive longer than the
    // button. The name is what findChild searches for.
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, const juce::String& text,
                                                  juce::LookAndFeel& look)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        button->setButtonText (text);
        button->setLookAndFeel (&look);
        return button;
    }

    vq::PresetManager* userPresetManager()
    {
        // Missing resources and a missing manager both come out as null, so callers have one
        // pointer to test.
        auto* resources = vq::PluginResources::getInstance();
        return resources != nullptr ? resources->getUserPresetManager() : nullptr;
    }
}

// Members are initialised in declaration order, so presetManager has to be declared before
// navigator, which is built from it.
ZorsToolbar::ZorsToolbar (ZorsEditor& e)
    : editor (e),
      presetMenuButtonWidth (e.getOptions().presetMenuButtonWidth),
      manualFile (e.getOptions().manualFile),
      presetManager (userPresetManager()),
      navigator (presetManager, e.getOptions().bankMode),
      burgerButton ("burger menu")
{
    // paint fills the whole bar with this colour, so the bar may claim to be opaque only when the
    // colour is.
    setOpaque (ZorsColours::background.isOpaque());
    auto& core = core_();

    powerLook = makeIconLook (ZorsToolbarIcons::power());
    powerSwitch = makeButton ("powerSwitch", {}, *powerLook);
    powerSwitch->setClickingTogglesState (true);
    addAndMakeVisible (*powerSwitch);
    powerCarer = std::make_unique<vq::ParameterSwitchCarer> (core, vq::ParamHandle ("power"), *powerSwitch);
    powerCarer->refresh();

    if (presetManager != nullptr)
    {
        // A database refusing the bank (closed or read-only) leaves the bar without one.
        if (presetManager->getNumBanks() < 1)
            presetManager->insertEmptyBank (0, "Presets", {}, true);

        // Listening starts after the insertion above, so that change can't call back into a bar
        // whose widgets don't exist yet.
        presetManager->addListener (this);
    }

    updatePresetNameMap_();
    // The menus receive a half-built bar: the buttons created below are still null, so the menus'
    // constructor must not use them.
    menus = std::make_unique<ZorsToolbarMenus> (*this);

    previousLook = makeIconLook (ZorsToolbarIcons::leftChevron());
    nextLook = makeIconLook (ZorsToolbarIcons::rightChevron());
    // The chevron sits at the right edge because resized lays the dirty indicator and the preset
    // name over the rest of this wide button.
    openMenuLook = makeIconLook (ZorsToolbarIcons::downChevron(),
                                 juce::RectanglePlacement (juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid));
    previousButton = makeButton ("loadPreviousPresetButton", {}, *previousLook);
    nextButton = makeButton ("loadNextPresetButton", {}, *nextLook);
    openMenuButton = makeButton ("openMenuButton", {}, *openMenuLook);

    for (auto* button : { previousButton.get(), nextButton.get(), openMenuButton.get() })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    saveLook = std::make_unique<ZorsButtonLookAndFeel>();
    saveLook->setTextHeightProportion (2.0f / 3.0f);
    saveButton = makeButton ("saveButton", "SAVE", *saveLook);
    saveButton->addListener (this);
    addAndMakeVisible (*saveButton);
    saveAsButton = makeButton ("saveAsButton", "SAVE AS", *saveLook);
    saveAsButton->addListener (this);

    // In bank mode the button exists but is neither a child nor visible. resized relies on that to
    // give SAVE the full height, and clicks can't reach it.
    if (! bankMode_())
        addAndMakeVisible (*saveAsButton);

    presetNameLabel = std::make_unique<juce::Label> ("presetName");
    presetNameLabel->setBorderSize ({});
    presetNameLabel->setJustificationType (juce::Justification::centredLeft);
    // The label lies on top of openMenuButton, so clicks have to pass through it to open the menu.
    presetNameLabel->setInterceptsMouseClicks (false, false);
    presetNameLabel->setColour (juce::Label::textColourId, ZorsColours::text);
    presetNameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    presetNameLabel->setEditable (false, false, false);
    // The height of 20 is a starting value; resized replaces it once the typeface's ascent and the
    // label's height are known.
    presetNameLabel->setFont (makeZorsFont (findZorsTypeface ("Myriad Pro Regular"), 20.0f));
    addAndMakeVisible (*presetNameLabel);
    presetNameCarer = std::make_unique<vq::CurrentPresetNameDisplayCarer> (core, *presetNameLabel, bankMode_(), " - ");
    presetNameCarer->refresh();

    dirtyIndicator = std::make_unique<vq::PresetDirtyIndicator> ("presetDirtyIndicator");
    dirtyIndicator->setJustification (juce::Justification::centred);
    dirtyIndicator->setColour (vq::PresetDirtyIndicator::dirtyIndicatorColourId, ZorsColours::text);
    addAndMakeVisible (*dirtyIndicator);
    dirtyIndicatorCarer = std::make_unique<vq::CurrentPresetDirtyIndicatorCarer> (core, *dirtyIndicator);
    dirtyIndicatorCarer->refresh();

    abLook = std::make_unique<ZorsButtonLookAndFeel>();
    abLook->setTextHeightProportion (2.0f / 3.0f);
    aButton = makeButton ("aButton", "A", *abLook);
    bButton = makeButton ("bButton", "B", *abLook);

    for (auto* button : { aButton.get(), bButton.get() })
    {
        button->setClickingTogglesState (true);
        // The shared group makes A and B exclusive: switching one on switches the other off.
        button->setRadioGroupId (2563, juce::sendNotification);
        addAndMakeVisible (button);
    }

    abCopyLook = makeIconLook (ZorsToolbarIcons::rightChevron());
    baCopyLook = makeIconLook (ZorsToolbarIcons::leftChevron());
    abCopyButton = makeButton ("abCopyButton", {}, *abCopyLook);
    baCopyButton = makeButton ("baCopyButton", {}, *baCopyLook);
    addAndMakeVisible (*abCopyButton);
    addAndMakeVisible (*baCopyButton);

    // The carer holds bare pointers to the core and the four buttons, so it must be destroyed
    // before them.
    abCarer = std::make_unique<ZorsABWidgetsCarer> (ZorsABWidgetsCarer::Widgets { &core, aButton.get(), bButton.get(),
                                                                                  abCopyButton.get(), baCopyButton.get() });
    abCarer->refresh();

    undoLook = makeIconLook (ZorsToolbarIcons::undoArrow());
    undoButton = makeButton ("undoButton", {}, *undoLook);
    addAndMakeVisible (*undoButton);
    // The last argument tells undo (0) from redo (1).
    undoCarer = std::make_unique<vq::UndoRedoButtonCarer> (core, *undoButton, 0);
    undoCarer->refresh();

    redoLook = makeIconLook (ZorsToolbarIcons::redoArrow());
    redoButton = makeButton ("redoButton", {}, *redoLook);
    addAndMakeVisible (*redoButton);
    redoCarer = std::make_unique<vq::UndoRedoButtonCarer> (core, *redoButton, 1);
    redoCarer->refresh();

    burgerLook = makeIconLook (ZorsToolbarIcons::burger());
    burgerButton.setButtonText ({});
    burgerButton.setLookAndFeel (burgerLook.get());
    burgerButton.onClick = [this] { popupBurgerMenu_(); };
    addAndMakeVisible (burgerButton);
}

ZorsToolbar::~ZorsToolbar()
{
    // Database reports stop here, while the widgets they could reach still exist.
    if (presetManager != nullptr)
        presetManager->removeListener (this);

    // The members then go in reverse declaration order: each carer before its widget, each
    // widget before its look.
}

//==============================================================================
ZorsCore& ZorsToolbar::core_() const
{
    // A precondition rather than a test at run time: the jassert checks it in debug builds only,
    // and callers get a reference they needn't test.
    auto* core = editor.getCore();
    jassert (core != nullptr);
    return *core;
}

bool ZorsToolbar::bankMode_() const
{
    return editor.getOptions().bankMode;
}

vq::PreferencesSet* ZorsToolbar::preferences_() const
{
    auto* resources = vq::PluginResources::getInstance();
    return resources != nullptr ? resources->getPreferences() : nullptr;
}

juce::String ZorsToolbar::sourcePresetName_() const
{
    // Without a setup the name is empty, which the navigator finds in no map entry.
    auto* setup = core_().getSetup();
    return setup != nullptr ? setup->getSourcePresetName() : juce::String();
}

juce::String ZorsToolbar::sourcePresetId_() const
{
    // Without a setup the id is empty, which the navigator takes as having no source slot.
    auto* setup = core_().getSetup();
    return setup != nullptr ? setup->getSourcePresetId() : juce::String();
}

juce::Component* ZorsToolbar::findChild (const juce::String& name) const
{
    // Looked up by pointer because in bank mode this button isn't among the children searched
    // below.
    if (name == "saveAsButton")
        return saveAsButton.get();

    for (auto* child : getChildren())
        if (child->getName() == name)
            return child;

    return nullptr;
}

//==============================================================================
void ZorsToolbar::paint (juce::Graphics& g)
{
    g.fillAll (ZorsColours::background);
}

void ZorsToolbar::resized()
{
    const int h = getHeight(), w = getWidth();
    // The margin is an eighth of the height, and the square size s takes up the rounding: a height
    // of 44 gives m 5 and s 34, which fill it exactly. Positions then run from left to right, each
    // from its neighbour's right edge, except for those tied to the burger button.
    const int m = h / 8;
    const int s = h - 2 * m;

    burgerButton.setBounds (w - m - s, m, s, s);
    const int burgerX = burgerButton.getX();

    powerSwitch->setBounds (m, m, s, s);
    previousButton->setBounds (powerSwitch->getRight() + m, m, s, s);
    nextButton->setBounds (previousButton->getRight() + 1, m, s, s);
    openMenuButton->setBounds (nextButton->getRight() + 1, m, presetMenuButtonWidth, s);

    const int x = openMenuButton->getRight() + 1;

    if (saveAsButton->isVisible() && saveAsButton->getParentComponent() == this)
    {
        // Setting SAVE AS from the bottom up keeps both halves equal: an odd s of 35 gives two
        // buttons of 17 with one free pixel between them.
        const int h2 = s / 2;
        saveButton->setBounds (x, m, 75, h2);
        saveAsButton->setBounds (x, m + s - h2, 75, h2);
    }
    else
    {
        saveButton->setBounds (x, m, 75, s);
    }

    // Indicator and label share the menu button's area, and s pixels stay free at the right for
    // the chevron. At height 40 the button starts at 102; if it is 200 wide, the indicator spans
    // 107 to 117 and the label starts at 122 with width 302 - 122 - 30 = 150. The jmax calls stop
    // narrow buttons from giving negative widths.
    const auto menuArea = openMenuButton->getBounds();
    dirtyIndicator->setBounds (menuArea.getX() + m, menuArea.getY(), juce::jmax (0, s / 3), menuArea.getHeight());

    const int labelX = dirtyIndicator->getRight() + m;
    presetNameLabel->setBounds (labelX, menuArea.getY(),
                                juce::jmax (0, juce::jmax (0, menuArea.getRight() - labelX) - s), menuArea.getHeight());

    // The letters' ascent is 70 % of the label's height.
    auto font = presetNameLabel->getFont();
    const float ascent = font.getTypefacePtr() != nullptr ? font.getTypefacePtr()->getAscent() : 0.0f;

    // A typeface's ascent is a fraction of the font height, hence the division. A label 30 high
    // and an ascent of 0.75 give a font height of 28, whose ascent is 21. With a zero ascent or
    // height the font stays as it is.
    if (ascent > 0.0f && presetNameLabel->getHeight() > 0)
        presetNameLabel->setFont (font.withHeight (0.7f * (float) presetNameLabel->getHeight() / ascent));

    aButton->setBounds (saveButton->getRight() + m, m, s, s);
    abCopyButton->setBounds (aButton->getRight() + 1, m, s, s);
    // Both copy buttons take the one place between A and B, so B is placed after abCopyButton
    // alone.
    baCopyButton->setBounds (abCopyButton->getBounds());
    bButton->setBounds (abCopyButton->getRight() + 1, m, s, s);

    if (editor.getOptions().undoRedoAtRight)
    {
        // Placed from right to left, starting at the burger button, so undo still stands to the
        // left of redo.
        redoButton->setBounds (burgerX - m - s, m, s, s);
        undoButton->setBounds (redoButton->getX() - 1 - s, m, s, s);
    }
    else
    {
        undoButton->setBounds (bButton->getRight() + m, m, s, s);
        redoButton->setBounds (undoButton->getRight() + 1, m, s, s);
    }
}

void ZorsToolbar::buttonClicked (juce::Button* button)
{
    // Only the preset buttons register this listener; the others are served by their carers or by
    // onClick.
    if (button == openMenuButton.get())
    {
        if (bankMode_())
            showBanksAndPresetsPanel_();
        else
            popupPresetMenu_();
    }
    else if (button == saveAsButton.get())
    {
        performPresetSaveAs_();
    }
    else if (button == saveButton.get())
    {
        performPresetSave_();
    }
    else if (button == nextButton.get() || button == previousButton.get())
    {
        // One call serves both directions: true means next, false means previous.
        performPresetLoadOfAdjacent_ (button == nextButton.get());
    }
}

//==============================================================================
juce::String ZorsToolbar::databaseProblem_() const
{
    // The checks go from the broadest cause to the narrowest, so a closed database is reported as
    // not open rather than as read-only. Some text comes back in every case, even from a working
    // database, so this suits a caller whose change has already failed.
    if (presetManager == nullptr || ! presetManager->isOpen())
        return "The preset database is not open.";

    if (! presetManager->isWritable())
        return "The preset database is read-only.";

    const auto error = presetManager->getLastError();
    return error.isNotEmpty() ? "The preset database reported: " + error : juce::String ("The preset database refused the change.");
}
