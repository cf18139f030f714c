#pragma once

#include "framework/model/PreferencesSet.h"
#include "product/Ticker.h"
#include "ui/ParameterSpriteCarer.h"
#include "ui/WithBoxHitTest.h"
#include "ui/WithLambdaPaint.h"
#include "ui/ZorsEditor.h"
#include "ui/ZorsLookAndFeels.h"
#include "editor/ParameterSliderCarer.h"
#include "widgets/ProSlider.h"
#include "widgets/RichTextButton.h"

#include <memory>
#include <utility>
#include <vector>

class Core;
class ResponseGraphComponent;
class ZorsToolbar;

/** The product's panel: the drawn background under the top bar, the response graph, every
    knob, power switch and light bound to its parameter, the clipper light, the link button
    with its "Link" window and the preferences panel. Message thread only. */
class Editor : public ZorsEditor,
               public trel::Ticker::Listener
{
public:
    /** A knob with its carer, and the value label shown while the knob is being changed. */
    struct CaredKnob
    {
        std::unique_ptr<vq::box::WithBoxHitTest<vq::ProSlider>> slider;
        std::unique_ptr<vq::ParameterSliderCarer> carer;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<vq::ParameterDisplayCarer> labelCarer;
    };

    /** A power switch with its carer. */
    struct CaredSwitch
    {
        std::unique_ptr<vq::box::WithBoxHitTest<vq::RichTextButton>> button;
        std::unique_ptr<vq::ParameterSwitchCarer> carer;
    };

    /** A light that shows its parameter's value as a frame. */
    struct CaredLed
    {
        std::unique_ptr<vq::box::SpriteComponent> light;
        std::unique_ptr<vq::ParameterSpriteCarer> carer;
    };

    /** The link button on the top bar and its "Link" window with the "In & Out Level" toggle. */
    struct LinkControls
    {
        ZorsButtonLookAndFeel iconLookAndFeel;
        juce::TextButton linkButton;
        vq::PluginCore::LambdaListener linkListener;
        juce::Component linkContent { "linkPanel" };
        ZorsEditor::PreferencesWindow linkWindow;
        juce::ComponentBoundsConstrainer constrainer;
        std::vector<std::pair<std::unique_ptr<juce::Component>, std::unique_ptr<vq::ParameterSwitchCarer>>> toggles;
    };

    /** A preference shown as a check box. */
    struct PreferenceToggle
    {
        std::unique_ptr<juce::ToggleButton> toggle;
        std::unique_ptr<vq::PreferencesSet::SwitchCarer> carer;
    };

    /** The preferences panel and the window that shows it. */
    struct PreferencesControls
    {
        std::unique_ptr<juce::Component> content;
        std::unique_ptr<ZorsEditor::PreferencesWindow> preferencesWindow;
        juce::ComponentBoundsConstrainer constrainer;
        PreferenceToggle toggles[4];
        std::unique_ptr<juce::Label> calibrationCaption;
        std::unique_ptr<juce::ComboBox> calibrationBox;
        std::unique_ptr<vq::PreferencesSet::ComboBoxCarer> calibrationCarer;
        std::unique_ptr<juce::Label> zoomCaption;
        std::unique_ptr<juce::ComboBox> zoomBox;
        std::unique_ptr<vq::PreferencesSet::ComboBoxCarer> zoomCarer;
    };

    /** Points the box folder at the shared data's "assets_box" and checks all 31 boxes; false at
        the first one missing or damaged. */
    static bool areSpriteBoxesAvailable();

    /** The editor content the product's core shows: this panel when every box is there, else
        a label saying that the graphics could not be loaded. The caller owns it. */
    static juce::Component* createContentFor (Core& core);

    /** The text of that label. */
    static juce::String getGraphicsErrorText();

    /** The panel's box with that id ("" is the main box); see PanelBoxFiles. */
    static vq::box::Box* getSpriteBox (const juce::String& id);
    /** The box of the label typefaces. */
    static vq::box::Box* getFontsBox();

    /** Builds the whole panel; only when areSpriteBoxesAvailable() has returned true. */
    explicit Editor (Core* core);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    juce::Rectangle<int> getContentArea() override;
    PreferencesWindow* getPreferencesWindow() override;
    vq::box::Box* getScribbleBox() override;
    void refresh() override;
    void tick (trel::Ticker& ticker) override;

    /** The top bar, the drawn background and the response graph (for tests and the top bar). */
    ZorsToolbar* getToolbar() const noexcept { return toolbar.get(); }
    juce::Component& getBackground() noexcept { return background; }
    ResponseGraphComponent* getResponseGraph() const noexcept { return responseGraph.get(); }

    /** The knob of a parameter id (null for an id without a knob). */
    vq::ProSlider* getKnob (const juce::String& parameterId) const;
    const CaredKnob* getKnobRecord (const juce::String& parameterId) const;
    /** The power switch of a parameter id. */
    juce::Button* getPowerSwitch (const juce::String& parameterId) const;
    /** The light of a power parameter id. */
    vq::box::SpriteComponent* getLight (const juce::String& parameterId) const;
    vq::box::SpriteComponent& getClipLightBase() const noexcept { return *clipLightBase; }
    vq::box::SpriteComponent& getClipLightGlow() const noexcept { return *clipLightGlow; }
    LinkControls& getLinkControls() const noexcept { return *link; }
    PreferencesControls& getPreferencesControls() const noexcept { return *preferences; }

    /** Whether a panel of this process has started the new-version check. */
    static bool hasStartedVersionCheck() noexcept;

private:
    void addKnob_ (CaredKnob& record, const juce::String& parameterId, juce::Rectangle<int> bounds,
                   juce::LookAndFeel& lookAndFeel, juce::Rectangle<int> labelBounds);
    void addPowerSwitch_ (CaredSwitch& record, const juce::String& parameterId, juce::Rectangle<int> bounds,
                          juce::LookAndFeel& lookAndFeel);
    void addParameterLed_ (CaredLed& record, const juce::String& parameterId, juce::Rectangle<int> bounds,
                           const vq::box::Box& box);
    void addPreferenceToggle_ (juce::Component& parent, PreferenceToggle& record, const juce::String& text,
                               int preferenceId, juce::Rectangle<int> bounds);
    void buildClipLight_();
    void buildLinkControls_();
    void buildPreferencesControls_();
    void recolourLinkButton_();
    void showLinkWindow_();

    Core& productCore;

    std::unique_ptr<ZorsToolbar> toolbar;
    trel::WithLambdaPaint<juce::Component> background;
    CaredKnob inLevel, outLevel, midLevel, midPeak1Freq, midPeak1Boost, midDipFreq, midDipAtten, midPeak2Freq,
              midPeak2Boost, tvxLevel, tvxLowBoost, tvxLowAtten, tvxLowFreq, tvxBandwidth, tvxHighBoost,
              tvxHighAtten, tvxHighFreq, tvxAttenSel, highCut, lowCut;
    CaredSwitch midPower, tvxPower, hpfLpfPower;
    CaredKnob clipLevel;
    CaredLed midPowerLed, tvxPowerLed, hpfLpfPowerLed;
    std::unique_ptr<vq::box::SpriteComponent> clipLightBase, clipLightGlow;
    std::unique_ptr<ResponseGraphComponent> responseGraph;
    vq::PluginCore::LambdaListener coreListener;
    vq::CaredSlidersLinker inOutLinker;
    std::unique_ptr<LinkControls> link;
    std::unique_ptr<PreferencesControls> preferences;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};

/** The bounds around the children of the parent that count for fitting (see
    trel::shouldFitAroundComponent), each axis gathered on its own; empty when none counts. */
juce::Rectangle<int> boundsOfFittedChildren (bool includeHidden, juce::Component& parent);
