#pragma once

// Panels built as trees of named children, addressed by "/" paths, plus the small layout and
// drawing helpers that sit beside them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace vq
{
    /** A mix-in whose paint delegate, when set, draws the component in its place. */
    class PaintableWithDelegate
    {
    public:
        /** Draws a component on behalf of the component itself. */
        class PaintDelegate
        {
        public:
            virtual ~PaintDelegate() = default;
            virtual void paintComponent (juce::Component& component, juce::Graphics& g) = 0;
        };

        virtual ~PaintableWithDelegate() = default;

        /** The delegate that paints (not owned); null draws nothing. */
        PaintDelegate* paintDelegate = nullptr;
    };

    /** A component painted by its delegate, or not at all. */
    class PaintableComponent : public juce::Component,
                               public PaintableWithDelegate
    {
    public:
        using juce::Component::Component;

        void paint (juce::Graphics& g) override;
    };

    /** A component that keeps its children in a tree of names: any child, however deep, can be
        found, detached or deleted by its path, and every registered child carries its path in
        its properties under "vq_componentPath". */
    class ComponentContainer : public PaintableComponent
    {
    public:
        /** The separator of path segments ("/"). */
        static const juce::String pathSeparator;
        /** The property under which a registered child keeps its path ("vq_componentPath"). */
        static const juce::String pathProperty;

        ComponentContainer (const juce::String& componentName, bool removeChildrenOnDestruction, bool deleteChildrenOnDestruction);
        ~ComponentContainer() override;

        /** Attaches the child to the component at the parent path (empty: this container) and
            registers it under its component name. A name already taken under that parent leaves
            the child attached but unregistered. A parent path that names no registered child
            is refused: false, and nothing is attached. */
        bool addComponent (juce::Component* child, bool makeVisible, const juce::String& parentPath = {});

        /** The registered component at the path; null when there is none. */
        juce::Component* findComponent (const juce::String& path) const;

        /** Detaches and unregisters the component at the path (and, when asked, deletes every
            registered child below it first). Returns it to the caller, or null when it was
            deleted or not found. */
        juce::Component* removeComponent (const juce::String& path, bool deleteIt, bool removeItsChildren);

        /** The same for a registered component, found by its own path property. */
        juce::Component* removeComponent (juce::Component* component, bool deleteIt, bool removeItsChildren);

        /** Removes every registered child, recursively, deleting them when asked. */
        void removeAllComponents (bool deleteThem);

        /** The path of a registered component (its property); empty for any other. */
        static juce::String getComponentPath (const juce::Component& component);

    private:
        struct PathNode
        {
            PathNode* parent = nullptr;
            std::map<juce::String, std::unique_ptr<PathNode>> children;
            juce::String name;
            juce::Component* component = nullptr;
        };

        PathNode* findNode_ (const juce::String& path) const;
        void removeAllChildrenOf_ (PathNode& node, bool deleteThem);
        void unregisterNode_ (PathNode& node);
        static juce::String pathOf_ (const PathNode& node);
        static void forgetPathsBelow_ (PathNode& node);

        bool removeChildrenOnDestruction;
        bool deleteChildrenOnDestruction;
        std::unique_ptr<PathNode> root;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentContainer)
    };

    /** Sets the component's size (keeping its position) to the extent of its children; the
        mirror flags add the left and top free margins on the right and bottom. */
    void setSizeToFitChildren (juce::Component& component, bool includeHidden, bool mirrorLeftMargin, bool mirrorTopMargin);

    /** Appends the rectangle as one closed sub-path, each corner rounded by its own radius
        (limited to half the smaller side; zero or less gives a square corner). */
    void addRoundedRectangleWithCornerRadii (juce::Path& path, juce::Rectangle<float> area,
                                             float topLeft, float topRight, float bottomLeft, float bottomRight);
}

namespace trel
{
    /** Whether a panel fitting itself around its children counts this one: its "fitAroundThis"
        property when present, else whether it is visible or hidden children count. */
    bool shouldFitAroundComponent (const bool& includeHidden, const juce::Component& child);

    /** Fills the rectangle with the colour, each corner rounded by its own radius. */
    void fillRectangleWithRoundedCorners (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area,
                                          float topLeft, float topRight, float bottomLeft, float bottomRight);
}
