#include "PlainTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZOR_SOURCE_DIR
 #define ZOR_SOURCE_DIR "."
#endif
#ifndef ZOR_BINARY_DIR
 #define ZOR_BINARY_DIR "."
#endif

namespace zor::test
{
    ScratchDirectory::ScratchDirectory()
    {
        std::random_device rd;
        std::mt19937_64 gen (rd());
        const auto base = std::filesystem::temp_directory_path();

        for (;;)
        {
            auto candidate = base / ("zor-test-" + std::to_string (gen()));
            std::error_code ec;
            if (std::filesystem::create_directory (candidate, ec))
            {
                root = candidate;
                return;
            }
        }
    }

    ScratchDirectory::~ScratchDirectory()
    {
        std::error_code ec;
        std::filesystem::remove_all (root, ec);
    }

    std::filesystem::path sourceDir()
    {
        if (const char* env = std::getenv ("ZOR_SOURCE_DIR"))
            return env;
        return ZOR_SOURCE_DIR;
    }

    std::filesystem::path binaryDir()
    {
        if (const char* env = std::getenv ("ZOR_BINARY_DIR"))
            return env;
        return ZOR_BINARY_DIR;
    }

    OtherAccountRun rerunAsNobodyWhenRoot()
    {
        OtherAccountRun run;
        if (geteuid() != 0)
            return run;

        run.ran = true;
        const auto skip = [&run] (std::string why)
        {
            run.skipped = true;
            run.text = "as root, permission bits do not stop this process, and " + why;
            return run;
        };

        const passwd* nobody = getpwnam ("nobody");
        if (nobody == nullptr)
            return skip ("there is no account nobody to run the case");
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();

        // A copy of the executable in a folder nobody may enter.
        char pattern[] = "/tmp/zor-nobody-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return skip ("no folder could be made for a copy of the test executable");
        const std::filesystem::path folder (pattern);
        const auto copy = folder / "test";
        std::error_code ec;
        std::filesystem::permissions (folder, std::filesystem::perms (0755), ec);
        std::filesystem::copy_file ("/proc/self/exe", copy, ec);
        if (! ec)
            std::filesystem::permissions (copy, std::filesystem::perms (0755), ec);
        if (ec)
        {
            std::filesystem::remove_all (folder, ec);
            return skip ("the test executable could not be copied for nobody: " + ec.message());
        }

        const std::string path = copy.string();
        std::vector<char*> argv { const_cast<char*> (path.c_str()), const_cast<char*> (filter.c_str()),
                                  const_cast<char*> ("--gtest_color=no"), nullptr };
        int output[2];
        if (pipe2 (output, O_CLOEXEC) != 0)
        {
            std::filesystem::remove_all (folder, ec);
            return skip ("no pipe for the run's output");
        }

        const pid_t child = fork();
        if (child == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            dup2 (output[1], 1);
            dup2 (output[1], 2);
            if (setgroups (0, nullptr) != 0 || setgid (gid) != 0 || setuid (uid) != 0)
                _exit (125);
            execv (argv[0], argv.data());
            _exit (126);
        }
        close (output[1]);

        std::string text;
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read (output[0], buffer, sizeof buffer);
            if (n > 0)
                text.append (buffer, (size_t) n);
            else if (n == 0 || errno != EINTR)
                break;
        }
        close (output[0]);

        int status = 0;
        while (child > 0 && waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        std::filesystem::remove_all (folder, ec);

        if (child < 0)
            return skip ("the run under nobody could not be started");
        const int code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        if (code == 125)
            return skip ("this process could not change to the account nobody");
        if (code == 126)
            return skip ("nobody could not run the copy of the test executable");

        run.text = text;
        if (text.find ("[  SKIPPED ] 1 test") != std::string::npos)
        {
            run.skipped = true;
            run.text = "skipped as nobody:\n" + text;
        }
        run.passed = code == 0 && text.find ("[  PASSED  ] 1 test.") != std::string::npos;
        return run;
    }
}
