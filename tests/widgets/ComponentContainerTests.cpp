// The component container's tree of paths, its removal and destruction rules, the fit-to-children
// layout and the rounded rectangle with four radii.

#include "widgets/ComponentContainer.h"

#include <gtest/gtest.h>

namespace
{
    using vq::ComponentContainer;

    // Reads the path stored on the component itself. It needs no container, so a path can still be
    // checked after the container that wrote it is gone.
    juce::String pathOf (const juce::Component& c) { return ComponentContainer::getComponentPath (c); }

    /** A component that reports its own deletion. */
    struct Tracked : public juce::Component
    {
        // The flag is held by reference and cleared here, so a test can still read it once the
        // object no longer exists.
        Tracked (const juce::String& name, bool& deletedFlag) : juce::Component (name), deleted (deletedFlag) { deleted = false; }
        ~Tracked() override { deleted = true; }
        bool& deleted;
    };
}

TEST (ComponentContainer, PathsNameEveryLevelAndFindOnlyFullPaths)
{
    // The two flags are remove on destruction and delete on destruction. With both true, the
    // container deletes its registered children, which is why a and b are created with new and
    // never deleted here.
    ComponentContainer container ("panel", true, true);
    auto* a = new juce::Component ("A");
    auto* b = new juce::Component ("B");

    EXPECT_TRUE (container.addComponent (a, true));
    // The second argument sets visibility, and the third is the full path of the parent. The child
    // becomes a JUCE child of that component, not of the container.
    EXPECT_TRUE (container.addComponent (b, false, "A"));

    // Paths start below the container: its own name, "panel", is not part of them.
    EXPECT_EQ (pathOf (*a), "A");
    EXPECT_EQ (pathOf (*b), "A/B");
    EXPECT_EQ (a->getParentComponent(), &container);
    EXPECT_EQ (b->getParentComponent(), a);
    EXPECT_TRUE (a->isVisible());
    EXPECT_FALSE (b->isVisible());

    EXPECT_EQ (container.findComponent ("A/B"), b);
    EXPECT_EQ (container.findComponent ("A"), a);
    // B exists, but only as "A/B". Lookup does not search deeper levels for a bare name.
    EXPECT_EQ (container.findComponent ("B"), nullptr);
    EXPECT_EQ (container.findComponent (""), nullptr);
    EXPECT_EQ (container.findComponent ("A/"), nullptr);   // an empty segment is a name nobody has
    EXPECT_EQ (container.findComponent ("a"), nullptr);    // names match exactly
}

TEST (ComponentContainer, DuplicateNameIsAttachedButNotRegistered)
{
    ComponentContainer container ("panel", true, true);
    auto* first = new juce::Component ("A");
    juce::Component second ("A");
    // A path planted by hand shows whether addComponent writes to a component it declines to
    // register.
    second.getProperties().set ("vq_componentPath", "stale");

    EXPECT_TRUE (container.addComponent (first, true));
    // False here does not mean that nothing happened: the component is still parented, only its
    // path is refused.
    EXPECT_FALSE (container.addComponent (&second, true));

    EXPECT_EQ (second.getParentComponent(), &container);
    EXPECT_EQ (container.findComponent ("A"), first);
    EXPECT_EQ (pathOf (second), "stale");                 // untouched: not registered
    EXPECT_EQ (container.removeComponent (&second, false, false), nullptr);
    EXPECT_EQ (second.getParentComponent(), &container);  // the container cannot remove it

    // The container keeps no record of this component, so JUCE's own call detaches it.
    container.removeChildComponent (&second);
}

TEST (ComponentContainer, AddingUnderAnUnknownParentIsRefused)
{
    ComponentContainer container ("panel", true, true);
    // A refused component stays with its caller, so one on the stack is enough here.
    juce::Component orphan ("X");

    EXPECT_FALSE (container.addComponent (&orphan, true, "Nowhere"));
    EXPECT_EQ (orphan.getParentComponent(), nullptr);
    EXPECT_EQ (container.findComponent ("Nowhere/X"), nullptr);
    EXPECT_TRUE (pathOf (orphan).isEmpty());
    EXPECT_FALSE (container.addComponent (nullptr, true));
}

