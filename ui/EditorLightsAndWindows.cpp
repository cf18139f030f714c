// The panel's living parts: the power lights, the clipper light on the shared tick, the link
// button with its "Link" window, the preferences panel and the once-per-process version check.

#include "ui/Editor.h"

#include "plugin-core/PluginResources.h"
#include "update/NewVersionAvailableComponent.h"
#include "product/Core.h"
#include "product/Resources.h"
#include "product/Setup.h"
#include "product/ZorsResources.h"
#include "ui/PanelBoxFiles.h"
#include "ui/ZorsColours.h"
#include "ui/ZorsToolbar.h"
#include "widgets/ComponentContainer.h"

namespace
{
    /** Frames of the clipper light: dark, lit base, glow. */
    constexpr int clipBaseOffFrame = 0, clipBaseOnFrame = 1, clipGlowFrame = 2;

    // Shared by both clipper sprites, so the glow lies exactly over the base.
    const juce::Rectangle<int> clipLightBounds { 787, 28, 90, 60 };

    // Builds one rounded link, repeats it three times as a chain, tilts the chain by 45 degrees
    // and centres it on (30, 30).
    juce::Path makeLinkIcon()
    {
        juce::Path outline;
        // JUCE arc angles run clockwise from the top, so pi to 2 pi is the left half circle. The
        // second arc is the right half; passing false joins it to the first by the top edge, and
        // closing the path adds the bottom edge. The link is 25 wide and 12 high.
        outline.addArc (0.0f, 0.0f, 12.0f, 12.0f, juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi, true);
        outline.addArc (13.0f, 0.0f, 12.0f, 12.0f, juce::MathConstants<float>::twoPi, 3.0f * juce::MathConstants<float>::pi, false);
        outline.closeSubPath();

        juce::Path chain;
        chain.addPath (outline);
        chain.addPath (outline, juce::AffineTransform::translation (15.0f, 6.0f));
        chain.addPath (outline, juce::AffineTransform::translation (30.0f, 0.0f));

        chain.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f));
        // Measured after the rotation, which turns about the origin and so moves the chain's
        // centre.
        const auto centre = chain.getBounds().getCentre();
        chain.applyTransform (juce::AffineTransform::translation (30.0f - centre.x, 30.0f - centre.y));
        return chain;
    }

    // The popup menu font of the combo boxes' look and feel, so that captions match them; JUCE's
    // default font if that look is not a LookAndFeel_V2.
    juce::Font captionFont()
    {
        if (auto* look = dynamic_cast<juce::LookAndFeel_V2*> (ZorsComboBoxLookAndFeel::getInstance()))
            return look->getPopupMenuFont();

        return {};
    }

    // The caller must keep the returned label: the parent shows it but does not own it.
    std::unique_ptr<juce::Label> makeCaption (juce::Component& parent, const juce::String& name, const juce::String& text,
                                              juce::Rectangle<int> bounds)
    {
        auto caption = std::make_unique<juce::Label> (name, text);
        caption->setColour (juce::Label::textColourId, ZorsColours::text);
        caption->setFont (captionFont());
        caption->setJustificationType (juce::Justification::centredLeft);
        caption->setBounds (bounds);
        parent.addAndMakeVisible (*caption);
        return caption;
    }

    /** Widens a combo box until its label's text area holds the widest of its items unsqueezed. */
    void widenToFitItems (juce::ComboBox& box)
    {
        // JUCE gives no access to a combo box's text label, so it is searched for among the
        // children by type.
        juce::Label* label = nullptr;
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;

        if (label == nullptr)
            return;

        // The font comes from the box's look and feel, so the look must be set and the items added
        // before this function is called.
        const auto font = box.getLookAndFeel().getComboBoxFont (box);
        float widest = 0.0f;
        for (int i = 0; i < box.getNumItems(); ++i)
            widest = juce::jmax (widest, font.getStringWidthFloat (box.getItemText (i)));

        // The label follows the box's width one to one (the arrow keeps its size).
        const int area = label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();
        // Rounded up with one pixel to spare: a widest text of 83.2 in an area of 70 gives 84 + 1
        // - 70 = 15 more pixels. A box that is already wide enough is left alone, never narrowed.
        const int missing = (int) std::ceil (widest) + 1 - area;
        if (missing > 0)
            box.setSize (box.getWidth() + missing, box.getHeight());
    }

    /** One axis of the fitted bounds: the first counted extent, then grown to cover the others. */
    void growRange (juce::Range<int>& range, int start, int length)
    {
        if (length <= 0)
            return;

        const juce::Range<int> extent (start, start + length);
        // An empty range is replaced, not united: it starts at 0, so uniting it with a first
        // extent of 30 to 130 would wrongly give 0 to 130.
        range = range.getLength() <= 0 ? extent : range.getUnionWith (extent);
    }

    /** Whether some panel of the process has started the new-version check. */
    bool versionCheckFlag = false;
}

