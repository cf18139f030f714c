#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vq
{
    /** How deep elements may nest in a document from outside: far deeper than anything the
        program writes (a bank, its presets, their inline content, a setup and its effects). */
    constexpr int defaultOutsideXmlNesting = 128;

    /** Reads an XML document that came from outside the program (a file, a host, the
        clipboard, a database) into the tree juce::XmlDocument builds for a valid document:
        the same elements and attributes in the same order, text between elements as text
        elements (dropped when only whitespace; comments are transparent, CDATA sections
        are text elements of their own), line ends read as "\n".

        The bytes must be UTF-8 (an optional byte-order mark and leading whitespace are
        skipped). Anything that is not a well-formed document is refused with the reason in
        problem: damaged text, broken markup, text after the root element, a document type
        (and so any entity of its own), an encoding other than UTF-8, or elements nested more
        than maxNesting deep. The parser is expat, which never reads outside the bytes given. */
    std::unique_ptr<juce::XmlElement> parseOutsideXml (const void* data, size_t numBytes, juce::String& problem,
                                                       int maxNesting = defaultOutsideXmlNesting);

    /** The same for a text already held as a string. */
    std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, juce::String& problem,
                                                       int maxNesting = defaultOutsideXmlNesting);

    /** The same for a file, read whole when it is at most maxBytes long. */
    std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file, juce::String& problem,
                                                           juce::int64 maxBytes = 64 << 20,
                                                           int maxNesting = defaultOutsideXmlNesting);

    /** Whether some element below and including this one holds both text and elements, which
        juce::XmlElement cannot write on a single line (it writes through a null pointer there,
        as juce::AudioProcessor::copyXmlToBinary and single-line toString() do). A tree from
        parseOutsideXml must be checked before it is written that way. */
    bool hasMixedContent (const juce::XmlElement& element);

    /** What a binary XML block holds (the layout juce::AudioProcessor::copyXmlToBinary
        writes: a 4-byte magic number, a 4-byte text length, the text and a zero byte). */
    enum class BinaryXmlCheck
    {
        ok,             /**< text is the block's XML text, exactly the declared bytes */
        notBinaryXml,   /**< too short, or the magic number is missing */
        truncated       /**< the declared length is zero or more than the block holds */
    };

    /** Finds the text of a binary XML block, checking the declared length against the size
        before anything is read. */
    BinaryXmlCheck findBinaryXmlText (const void* data, size_t numBytes, const char*& text, size_t& textBytes) noexcept;

    /** Reads a binary XML block from outside through parseOutsideXml; null with the reason in
        problem when the block is no binary XML, its sizes disagree or its text is refused. */
    std::unique_ptr<juce::XmlElement> parseOutsideBinaryXml (const void* data, size_t numBytes, juce::String& problem,
                                                             int maxNesting = defaultOutsideXmlNesting);
}