TEST (ComponentContainer, RemovingWithoutChildrenKeepsThemAttachedAndClearsTheirPaths)
{
    ComponentContainer container ("panel", true, true);
    auto* a = new juce::Component ("A");
    auto* b = new juce::Component ("B");
    container.addComponent (a, true);
    container.addComponent (b, true, "A");

    // With deletion off, the removed component is handed back and the caller becomes its owner,
    // hence the unique_ptr.
    std::unique_ptr<juce::Component> removed (container.removeComponent ("A", false, false));

    EXPECT_EQ (removed.get(), a);
    EXPECT_EQ (a->getParentComponent(), nullptr);
    EXPECT_EQ (container.findComponent ("A"), nullptr);
    EXPECT_EQ (container.findComponent ("A/B"), nullptr);
    EXPECT_EQ (b->getParentComponent(), a);
    EXPECT_TRUE (pathOf (*a).isEmpty());
    EXPECT_TRUE (pathOf (*b).isEmpty());   // no stale path left behind

    // A new tree with the same names: removing the old B by pointer must not touch the new one.
    bool newBDeleted = false;
    // These reuse the paths "A" and "A/B", so a lookup by path alone would now confuse the new B
    // with the old one.
    auto* newA = new juce::Component ("A");
    auto* newB = new Tracked ("B", newBDeleted);
    container.addComponent (newA, true);
    container.addComponent (newB, true, "A");

    // Old B is passed by pointer with deletion on. Its path was cleared when A was removed, so it
    // no longer leads to any registered entry.
    EXPECT_EQ (container.removeComponent (b, true, false), nullptr);
    EXPECT_FALSE (newBDeleted);
    EXPECT_EQ (container.findComponent ("A/B"), newB);
    EXPECT_EQ (b->getParentComponent(), a);   // the old one too is left alone

    // JUCE parents do not delete their children, so B needs its own delete. It detaches itself
    // from A, which the unique_ptr releases afterwards.
    delete b;
}

TEST (ComponentContainer, RemovingWithChildrenDeletesThemFirst)
{
    ComponentContainer container ("panel", true, true);
    bool bDeleted = false, cDeleted = false;
    auto* a = new juce::Component ("A");
    container.addComponent (a, true);
    container.addComponent (new Tracked ("B", bDeleted), true, "A");
    // C sits two levels below A, so the removal has to reach grandchildren as well as direct
    // children.
    container.addComponent (new Tracked ("C", cDeleted), true, "A/B");

    // Even without deleting A itself, its registered children go.
    std::unique_ptr<juce::Component> removed (container.removeComponent (a, false, true));

    EXPECT_EQ (removed.get(), a);
    EXPECT_TRUE (bDeleted);
    EXPECT_TRUE (cDeleted);
    EXPECT_EQ (a->getNumChildComponents(), 0);
    EXPECT_TRUE (pathOf (*a).isEmpty());

    bool dDeleted = false;
    container.addComponent (new Tracked ("D", dDeleted), true);
    // A deleted component cannot be handed back, so success also returns nullptr. The flag on the
    // next line tells this apart from a path that was not found.
    EXPECT_EQ (container.removeComponent ("D", true, false), nullptr);
    EXPECT_TRUE (dDeleted);
    EXPECT_EQ (container.removeComponent ("D", true, false), nullptr);   // gone: nothing happens
}

TEST (ComponentContainer, DestructionFlagsDecideWhatHappensToChildren)
{
    // Each row gives the container's two flags, then whether the child dies with it and which path
    // a surviving child still carries.
    struct Case { bool removeOnDestruction, deleteOnDestruction, expectDeleted; const char* pathAfterwards; };
    const Case cases[] = {
        { true, true, true, "" },
        { true, false, false, "" },      // detached and unregistered, alive for its owner
        { false, true, false, "A" },     // left attached: JUCE's destruction detaches it
        { false, false, false, "A" },
    };

    for (const auto& c : cases)
    {
        // Declared outside the inner block, so it can be read after that block's end has destroyed
        // the container.
        bool deleted = false;
        auto* child = new Tracked ("A", deleted);
        {
            ComponentContainer container ("panel", c.removeOnDestruction, c.deleteOnDestruction);
            container.addComponent (child, true);
        }
        // The two flags are printed on failure to identify the row: "01" is remove off, delete on.
        // In that row the child survives, because deletion only takes effect together with
        // removal.
        EXPECT_EQ (deleted, c.expectDeleted) << c.removeOnDestruction << c.deleteOnDestruction;

        // The child pointer may be used only if the child survived; in the first row it already
        // dangles.
        if (! deleted)
        {
            EXPECT_EQ (child->getParentComponent(), nullptr);
            EXPECT_EQ (pathOf (*child), c.pathAfterwards);
            delete child;
        }
    }
}

