// zor_standalone_probe: the outside world of the standalone application in the end-to-end
// test. It writes and checks "standalone.xml", waits for the window and closes it the way a
// window manager does, and, as a JACK client of its own, plays sines into the application and
// records what comes back, comparing the level with the equaliser model's response curve.
//
//     zor_standalone_probe write-settings <standalone.xml> <setting> <x> <y>
//     zor_standalone_probe check-settings <standalone.xml> <setting> <x> <y>
//     zor_standalone_probe wait-window <timeout ms> [<x> <y>]     prints "shown-after-ms <n>"
//     zor_standalone_probe close-window
//     zor_standalone_probe move-window <x> <y>                    moves it as a user dragging it
//     zor_standalone_probe measure <setting> [<in 1> <in 2> <out 1> <out 2>]
//         (the JACK ports of the program under test; the application's by default)
//     zor_standalone_probe rss <pid>                               prints "rss-kib <n>"
//     zor_standalone_probe hold-display                            until killed (see holdDisplay)
//     zor_standalone_probe launch <app> <settle ms>                starts the app, prints
//         "launch-to-window-ms <n>" and, after settling, "rss-kib <n>"; then closes it
//     zor_standalone_probe grab-window <png>                       writes the window's pixels
//         as a PNG and prints "window <width> <height>"
//
// Settings are named "a" and "b" (see settingsFor). Exit status 0 means the check held.

#include "e2e/EqualiserSettings.h"
#include "support/SineAmplitude.h"
#include "framework/base/SystemLibraryLeaks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#include <vector>

ZOR_SYSTEM_LIBRARY_LEAK_FILTER

namespace
{
    using zor::test::Setting;
    using zor::test::effectWith;
    using zor::test::expectedCurve;
    using zor::test::settingsFor;

