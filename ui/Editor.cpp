/*
 * Builds the plug-in's editor and ties its widgets to parameters of the core. createContentFor()
 * checks the sprite box files first and makes an Editor only when they pass, because the
 * constructor uses the boxes without testing for null. The constructor lays a toolbar above a
 * background image and places the graph, knobs, switches and lights on that background. A widget
 * sits in a record beside its carer, the object that joins it to a parameter, and the lookups at
 * the end search those records by parameter id. The destructor takes the editor's listeners off
 * the core and the ticker.
 */
#include "ui/Editor.h"

#include "plugin-core/PluginResources.h"
#include "product/Core.h"
#include "product/Setup.h"
#include "ui/PanelBoxFiles.h"
#include "ui/ResponseGraphComponent.h"
#include "ui/ZorsColours.h"
#include "ui/ZorsToolbar.h"

namespace
{
    // Value labels, relative to their knob; the other knobs have none.
    const juce::Rectangle<int> noLabel;
    // Offsets count from the knob's top left corner: this one, on a knob at (190, 35), puts the
    // label at (233, 25).
    const juce::Rectangle<int> bigKnobLabel { 43, -10, 60, 20 };
    const juce::Rectangle<int> smallKnobLabel { 18, -16, 60, 20 };

    juce::File sharedDataFolder()
    {
        auto* resources = vq::PluginResources::getInstance();
        return resources != nullptr ? resources->getSharedDataFolder() : juce::File();
    }
}

//==============================================================================
bool Editor::areSpriteBoxesAvailable()
{
    // The folder has to be set before a box is checked here or fetched later by the constructor.
    vq::box::setBoxFolder (sharedDataFolder().getChildFile ("assets_box"));

    // The note tape and the typefaces first, then the main box and the controls.
    juce::StringArray order { "scribble", "fonts", "" };

    // Ids already in the list are skipped, so a box named above keeps its early place and is
    // checked once.
    for (const auto& id : PanelBoxFiles::getIds())
        if (! order.contains (id))
            order.add (id);

    for (const auto& id : order)
        if (! vq::box::isBoxFileValid (PanelBoxFiles::getDescriptor (id)))
            return false;

    return true;
}

juce::String Editor::getGraphicsErrorText()
{
    return juce::StringArray { "Error loading graphic resources.", "", "To fix the issue, please re-install",
                               vq::PluginResources::getProductDisplayName() + " ver. " + vq::PluginResources::getProductVersion() }
        .joinIntoString ("\n");
}

// Nothing here keeps the returned pointer, so it is the caller's to hold. On failure no Editor is
// constructed at all, and the caller gets a plain label to show in its place.
juce::Component* Editor::createContentFor (Core& core)
{
    if (areSpriteBoxesAvailable())
        return new Editor (&core);

    return ZorsCore::createErrorLabel (getGraphicsErrorText());
}

vq::box::Box* Editor::getSpriteBox (const juce::String& id) { return PanelBoxFiles::getBox (id); }
vq::box::Box* Editor::getFontsBox()                          { return PanelBoxFiles::getBox ("fonts"); }
vq::box::Box* Editor::getScribbleBox()                       { return PanelBoxFiles::getBox ("scribble"); }

//==============================================================================
namespace
{
    ZorsEditor::Options makeOptions()
    {
        return ZorsEditor::Options()
            .withUndoRedoAtRight (true)
            .withManualFile (sharedDataFolder().getChildFile ("Quenvale Zors - User Manual.pdf"))
            .withImportExport (true);
    }
}