juce::Rectangle<int> boundsOfFittedChildren (bool includeHidden, juce::Component& parent)
{
    juce::Range<int> horizontal, vertical;

    for (auto* child : parent.getChildren())
    {
        if (! trel::shouldFitAroundComponent (includeHidden, *child))
            continue;

        // A counted child without height still widens the horizontal range. With one child of 40 x
        // 0 at (10, 5) and another of 20 x 20 at (100, 0), the result is x 10, y 0, width 110,
        // height 20.
        growRange (horizontal, child->getX(), child->getWidth());
        growRange (vertical, child->getY(), child->getHeight());
    }

    return { horizontal.getStart(), vertical.getStart(), horizontal.getLength(), vertical.getLength() };
}

//==============================================================================
void Editor::addParameterLed_ (CaredLed& record, const juce::String& parameterId, juce::Rectangle<int> bounds,
                               const vq::box::Box& box)
{
    // The light comes first because the carer is given a reference to it. CaredLed also declares
    // it first, so the carer is destroyed before the light.
    record.light = std::make_unique<vq::box::SpriteComponent> (box, vq::box::Box::preloadAfterFirstFrame);
    record.light->setBounds (bounds);
    background.addAndMakeVisible (*record.light);

    record.carer = std::make_unique<vq::ParameterSpriteCarer> (productCore, vq::ParamHandle (parameterId), *record.light);
    record.carer->refresh();

    // Clicks pass through the light to whatever lies beneath it.
    record.light->setInterceptsMouseClicks (false, false);
}

// Stacks two sprites of the same box. The glow is added last, so it is drawn over the base; it
// keeps one frame for good, and tick() changes just its alpha.
void Editor::buildClipLight_()
{
    const auto& box = *getSpriteBox ("clipper_light");

    clipLightBase = std::make_unique<vq::box::SpriteComponent> (box, vq::box::Box::preloadNow);
    clipLightBase->setBounds (clipLightBounds);
    background.addAndMakeVisible (*clipLightBase);

    clipLightGlow = std::make_unique<vq::box::SpriteComponent> (box, vq::box::Box::preloadNow);
    clipLightGlow->setBounds (clipLightBounds);
    clipLightGlow->setFrame (clipGlowFrame);
    // Invisible until the first tick sets the alpha from the meter.
    clipLightGlow->setAlpha (0.0f);
    background.addAndMakeVisible (*clipLightGlow);
}

// Sets the clipper light anew on each tick from the clip level and the meter, keeping no state
// between ticks. With a clip level of -6 and a meter value of 0.4 the base is lit and the glow has
// 40% opacity.
void Editor::tick (trel::Ticker&)
{
    // The result is null both when the core has no setup and when the setup is of another type;
    // the light then stays as it was.
    auto* setup = dynamic_cast<Setup*> (productCore.getSetup());

    if (setup == nullptr)
        return;

    // Above 0 dB the clipper is off: the light is dark whatever plays.
    if (setup->getParameterValue (vq::ParamHandle ("clip_level")) > 0.0f)
    {
        clipLightBase->setFrame (clipBaseOffFrame);
        clipLightGlow->setAlpha (0.0f);
        return;
    }

    // A level of exactly 0 dB still counts as on. The meter value is limited to 0..1, the range of
    // an alpha, so 1.7 shows as full glow.
    clipLightBase->setFrame (clipBaseOnFrame);
    clipLightGlow->setAlpha (juce::jlimit (0.0f, 1.0f, setup->getMeterValue()));
}

