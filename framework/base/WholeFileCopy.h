#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** The name a file is written under before it is moved into place: ".<name>.partial" in
        the target's folder (the same file system, so the move is a rename). */
    juce::File getPartialFileFor (const juce::File& target);

    /** Copies source to target so that target is either the whole copy or as it was before:
        the bytes go to getPartialFileFor (target), are flushed to the disk (fsync), and the file
        is renamed over target only when complete; the folder is flushed too. On any failure (a
        full disk, a size limit, a read error) the partial file is removed and false returned. */
    bool copyFileWhole (const juce::File& source, const juce::File& target);

    /** Flushes a completely written file to the disk and renames it over target, then flushes
        target's folder. On failure written is removed and target left as it was. */
    bool moveWrittenFileIntoPlace (const juce::File& written, const juce::File& target);

    /** Writes bytes to target whole or not at all: into a new temporary file beside target
        (".<stem>_temp<hex digits><extension>", a name isTemporaryFileNameFor() knows as
        target's), flushed to the disk and renamed over target. On any failure (a full disk, a
        folder without write access, target being a folder) the temporary file is removed,
        target is left as it was and the answer is false. */
    bool writeFileWhole (const juce::File& target, const void* data, size_t numBytes);

    /** The document XmlElement::writeTo (target) writes (default format), written whole. */
    bool writeXmlFileWhole (const juce::XmlElement& element, const juce::File& target);
}