// The core must not be null, as it is dereferenced at once, and it must outlive the editor, whose
// destructor still calls it.
Editor::Editor (Core* c)
    : ZorsEditor (c, makeOptions()),
      productCore (*c),
      link (std::make_unique<LinkControls>()),
      preferences (std::make_unique<PreferencesControls>())
{
    // The default look is shared by the whole process, so these colours reach tooltips outside
    // this editor too.
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    defaultLook.setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (64, 64, 64).withAlpha (0.8f));
    defaultLook.setColour (juce::TooltipWindow::outlineColourId, ZorsColours::text);

    const auto bg = getSpriteBox ("")->getImage ("bg");

    toolbar = std::make_unique<ZorsToolbar> (*this);
    toolbar->setBounds (0, 0, bg.getWidth(), 40);
    addAndMakeVisible (*toolbar);

    // The image is captured by value because the local `bg` ends with the constructor while
    // painting goes on. The background starts at y = 40, directly under the toolbar, which makes
    // the editor 40 pixels taller than the image.
    background.paintFunction = [bg] (juce::Graphics& g) { bg.draw (g, 0, 0); };
    background.setBounds (bg.getBounds().withY (toolbar->getBottom()));
    addAndMakeVisible (background);
    setSize (bg.getWidth(), background.getBottom());

    // The graph and the widgets below are children of the background, so their coordinates start
    // under the toolbar: y = 10 here is y = 50 in the editor.
    responseGraph = std::make_unique<ResponseGraphComponent> (*this);
    background.addAndMakeVisible (*responseGraph);
    responseGraph->setBounds (345, 10, 280, 157);
    responseGraph->configure();

    // Both callbacks dereference responseGraph, so the listener is added only after the graph
    // exists.
    coreListener.onParameterValueChanged = [this] (vq::PluginCore*, const vq::ParamHandle&, const juce::var*) { responseGraph->refresh(); };
    coreListener.onCoreStateChanged = [this] (vq::PluginCore*, vq::PluginSetup::Domain) { responseGraph->refresh(); };
    productCore.addListener (&coreListener);

    // One id serves as both the parameter's name and the key of the knob's look.
    const auto knob = [this] (CaredKnob& record, const char* id, juce::Rectangle<int> bounds, juce::Rectangle<int> label)
    {
        addKnob_ (record, id, bounds, PanelBoxFiles::getKnobLookAndFeel (id), label);
    };

    // In and out level first: the linker joins them before the other knobs are made.
    knob (inLevel, "in_level", { 190, 35, 175, 125 }, bigKnobLabel);
    knob (outLevel, "out_level", { 635, 35, 175, 125 }, bigKnobLabel);

    // The linker receives raw carer pointers, so both knobs must be built first; the records keep
    // ownership.
    inOutLinker.setLinkParameter (&productCore, vq::ParamHandle ("link_in_out"));
    inOutLinker.setLinkMode (3);
    inOutLinker.addCaredSlider (inLevel.carer.get());
    inOutLinker.addCaredSlider (outLevel.carer.get());

    // Neighbouring bounds overlap: mid_peak1_freq covers x from 140 to 315, and mid_peak1_boost
    // starts at 252. Later children lie in front of earlier ones, so the order of these calls
    // decides which knob is on top.
    knob (midLevel, "mid_level", { 84, 236, 110, 65 }, smallKnobLabel);
    knob (midPeak1Freq, "mid_peak1_freq", { 140, 212, 175, 125 }, noLabel);
    knob (midPeak1Boost, "mid_peak1_boost", { 252, 212, 175, 125 }, noLabel);
    knob (midDipFreq, "mid_dip_freq", { 355, 212, 175, 125 }, noLabel);
    knob (midDipAtten, "mid_dip_atten", { 470, 212, 175, 125 }, noLabel);
    knob (midPeak2Freq, "mid_peak2_freq", { 572, 212, 175, 125 }, noLabel);
    knob (midPeak2Boost, "mid_peak2_boost", { 693, 212, 175, 125 }, noLabel);
    knob (tvxLevel, "tvx_level", { 89, 450, 110, 65 }, smallKnobLabel);
    knob (tvxLowBoost, "tvx_low_boost", { 138, 362, 175, 125 }, noLabel);
    knob (tvxLowAtten, "tvx_low_atten", { 249, 362, 175, 125 }, noLabel);
    knob (tvxLowFreq, "tvx_low_freq", { 203, 475, 175, 125 }, noLabel);
    knob (tvxBandwidth, "tvx_bandwidth", { 310, 475, 175, 125 }, noLabel);
    knob (tvxHighBoost, "tvx_high_boost", { 360, 362, 175, 125 }, noLabel);
    knob (tvxHighAtten, "tvx_high_atten", { 472, 362, 175, 125 }, noLabel);
    knob (tvxHighFreq, "tvx_high_freq", { 420, 475, 175, 125 }, noLabel);
    knob (tvxAttenSel, "tvx_atten_sel", { 515, 475, 175, 125 }, noLabel);
    knob (highCut, "high_cut", { 685, 362, 175, 125 }, noLabel);
    knob (lowCut, "low_cut", { 684, 475, 175, 125 }, noLabel);

    const auto powerSwitch = [this] (CaredSwitch& record, const char* id, juce::Rectangle<int> bounds)
    {
        addPowerSwitch_ (record, id, bounds, PanelBoxFiles::getSwitchLookAndFeel (id));
    };

    powerSwitch (midPower, "mid_power", { 57, 273, 90, 60 });
    powerSwitch (tvxPower, "tvx_power", { 57, 487, 90, 60 });
    powerSwitch (hpfLpfPower, "hpf_lpf_power", { 652, 487, 90, 60 });

    // A light takes the same parameter id as its switch, but its picture comes from a separate
    // box.
    addParameterLed_ (midPowerLed, "mid_power", { 48, 207, 90, 60 }, *getSpriteBox ("mid_power_led"));
    addParameterLed_ (tvxPowerLed, "tvx_power", { 48, 419, 90, 60 }, *getSpriteBox ("tvx_power_led"));
    addParameterLed_ (hpfLpfPowerLed, "hpf_lpf_power", { 645, 419, 90, 60 }, *getSpriteBox ("hpf_lpf_power_led"));

    knob (clipLevel, "clip_level", { 783, 90, 110, 65 }, smallKnobLabel);

    // The last thirteenth of the clipper's travel holds at 0 dB; only the very top is "Off".
    const double zeroDb = 12.0 / 13.0;
    clipLevel.slider->addSnapRange (zeroDb, true, zeroDb, false, 1.0);

    buildClipLight_();

    // The sliders are null until addKnob_() has run, so this must stay below the knob calls.
    for (auto* centred : { &inLevel, &outLevel, &midLevel, &tvxLevel })
        centred->slider->addCentredSnapRange (0.5, 0.05);

    buildLinkControls_();
    buildPreferencesControls_();

    setWantsKeyboardFocus (true);
    // Registered last, so that a tick finds the widgets already built.
    trel::Ticker::getInstance().addListener (this, 1);
}