//==============================================================================
void Editor::buildLinkControls_()
{
    // Both link and toolbar must exist before this runs.
    auto& l = *link;
    const auto icon = makeLinkIcon();
    // The 3 pixel stroke reaches 1.5 pixels beyond the path, so expanding by 7 leaves room for it
    // and a margin.
    l.iconLookAndFeel.setIcon (icon, juce::PathStrokeType (3.0f), icon.getBounds().expanded (7.0f),
                               juce::RectanglePlacement (juce::RectanglePlacement::centred));

    l.linkButton.onClick = [this] { showLinkWindow_(); };
    l.linkButton.setBounds (600, 5, 30, 30);
    // The button does not own its look and feel. LinkControls declares iconLookAndFeel before
    // linkButton, so the look is destroyed after the button.
    l.linkButton.setLookAndFeel (&l.iconLookAndFeel);
    toolbar->addAndMakeVisible (l.linkButton);

    auto toggle = std::make_unique<juce::ToggleButton> ("In & Out Level");
    toggle->setBounds (0, 0, 135, 26);
    toggle->setLookAndFeel (ZorsCheckBoxLookAndFeel::getInstance());
    l.linkContent.addAndMakeVisible (*toggle);
    auto carer = std::make_unique<vq::ParameterSwitchCarer> (productCore, vq::ParamHandle ("link_in_out"), *toggle);
    carer->refresh();
    // Moving the pointers leaves both objects at their addresses, so the toggle reference given to
    // the carer stays valid even when the vector grows.
    l.toggles.emplace_back (std::move (toggle), std::move (carer));

    const auto fitted = boundsOfFittedChildren (false, l.linkContent);

    // Shifts the children so that their common bounds start at (10, 10). With the size set below
    // this leaves a 10 pixel margin on every side: the 135 x 26 toggle gives a content of 155 x
    // 46.
    for (auto* child : l.linkContent.getChildren())
        child->setTopLeftPosition (child->getPosition() + juce::Point<int> (10 - fitted.getX(), 10 - fitted.getY()));

    l.linkContent.setSize (fitted.getWidth() + 20, fitted.getHeight() + 20);

    // Amounts larger than the window make the constrainer keep all of it on screen, not just an
    // edge.
    l.constrainer.setMinimumOnscreenAmounts (10000, 10000, 10000, 10000);
    l.linkWindow.setConstrainer (&l.constrainer);
    // The window takes its size from the content here, so the content must have its final size by
    // now. It stays owned by LinkControls.
    l.linkWindow.setContentNonOwned (&l.linkContent, true);
    l.linkWindow.setName ("Link");
    // Added hidden; showLinkWindow_() makes it visible.
    addChildComponent (l.linkWindow);

    l.linkListener.onParameterValueChanged = [this] (vq::PluginCore*, const vq::ParamHandle& changed, const juce::var*)
    {
        if (changed.name.startsWith ("link_"))
            recolourLinkButton_();
    };
    // A state change names no parameter to filter by, so it always recolours.
    l.linkListener.onCoreStateChanged = [this] (vq::PluginCore*, vq::PluginSetup::Domain) { recolourLinkButton_(); };
    productCore.addListener (&l.linkListener);
    // Sets the first colours, since the listener reacts only to later changes.
    recolourLinkButton_();
}

