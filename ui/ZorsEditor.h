#pragma once

#include "framework/model/PreferencesSet.h"
#include "product/ZorsCore.h"
#include "editor/PluginSimpleEditorContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class ZorsScribbleComponent;

namespace vq::box { class Box; }

/** The family's editor content, base of the product panel: it carries the family options the
    top bar reads, zooms itself by the "userScalePercent" preference, and keeps one scribble
    note component per note of the current setup, shown while "showScribbles" is on. */
class ZorsEditor : public juce::Component,
                   public vq::PluginSimpleEditorContent,
                   public ZorsCoreListener,
                   public vq::PreferencesSet::Listener
{
public:
    /** What the product panel chooses for the top bar and the main menu. */
    struct Options
    {
        /** Width of the top bar's preset menu button. */
        int presetMenuButtonWidth = 320;
        /** The manual the main menu opens. */
        juce::File manualFile;
        /** Presets are shown and stepped through bank by bank. */
        bool bankMode = false;
        /** The main menu offers export and import. */
        bool importExport = false;
        /** Undo and redo sit at the top bar's right end. */
        bool undoRedoAtRight = false;

        Options withManualFile (const juce::File& file) const       { auto o = *this; o.manualFile = file; return o; }
        Options withImportExport (bool shouldOffer) const           { auto o = *this; o.importExport = shouldOffer; return o; }
        Options withUndoRedoAtRight (bool shouldBeAtRight) const    { auto o = *this; o.undoRedoAtRight = shouldBeAtRight; return o; }
    };

    /** The document window of the panel's preferences and link panels: closing only hides it. */
    class PreferencesWindow : public juce::DocumentWindow
    {
    public:
        PreferencesWindow();
        ~PreferencesWindow() override;

        juce::BorderSize<int> getBorderThickness() override { return juce::BorderSize<int> (2); }
        void closeButtonPressed() override { setVisible (false); }
    };

    /** The zoom range of "userScalePercent"; other values are clamped. */
    static constexpr int minimumScalePercent = 50, maximumScalePercent = 200;

    ~ZorsEditor() override;

    /** The zoom shown for a requested one: lowered as far as needed (not below the minimum) for
        an editor of size (unzoomed) with extra around it (the window's frame, title bar and
        anything else of its window, unzoomed pixels) to fit the area. */
    static float getScaleFittingArea (float requested, juce::Point<float> size, juce::Point<float> extra,
                                      juce::Rectangle<int> area);

    /** Applies the zoom again when the editor comes onto a screen, or onto another one. */
    void parentHierarchyChanged() override;

    const Options& getOptions() const noexcept { return options; }
    ZorsCore* getCore() const noexcept { return static_cast<ZorsCore*> (getPluginCore()); }

    /** Whether the notes are shown ("showScribbles"). */
    bool areScribblesShown() const;

    /** Where notes may be dragged, in unzoomed editor coordinates: the whole editor here. */
    virtual juce::Rectangle<int> getContentArea() { return getLocalBounds(); }
    /** The window the main menu's "Preferences" item shows; none here. */
    virtual PreferencesWindow* getPreferencesWindow() { return nullptr; }
    /** The box with the note tape and the note typeface. */
    virtual vq::box::Box* getScribbleBox() = 0;

    void coreStateChanged (vq::PluginCore* core, vq::PluginSetup::Domain domain) override;
    void scribbleAdded (ZorsCore* core, int id) override;
    void scribbleRemoved (ZorsCore* core, int id) override;
    void refresh() override;
    void preferenceChanged (vq::PreferencesSet& set, int id) override;

    /** The note components in creation order (for the menu and tests). */
    int getNumScribbleComponents() const noexcept { return scribbleIds.size(); }
    ZorsScribbleComponent* getScribbleComponent (int noteId) const;
    const juce::Array<int>& getScribbleComponentIds() const noexcept { return scribbleIds; }

protected:
    ZorsEditor (ZorsCore* core, const Options& options);

private:
    void rebuildScribbles_();
    void showScribbles_ (bool shown);
    void applyUserScale_();
    /** The requested zoom, lowered for the window holding the editor to fit the work area of
        its display; the requested one while the editor is on no screen. */
    float scaleFittingScreen_ (float requested);
    static vq::PreferencesSet* preferences_();

    Options options;
    std::map<int, std::unique_ptr<ZorsScribbleComponent>> scribbleComponents;
    juce::Array<int> scribbleIds;
    std::unique_ptr<vq::PreferencesSet::LambdaPreferenceCarer> userScaleCarer;

    JUCE_DECLARE_NON_COPYABLE (ZorsEditor)
};
