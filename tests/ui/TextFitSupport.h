#pragma once

// Whether a label or a button shows its whole text: the component is painted into a context
// that records every glyph drawn, with its font and place, and the glyphs must be those of the
// text (whitespace aside, as JUCE draws none) in that font, unsquashed, and lie inside the
// component's bounds. A text cut short ("Ask confirmation when losing unsaved..."), squeezed
// narrower or running past the edge fails; a text drawn twice (a shadow under it) or wrapped
// onto more lines passes.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zor::test
{
    /** The software renderer, recording each glyph it is asked to draw. */
    class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

        struct Drawn
        {
            int glyph;
            juce::Font font;
            juce::Point<float> origin;  ///< in the painted component's coordinates
        };

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            drawn.push_back ({ glyphNumber, getFont(), { t.getTranslationX(), t.getTranslationY() } });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        }

        std::vector<Drawn> drawn;
    };

    /** The text a label or a text or toggle button shows, or nothing for other components. */
    inline juce::String shownTextOf (const juce::Component& component)
    {
        if (auto* label = dynamic_cast<const juce::Label*> (&component))
        {
            // A label in a transparent colour is for screen readers (an alert's message).
            if (label->isBeingEdited() || label->findColour (juce::Label::textColourId).isTransparent())
                return {};
            return label->getText();
        }
        if (dynamic_cast<const juce::TextButton*> (&component) != nullptr || dynamic_cast<const juce::ToggleButton*> (&component) != nullptr)
            return dynamic_cast<const juce::Button&> (component).getButtonText();
        return {};
    }

    /** Paints the component alone at the scale and says what is wrong with its text, or
        nothing when the whole text shows. */
    inline juce::String textFitProblem (juce::Component& component, float scale)
    {
        const auto text = shownTextOf (component);
        if (text.trim().isEmpty() || component.getWidth() <= 0 || component.getHeight() <= 0)
            return {};

        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true,
                           juce::SoftwareImageType());
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            g.addTransform (juce::AffineTransform::scale (scale));
            component.paint (g);
        }

        const auto name = "\"" + text + "\" (" + component.getName() + ", " + component.getBounds().toString() + ")";

        if (recorder.drawn.empty())
            return name + ": nothing drawn";

        // The glyphs of the whole text in the font it was drawn with, on one line.
        // (One glyph per character in these typefaces.)
        const auto font = recorder.drawn.front().font;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.withHorizontalScale (1.0f).getGlyphPositions (text, glyphs, offsets);
        std::vector<int> expected;
        std::vector<float> advances;
        int index = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty() && index < glyphs.size(); ++index)
            if (! juce::CharacterFunctions::isWhitespace (p.getAndAdvance()))
            {
                expected.push_back (glyphs[index]);
                advances.push_back (offsets[index + 1] - offsets[index]);
            }

        const auto& drawn = recorder.drawn;
        if (expected.empty() || drawn.size() % expected.size() != 0)
            return name + ": " + juce::String ((int) drawn.size()) + " glyphs drawn for " + juce::String ((int) expected.size());

        for (size_t i = 0; i < drawn.size(); ++i)
        {
            const auto& d = drawn[i];
            const auto k = i % expected.size();

            if (d.glyph != expected[k])
                return name + ": cut short or changed at character " + juce::String ((int) k);

            if (d.font.getTypefacePtr() != font.getTypefacePtr() || d.font.getHorizontalScale() < 0.999f)
                return name + ": drawn squeezed (horizontal scale " + juce::String (d.font.getHorizontalScale()) + ")";

            const float width = advances[k] * d.font.getHeight() / font.getHeight();
            if (d.origin.x < -0.5f || d.origin.x + width > (float) component.getWidth() + 0.5f)
                return name + ": character " + juce::String ((int) k) + " lies outside the width ("
                       + juce::String (d.origin.x, 1) + " to " + juce::String (d.origin.x + width, 1) + ")";

            if (d.origin.y - d.font.getAscent() < -1.0f || d.origin.y > (float) component.getHeight() + 0.5f)
                return name + ": the line lies outside the height (baseline " + juce::String (d.origin.y, 1) + ")";
        }

        return {};
    }

    /** The problems of every label and text or toggle button in the tree that is visible where
        its window is: the children of a hidden window count (the Preferences window's), a
        component hidden itself does not (an alert's text for screen readers). */
    inline bool isShownInItsWindow (const juce::Component& component)
    {
        return component.isVisible() || dynamic_cast<const juce::TopLevelWindow*> (&component) != nullptr;
    }

    /** (The root counts whether it is visible or not.) */
    inline juce::StringArray textFitProblems (juce::Component& root, float scale)
    {
        juce::StringArray problems;

        if (const auto problem = textFitProblem (root, scale); problem.isNotEmpty())
            problems.add (problem);

        for (auto* child : root.getChildren())
            if (isShownInItsWindow (*child))
                problems.addArray (textFitProblems (*child, scale));

        return problems;
    }

    /** How many labels and text or toggle buttons with a text the tree holds. */
    inline int countTexts (juce::Component& root)
    {
        int count = shownTextOf (root).trim().isNotEmpty() ? 1 : 0;
        for (auto* child : root.getChildren())
            if (isShownInItsWindow (*child))
                count += countTexts (*child);
        return count;
    }
}