// Gives the button the accent colours as soon as one toggle's parameter is on. Without a setup it
// counts as off.
void Editor::recolourLinkButton_()
{
    auto& l = *link;
    auto* setup = productCore.getSetup();
    bool anyOn = false;

    for (const auto& pair : l.toggles)
        if (setup != nullptr && setup->getParameterBoolValue (pair.second->getHandle()))
        {
            anyOn = true;
            break;
        }

    l.linkButton.setColour (juce::TextButton::buttonColourId, anyOn ? ZorsColours::accent : ZorsColours::control);
    l.linkButton.setColour (juce::TextButton::textColourOffId, anyOn ? ZorsColours::textOnAccent : ZorsColours::text);
}

// Places the window centred below the link button on every click, so a window dragged elsewhere
// returns there.
void Editor::showLinkWindow_()
{
    auto& window = link->linkWindow;

    if (auto* parent = window.getParentComponent())
    {
        // The button sits in the toolbar, so its bounds are converted to the coordinates of the
        // window's parent.
        const auto r = parent->getLocalArea (&link->linkButton, link->linkButton.getLocalBounds());
        window.setTopLeftPosition (window.getX(), r.getBottom());
        // Must follow the line above: it reads the centre height that line has just set, and so
        // changes only the horizontal position. A button from x 600 to 630 puts the window's
        // centre at 615.
        window.setCentrePosition (r.getX() + r.getWidth() / 2, window.getBounds().getCentreY());
    }

    // Shown before toFront (true), because a hidden component cannot take the keyboard focus.
    window.setVisible (true);
    window.toFront (true);
}

//==============================================================================
void Editor::addPreferenceToggle_ (juce::Component& parent, PreferenceToggle& record, const juce::String& text,
                                   int preferenceId, juce::Rectangle<int> bounds)
{
    auto* prefs = vq::PluginResources::getInstance()->getPreferences();

    record.toggle = std::make_unique<juce::ToggleButton> (text);
    // As wide as the whole text needs, at least the row's width.
    auto* look = static_cast<ZorsCheckBoxLookAndFeel*> (ZorsCheckBoxLookAndFeel::getInstance());
    // A text needing 360 pixels in a row of 340 gets 360; a shorter one keeps 340, so the
    // clickable widths stay even.
    record.toggle->setBounds (bounds.withWidth (juce::jmax (bounds.getWidth(), look->getWidthToFitText (text, bounds.getHeight()))));
    record.toggle->setLookAndFeel (look);
    parent.addAndMakeVisible (*record.toggle);
    record.carer = std::make_unique<vq::PreferencesSet::SwitchCarer> (*prefs, preferenceId, *record.toggle);
    record.carer->refresh();
}

