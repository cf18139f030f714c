/*
 * Keeps a tree of PathNode entries beside the JUCE component hierarchy, so that children can be
 * looked up by "/" paths. addComponent attaches a child and enters it in the tree; findNode_ walks
 * the tree for lookups and removals. The node, the map key and the child's path property have to
 * agree, which is why removals go through unregisterNode_ before a component is deleted. The tree
 * does not own the components: they are deleted when a caller or the destruction flag asks for it.
 * The free functions at the end size a component around its children and draw rectangles with
 * separate corner radii.
 */
#include "ComponentContainer.h"

#include <vector>

namespace vq
{
    // The delegate is read again at each paint and is not owned, so it has to be cleared or
    // outlive the component. Without one nothing is drawn.
    void PaintableComponent::paint (juce::Graphics& g)
    {
        if (paintDelegate != nullptr)
            paintDelegate->paintComponent (*this, g);
    }

    //==============================================================================
    const juce::String ComponentContainer::pathSeparator ("/");
    const juce::String ComponentContainer::pathProperty ("vq_componentPath");

    // The root node stands for the container itself. Its name stays empty and pathOf_ stops before
    // it, so the container's own name never appears in a path.
    ComponentContainer::ComponentContainer (const juce::String& componentName, bool removeOnDestruction, bool deleteOnDestruction)
        : removeChildrenOnDestruction (removeOnDestruction),
          deleteChildrenOnDestruction (deleteOnDestruction),
          root (std::make_unique<PathNode>())
    {
        setName (componentName);
        root->component = this;
    }

    // With the remove flag set, registered children are detached while this object is still a
    // working component. The delete flag has an effect only together with the remove flag.
    ComponentContainer::~ComponentContainer()
    {
        if (removeChildrenOnDestruction)
            removeAllChildrenOf_ (*root, deleteChildrenOnDestruction);

        // Children left registered may already be gone (a subclass's members die first):
        // the tree is freed without touching them.
        root.reset();
    }

    // The parent is resolved before anything is attached, so an unknown path leaves the child
    // untouched. The name is tested after attaching, so a duplicate returns false but is already
    // on screen.
    bool ComponentContainer::addComponent (juce::Component* child, bool makeVisible, const juce::String& parentPath)
    {
        if (child == nullptr)
            return false;

        auto* parentNode = parentPath.isEmpty() ? root.get() : findNode_ (parentPath);

        if (parentNode == nullptr)
            return false;   // no such parent: nothing is attached

        if (makeVisible)
            parentNode->component->addAndMakeVisible (child, -1);
        else
            parentNode->component->addChildComponent (child, -1);

        // The name is read once, here. Renaming the component later changes neither its key nor
        // its path. It must not contain "/", because findNode_ splits paths there.
        const auto name = child->getName();

        if (parentNode->children.count (name) != 0)
            return false;   // the name is taken: attached, but not registered

        auto node = std::make_unique<PathNode>();
        node->parent = parentNode;
        node->name = name;
        node->component = child;

        // Moving the unique_ptr into the map leaves the node at the same address, so the reference
        // and later parent pointers stay valid. A child "knob" added under "panel" gets the
        // property "panel/knob".
        auto& inserted = *(parentNode->children[name] = std::move (node));
        child->getProperties().set (pathProperty, pathOf_ (inserted));
        return true;
    }

    juce::Component* ComponentContainer::findComponent (const juce::String& path) const
    {
        auto* node = findNode_ (path);
        return node != nullptr ? node->component : nullptr;
    }

    // Ownership passes back to the caller when deleteIt is false. Without removeItsChildren, the
    // components below stay attached to the removed one but lose their registration.
    juce::Component* ComponentContainer::removeComponent (const juce::String& path, bool deleteIt, bool removeItsChildren)
    {
        auto* node = findNode_ (path);

        if (node == nullptr)
            return nullptr;

        // The descendants are deleted even when the component itself is handed back, since
        // deleteIt concerns that component alone.
        if (removeItsChildren)
            removeAllChildrenOf_ (*node, true);

        // The pointer is saved because unregisterNode_ destroys the node. That call also edits the
        // component's properties, so it has to come before the delete.
        auto* component = node->component;

        if (auto* parentComponent = component->getParentComponent())
            parentComponent->removeChildComponent (component);

        unregisterNode_ (*node);

        if (deleteIt)
        {
            delete component;
            return nullptr;
        }

        return component;
    }

