#pragma once

// Helpers for every test suite, with or without JUCE.

#include <gtest/gtest.h>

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

    /** The outcome of rerunAsNobodyWhenRoot. */
    struct OtherAccountRun
    {
        bool ran = false;      // false: not root; the caller runs the case itself
        bool skipped = false;  // the case could not be run as nobody; text says why
        bool passed = false;
        std::string text;      // the run's output, or why it was skipped
    };

    /** For failure paths that file permissions provoke, which the superuser passes: as root,
        runs the current test once more, alone, under the account nobody (a copy of this
        executable in a folder of its own, which nobody can reach wherever the build tree is)
        and gives its outcome. Not as root, ran is false. Use ZOR_RUN_AS_NOBODY_WHEN_ROOT. */
    OtherAccountRun rerunAsNobodyWhenRoot();
}

/** At the start of a test whose failure path needs permission bits that bind: as root, the
    test passes, fails or is skipped as its run under the account nobody does. */
#define ZOR_RUN_AS_NOBODY_WHEN_ROOT()                                                          \
    do                                                                                         \
    {                                                                                          \
        const auto zorOtherAccount = ::zor::test::rerunAsNobodyWhenRoot();                     \
        if (zorOtherAccount.ran)                                                               \
        {                                                                                      \
            if (zorOtherAccount.skipped)                                                       \
                GTEST_SKIP() << zorOtherAccount.text;                                          \
            EXPECT_TRUE (zorOtherAccount.passed) << "as nobody:\n" << zorOtherAccount.text;    \
            return;                                                                            \
        }                                                                                      \
    } while (false)
