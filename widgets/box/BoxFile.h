#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vq::box
{
    /** What a box file must be: its place under the box folder, its size and its MD5 digest. */
    struct BoxFileDescriptor
    {
        /** The box id, "/", the file's MD5 digest in 32 hex digits and ".box" (the main box has no
            id and lies at the folder root). */
        const char* relativePath;
        /** The expected byte size of the file. */
        std::int32_t size;
        /** The expected MD5 digest of the file, 32 hex digits. */
        const char* md5;
    };

    /** When on (always, in the product), verification compares MD5 digests. */
    extern bool checkBoxDigests;

    /** Sets the folder in which relative box paths are resolved. Only the first folder counts: a
        later call with another folder is ignored. */
    void setBoxFolder (const juce::File& folder);

    /** The folder set by setBoxFolder (an empty file before). */
    juce::File getBoxFolder();

    /** The descriptor's file under the box folder; an empty file for a null descriptor. */
    juce::File getBoxFile (const BoxFileDescriptor* descriptor);

    /** Checks the descriptor's file once per process (size, digest, then every entry's bytes) and
        answers from the first verdict afterwards. */
    bool isBoxFileValid (const BoxFileDescriptor* descriptor);

    /** The verdict of isBoxFileValid with its reason: why the file was refused, or ok. */
    juce::Result verifyBoxFile (const BoxFileDescriptor* descriptor);
}