    juce::Component* ComponentContainer::removeComponent (juce::Component* component, bool deleteIt, bool removeItsChildren)
    {
        if (component == nullptr)
            return nullptr;

        const auto path = getComponentPath (*component);

        // Only the component registered at that path: a path copied from elsewhere must not
        // remove whatever else lives there now.
        if (findComponent (path) != component)
            return nullptr;

        return removeComponent (path, deleteIt, removeItsChildren);
    }

    // The container stays usable afterwards: the root node remains, with no children. When
    // deleteThem is false, the detached components are left to their owners.
    void ComponentContainer::removeAllComponents (bool deleteThem)
    {
        removeAllChildrenOf_ (*root, deleteThem);
    }

    // A missing property reads as a void var, which becomes an empty string; findNode_ in turn
    // finds nothing for an empty path.
    juce::String ComponentContainer::getComponentPath (const juce::Component& component)
    {
        return component.getProperties() [juce::Identifier (pathProperty)].toString();
    }

    //==============================================================================
    ComponentContainer::PathNode* ComponentContainer::findNode_ (const juce::String& path) const
    {
        if (path.isEmpty())
            return nullptr;

        juce::StringArray segments;
        // Empty segments are kept, so "/a" or "a//b" looks for a child with an empty name and
        // normally finds none.
        segments.addTokens (path, pathSeparator, {});

        auto* node = root.get();

        for (const auto& segment : segments)
        {
            const auto found = node->children.find (segment);

            if (found == node->children.end())
                return nullptr;

            node = found->second.get();
        }

        return node == root.get() ? nullptr : node;
    }

    // Works from the deepest level up: a child's own subtree is cleared before the child is
    // detached and, if asked, deleted. Siblings go in reverse name order, not in the order they
    // were added.
    void ComponentContainer::removeAllChildrenOf_ (PathNode& node, bool deleteThem)
    {
        if (node.children.empty())
            return;

        // The names are copied first because unregisterNode_ erases entries from this very map,
        // which would invalidate an iterator over it.
        std::vector<juce::String> names;

        for (const auto& entry : node.children)
            names.push_back (entry.first);

        // No positioner may refer to a component about to go.
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            node.children[*name]->component->setPositioner (nullptr);

        for (auto name = names.rbegin(); name != names.rend(); ++name)
        {
            auto& child = *node.children[*name];
            // Kept outside the node, because child is a dangling reference once unregisterNode_
            // returns.
            auto* component = child.component;

            removeAllChildrenOf_ (child, deleteThem);

            if (auto* parentComponent = component->getParentComponent())
                parentComponent->removeChildComponent (component);

            unregisterNode_ (child);

            if (deleteThem)
                delete component;
        }
    }

    // Needs a live component, as it removes the path property from it. The node passed in is
    // destroyed here unless it has no parent, so callers must not use it afterwards.
    void ComponentContainer::unregisterNode_ (PathNode& node)
    {
        node.component->getProperties().remove (juce::Identifier (pathProperty));

        // Components further down stay with the unregistered one; their paths are gone too.
        forgetPathsBelow_ (node);

        if (auto* parentNode = node.parent)
        {
            // A copy, because node.name dies with the node while erase is still running.
            const auto name = node.name;
            parentNode->children.erase (name);   // deletes the node and all below it
        }
    }

    void ComponentContainer::forgetPathsBelow_ (PathNode& node)
    {
        for (auto& entry : node.children)
        {
            entry.second->component->getProperties().remove (juce::Identifier (pathProperty));
            forgetPathsBelow_ (*entry.second);
        }
    }

    // Climbs the parent links and puts each name in front, so the outermost comes first: node "c"
    // in "b" in "a" gives "a/b/c".
    juce::String ComponentContainer::pathOf_ (const PathNode& node)
    {
        juce::StringArray names;

        for (auto* n = &node; n != nullptr && n->parent != nullptr; n = n->parent)
            names.insert (0, n->name);

        return names.joinIntoString (pathSeparator);
    }

