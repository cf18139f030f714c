#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vq
{
    /** Makes sure folder is a writable directory, creating it (and its parents) when nothing is
        there. When a file stands in its place, nothing waits for the user: the answer is false,
        and an OK/Cancel warning box, left open, asks whether to delete the file and create the
        folder instead (OK does it, for the next start). Returns whether the folder is now a
        writable directory; never throws. Message thread only. */
    bool ensureWritableFolder (const juce::File& folder, const juce::String& productName);

    /** Whether the box of ensureWritableFolder (folder, productName) is open. */
    bool isFolderQuestionOpen();

    /** Closes that box without an answer (its owner, the failed start, goes). */
    void closeFolderQuestion();

    /** The same, with the question put through askToReplaceFile (title, message) -> OK pressed,
        in place of the operating-system message box. */
    bool ensureWritableFolder (const juce::File& folder, const juce::String& productName,
                               const std::function<bool (const juce::String& title, const juce::String& message)>& askToReplaceFile);

    /** The user's home folder: $HOME when it is set to an absolute path (the XDG convention),
        else the home folder recorded for the current user id in the system's user database,
        else JUCE's user-home location. */
    juce::File getRealHomeFolder();

    /** The folder a file chooser starts in, one that exists: the remembered one when its path
        is absolute and names a folder, else preferred when it is a folder, else the home folder
        ($HOME), else the root folder. */
    juce::File getExistingStartFolder (const juce::String& rememberedPath, const juce::File& preferred);

    /** When this process started: the moment its libraries were set up, before main(). */
    juce::Time getProcessStartTime();

    /** Whether fileName is a name that juce::TemporaryFile, and the JUCE writes built on it
        (File::replaceWithData, XmlElement::writeTo, PropertiesFile), gives the temporary copy
        of targetName in the same folder: "[.]<stem>_temp<hex digits>[number]<extension>", or the
        name copyFileWhole() writes it under before moving it into place (".<name>.partial"). */
    bool isTemporaryFileNameFor (const juce::String& fileName, const juce::String& targetName);

    /** Deletes what interrupted writes of the named files left in folder: the files whose names
        isTemporaryFileNameFor() matches with one of targetNames, last modified before
        olderThan. Nothing else is touched. Answers how many were deleted. */
    int removeStaleTemporaryFiles (const juce::File& folder, const juce::StringArray& targetNames, juce::Time olderThan);

    /** The same for a folder that other programs, or another process of ours, may be writing
        into at this moment (a folder the user chose for exports): only the temporary files
        that no write still going on can own go, those last modified before this process
        started and at least a minute ago. */
    int removeAbandonedTemporaryFiles (const juce::File& folder, const juce::StringArray& targetNames);

    /** The product name every start-up line on stderr starts with; the product's resources
        set it before anything is read (empty until then). */
    void setStartupLineName (const juce::String& name);

    /** A start-up problem, also told to whoever started the program from a terminal: one line
        on stderr, the text with its line breaks joined, after "<name>: " unless it starts
        with the name. */
    void printStartupLine (const juce::String& text);

    /** Moves a file that was refused when read beside itself under a dated name ("name.damaged-
        20250131-142501.ext", with "-2", "-3"... when that is taken), so that nothing of it is
        lost and the next start finds no damaged file, and says so on stderr with the reason
        (printStartupLine).
        Returns the new location, or a null file when the file could not be moved (it then
        stays where it is). */
    juce::File setAsideRefusedFile (const juce::File& file, const juce::String& reason);
}