void Editor::buildPreferencesControls_()
{
    auto& p = *preferences;
    auto* prefs = vq::PluginResources::getInstance()->getPreferences();

    p.content = std::make_unique<juce::Component> ("preferencesPanel");
    auto& content = *p.content;

    // The order here is the order of the rows and of the indices in p.toggles. A new entry also
    // needs the array size in PreferencesControls and the loop's count changed.
    const std::pair<const char*, int> toggles[] = {
        { "Ask confirmation when losing unsaved changes", vq::PluginResources::confirmLosingChangesId },
        { "Ask confirmation when overwriting another preset", vq::PluginResources::confirmOverwritingPresetId },
        { "Show scribbles", ZorsResources::showScribblesId },
        { "Enable oversampling", Resources::oversamplingEnabledId },
    };

    juce::Rectangle<int> row { 30, 30, 340, 20 };

    for (size_t i = 0; i < 4; ++i)
    {
        addPreferenceToggle_ (content, p.toggles[i], toggles[i].first, toggles[i].second, row);
        // Rows start at 30, 60, 90 and 120; after the loop row.getY() is 150, where the first
        // combo row goes.
        row.setY (row.getBottom() + 10);
    }

    // Adds one caption and combo box at height y and returns the y of the next row: 150 + 26 + 10
    // = 186. Each item's id is the preference value it stands for.
    const auto comboRow = [&content, prefs] (std::unique_ptr<juce::Label>& caption, const char* captionName,
                                             const char* captionText, std::unique_ptr<juce::ComboBox>& box,
                                             const char* boxName, std::unique_ptr<vq::PreferencesSet::ComboBoxCarer>& carer,
                                             int preferenceId, int y, const std::vector<std::pair<juce::String, int>>& items)
    {
        caption = makeCaption (content, captionName, captionText, { 30, y, 142, 26 });

        box = std::make_unique<juce::ComboBox> (boxName);
        for (const auto& item : items)
            box->addItem (item.first, item.second);
        box->setBounds (caption->getRight() + 10, caption->getY(), 100, 26);
        box->setLookAndFeel (ZorsComboBoxLookAndFeel::getInstance());
        content.addAndMakeVisible (*box);
        // Needs the items and the look and feel set above, since both decide the width.
        widenToFitItems (*box);

        carer = std::make_unique<vq::PreferencesSet::ComboBoxCarer> (*prefs, preferenceId, *box);
        // Set before refresh(), so that the first reading already goes by item id and not by
        // position.
        carer->setUseItemIds (true);
        carer->refresh();
        return box->getBottom() + 10;
    };

    std::vector<std::pair<juce::String, int>> calibrations;
    for (const int db : { -8, -14, -16, -18, -21 })
        calibrations.emplace_back (juce::String (db) + " dBFS", MeterCalibrationCarer::toPreferenceValue ((float) db));

    std::vector<std::pair<juce::String, int>> zooms;
    for (int percent = 50; percent <= 200; percent += 25)
        zooms.emplace_back (juce::String (percent) + "%", percent);

    const int zoomY = comboRow (p.calibrationCaption, "meterCalibrationCaption", "Unit calibration:", p.calibrationBox,
                                "meterCalibrationComboBox", p.calibrationCarer, Resources::meterCalibrationId,
                                row.getY(), calibrations);
    comboRow (p.zoomCaption, "Zoom percentage", "Zoom:", p.zoomBox, "Choose scale percent", p.zoomCarer,
              ZorsResources::userScalePercentId, zoomY, zooms);
    // Both boxes take the wider width so their right edges line up. This comes before the content
    // is fitted to its children.
    const int boxWidth = juce::jmax (p.calibrationBox->getWidth(), p.zoomBox->getWidth());
    p.calibrationBox->setSize (boxWidth, p.calibrationBox->getHeight());
    p.zoomBox->setSize (boxWidth, p.zoomBox->getHeight());

    vq::setSizeToFitChildren (content, true, true, true);

    p.constrainer.setMinimumOnscreenAmounts (10000, 10000, 10000, 10000);
    p.preferencesWindow = std::make_unique<PreferencesWindow>();
    p.preferencesWindow->setConstrainer (&p.constrainer);
    p.preferencesWindow->setContentNonOwned (&content, true);
    addChildComponent (*p.preferencesWindow);
}

//==============================================================================
bool Editor::hasStartedVersionCheck() noexcept
{
    return versionCheckFlag;
}

// The first refresh of any panel in the process also starts the version check; later ones only
// refresh the base class.
void Editor::refresh()
{
    ZorsEditor::refresh();

    if (versionCheckFlag)
        return;

    // Set before the check starts, so a refresh() arriving while it runs cannot start a second
    // one.
    versionCheckFlag = true;
    auto* resources = dynamic_cast<ZorsResources*> (vq::PluginResources::getInstance());

    vq::NewVersionAvailableComponent::EnterModalArgs args;
    args.checkId = 3015;
    // If the resources are of another type, the check gets an empty file and a null launcher.
    args.settingsFile = resources != nullptr ? resources->getUserDataFolder().getChildFile ("versioncheck.xml") : juce::File();
    args.flag = true;
    args.parent = this;
    args.launcher = resources != nullptr ? &resources->getThreadLauncher() : nullptr;
    vq::NewVersionAvailableComponent::enterModalWindowIfNeeded (args);
}