    //==============================================================================
    void setSizeToFitChildren (juce::Component& component, bool includeHidden, bool mirrorLeftMargin, bool mirrorTopMargin)
    {
        juce::Rectangle<int> extent;

        for (int i = component.getNumChildComponents(); --i >= 0;)
        {
            const auto* child = component.getChildComponent (i);

            if (! child->isVisible() && ! includeHidden)
                continue;

            const auto bounds = child->getBoundsInParent();

            if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
                continue;

            // The first counted child replaces the empty extent; a union with it would pull in the
            // point (0, 0) and lose the margins.
            extent = (extent.getWidth() <= 0 || extent.getHeight() <= 0) ? bounds : extent.getUnion (bounds);
        }

        auto width = extent.getRight();
        auto height = extent.getBottom();

        // A child sticking out to the left has no margin to mirror, so a negative x adds nothing.
        if (mirrorLeftMargin && extent.getX() >= 0)
            width += extent.getX();

        if (mirrorTopMargin && extent.getY() >= 0)
            height += extent.getY();

        component.setSize (width, height);
    }

    void addRoundedRectangleWithCornerRadii (juce::Path& path, juce::Rectangle<float> area,
                                             float topLeft, float topRight, float bottomLeft, float bottomRight)
    {
        // Half the smaller side keeps neighbouring arcs from overlapping: in a 100 by 20 area a
        // radius of 15 becomes 10.
        const auto limit = juce::jmin (area.getWidth() * 0.5f, area.getHeight() * 0.5f);
        topLeft = juce::jmin (topLeft, limit);
        topRight = juce::jmin (topRight, limit);
        bottomLeft = juce::jmin (bottomLeft, limit);
        bottomRight = juce::jmin (bottomRight, limit);

        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        constexpr auto pi = juce::MathConstants<float>::pi;

        // The outline runs clockwise from the top left, with arc angles measured clockwise from
        // twelve o'clock. Only this corner starts a sub-path; the later arcs pass false, so a
        // straight edge joins them to the previous corner.
        if (topLeft > 0.0f)
            path.addCentredArc (x + topLeft, y + topLeft, topLeft, topLeft, 0.0f, -pi * 0.5f, 0.0f, true);
        else
            path.startNewSubPath (x, y);

        if (topRight > 0.0f)
            path.addCentredArc (x + w - topRight, y + topRight, topRight, topRight, 0.0f, 0.0f, pi * 0.5f, false);
        else
            path.lineTo (x + w, y);

        if (bottomRight > 0.0f)
            path.addCentredArc (x + w - bottomRight, y + h - bottomRight, bottomRight, bottomRight, 0.0f, pi * 0.5f, pi, false);
        else
            path.lineTo (x + w, y + h);

        // Bottom left is drawn last although its radius comes before bottom right in the
        // parameters. Closing the path then adds the left edge.
        if (bottomLeft > 0.0f)
            path.addCentredArc (x + bottomLeft, y + h - bottomLeft, bottomLeft, bottomLeft, 0.0f, pi, pi * 1.5f, false);
        else
            path.lineTo (x, y + h);

        path.closeSubPath();
    }
}

namespace trel
{
    bool shouldFitAroundComponent (const bool& includeHidden, const juce::Component& child)
    {
        // The property wins in both directions: false leaves out a visible child, true counts a
        // hidden one.
        if (const auto* value = child.getProperties().getVarPointer ("fitAroundThis"))
            return static_cast<bool> (*value);

        return child.isVisible() || includeHidden;
    }

    void fillRectangleWithRoundedCorners (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area,
                                          float topLeft, float topRight, float bottomLeft, float bottomRight)
    {
        // Restores the caller's colour when the function returns.
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (colour);
        juce::Path path;
        vq::addRoundedRectangleWithCornerRadii (path, area, topLeft, topRight, bottomLeft, bottomRight);
        g.fillPath (path);
    }
}