TEST (ComponentContainer, RemoveAllComponentsEmptiesTheTree)
{
    ComponentContainer container ("panel", true, true);
    bool aDeleted = false, bDeleted = false;
    auto* a = new Tracked ("A", aDeleted);
    auto* b = new Tracked ("B", bDeleted);
    container.addComponent (a, true);
    container.addComponent (b, true, "A");
    auto* k = new juce::Component ("K");
    container.addComponent (k, true);

    // False means detach without deleting, which returns ownership of the whole tree to the test.
    container.removeAllComponents (false);
    EXPECT_FALSE (aDeleted);
    EXPECT_FALSE (bDeleted);
    EXPECT_EQ (container.getNumChildComponents(), 0);
    EXPECT_EQ (b->getParentComponent(), nullptr);   // every level is detached
    EXPECT_EQ (container.findComponent ("K"), nullptr);
    EXPECT_TRUE (pathOf (*b).isEmpty());
    // Since every level was detached, no component owns another, and each needs its own delete.
    delete a;
    delete b;
    delete k;

    bool cDeleted = false;
    container.addComponent (new Tracked ("C", cDeleted), true);
    container.removeAllComponents (true);
    EXPECT_TRUE (cDeleted);
}

TEST (ComponentContainer, RemoveAllClearsOwnedPositioners)
{
    // A JUCE component owns the positioner it is given, so the flag reveals when that ownership
    // ends.
    struct Positioner : public juce::Component::Positioner
    {
        Positioner (juce::Component& c, bool& deletedFlag) : juce::Component::Positioner (c), deleted (deletedFlag) {}
        ~Positioner() override { deleted = true; }
        void applyNewBounds (const juce::Rectangle<int>&) override {}
        bool& deleted;
    };

    ComponentContainer container ("panel", true, true);
    auto* a = new juce::Component ("A");
    bool positionerDeleted = false;
    a->setPositioner (new Positioner (*a, positionerDeleted));
    container.addComponent (a, true);

    // The component itself is kept, but its positioner is still destroyed. A positioner left in
    // place could go on referring to a layout that no longer exists.
    container.removeAllComponents (false);
    EXPECT_TRUE (positionerDeleted);
    EXPECT_EQ (a->getPositioner(), nullptr);
    delete a;
}

TEST (SetSizeToFitChildren, ExtentWithMirroredMargins)
{
    juce::Component parent;
    juce::Component child;
    parent.setBounds (5, 6, 1, 1);
    parent.addAndMakeVisible (child);
    child.setBounds (10, 20, 100, 50);

    // Mirroring repeats the left and top gaps on the far sides: 10 + 100 + 10 = 120 wide and 20 +
    // 50 + 20 = 90 high. The parent's position stays at (5, 6).
    vq::setSizeToFitChildren (parent, false, true, true);
    EXPECT_EQ (parent.getBounds(), juce::Rectangle<int> (5, 6, 120, 90));

    // Without mirroring, the size ends at the child's far edges: 10 + 100 = 110 and 20 + 50 = 70.
    vq::setSizeToFitChildren (parent, false, false, false);
    EXPECT_EQ (parent.getBounds(), juce::Rectangle<int> (5, 6, 110, 70));

    juce::Component second;
    parent.addAndMakeVisible (second);
    second.setBounds (50, 0, 100, 10);   // union: (10, 0) to (150, 70)
    vq::setSizeToFitChildren (parent, false, true, true);
    // The union's left gap of 10 is mirrored, giving 150 + 10 = 160. Its top gap is 0, so the
    // height stays 70.
    EXPECT_EQ (parent.getWidth(), 160);
    EXPECT_EQ (parent.getHeight(), 70);

    juce::Component empty;
    parent.addAndMakeVisible (empty);    // zero size: not counted
    child.setVisible (false);
    second.setVisible (false);
    vq::setSizeToFitChildren (parent, false, true, true);
    EXPECT_EQ (parent.getWidth(), 0);
    EXPECT_EQ (parent.getHeight(), 0);

    // The first flag counts hidden children too, so the union of child and second applies again,
    // this time without mirrored margins.
    vq::setSizeToFitChildren (parent, true, false, false);
    EXPECT_EQ (parent.getWidth(), 150);
    EXPECT_EQ (parent.getHeight(), 70);
}

