#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** What checkXmlMarkup found. */
    enum class XmlMarkupProblem
    {
        none,
        invalidElementName,
        invalidAttributeName,
        nestedTooDeeply
    };

    /** Walks the markup of an XML text the way juce::XmlDocument reads it and reports the first
        thing its parser would take badly: a name that is no XML name (the parser builds
        elements and attributes from it regardless), or elements nested more than maxNesting
        deep, which would exhaust the stack of its recursive descent (and of the recursive
        deletion of the elements it built). */
    XmlMarkupProblem checkXmlMarkup (const juce::String& text, int maxNesting);
}