// The listeners are members, one of them inside `link`, and members are destroyed after this body.
// Removing them here, while they still exist, keeps the core and the ticker from calling into a
// dead editor.
Editor::~Editor()
{
    productCore.removeListener (&link->linkListener);
    trel::Ticker::getInstance().removeListener (this);
    productCore.removeListener (&coreListener);
}

//==============================================================================
void Editor::addKnob_ (CaredKnob& record, const juce::String& parameterId, juce::Rectangle<int> bounds,
                       juce::LookAndFeel& lookAndFeel, juce::Rectangle<int> labelBounds)
{
    vq::ProSlider::Options options;
    options.restorePointer = true;
    // Alt passes over the holds, and so does ctrl: desktops that move windows on Alt with the
    // mouse leave ctrl to the program.
    options.snapSuspendingModifiers = juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier;
    // Only the address is passed on, so the look must outlive the slider.
    options.lookAndFeel = &lookAndFeel;

    // The slider comes before its carer, which is given a reference to it. Fill a record once
    // only: a second call would destroy the old slider while the old carer still refers to it.
    record.slider = std::make_unique<vq::box::WithBoxHitTest<vq::ProSlider>> (parameterId, options);
    record.slider->setBounds (bounds);
    background.addAndMakeVisible (*record.slider);

    const vq::ParamHandle handle (parameterId);
    record.carer = std::make_unique<vq::ParameterSliderCarer> (productCore, handle, *record.slider);
    record.carer->refresh();

    // An empty rectangle such as noLabel ends the work here, leaving label and labelCarer null in
    // the record.
    if (labelBounds.getWidth() <= 0 || labelBounds.getHeight() <= 0)
        return;

    record.label = std::make_unique<juce::Label>();
    // The label is a sibling of the knob, not its child, so it is moved by the knob's position and
    // may stick out above it. With smallKnobLabel, mid_level at (84, 236) gets its label at (102,
    // 220).
    record.label->setBounds (labelBounds + bounds.getPosition());
    record.label->setColour (juce::Label::backgroundColourId, ZorsColours::control);
    record.label->setColour (juce::Label::outlineColourId, ZorsColours::text);
    record.label->setColour (juce::Label::textColourId, ZorsColours::text);
    record.label->setFont (getFontsBox()->getFont ("Myriad Pro Regular", 18.0f));
    record.label->setJustificationType (juce::Justification::centredRight);
    background.addAndMakeVisible (*record.label);

    record.labelCarer = std::make_unique<vq::ParameterDisplayCarer> (productCore, handle, *record.label);
    record.labelCarer->setVisibleOnlyWhileChanging (true);
    record.labelCarer->refresh();
}

