#pragma once

// Helpers for every test suite, with or without JUCE.

#include <filesystem>
#include <string>

namespace zor::test
{
    /** A fresh folder below the system's temporary folder, removed with its contents on destruction. */
    class ScratchDirectory
    {
    public:
        ScratchDirectory();
        ~ScratchDirectory();
        ScratchDirectory (const ScratchDirectory&) = delete;
        ScratchDirectory& operator= (const ScratchDirectory&) = delete;

        const std::filesystem::path& path() const noexcept { return root; }

    private:
        std::filesystem::path root;
    };

    /** Root of the source tree and of the build tree. */
    std::filesystem::path sourceDir();
    std::filesystem::path binaryDir();
}
