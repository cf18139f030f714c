// The single-instance lock of the standalone application: taken in the user data folder, so
// that two processes of one account that would work in one folder are refused whatever their
// runtime folders, while processes with folders of their own run side by side.

#include "standalone/InstanceLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using State = vq::InstanceLock::State;

    /** The state a second process gets for the lock of dataFolder with its own runtime folder. */
    int stateInAnotherProcess (const juce::File& dataFolder, const juce::File& runtimeFolder)
    {
        const pid_t child = ::fork();

        if (child == 0)
        {
            ::setenv ("XDG_RUNTIME_DIR", runtimeFolder.getFullPathName().toRawUTF8(), 1);
            const vq::InstanceLock lock (vq::InstanceLock::getLockFile ("Zor TVX", dataFolder));
            ::_exit ((int) lock.getState());
        }

        int status = 0;
        if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
            return -1;

        return WEXITSTATUS (status);
    }
}

TEST (InstanceLock, IsTakenInTheDataFolderWhateverTheRuntimeFolder)
{
    zor::test::TempFolder folder;
    const auto data = folder.getChildFile ("data/Quenvale/Zor TVX");
    const auto otherData = folder.getChildFile ("other/Quenvale/Zor TVX");
    const auto runtime = folder.getChildFile ("runtime"), otherRuntime = folder.getChildFile ("ssh-runtime");
    ASSERT_TRUE (runtime.createDirectory() && otherRuntime.createDirectory());
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    ::chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700);

    zor::test::ScopedEnvironment session ("XDG_RUNTIME_DIR", runtime.getFullPathName());
    const auto lockFile = vq::InstanceLock::getLockFile ("Zor TVX", data);
    EXPECT_EQ (lockFile, data.getChildFile ("Zor TVX.lock"));
    EXPECT_TRUE (data.isDirectory());   // made when missing

    vq::InstanceLock running (lockFile);
    ASSERT_EQ (running.getState(), State::acquired) << running.getProblem();

    struct Case { const char* what; juce::File data, runtime; State expected; };
    const Case cases[] = {
        { "same data folder, same runtime folder", data, runtime, State::heldElsewhere },
        { "same data folder, another runtime folder (an ssh -X session)", data, otherRuntime, State::heldElsewhere },
        { "another data folder (another account, or its own XDG_DATA_HOME)", otherData, runtime, State::acquired },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (stateInAnotherProcess (c.data, c.runtime), (int) c.expected);
    }

    EXPECT_FALSE (runtime.getChildFile ("Zor TVX.lock").exists());
}

TEST (InstanceLock, GoesWithItsHolder)
{
    zor::test::TempFolder folder;
    const auto data = folder.getChildFile ("Zor TVX");
    {
        vq::InstanceLock first (vq::InstanceLock::getLockFile ("Zor TVX", data));
        ASSERT_EQ (first.getState(), State::acquired) << first.getProblem();
        EXPECT_EQ (stateInAnotherProcess (data, folder.getFile()), (int) State::heldElsewhere);
    }

    EXPECT_EQ (stateInAnotherProcess (data, folder.getFile()), (int) State::acquired);
}