TEST (SetSizeToFitChildren, FitAroundPropertyOverridesVisibility)
{
    juce::Component visible, hidden;
    visible.setVisible (true);
    hidden.setVisible (false);

    // Without the property, a component counts if it is visible or if the flag includes hidden
    // ones.
    EXPECT_TRUE (trel::shouldFitAroundComponent (false, visible));
    EXPECT_FALSE (trel::shouldFitAroundComponent (false, hidden));
    EXPECT_TRUE (trel::shouldFitAroundComponent (true, hidden));

    // Once set, the property wins in both directions: false excludes a visible component even with
    // the flag on, and true includes a hidden one with it off.
    visible.getProperties().set ("fitAroundThis", false);
    hidden.getProperties().set ("fitAroundThis", true);
    EXPECT_FALSE (trel::shouldFitAroundComponent (true, visible));
    EXPECT_TRUE (trel::shouldFitAroundComponent (false, hidden));
}

TEST (RoundedRectangleWithCornerRadii, RadiiAreLimitedAndZeroMeansSquare)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 40.0f, 20.0f);

    // All radii 50 become 10: a pill, exactly JUCE's own rounded rectangle of corner 10.
    juce::Path pill, reference;
    // The limit is half the shorter side: 20 / 2 = 10.
    vq::addRoundedRectangleWithCornerRadii (pill, area, 50.0f, 50.0f, 50.0f, 50.0f);
    reference.addRoundedRectangle (area, 10.0f);

    // The points lie on both sides of the arcs. From the corner centre (10, 10), (3.5, 3.5) is
    // about 9.2 away and inside, while (1, 1) is about 12.7 away and outside.
    for (const auto& p : { juce::Point<float> (1.0f, 1.0f), { 39.0f, 19.0f }, { 3.5f, 3.5f }, { 20.0f, 10.0f }, { 0.5f, 10.0f }, { 2.0f, 17.5f } })
        EXPECT_EQ (pill.contains (p), reference.contains (p)) << p.toString();

    EXPECT_FALSE (pill.contains (1.0f, 1.0f));
    EXPECT_EQ (pill.getBounds(), area);

    // Only the right-hand corners rounded (top-right and bottom-right).
    juce::Path right;
    // The second radius is the top-right corner and the fourth the bottom-right.
    vq::addRoundedRectangleWithCornerRadii (right, area, 0.0f, 5.0f, 0.0f, 5.0f);
    EXPECT_TRUE (right.contains (0.2f, 0.2f));
    EXPECT_TRUE (right.contains (0.2f, 19.8f));
    // The arc's centre is (35, 5), so this point is about 6.8 away, beyond the radius of 5.
    EXPECT_FALSE (right.contains (39.8f, 0.2f));
    EXPECT_FALSE (right.contains (39.8f, 19.8f));
    EXPECT_TRUE (right.contains (37.0f, 3.0f));   // inside the arc

    // One sub-path, closed.
    juce::Path::Iterator it (right);
    int starts = 0, closes = 0;
    while (it.next())
    {
        starts += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        closes += it.elementType == juce::Path::Iterator::closePath ? 1 : 0;
    }
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (closes, 1);
}

TEST (RoundedRectangleWithCornerRadii, FillKeepsTheGraphicsState)
{
    // The image starts cleared, so a pixel that no fill reaches keeps an alpha of 0.
    auto image = juce::Image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::blue);
    trel::fillRectangleWithRoundedCorners (g, juce::Colours::red, { 0.0f, 0.0f, 20.0f, 20.0f }, 0.0f, 0.0f, 0.0f, 8.0f);
    // Drawn without setting a colour again, so it comes out blue only if the helper restored the
    // one it found.
    g.fillRect (0, 0, 1, 1);   // still blue afterwards

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (18, 1), juce::Colours::red);
    // The rounded corner's centre is (12, 12), and even this pixel's nearest point is about 9.9
    // away, outside the radius of 8, so no antialiased edge touches it.
    EXPECT_EQ (image.getPixelAt (19, 19).getAlpha(), 0);
}
