#include "framework/base/OutsideXml.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vq
{
    namespace
    {
        constexpr juce::uint32 binaryXmlMagic = 0x21324356;

        /** Control characters JUCE's writer stores as character references ("&#1;") although
            XML forbids them; to read back what the program wrote, the references in text and
            attribute values are moved into a block of 32 private-use characters for the parser
            and back afterwards. The block is one that no character of the document lies in,
            so that private-use characters of the document itself stay as they are. */
        constexpr juce::juce_wchar firstStandInBlock = 0xF0000;
        constexpr int standInBlockSize = 32;
        constexpr int numStandInBlocks = (0x110000 - 0xF0000) / standInBlockSize;

        constexpr int maxAttributesPerElement = 10000;

        bool isForbiddenControl (juce::int64 c) noexcept
        {
            return (c >= 1 && c <= 8) || c == 11 || c == 12 || (c >= 14 && c <= 31);
        }

        /** The value of a character reference starting at data[i] ("&#65;", "&#x41;") and the
            offset after its ";", or -1 when there is none there. */
        juce::int64 readReference (const char* data, size_t size, size_t i, size_t& end) noexcept
        {
            if (data[i] != '&' || i + 2 >= size || data[i + 1] != '#')
                return -1;

            const bool hex = data[i + 2] == 'x';
            size_t j = i + (hex ? 3 : 2);
            juce::int64 value = 0;
            size_t digits = 0;

            for (; j < size && digits < 8; ++j, ++digits)
            {
                const int v = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) data[j])
                                  : (data[j] >= '0' && data[j] <= '9' ? data[j] - '0' : -1);
                if (v < 0)
                    break;

                value = value * (hex ? 16 : 10) + v;
            }

            if (digits == 0 || j >= size || data[j] != ';')
                return -1;

            end = j + 1;
            return value;
        }

        /** Where the markup that starts at data[i] ends when it is one whose content the
            parser takes as it is (a comment, a CDATA section, a processing instruction), or i
            when it is none; size when it is not closed. */
        size_t endOfVerbatimMarkup (const char* data, size_t size, size_t i) noexcept
        {
            const auto startsWith = [&] (const char* text)
            {
                const auto n = std::strlen (text);
                return size - i >= n && std::memcmp (data + i, text, n) == 0;
            };

            const char* close = startsWith ("<!--") ? "-->" : startsWith ("<![CDATA[") ? "]]>" : startsWith ("<?") ? "?>" : nullptr;

            if (close == nullptr)
                return i;

            const std::string_view rest (data + i + 2, size - i - 2);
            const auto found = rest.find (close);
            return found == std::string_view::npos ? size : i + 2 + found + std::strlen (close);
        }

        /** The first block of 32 private-use characters (in planes 15 and 16, leaving out
            the two blocks that end in non-characters) that no character of the document lies
            in, written or referenced; -1 when every block is taken. */
        juce::int64 findFreeStandInBlock (const char* data, size_t size)
        {
            std::vector<bool> used ((size_t) numStandInBlocks, false);
            used[(0xFFFE0 - firstStandInBlock) / standInBlockSize] = true;
            used[(0x10FFE0 - firstStandInBlock) / standInBlockSize] = true;

            const auto mark = [&used] (juce::int64 c)
            {
                if (c >= firstStandInBlock && c < 0x110000)
                    used[(size_t) ((c - firstStandInBlock) / standInBlockSize)] = true;
            };

            for (size_t i = 0; i < size; ++i)
            {
                const auto byte = (unsigned char) data[i];
                size_t end = 0;

                if (byte == '&')
                    mark (readReference (data, size, i, end));
                else if ((byte == 0xf3 || byte == 0xf4) && i + 3 < size)
                    mark ((juce::int64) (byte & 0x07) << 18 | (juce::int64) (data[i + 1] & 0x3f) << 12
                          | (juce::int64) (data[i + 2] & 0x3f) << 6 | (juce::int64) (data[i + 3] & 0x3f));
            }

            for (size_t block = 0; block < used.size(); ++block)
                if (! used[block])
                    return firstStandInBlock + (juce::int64) block * standInBlockSize;

            return -1;
        }

        /** The text with every reference to a forbidden control character in text and
            attribute values replaced by a reference to its stand-in in a block no character
            of the text lies in; false when there is none (the text is left alone) or no
            block is free (standInBase is then -1). */
        bool moveControlReferences (const char* data, size_t size, std::string& out, juce::int64& standInBase)
        {
            standInBase = 0;
            bool moved = false;

            for (size_t i = 0; i < size;)
            {
                if (data[i] == '<')
                {
                    if (const auto end = endOfVerbatimMarkup (data, size, i); end != i)
                    {
                        if (moved)
                            out.append (data + i, end - i);

                        i = end;
                        continue;
                    }
                }

                size_t end = 0;

                if (const auto value = readReference (data, size, i, end); isForbiddenControl (value))
                {
                    if (! moved)
                    {
                        standInBase = findFreeStandInBlock (data, size);

                        if (standInBase < 0)
                            return false;

                        out.assign (data, i);
                    }

                    moved = true;
                    out += "&#" + std::to_string ((long long) (standInBase + value)) + ";";
                    i = end;
                    continue;
                }

                if (moved)
                    out += data[i];

                ++i;
            }

            return moved;
        }

        struct TreeBuilder
        {
            XML_Parser parser = nullptr;
            int maxNesting = defaultOutsideXmlNesting;
            bool restoreControls = false;
            juce::juce_wchar standInBase = 0;
            juce::String problem;

            std::unique_ptr<juce::XmlElement> root;

            /** The open elements, each with the children it has so far. */
            struct Open
            {
                juce::XmlElement* element;
                std::vector<juce::XmlElement*> children;
            };

            std::vector<Open> open;
            std::string text;
            bool inCdata = false;

            ~TreeBuilder()
            {
                // On a refusal: the elements still open, with the children not yet handed to them.
                for (auto& o : open)
                {
                    for (auto* child : o.children)
                        delete child;

                    delete o.element;
                }
            }

            juce::String toString (const char* utf8, size_t numBytes) const
            {
                auto s = juce::String::fromUTF8 (utf8, (int) numBytes);

                if (! restoreControls)
                    return s;

                juce::String restored;
                restored.preallocateBytes (numBytes);

                for (auto p = s.getCharPointer(); ! p.isEmpty();)
                {
                    auto c = p.getAndAdvance();

                    if (c > standInBase && c < standInBase + standInBlockSize && isForbiddenControl (c - standInBase))
                        c -= standInBase;

                    restored += juce::String::charToString (c);
                }

                return restored;
            }

            void stop (const juce::String& reason)
            {
                if (problem.isEmpty())
                    problem = reason;

                XML_StopParser (parser, XML_FALSE);
            }

            void addChild (juce::XmlElement* child)
            {
                if (open.empty())
                    delete child; // only whitespace and comments exist outside the root
                else
                    open.back().children.push_back (child);
            }

            /** The text read since the last markup, as a text element unless it is only
                whitespace. */
            void flushText()
            {
                if (text.empty() || stopped())
                    return;

                auto s = toString (text.data(), text.size());
                text.clear();

                if (s.containsNonWhitespaceChars())
                    addChild (juce::XmlElement::createTextElement (s));
            }

            bool stopped() const noexcept { return problem.isNotEmpty(); }

            void startElement (const XML_Char* name, const XML_Char** attributes)
            {
                if (stopped())
                    return;

                flushText();

                if ((int) open.size() >= maxNesting)
                    return stop ("its elements are nested more than " + juce::String (maxNesting) + " deep");

                // The names expat takes are XML names; JUCE's own test is a little narrower.
                const auto tag = toString (name, std::strlen (name));

                if (! juce::XmlElement::isValidXmlName (tag))
                    return stop ("it holds an element with an invalid name");

                auto element = std::make_unique<juce::XmlElement> (tag);
                int count = 0;

                for (auto** a = attributes; *a != nullptr; a += 2)
                {
                    const auto attributeName = toString (a[0], std::strlen (a[0]));

                    if (! juce::XmlElement::isValidXmlName (attributeName))
                        return stop ("it holds an attribute with an invalid name");

                    // Each new attribute is compared with those before it.
                    if (++count > maxAttributesPerElement)
                        return stop ("an element has more than " + juce::String (maxAttributesPerElement) + " attributes");

                    element->setAttribute (attributeName, toString (a[1], std::strlen (a[1])));
                }

                open.push_back ({ element.release(), {} });
            }

            void endElement()
            {
                if (stopped() || open.empty())
                    return;

                flushText();

                auto finished = std::move (open.back());
                open.pop_back();

                // Inserting at the front is constant time, so a wide element costs no more
                // than a deep one.
                for (auto it = finished.children.rbegin(); it != finished.children.rend(); ++it)
                    finished.element->insertChildElement (*it, 0);

                if (open.empty())
                    root.reset (finished.element);
                else
                    open.back().children.push_back (finished.element);
            }

            void characters (const XML_Char* s, int length)
            {
                if (! stopped())
                    text.append (s, (size_t) length);
            }

            void startCdata()
            {
                flushText();
                inCdata = true;
            }

            void endCdata()
            {
                if (stopped())
                    return;

                // A CDATA section is a text element of its own, whatever it holds.
                addChild (juce::XmlElement::createTextElement (toString (text.data(), text.size())));
                text.clear();
                inCdata = false;
            }
        };

        TreeBuilder& builderOf (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        std::unique_ptr<juce::XmlElement> parseBytes (const char* data, size_t size, juce::String& problem, int maxNesting)
        {
            // Leading whitespace and a byte-order mark, which JUCE's reader skips too.
            if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
            {
                data += 3;
                size -= 3;
            }

            while (size > 0 && (*data == ' ' || *data == '\t' || *data == '\r' || *data == '\n'))
            {
                ++data;
                --size;
            }

            if (size == 0)
                return problem = "it is empty", nullptr;

            TreeBuilder builder;
            builder.maxNesting = maxNesting;

            std::string moved;
            juce::int64 standInBase = 0;

            if (moveControlReferences (data, size, moved, standInBase))
            {
                builder.restoreControls = true;
                builder.standInBase = (juce::juce_wchar) standInBase;
                data = moved.data();
                size = moved.size();
            }
            else if (standInBase < 0)
            {
                return problem = "it holds control characters and private-use characters of every block", nullptr;
            }

            std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*) (XML_Parser)> parser (XML_ParserCreate ("UTF-8"), XML_ParserFree);

            if (parser == nullptr)
                return problem = "there is not enough memory to read it", nullptr;

            builder.parser = parser.get();
            XML_SetUserData (parser.get(), &builder);

            XML_SetElementHandler (parser.get(),
                                   [] (void* u, const XML_Char* name, const XML_Char** atts) { builderOf (u).startElement (name, atts); },
                                   [] (void* u, const XML_Char*) { builderOf (u).endElement(); });
            XML_SetCharacterDataHandler (parser.get(), [] (void* u, const XML_Char* s, int len) { builderOf (u).characters (s, len); });
            XML_SetCdataSectionHandler (parser.get(), [] (void* u) { builderOf (u).startCdata(); },
                                        [] (void* u) { builderOf (u).endCdata(); });

            // A processing instruction ends the text before it, as markup does.
            XML_SetProcessingInstructionHandler (parser.get(), [] (void* u, const XML_Char*, const XML_Char*) { builderOf (u).flushText(); });

            XML_SetXmlDeclHandler (parser.get(), [] (void* u, const XML_Char*, const XML_Char* encoding, int)
            {
                if (encoding != nullptr && ! juce::String (encoding).startsWithIgnoreCase ("utf-"))
                    builderOf (u).stop ("it uses an unsupported text encoding (" + juce::String (encoding).substring (0, 40) + ")");
            });

            // No document type: it could declare entities that expand without bound or name
            // other files to read.
            XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* u, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                builderOf (u).stop ("it declares a document type");
            });

            XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

            constexpr size_t chunk = 1 << 30;
            bool ok = true;

            for (size_t offset = 0; ok && offset < size; offset += chunk)
            {
                const auto n = juce::jmin (chunk, size - offset);
                ok = XML_Parse (parser.get(), data + offset, (int) n, offset + n >= size) == XML_STATUS_OK;
            }

            if (! ok || builder.root == nullptr)
            {
                if (builder.problem.isNotEmpty())
                    problem = builder.problem;
                else if (ok)
                    problem = "it has no root element";
                else
                    problem = juce::String ("it is not well-formed XML (") + XML_ErrorString (XML_GetErrorCode (parser.get()))
                              + " at line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get()))
                              + ", column " + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser.get()) + 1) + ")";

                return {};
            }

            problem.clear();
            return std::move (builder.root);
        }
    }

    std::unique_ptr<juce::XmlElement> parseOutsideXml (const void* data, size_t numBytes, juce::String& problem, int maxNesting)
    {
        if (data == nullptr && numBytes > 0)
            return problem = "it is empty", nullptr;

        return parseBytes (static_cast<const char*> (data), numBytes, problem, maxNesting);
    }

    std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, juce::String& problem, int maxNesting)
    {
        return parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem, maxNesting);
    }

    std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file, juce::String& problem, juce::int64 maxBytes, int maxNesting)
    {
        if (! file.existsAsFile())
            return problem = "it does not exist", nullptr;

        if (file.getSize() > maxBytes)
            return problem = "it is larger than " + juce::String (maxBytes) + " bytes", nullptr;

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            return problem = "it cannot be read", nullptr;

        return parseBytes (static_cast<const char*> (bytes.getData()), bytes.getSize(), problem, maxNesting);
    }

    bool hasMixedContent (const juce::XmlElement& element)
    {
        std::vector<const juce::XmlElement*> pending { &element };

        while (! pending.empty())
        {
            const auto* e = pending.back();
            pending.pop_back();
            bool text = false, elements = false;

            for (const auto* child : e->getChildIterator())
            {
                if (child->isTextElement())
                {
                    text = true;
                }
                else
                {
                    elements = true;
                    pending.push_back (child);
                }
            }

            if (text && elements)
                return true;
        }

        return false;
    }

    BinaryXmlCheck findBinaryXmlText (const void* data, size_t numBytes, const char*& text, size_t& textBytes) noexcept
    {
        if (data == nullptr || numBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return BinaryXmlCheck::notBinaryXml;

        const auto declared = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (declared == 0 || declared > numBytes - 8)
            return BinaryXmlCheck::truncated;

        text = static_cast<const char*> (data) + 8;
        textBytes = declared;
        return BinaryXmlCheck::ok;
    }

    std::unique_ptr<juce::XmlElement> parseOutsideBinaryXml (const void* data, size_t numBytes, juce::String& problem, int maxNesting)
    {
        const char* text = nullptr;
        size_t textBytes = 0;

        switch (findBinaryXmlText (data, numBytes, text, textBytes))
        {
            case BinaryXmlCheck::notBinaryXml: return problem = "it is not binary XML", nullptr;
            case BinaryXmlCheck::truncated:    return problem = "it is truncated", nullptr;
            case BinaryXmlCheck::ok:           break;
        }

        return parseBytes (text, textBytes, problem, maxNesting);
    }
}
