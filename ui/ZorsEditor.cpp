/*
 * Hosts the panel's content, zooms it to the user's preferred scale as far as the screen allows,
 * and keeps one component for each note in the current setup. Changes to the core or its notes all
 * lead to rebuildScribbles_(), which discards the note components and makes them again from the
 * setup. The zoom is applied as a transform, so the editor's own width and height stay unscaled
 * and the fitting code measures against them. Preferences and core may both be absent, and each
 * path checks for that.
 */
#include "ui/ZorsEditor.h"

#include "plugin-core/PluginResources.h"
#include "product/ZorsResources.h"
#include "product/ZorsSetup.h"
#include "ui/ZorsColours.h"
#include "ui/ZorsLookAndFeels.h"
#include "ui/ZorsScribbleComponent.h"

ZorsEditor::PreferencesWindow::PreferencesWindow()
    : juce::DocumentWindow ("Preferences", ZorsColours::background, juce::DocumentWindow::closeButton, false)
{
    setLookAndFeel (ZorsDocumentWindowLookAndFeel::getInstance());
}

ZorsEditor::PreferencesWindow::~PreferencesWindow()
{
    // The content goes first, while the look-and-feel is still set.
    clearContentComponent();
    // The window lets go of the shared look before its base classes are destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
ZorsEditor::ZorsEditor (ZorsCore* core, const Options& editorOptions)
    : juce::Component ("content"),
      vq::PluginSimpleEditorContent (core, vq::PluginSimpleEditorContent::Options()),
      options (editorOptions)
{
    // Hides the editor and its children from accessibility clients.
    setAccessible (false);

    // Without preferences no scale carer is made, and parentHierarchyChanged() then leaves the
    // transform alone.
    if (auto* set = preferences_())
    {
        userScaleCarer = std::make_unique<vq::PreferencesSet::LambdaPreferenceCarer> (
            *set, ZorsResources::userScalePercentId, [this] { applyUserScale_(); });
        userScaleCarer->refresh();
        set->addListener (this);
    }

    if (core != nullptr)
        core->addListener (static_cast<ZorsCoreListener*> (this));
}

ZorsEditor::~ZorsEditor()
{
    // The editor leaves both listener lists first, so no callback can rebuild the notes while they
    // are being taken down.
    if (auto* core = getCore())
        core->removeListener (static_cast<ZorsCoreListener*> (this));
    if (auto* set = preferences_())
        set->removeListener (this);
    // The carer's function captures this editor, so it goes while the editor's members still
    // exist.
    userScaleCarer.reset();
    scribbleComponents.clear();
    scribbleIds.clear();
}

vq::PreferencesSet* ZorsEditor::preferences_()
{
    auto* resources = vq::PluginResources::getInstance();
    return resources != nullptr ? resources->getPreferences() : nullptr;
}

bool ZorsEditor::areScribblesShown() const
{
    auto* set = preferences_();
    return set != nullptr && (bool) set->get (ZorsResources::showScribblesId);
}

void ZorsEditor::applyUserScale_()
{
    auto* set = preferences_();
    const int percent = set != nullptr ? (int) set->get (ZorsResources::userScalePercentId) : 0;
    // The stored percentage is limited before use, so a missing or out-of-range preference still
    // gives a scale within the allowed limits.
    const int z = juce::jlimit (minimumScalePercent, maximumScalePercent, percent);
    const float scale = scaleFittingScreen_ ((float) z / 100.0f);

    // The transform is set only on a real change. The identity test also catches a transform whose
    // scale factor is 1 but which is not plain, such as a shift.
    if (scale != getTransform().getScaleFactor() || getTransform().isIdentity() != (scale == 1.0f))
        setTransform (juce::AffineTransform::scale (scale));
}

// Takes the tighter of the two axes after subtracting what the window adds. For a request of 1.5,
// a size of 1000 by 600, an extra of 0 by 40 and an area of 1280 by 800, the width allows 1.28 and
// the height 1.2666, so the result is 1.266. An axis of size 0 sets no limit. The result never
// drops below the minimum scale, even if the window then does not fit, unless the request itself
// was lower.
float ZorsEditor::getScaleFittingArea (float requested, juce::Point<float> size, juce::Point<float> extra,
                                       juce::Rectangle<int> area)
{
    const float minimum = (float) minimumScalePercent / 100.0f;
    float scale = requested;

    if (size.x > 0.0f)
        scale = juce::jmin (scale, ((float) area.getWidth() - extra.x) / size.x);
    if (size.y > 0.0f)
        scale = juce::jmin (scale, ((float) area.getHeight() - extra.y) / size.y);

    // A whole step of a pixel: the fitted window never comes out one pixel too large.
    return juce::jmax (juce::jmin (minimum, requested), std::floor (scale * 1000.0f) / 1000.0f);
}

float ZorsEditor::scaleFittingScreen_ (float requested)
{
    auto* window = getTopLevelComponent();
    // An editor without a parent is its own top-level component, so there is no surrounding window
    // to measure.
    auto* peer = window != nullptr && window != this ? window->getPeer() : nullptr;

    // The request is passed through for now; joining a window calls parentHierarchyChanged(),
    // which works the scale out again.
    if (peer == nullptr)
        return requested;

    const auto frameIfKnown = peer->getFrameSizeIfPresent();
    // A frame size that is not known counts as zero, so the window is then fitted by its content
    // bounds alone.
    const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();
    const auto outer = frame.addedTo (window->getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);

    if (display == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return requested;

    // What the window adds around the editor as it is now zoomed.
    const float current = getTransform().getScaleFactor();
    const juce::Point<float> size ((float) getWidth(), (float) getHeight());
    // The editor covers its unscaled size times the current zoom. An outer width of 1200 around an
    // editor of 1000 at 1.1 leaves an extra of 100, taken as the same at the new scale.
    const juce::Point<float> extra ((float) outer.getWidth() - size.x * current, (float) outer.getHeight() - size.y * current);

    return getScaleFittingArea (requested, size, juce::Point<float> (juce::jmax (0.0f, extra.x), juce::jmax (0.0f, extra.y)),
                                display->userArea);
}

// The display and window frame can only be measured once the editor sits in a window, so the scale
// is worked out again at each change of parents.
void ZorsEditor::parentHierarchyChanged()
{
    juce::Component::parentHierarchyChanged();

    if (userScaleCarer != nullptr)
        applyUserScale_();
}

// Null for an id that has no component at present. The pointer is good only until the next
// rebuild, which destroys every note component.
ZorsScribbleComponent* ZorsEditor::getScribbleComponent (int noteId) const
{
    const auto found = scribbleComponents.find (noteId);
    return found != scribbleComponents.end() ? found->second.get() : nullptr;
}

// The notes are rebuilt whatever the domain, since the core may now hold another setup with other
// notes.
void ZorsEditor::coreStateChanged (vq::PluginCore* core, vq::PluginSetup::Domain domain)
{
    vq::PluginSimpleEditorContent::coreStateChanged (core, domain);
    rebuildScribbles_();
}

void ZorsEditor::scribbleAdded (ZorsCore*, int)   { rebuildScribbles_(); }
void ZorsEditor::scribbleRemoved (ZorsCore*, int) { rebuildScribbles_(); }
void ZorsEditor::refresh()                         { rebuildScribbles_(); }

void ZorsEditor::preferenceChanged (vq::PreferencesSet&, int id)
{
    // Only visibility is handled here, without a rebuild; the scale preference has its own carer.
    if (id == ZorsResources::showScribblesId)
        showScribbles_ (areScribblesShown());
}

void ZorsEditor::rebuildScribbles_()
{
    // Each note leaves the core's listeners as it goes; an open text dialog closes with it.
    scribbleComponents.clear();
    scribbleIds.clear();

    auto* core = getCore();
    auto* setup = core != nullptr ? core->getZorsSetup() : nullptr;
    if (setup == nullptr)
        return;

    for (const int id : setup->getScribbleIds())
    {
        auto note = std::make_unique<ZorsScribbleComponent> (id, *this);
        // Added invisible and in front of the existing children; showScribbles_() at the end
        // decides whether the notes appear.
        addChildComponent (note.get(), -1);
        // The plain pointer is taken before the move, which leaves the unique pointer null.
        auto* added = note.get();
        scribbleComponents[id] = std::move (note);
        // The array keeps the setup's order, while the map sorts by id and owns the components.
        scribbleIds.add (id);
        added->updateFromScribble_();
    }

    showScribbles_ (areScribblesShown());
}

void ZorsEditor::showScribbles_ (bool shown)
{
    // Works from the ids last rebuilt and skips any without a component.
    for (const int id : scribbleIds)
        if (auto* note = getScribbleComponent (id))
            note->setVisible (shown);
}