void Editor::addPowerSwitch_ (CaredSwitch& record, const juce::String& parameterId, juce::Rectangle<int> bounds,
                              juce::LookAndFeel& lookAndFeel)
{
    vq::RichTextButton::Options options;
    options.clickingTogglesState = true;
    options.lookAndFeel = &lookAndFeel;

    record.button = std::make_unique<vq::box::WithBoxHitTest<vq::RichTextButton>> (parameterId, options);
    record.button->setBounds (bounds);
    background.addAndMakeVisible (*record.button);

    // As with the knobs, the button must exist before the carer that refers to it.
    record.carer = std::make_unique<vq::ParameterSwitchCarer> (productCore, vq::ParamHandle (parameterId), *record.button);
    record.carer->refresh();
}

//==============================================================================
void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

juce::Rectangle<int> Editor::getContentArea()
{
    const auto local = getLocalBounds();
    // The toolbar is null until the constructor makes it; a call before then gets the whole area.
    const int top = toolbar != nullptr ? toolbar->getBottom() : 0;
    // An editor shorter than the toolbar gives height 0 instead of a negative one: 30 high with
    // the toolbar ending at 40 would otherwise be -10.
    return { local.getX(), top, local.getWidth(), juce::jmax (0, local.getBottom() - top) };
}

Editor::PreferencesWindow* Editor::getPreferencesWindow()
{
    // Null while no window is held; the preferences object keeps ownership.
    return preferences->preferencesWindow.get();
}

namespace
{
    // Finds the first record whose carer handles the parameter `id`, or null if none does. It
    // compares the handle's name, not the widget's.
    template <class Record>
    const Record* findRecord (std::initializer_list<const Record*> records, const juce::String& id)
    {
        for (auto* r : records)
        {
            const juce::Component* widget = nullptr;

            // Record types name their widget differently, and the branches not taken are discarded
            // at compile time. A new record type needs its own branch unless its widget is called
            // `light`.
            if constexpr (std::is_same_v<Record, Editor::CaredKnob>)
                widget = r->slider.get();
            else if constexpr (std::is_same_v<Record, Editor::CaredSwitch>)
                widget = r->button.get();
            else
                widget = r->light.get();

            // Records not yet filled are passed over, so a lookup during construction is allowed
            // and may give null.
            if (widget != nullptr && r->carer != nullptr && r->carer->getHandle().name == id)
                return r;
        }

        return nullptr;
    }
}

const Editor::CaredKnob* Editor::getKnobRecord (const juce::String& id) const
{
    // This list is kept by hand: a knob added to the constructor but not here cannot be found by
    // id.
    return findRecord<CaredKnob> ({ &inLevel, &outLevel, &midLevel, &midPeak1Freq, &midPeak1Boost, &midDipFreq,
                                    &midDipAtten, &midPeak2Freq, &midPeak2Boost, &tvxLevel, &tvxLowBoost,
                                    &tvxLowAtten, &tvxLowFreq, &tvxBandwidth, &tvxHighBoost, &tvxHighAtten,
                                    &tvxHighFreq, &tvxAttenSel, &highCut, &lowCut, &clipLevel }, id);
}

vq::ProSlider* Editor::getKnob (const juce::String& id) const
{
    auto* record = getKnobRecord (id);
    // The method is const, yet the slider it returns can be changed. It still belongs to the
    // record, so callers must not delete it.
    return record != nullptr ? record->slider.get() : nullptr;
}

juce::Button* Editor::getPowerSwitch (const juce::String& id) const
{
    auto* record = findRecord<CaredSwitch> ({ &midPower, &tvxPower, &hpfLpfPower }, id);
    return record != nullptr ? record->button.get() : nullptr;
}

vq::box::SpriteComponent* Editor::getLight (const juce::String& id) const
{
    // Lights share ids with the switches, so the list searched decides which widget "mid_power"
    // means: a light here, a button in getPowerSwitch().
    auto* record = findRecord<CaredLed> ({ &midPowerLed, &tvxPowerLed, &hpfLpfPowerLed }, id);
    return record != nullptr ? record->light.get() : nullptr;
}
