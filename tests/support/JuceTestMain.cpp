// GoogleTest entry point for suites that need JUCE.
//
// The message manager lives on the test thread. The application-instance factory is set to
// return null before JUCE starts so that JUCE installs its X error handlers (a bare Xvfb
// otherwise kills the process on the first window). HOME and XDG_DATA_HOME point into a
// temporary folder so that no test ever writes into the real user's data. The new-version check
// is switched off.
//
// With ZOR_TEST_PRIVATE_DISPLAY=1 (ctest sets it for the suites that open windows) the process
// starts an Xvfb of its own (1600 x 1200) and uses it instead of DISPLAY: its pointer, keyboard
// focus and screen size are then the test's alone, whatever runs beside it and whatever display
// it was started with.

#include "framework/base/SystemLibraryLeaks.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ZOR_SYSTEM_LIBRARY_LEAK_FILTER

namespace
{
    juce::JUCEApplicationBase* createNoApplication() { return nullptr; }

    std::string makeSandboxHome()
    {
        char pattern[] = "/tmp/zor-test-home-XXXXXX";
        const char* made = mkdtemp (pattern);
        return made != nullptr ? std::string (made) : std::string ("/tmp");
    }

    /** An Xvfb for this process alone; it goes with the process, however that ends. */
    struct PrivateDisplay
    {
        pid_t server = -1;

        bool start()
        {
            int numberPipe[2];
            if (pipe2 (numberPipe, O_CLOEXEC) != 0)
                return false;

            server = fork();
            if (server == 0)
            {
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                dup2 (numberPipe[1], 3);  // -displayfd writes the display number there
                const int null = open ("/dev/null", O_RDWR);
                dup2 (null, 0);
                dup2 (null, 1);
                dup2 (null, 2);
                execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                        (char*) nullptr);
                _exit (127);
            }
            close (numberPipe[1]);

            std::string number;
            char c = 0;
            while (server > 0 && read (numberPipe[0], &c, 1) == 1 && c != '\n')
                number += c;
            close (numberPipe[0]);

            if (server <= 0 || number.empty())
            {
                stop();
                return false;
            }

            // The server answers once its socket is there.
            const auto socket = "/tmp/.X11-unix/X" + number;
            for (int i = 0; i < 100; ++i)
            {
                struct stat info {};
                if (stat (socket.c_str(), &info) == 0)
                {
                    setenv ("DISPLAY", (":" + number).c_str(), 1);
                    return true;
                }
                usleep (20000);
            }

            stop();
            return false;
        }

        void stop()
        {
            if (server > 0)
            {
                kill (server, SIGTERM);
                waitpid (server, nullptr, 0);
            }
            server = -1;
        }
    };

    bool isListingOnly (int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i)
            if (std::string (argv[i]) == "--gtest_list_tests")
                return true;
        return false;
    }
}

int main (int argc, char** argv)
{
    vq::keepSystemLibrariesLoaded();

    const auto sandbox = makeSandboxHome();
    setenv ("HOME", sandbox.c_str(), 1);
    const auto dataHome = sandbox + "/.local/share";
    setenv ("XDG_DATA_HOME", dataHome.c_str(), 1);

    // No test starts a new-version check against a build's update service unless it turns the
    // switch on itself (the update tests do, against their own local server).
    setenv ("ZOR_UPDATE_CHECK", "0", 0);

    PrivateDisplay display;
    if (const char* wanted = std::getenv ("ZOR_TEST_PRIVATE_DISPLAY");
        wanted != nullptr && std::string (wanted) == "1" && ! isListingOnly (argc, argv) && ! display.start())
        std::fprintf (stderr, "tests: no Xvfb of this test's own could be started; using DISPLAY=%s\n",
                      std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");

    juce::JUCEApplicationBase::createInstance = &createNoApplication;

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    juce::File (sandbox).deleteRecursively();
    display.stop();
    return result;
}