    int failWith (const juce::String& message)
    {
        std::fprintf (stderr, "probe: %s\n", message.toRawUTF8());
        return 1;
    }

    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (file, o);
    }

    //==============================================================================
    int writeSettings (const juce::File& file, const Setting& setting, int x, int y)
    {
        file.getParentDirectory().createDirectory();
        auto settings = openSettings (file);

        // The processor state as the host state of the core: the setup document.
        const auto block = zor::test::hostStateFor (setting);
        settings->setValue ("filterState", block.toBase64Encoding());

        juce::XmlElement audio ("DEVICESETUP");
        audio.setAttribute ("deviceType", "JACK");
        audio.setAttribute ("audioOutputDeviceName", "system");
        audio.setAttribute ("audioInputDeviceName", "system");
        audio.setAttribute ("audioDeviceRate", 48000.0);
        audio.setAttribute ("audioDeviceBufferSize", 512);
        settings->setValue ("audioSetup", &audio);
        settings->setValue ("windowX", x);
        settings->setValue ("windowY", y);
        return settings->save() ? 0 : failWith ("cannot write " + file.getFullPathName());
    }

    int checkSettings (const juce::File& file, const Setting& setting, int x, int y)
    {
        if (! file.existsAsFile())
            return failWith (file.getFullPathName() + " was not written");

        auto settings = openSettings (file);

        for (const auto* key : { "windowMaximised", "windowX", "windowY", "audioSetup", "filterState" })
            if (! settings->containsKey (key))
                return failWith (juce::String ("standalone.xml lacks \"") + key + "\"");

        if (settings->getIntValue ("windowX") != x || settings->getIntValue ("windowY") != y)
            return failWith ("window saved at " + settings->getValue ("windowX") + ", " + settings->getValue ("windowY")
                             + " instead of " + juce::String (x) + ", " + juce::String (y));

        auto audio = settings->getXmlValue ("audioSetup");
        if (audio == nullptr || audio->getStringAttribute ("deviceType") != "JACK")
            return failWith ("the audio set-up was not kept");

        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (settings->getValue ("filterState")))
            return failWith ("filterState is no base-64 block");

        auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto* effectState = state != nullptr ? state->getChildByName ("effect") : nullptr;
        if (effectState == nullptr)
            return failWith ("filterState holds no setup document");

        auto expected = effectWith (setting);
        auto saved = effectWith ({});
        if (saved->loadFromXml (*effectState, 0).failed())
            return failWith ("filterState does not load");

        for (int i = 0; i < expected->getNumParameters(); ++i)
        {
            const auto* want = expected->getParameter (i);
            const auto* got = saved->findParameter (want->getName());
            if (std::abs (got->getValue() - want->getValue()) > 1.0e-4f)
                return failWith ("saved " + want->getName() + " is " + juce::String (got->getValue()) + ", not " + juce::String (want->getValue()));
        }

        return 0;
    }

    //==============================================================================
    /** Windows of the application come and go while the probe looks at them: a request about
        one that just went is no reason to stop (Xlib's default handler exits the process). */
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    /** The application's top-level window (titled "Zor TVX"), when it is viewable. */
    Window findWindow (Display* display)
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XTextProperty name {};
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                XWindowAttributes attributes {};
                if (juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == "Zor TVX"
                    && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                    found = children[i];
                XFree (name.value);
            }
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    int waitWindow (int timeoutMs, bool checkPosition, int x, int y)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return failWith ("no X display");

        const auto start = std::chrono::steady_clock::now();
        Window window = 0;

        while (window == 0 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds (timeoutMs))
        {
            window = findWindow (display);
            if (window == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        int result = 0;

        if (window == 0)
        {
            result = failWith ("no window within " + juce::String (timeoutMs) + " ms");
        }
        else
        {
            std::printf ("shown-after-ms %lld\n", (long long) elapsed);
            int wx = 0, wy = 0;
            Window child;

            // The window is mapped first and moved to its place right after.
            for (int attempt = 0; attempt < 300; ++attempt)
            {
                XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &wx, &wy, &child);
                if (! checkPosition || (wx == x && wy == y))
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            if (checkPosition && (wx != x || wy != y))
                result = failWith ("window at " + juce::String (wx) + ", " + juce::String (wy) + " instead of "
                                   + juce::String (x) + ", " + juce::String (y));
        }

        XCloseDisplay (display);
        return result;
    }

    /** A bare X server knows none of the window-manager atoms until some client names them,
        and it forgets them again whenever its last client leaves. JUCE only looks them up, so
        without them its windows accept no close request. This keeps them named, and the
        server up, for the whole test, as a desktop session does. */
    int holdDisplay()
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return failWith ("no X display");

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
            XInternAtom (display, name, False);

        XSync (display, False);
        std::printf ("holding\n");
        std::fflush (stdout);

        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }

    /** Opens the display and finds the program's window in it. On failure says what is
        missing ("no window to <purpose>"), leaves nothing open and returns the failure code. */
    int openWindow (Display*& display, Window& window, const char* purpose)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return failWith ("no X display");

        window = findWindow (display);
        if (window == 0)
        {
            XCloseDisplay (display);
            display = nullptr;
            return failWith (juce::String ("no window to ") + purpose);
        }
        return 0;
    }

    int closeWindow()
    {
        Display* display = nullptr;
        Window window = 0;
        if (const int failed = openWindow (display, window, "close"))
            return failed;

        // What a window manager sends when the user clicks the close button.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
        XCloseDisplay (display);
        return 0;
    }

    /** Moves the window and waits until the server reports it at its new place. */
    int moveWindow (int x, int y)
    {
        Display* display = nullptr;
        Window window = 0;
        if (const int failed = openWindow (display, window, "move"))
            return failed;

        XMoveWindow (display, window, x, y);
        XSync (display, False);

        int wx = 0, wy = 0;
        Window child;

        for (int attempt = 0; attempt < 300 && (wx != x || wy != y); ++attempt)
        {
            XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &wx, &wy, &child);
            if (wx != x || wy != y)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        XCloseDisplay (display);

        if (wx != x || wy != y)
            return failWith ("window at " + juce::String (wx) + ", " + juce::String (wy) + " after moving it");

        return 0;
    }

    //==============================================================================
    /** Plays one sine on both outputs and records the first input, in the JACK callback. */
    struct Recorder
    {
        jack_client_t* client = nullptr;
        jack_port_t* outs[2] {};
        jack_port_t* ins[2] {};
        std::vector<float> recording;
        std::atomic<int> written { 0 };
        std::atomic<bool> running { false };
        std::atomic<double> frequency { 1000.0 };
        double rate = 48000.0, amplitude = 0.05;
        std::atomic<juce::int64> phase { 0 };
        // Periods lost or late anywhere in the graph: the server's xrun reports, and cycles of
        // ours that do not follow the one before (a period this client was not called for).
        std::atomic<int> xruns { 0 }, skippedCycles { 0 };
        jack_nframes_t nextCycleStart = 0;
        bool cycleSeen = false;

        static int xrun (void* arg)
        {
            ++static_cast<Recorder*> (arg)->xruns;
            return 0;
        }

        static int process (jack_nframes_t frames, void* arg)
        {
            auto& self = *static_cast<Recorder*> (arg);
            const jack_nframes_t cycleStart = jack_last_frame_time (self.client);
            if (self.cycleSeen && cycleStart != self.nextCycleStart)
                ++self.skippedCycles;
            self.cycleSeen = true;
            self.nextCycleStart = cycleStart + frames;

            auto* out0 = static_cast<float*> (jack_port_get_buffer (self.outs[0], frames));
            auto* out1 = static_cast<float*> (jack_port_get_buffer (self.outs[1], frames));
            const auto* in0 = static_cast<const float*> (jack_port_get_buffer (self.ins[0], frames));
            const bool on = self.running.load();
            const double f = self.frequency.load();
            int at = self.written.load();
            juce::int64 n = self.phase.load();

            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                const float s = on ? (float) (self.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) n++ / self.rate)) : 0.0f;
                out0[i] = out1[i] = s;

                if (on && at < (int) self.recording.size())
                    self.recording[(size_t) at++] = in0[i];
            }

            if (on)
            {
                self.written.store (at);
                self.phase.store (n);
            }
            return 0;
        }
    };

    /** The JACK ports of the program under test: its two inputs, then its two outputs. */
    using Targets = std::vector<juce::String>;

    int measure (const Setting& setting, const Targets& targets)
    {
        Recorder recorder;
        jack_status_t status {};
        recorder.client = jack_client_open ("zor-probe", JackNoStartServer, &status);
        if (recorder.client == nullptr)
            return failWith ("cannot reach the JACK server");

        recorder.rate = jack_get_sample_rate (recorder.client);
        recorder.outs[0] = jack_port_register (recorder.client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recorder.outs[1] = jack_port_register (recorder.client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recorder.ins[0] = jack_port_register (recorder.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recorder.ins[1] = jack_port_register (recorder.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recorder.recording.resize ((size_t) (recorder.rate * 0.8));
        jack_set_process_callback (recorder.client, &Recorder::process, &recorder);
        jack_set_xrun_callback (recorder.client, &Recorder::xrun, &recorder);

        if (jack_activate (recorder.client) != 0)
            return failWith ("cannot activate the JACK client");

        // The application's ports appear once its device is open.
        const std::pair<juce::String, juce::String> links[] = {
            { "zor-probe:out_1", targets[0] }, { "zor-probe:out_2", targets[1] },
            { targets[2], "zor-probe:in_1" }, { targets[3], "zor-probe:in_2" },
        };
        bool connected = false;

        for (int attempt = 0; attempt < 300 && ! connected; ++attempt)
        {
            connected = true;

            for (const auto& [from, to] : links)
            {
                const int error = jack_connect (recorder.client, from.toRawUTF8(), to.toRawUTF8());
                connected = connected && (error == 0 || error == EEXIST);
            }

            if (! connected)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        if (! connected)
        {
            jack_client_close (recorder.client);
            return failWith ("the application's JACK ports did not appear");
        }

        constexpr int points = 256;
        const auto curve = expectedCurve (setting, recorder.rate, points);
        if (curve.empty())
            return failWith ("the equaliser model is not part of this build");

        int failures = 0;
        // A period dropped or late on a loaded machine leaves a gap in the recorded sine, which
        // reads as a lower level: such a measurement is made again (a level that is wrong
        // without a lost period still fails).
        constexpr int attemptsPerFrequency = 6;

        for (const int index : { 100, 130, 160, 190, 215, 235 })
        {
            const double frequency = 22.0 * std::pow (909.0909, index / (double) points);

            for (int attempt = 1;; ++attempt)
            {
                const int xrunsBefore = recorder.xruns.load(), skippedBefore = recorder.skippedCycles.load();
                recorder.frequency.store (frequency);
                recorder.phase.store (0);
                recorder.written.store (0);
                recorder.running.store (true);

                const auto started = std::chrono::steady_clock::now();

                while (recorder.written.load() < (int) recorder.recording.size()
                       && std::chrono::steady_clock::now() - started < std::chrono::seconds (10))
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

                recorder.running.store (false);
                std::this_thread::sleep_for (std::chrono::milliseconds (60));  // lets a callback in flight finish

                if (recorder.written.load() < (int) recorder.recording.size())
                {
                    jack_client_close (recorder.client);
                    return failWith ("the JACK server stopped calling");
                }

                const int lost = recorder.xruns.load() - xrunsBefore, skipped = recorder.skippedCycles.load() - skippedBefore;
                if (lost == 0 && skipped == 0)
                    break;

                std::printf ("%8.1f Hz: %d xrun(s), %d skipped cycle(s) of ours while recording: measuring again\n",
                             frequency, lost, skipped);
                if (attempt == attemptsPerFrequency)
                {
                    jack_client_close (recorder.client);
                    return failWith ("the JACK server lost periods in each of " + juce::String (attemptsPerFrequency)
                                     + " measurements at " + juce::String (frequency, 1) + " Hz");
                }
            }

            // The second half: well after the round trip through both clients.
            const int half = (int) recorder.recording.size() / 2;
            const int periods = (int) std::floor (half * frequency / recorder.rate);
            const int n = (int) std::round (periods * recorder.rate / frequency);
            const double level = 20.0 * std::log10 (juce::jmax (1.0e-9, zor::test::sineAmplitudeAt (recorder.recording.data() + recorder.recording.size() - (size_t) n, n,
                                                                                  frequency, recorder.rate) / recorder.amplitude));
            const bool ok = std::abs (level - curve[(size_t) index]) <= 0.5;
            std::printf ("%8.1f Hz: measured %+6.2f dB, curve %+6.2f dB%s\n", frequency, level, curve[(size_t) index], ok ? "" : "  <- off");
            failures += ok ? 0 : 1;
        }

        jack_client_close (recorder.client);
        return failures == 0 ? 0 : failWith (juce::String (failures) + " frequencies off the curve");
    }

    int residentKib (int pid)
    {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();

        for (const auto& line : juce::StringArray::fromLines (status))
            if (line.startsWith ("VmRSS:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

        return -1;
    }

    /** Times one start of the application up to its window being shown, then reads its
        resident memory once it has settled, and closes it as the user would. */
    int launch (const juce::String& app, int settleMs)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return failWith ("no X display");

        // The window of a previous start may still be going away.
        for (int i = 0; i < 500 && findWindow (display) != 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (findWindow (display) != 0)
            return failWith ("a window of the application is already open");

        const auto path = app.toStdString();
        char* argv[] = { const_cast<char*> (path.c_str()), nullptr };
        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();

        if (posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            return failWith ("cannot start " + app);

        Window window = 0;
        while (window == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds (30))
        {
            window = findWindow (display);
            if (window == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        const auto shown = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        XCloseDisplay (display);

        if (window == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            return failWith ("no window within 30 s");
        }

        std::printf ("launch-to-window-ms %.1f\n", shown);
        std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
        std::printf ("rss-kib %d\n", residentKib ((int) pid));
        std::fflush (stdout);

        closeWindow();

        for (int i = 0; i < 200; ++i)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
                return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? 0 : failWith ("the application failed on closing");
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        return failWith ("the application did not quit");
    }

    /** Reads the window's pixels from the server as the user sees them and writes them as a
        PNG. */
    int grabWindow (const juce::File& png)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return failWith ("no X display");

        const Window window = findWindow (display);
        XWindowAttributes attributes {};

        if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        {
            XCloseDisplay (display);
            return failWith ("no window to grab");
        }

        XImage* pixels = XGetImage (display, window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height,
                                    AllPlanes, ZPixmap);

        if (pixels == nullptr)
        {
            XCloseDisplay (display);
            return failWith ("the window's pixels cannot be read");
        }

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return (juce::uint8) 0;
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            const auto maximum = mask >> shift;
            return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
        };

        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                image.setPixelAt (x, y, juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                      channel (pixel, pixels->blue_mask)));
            }

        XDestroyImage (pixels);
        XCloseDisplay (display);

        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat format;

        if (! out.openedOk() || ! format.writeImageToStream (image, out))
            return failWith ("cannot write " + png.getFullPathName());

        std::printf ("window %d %d\n", attributes.width, attributes.height);
        return 0;
    }

    int printResidentMemory (int pid)
    {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();

        for (const auto& line : juce::StringArray::fromLines (status))
        {
            if (line.startsWith ("VmRSS:"))
            {
                std::printf ("rss-kib %d\n", line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue());
                return 0;
            }
        }

        return failWith ("no such process");
    }
}

int main (int argc, char* argv[])
{
    vq::keepSystemLibrariesLoaded();
    const juce::StringArray args (argv + 1, argc - 1);
    const auto command = args[0];
    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (&ignoreXError);

    auto settingArgument = [&] (int i, Setting& setting) {
        setting = settingsFor (args[i]);
        return ! setting.empty();
    };

    Setting setting;

    if (command == "write-settings" && args.size() == 5 && settingArgument (2, setting))
        return writeSettings (juce::File (args[1]), setting, args[3].getIntValue(), args[4].getIntValue());

    if (command == "check-settings" && args.size() == 5 && settingArgument (2, setting))
        return checkSettings (juce::File (args[1]), setting, args[3].getIntValue(), args[4].getIntValue());

    if (command == "wait-window" && (args.size() == 2 || args.size() == 4))
        return waitWindow (args[1].getIntValue(), args.size() == 4, args[2].getIntValue(), args[3].getIntValue());

    if (command == "close-window" && args.size() == 1)
        return closeWindow();

    if (command == "move-window" && args.size() == 3)
        return moveWindow (args[1].getIntValue(), args[2].getIntValue());

    if (command == "measure" && (args.size() == 2 || args.size() == 6) && settingArgument (1, setting))
        return measure (setting, args.size() == 6 ? Targets { args[2], args[3], args[4], args[5] }
                                                  : Targets { "Zor TVX:in_1", "Zor TVX:in_2", "Zor TVX:out_1", "Zor TVX:out_2" });

    if (command == "hold-display" && args.size() == 1)
        return holdDisplay();

    if (command == "launch" && args.size() == 3)
        return launch (args[1], args[2].getIntValue());

    if (command == "grab-window" && args.size() == 2)
        return grabWindow (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    if (command == "rss" && args.size() == 2)
        return printResidentMemory (args[1].getIntValue());

    return failWith ("usage: see the head of StandaloneProbe.cpp");
}
