/*
 * Starts and stops the standalone program. Start-up takes the per-account lock first, then begins
 * watching for quit signals, then opens the window; if another instance holds the lock, it asks to
 * quit before the other two exist. A quit signal and the close button end in the same quit
 * request. The destructor takes these objects down, so shutdown() has nothing to do.
 */
#include "standalone/PluginStandaloneApplication.h"

#include "standalone/InstanceLock.h"
#include "standalone/PluginStandaloneWindow.h"
#include "standalone/QuitSignals.h"
#include "standalone/StandalonePaths.h"

#include "ZorBuildConfig.h"

#include <cstdio>

namespace vq
{
    PluginStandaloneApplication::PluginStandaloneApplication() = default;

    // The window's destructor saves "standalone.xml"; it runs here, after JUCE's shutdown. The
    // lock goes last, once everything is saved.
    PluginStandaloneApplication::~PluginStandaloneApplication()
    {
        // The watcher goes first, as its timer's callback uses the window.
        quitSignals.reset();
        window.reset();
        instanceLock.reset();
    }

    const juce::String PluginStandaloneApplication::getApplicationName() { return "Zor TVX"; }
    const juce::String PluginStandaloneApplication::getApplicationVersion() { return ZOR_VERSION_STRING; }
    bool PluginStandaloneApplication::moreThanOneInstanceAllowed() { return true; }

    void PluginStandaloneApplication::initialise (const juce::String&)
    {
        const auto name = getApplicationName();
        instanceLock = std::make_unique<InstanceLock> (InstanceLock::getLockFile (name, getStandaloneUserDataFolder()));

        switch (instanceLock->getState())
        {
            case InstanceLock::State::heldElsewhere:
                std::fprintf (stderr, "%s is already running\n", name.toRawUTF8());
                std::fflush (stderr);
                setApplicationReturnValue (1);
                // quit() only asks the message loop to end, so the return is needed; with no
                // window made, the destructor has nothing to write over the running instance's
                // settings.
                quit();
                return;

            case InstanceLock::State::unavailable:
                // Without a lock file the program still runs; it only cannot tell another
                // instance of this account apart.
                std::fprintf (stderr, "%s: no single-instance lock (%s)\n", name.toRawUTF8(),
                              instanceLock->getProblem().toRawUTF8());
                break;

            case InstanceLock::State::acquired:
                break;
        }

        quitSignals = std::make_unique<QuitSignalWatcher> ([this] { quitAsCloseButtonDoes_(); });
        window = std::make_unique<PluginStandaloneWindow> (name, juce::Colours::lightblue);
        window->setVisible (true);
    }

    void PluginStandaloneApplication::shutdown() {}
    void PluginStandaloneApplication::anotherInstanceStarted (const juce::String&) {}

    void PluginStandaloneApplication::quitAsCloseButtonDoes_()
    {
        // The window pointer stays null until initialise() has built the window, so a request
        // before then quits directly.
        if (window != nullptr)
            window->closeButtonPressed();
        else
            quit();
    }
}
