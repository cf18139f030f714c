/*
 * Scans XML text once from left to right without building a tree, keeping only a position and the
 * current nesting depth. Text between tags, comments, CDATA, processing instructions and
 * declarations are stepped over; in each opening tag the element name, the depth and the attribute
 * names are checked. The first problem ends the scan. The scan itself does not recurse, so deep
 * input cannot exhaust its own stack.
 */
#include "framework/base/XmlMarkupCheck.h"

#include <cstring>

namespace vq
{
    namespace
    {
        bool isXmlTokenChar (juce::juce_wchar c) noexcept
        {
            // What juce::XmlDocument takes into a tag or attribute name.
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
        }
    }

    XmlMarkupProblem checkXmlMarkup (const juce::String& text, int maxNesting)
    {
        auto p = text.getCharPointer();
        int depth = 0;

        const auto skipPast = [&p] (const char* terminator)
        {
            const auto length = (int) std::strlen (terminator);

            while (! p.isEmpty() && juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (terminator), length) != 0)
                ++p;

            // Without a terminator p stands at the end, where length() is 0, so the jump is
            // limited to 0 and never passes the closing zero.
            p += juce::jmin (length, (int) p.length());
        };

        const auto startsWith = [&p] (const char* prefix)
        {
            return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
        };

        const auto readName = [&p]
        {
            auto start = p;

            while (isXmlTokenChar (*p))
                ++p;

            return juce::String (start, p);
        };

        while (! p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            ++p;

            // Comments and CDATA are tested before the plain "!" case, since they may contain ">":
            // in "<!-- a > b -->" that case would stop in the middle.
            if (startsWith ("!--"))       { skipPast ("-->"); continue; }
            if (startsWith ("![CDATA["))  { skipPast ("]]>"); continue; }
            if (*p == '?')                { skipPast ("?>"); continue; }
            if (*p == '!')                { skipPast (">"); continue; }
            // The depth stops at 0, so surplus closing tags cannot build up credit for deeper
            // nesting later.
            if (*p == '/')                { skipPast (">"); depth = juce::jmax (0, depth - 1); continue; }

            p.incrementToEndOfWhitespace();
            const auto tag = readName();

            if (tag.isNotEmpty() && ! juce::XmlElement::isValidXmlName (tag))
                return XmlMarkupProblem::invalidElementName;

            // An element counts before its end is seen: with maxNesting 2, "<a><b><c/>" reaches 3
            // at c and is reported although c closes itself.
            if (++depth > maxNesting)
                return XmlMarkupProblem::nestedTooDeeply;

            // The attributes, up to the end of the tag.
            while (! p.isEmpty())
            {
                p.incrementToEndOfWhitespace();
                const auto c = *p;

                // The text ends inside the tag.
                if (c == 0)
                    break;

                if (c == '>')
                {
                    ++p;
                    break;
                }

                // A self-closing element gives back the level it took above, as no closing tag
                // follows.
                if (c == '/' && p[1] == '>')
                {
                    p += 2;
                    --depth;
                    break;
                }

                // Quoted values are skipped whole, so the ">" in a="x>y" does not end the tag.
                // Only the same kind of quote closes a value.
                if (c == '"' || c == '\'')
                {
                    ++p;

                    while (! p.isEmpty() && *p != c)
                        ++p;

                    if (! p.isEmpty())
                        ++p;

                    continue;
                }

                if (isXmlTokenChar (c))
                {
                    // c is a name character, so readName moves at least one step and the loop
                    // cannot stand still.
                    if (! juce::XmlElement::isValidXmlName (readName()))
                        return XmlMarkupProblem::invalidAttributeName;

                    continue;
                }

                ++p;
            }
        }

        return XmlMarkupProblem::none;
    }
}
