// zor_plugin_host: a small plug-in host of ours on JUCE's own VST3 and LV2 hosting, for the
// plug-in tests (scripts/e2e-plugins.sh). Debian ships no headless VST3 host; the LV2 plug-in is
// also run by the lilv tools and jalv there.
//
//     zor_plugin_host check  <VST3|LV2> <bundle or URI> <LV2 folder or ->
//         loads the plug-in, checks its 25 parameters, sets the saved setting "a" through them
//         (host automation), plays sines through it and compares the levels with the model's
//         curve; saves the host state, restores it into a fresh instance and expects the same
//         output; opens and closes the editor when there is a display; prints what the audio
//         callback did (allocations, locks) inside the wrapper and our code.
//     zor_plugin_host failed <VST3|LV2> <bundle or URI> <LV2 folder or ->
//         the plug-in started without its shared data: it loads, has no parameters, outputs
//         silence and hands back the state it was given.
//     zor_plugin_host freewheel LV2 <URI> <LV2 folder>
//         offline rendering from the first block: 20 fresh instances in freewheel mode from
//         their first run(), each given the saved setting "a" through host automation in that
//         block, must render a fixed noise bit for bit as an instance that had the setting in
//         place (as its host state) before its first block.
//     zor_plugin_host sine-wav <file> <frequency> <seconds>       writes a stereo sine (48 kHz)
//     zor_plugin_host wav-level <in> <out> <frequency> <setting>  compares the level of out
//         against in with the model's curve ("default" for the default setting)
//     zor_plugin_host lv2-state <folder> <URI> <setting>          writes a state folder that
//         jalv loads (-l) with the host state of the setting
//     zor_plugin_host save-session <VST3|LV2> <bundle or URI> <LV2 folder or -> <file>
//         sets the saved setting "a" through the host parameters, its stepped ones a little off
//         their steps as a continuous control leaves them, and writes the host state to file
//     zor_plugin_host session <VST3|LV2> <bundle or URI> <LV2 folder or -> <file>
//         loads a host state that save-session wrote (with an older build) into a fresh
//         instance: it sounds as setting "a" set through the host parameters does now
//     zor_plugin_host dialog <VST3|LV2> <bundle or URI> <LV2 folder or -> <save-as|preset-menu>
//         under X: shows the editor on the desktop, clicks SAVE AS (the name request opens) or the
//         preset menu button (the menu opens) in the plug-in's panel through the X server, closes
//         the editor from the host while the dialog is open (the dialog must leave the desktop),
//         deletes the plug-in, stops JUCE and expects the module unmapped and no thread left.
//         Fails when the host's thread does not come back from the plug-in (a nested loop).
//         Exit status 77: no usable display.
//
// Exit status 0: the check held; 1: it failed.

#include "e2e/EqualiserSettings.h"
#include "support/RealtimeGuard.h"
#include "support/SineAmplitude.h"
#include "support/TestSupport.h"
#include "framework/base/SystemLibraryLeaks.h"
#include "product/Core.h"
#include "plugins/HostWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

ZOR_SYSTEM_LIBRARY_LEAK_FILTER

namespace
{
    /** Set while the plug-in formats are made (see opendir below). */
    std::atomic<bool> lv2DefaultFoldersHidden { false };
}

/** JUCE's LV2 hosting loads every bundle of its default folders (~/.lv2, /usr/lib/lv2,
    /usr/local/lib/lv2 and the lib64 ones) into its lilv world when the format is made, before
    a host can give its own search path: the test would meet whatever LV2 plug-ins the machine
    has (an installed copy of ours among them), and lilv, making its plug-in classes again for
    the search path, loses the second copy of every class those bundles declare. While
    the formats are made, this host's opendir finds no folder, so the host sees only the folder it
    is given (checked after the search). */
extern "C" DIR* opendir (const char* name)
{
    using Fn = DIR* (*) (const char*);
    static const auto real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "opendir"));

    if (lv2DefaultFoldersHidden.load() || real == nullptr)
    {
        errno = ENOENT;
        return nullptr;
    }

    return real (name);
}

/** The product factories the framework calls back (the host uses the product's parameter list):
    named here so that the linker takes them from the product library; see app/Main.cpp. */
struct HostProductFactories
{
    juce::AudioProcessor* (JUCE_CALLTYPE* processor)();
    vq::PluginSetup* (*setup)();
    vq::PluginResources* (*resources)();
};

extern const HostProductFactories zorHostProductFactories;
const HostProductFactories zorHostProductFactories { &createPluginFilter, &createPluginSetup, &createPluginResources };

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double amplitude = 0.05;
    constexpr int curvePoints = 256;
    const int measuredIndices[] = { 100, 130, 160, 190, 215, 235 };

    int failWith (const juce::String& message)
    {
        std::fprintf (stderr, "plugin-host: %s\n", message.toRawUTF8());
        return 1;
    }

    double frequencyOfIndex (int index) { return 22.0 * std::pow (909.0909, index / (double) curvePoints); }

    /** Level in dB of the sine at frequency in the last whole periods of the second half. */
    double levelOf (const float* samples, int count, double frequency, double sampleRate)
    {
        const int half = count / 2;
        const int periods = (int) std::floor (half * frequency / sampleRate);
        const int n = (int) std::round (periods * sampleRate / frequency);
        return 20.0 * std::log10 (juce::jmax (1.0e-9, zor::test::sineAmplitudeAt (samples + count - n, n, frequency, sampleRate)));
    }

    struct Host
    {
        juce::AudioPluginFormatManager formats;
        juce::String format, identifier;
        juce::PluginDescription description;
        juce::String problem;

        Host (const juce::String& formatName, const juce::String& pluginId, const juce::String& lv2Folder)
            : format (formatName), identifier (pluginId)
        {
            lv2DefaultFoldersHidden = true;
            formats.addDefaultFormats();
            lv2DefaultFoldersHidden = false;

            for (auto* f : formats.getFormats())
            {
                if (f->getName() != format)
                    continue;

                if (format == "LV2" && lv2Folder != "-")
                {
                    // The search path holds only the bundle under test: nothing else may be seen.
                    const auto seen = f->searchPathsForPlugins (juce::FileSearchPath (lv2Folder), false, false);

                    juce::StringArray others (seen);
                    others.removeString (identifier);

                    if (! others.isEmpty())
                    {
                        problem = "the LV2 host sees " + juce::String (others.size()) + " other plug-in(s) ("
                                + juce::StringArray (others.begin(), juce::jmin (others.size(), 3)).joinIntoString (", ")
                                + (others.size() > 3 ? ", ..." : "") + ") beside " + identifier + " in " + lv2Folder;
                        return;
                    }
                }

                juce::OwnedArray<juce::PluginDescription> found;
                f->findAllTypesForFile (found, identifier);

                if (! found.isEmpty())
                    description = *found.getFirst();
            }
        }

        bool found() const { return description.fileOrIdentifier.isNotEmpty(); }

        std::unique_ptr<juce::AudioPluginInstance> create()
        {
            juce::String error;
            auto instance = formats.createPluginInstance (description, rate, blockSize, error);

            if (instance == nullptr)
            {
                failWith ("cannot create " + identifier + ": " + error);
                return {};
            }

            instance->enableAllBuses();
            instance->setPlayConfigDetails (2, 2, rate, blockSize);
            instance->prepareToPlay (rate, blockSize);
            return instance;
        }
    };

    /** The processing side of the host: blocks of 512 frames, the realtime checks around every
        block after the first few. */
    struct Runner
    {
        juce::AudioPluginInstance& plugin;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        juce::int64 blocks = 0;
        std::size_t allocations = 0, locks = 0, other = 0;
        std::string firstViolations;

        void process()
        {
            zor::test::RealtimeScope scope (zor::test::RealtimeScope::OnViolation::record);
            plugin.processBlock (buffer, midi);
            scope.end();

            // The first blocks after preparing are the wrapper's warm-up.
            if (++blocks > 8)
            {
                allocations += scope.violations (zor::test::RealtimeScope::Kind::allocation)
                             + scope.violations (zor::test::RealtimeScope::Kind::deallocation);
                locks += scope.violations (zor::test::RealtimeScope::Kind::lock) + scope.violations (zor::test::RealtimeScope::Kind::wait);
                other += scope.violations (zor::test::RealtimeScope::Kind::sleep) + scope.violations (zor::test::RealtimeScope::Kind::io);

                if (firstViolations.empty() && scope.violations() > 0)
                    firstViolations = scope.describe();
            }
        }

        /** Silence for a while, letting the plug-in's message thread and the host's run, so that
            parameter changes and state loads reach the model and its glides settle. */
        void settle (int count = 60)
        {
            for (int i = 0; i < count; ++i)
            {
                buffer.clear();
                process();
                zor::test::pumpMessagesFor (5);
            }
        }

        /** Plays one sine of 0.8 s and returns the left output. */
        std::vector<float> playSine (double frequency)
        {
            const int total = (int) (rate * 0.8) / blockSize * blockSize;
            std::vector<float> out ((size_t) total);

            for (int start = 0; start < total; start += blockSize)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / rate));
                    buffer.setSample (0, i, s);
                    buffer.setSample (1, i, s);
                }

                process();
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize, out.begin() + start);
            }

            buffer.clear();
            for (int i = 0; i < 8; ++i)
                process();

            return out;
        }
    };

    /** Plays the measured sines and compares each level with the curve; returns the outputs. */
    int measure (Runner& runner, const std::vector<float>& curve, std::vector<std::vector<float>>& outputs)
    {
        int failures = 0;

        for (const int index : measuredIndices)
        {
            const double frequency = frequencyOfIndex (index);
            outputs.push_back (runner.playSine (frequency));
            const double level = levelOf (outputs.back().data(), (int) outputs.back().size(), frequency, rate) - 20.0 * std::log10 (amplitude);
            const bool ok = std::abs (level - curve[(size_t) index]) <= 0.5;
            std::printf ("%8.1f Hz: measured %+6.2f dB, curve %+6.2f dB%s\n", frequency, level, curve[(size_t) index], ok ? "" : "  <- off");
            failures += ok ? 0 : 1;
        }

        return failures;
    }

    /** The host parameter of one of ours. A VST3 host lists the processor's parameters in its
        order, JUCE's wrapper adding a "Bypass" of its own; JUCE's LV2 host lists those of the
        description by their URIs ("<plug-in URI>:ga<id>") and adds one for the "enabled" port. */
    juce::AudioProcessorParameter* findParameter (const Host& host, juce::AudioPluginInstance& plugin, const juce::String& id)
    {
        const auto& params = plugin.getParameters();

        if (host.format == "VST3")
            return params[Core::getAutomatedParameterIds().indexOf (id)];

        for (auto* p : params)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID().endsWith (":ga" + id))
                    return p;

        return nullptr;
    }

    /** Sets a setting as a host automates: the normalised values of the host parameters, each
        in a gesture; offStep moves the values of stepped parameters that far towards the next
        step (less than half a step keeps the step). */
    void automate (const Host& host, juce::AudioPluginInstance& plugin, const zor::test::Setting& setting, float offStep = 0.0f)
    {
        const auto effect = zor::test::effectWith (setting);

        for (const auto& [id, plain] : setting)
        {
            auto* source = effect->findParameter (id);
            const int values = source->getNumValues();
            auto value = source->getNormalisedValue();

            if (values >= 2)
                value = juce::jmin (1.0f, value + offStep / (float) (values - 1));

            auto* param = findParameter (host, plugin, id);
            param->beginChangeGesture();
            param->setValueNotifyingHost (value);
            param->endChangeGesture();
        }
    }

    int check (Host& host)
    {
        const auto setting = zor::test::settingsFor ("a");
        const auto curve = zor::test::expectedCurve (setting, rate, curvePoints);
        auto first = host.create();

        if (first == nullptr)
            return 1;

        const auto& params = first->getParameters();
        const auto& ids = Core::getAutomatedParameterIds();
        const auto findParameter = [&] (const juce::String& id) { return ::findParameter (host, *first, id); };

        if (params.size() != ids.size() && params.size() != ids.size() + 1)
            return failWith ("the plug-in shows " + juce::String (params.size()) + " parameters instead of " + juce::String (ids.size()));

        for (const auto& id : ids)
            if (findParameter (id) == nullptr)
                return failWith ("the plug-in shows no parameter for " + id);

        if (findParameter ("power")->getName (64) != "Power" || findParameter ("low_cut")->getName (64) != "Low Cut")
            return failWith ("the parameters are misnamed: " + findParameter ("power")->getName (64) + ", " + findParameter ("low_cut")->getName (64));

        // The values as the host shows them: the stepped ones with the setup's value texts at
        // step / (count - 1), the on/off ones as switches (an LV2 host only: VST3 has no such
        // flag), the others continuous.
        const auto defaults = zor::test::effectWith ({});
        int stepped = 0, switches = 0;

        for (const auto& id : ids)
        {
            const auto* source = defaults->findParameter (id);
            auto* param = findParameter (id);
            const int count = source->isDiscrete() ? source->getNumValues() : 0;
            const bool isSwitch = source->getTypeCode() == vq::Parameter::engineBoolType;

            if (count == 0)
            {
                if (param->isDiscrete())
                    return failWith (id + " is shown stepped, with " + juce::String (param->getNumSteps()) + " steps");
                continue;
            }

            if (! param->isDiscrete() || param->getNumSteps() != count)
                return failWith (id + " is not shown with its " + juce::String (count) + " steps (" + juce::String (param->getNumSteps()) + ")");

            if (host.format == "LV2" && param->isBoolean() != isSwitch)
                return failWith (id + (isSwitch ? " is not shown as a switch" : " is shown as a switch"));

            for (int i = 0; i < count; ++i)
            {
                juce::String text;
                source->getValueTextFor (i, text);
                const auto shown = param->getText ((float) i / (float) (count - 1), 64);

                if (shown != text)
                    return failWith (id + " shows \"" + shown + "\" for its value \"" + text + "\"");
            }

            ++(isSwitch ? switches : stepped);
        }

        std::printf ("%s: %d stepped parameters with their value texts, %d switches\n", host.format.toRawUTF8(), stepped, switches);

        std::printf ("%s: %d parameters shown, ours from \"%s\" to \"%s\", latency %d samples\n", host.format.toRawUTF8(), params.size(),
                     findParameter ("power")->getName (64).toRawUTF8(), findParameter ("low_cut")->getName (64).toRawUTF8(),
                     first->getLatencySamples());

        // The saved setting, set as a host automates: normalised values of the host parameters.
        Runner runner { *first };
        runner.settle (8);
        automate (host, *first, setting);
        runner.settle();
        std::vector<std::vector<float>> firstOutputs;
        int failures = measure (runner, curve, firstOutputs);

        juce::MemoryBlock state;
        first->getStateInformation (state);
        std::printf ("host state: %d bytes\n", (int) state.getSize());

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (first->createEditorIfNeeded());
            if (editor == nullptr)
                return failWith ("the plug-in has no editor");
            // On the desktop, as a host shows it: the wrapper then runs on the host's event loop.
            editor->addToDesktop (0);
            editor->setVisible (true);
            zor::test::pumpMessagesFor (300);
            std::printf ("editor: %d x %d\n", editor->getWidth(), editor->getHeight());
        }

        const auto firstRun = std::make_tuple (runner.allocations, runner.locks, runner.other, runner.blocks, runner.firstViolations);
        first.reset();

        // The saved state in a fresh instance gives the same output.
        auto second = host.create();
        if (second == nullptr)
            return 1;

        Runner again { *second };
        again.settle (8);
        second->setStateInformation (state.getData(), (int) state.getSize());
        again.settle();
        std::vector<std::vector<float>> secondOutputs;
        failures += measure (again, curve, secondOutputs);

        float largest = 0.0f;
        for (size_t i = 0; i < firstOutputs.size(); ++i)
            for (size_t j = 0; j < firstOutputs[i].size(); ++j)
                largest = juce::jmax (largest, std::abs (firstOutputs[i][j] - secondOutputs[i][j]));

        std::printf ("restored instance: largest difference %g\n", (double) largest);
        if (largest > 1.0e-5f)
            failures += failWith ("the restored instance does not sound the same");

        const auto& [allocations, locks, other, blocks, violations] = firstRun;
        std::printf ("audio callback over %lld blocks: %zu allocations or releases, %zu locks or waits, %zu sleeps or I/O%s%s\n",
                     (long long) (blocks + again.blocks), allocations + again.allocations, locks + again.locks, other + again.other,
                     violations.empty() && again.firstViolations.empty() ? "" : "; first seen: ",
                     (violations.empty() ? again.firstViolations : violations).c_str());

        return failures == 0 ? 0 : failWith (juce::String (failures) + " checks failed");
    }

    int saveSession (Host& host, const juce::File& file)
    {
        auto plugin = host.create();
        if (plugin == nullptr)
            return 1;

        Runner runner { *plugin };
        runner.settle (8);
        automate (host, *plugin, zor::test::settingsFor ("a"), 0.3f);
        runner.settle();

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return file.replaceWithData (state.getData(), state.getSize()) ? 0 : failWith ("cannot write " + file.getFullPathName());
    }

    /** A session saved by save-session sounds as the setting set now (curve and samples), and
        every host parameter reads the value the plug-in gives that setting now. */
    int loadSession (Host& host, const juce::File& file)
    {
        juce::MemoryBlock saved;
        if (! file.loadFileAsData (saved) || saved.isEmpty())
            return failWith ("cannot read " + file.getFullPathName());

        const auto setting = zor::test::settingsFor ("a");
        const auto curve = zor::test::expectedCurve (setting, rate, curvePoints);
        auto now = host.create();
        auto restored = host.create();
        if (now == nullptr || restored == nullptr)
            return 1;

        Runner nowRunner { *now }, restoredRunner { *restored };
        nowRunner.settle (8);
        automate (host, *now, setting);
        nowRunner.settle();
        restoredRunner.settle (8);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        restoredRunner.settle();

        int failures = 0;
        for (const auto& id : Core::getAutomatedParameterIds())
        {
            const float want = findParameter (host, *now, id)->getValue();
            const float got = findParameter (host, *restored, id)->getValue();
            if (std::abs (want - got) > 1.0e-6f)
                failures += failWith ("the session's " + id + " reads " + juce::String (got) + " instead of " + juce::String (want));
        }

        std::vector<std::vector<float>> nowOutputs, restoredOutputs;
        failures += measure (nowRunner, curve, nowOutputs);
        failures += measure (restoredRunner, curve, restoredOutputs);

        float largest = 0.0f;
        for (size_t i = 0; i < nowOutputs.size(); ++i)
            for (size_t j = 0; j < nowOutputs[i].size(); ++j)
                largest = juce::jmax (largest, std::abs (nowOutputs[i][j] - restoredOutputs[i][j]));

        std::printf ("%s session of an older build (%d bytes): largest difference %g\n", host.format.toRawUTF8(), (int) saved.getSize(), (double) largest);
        if (largest > 1.0e-5f)
            failures += failWith ("the older session does not sound as the setting does now");

        return failures == 0 ? 0 : failWith (juce::String (failures) + " checks failed");
    }

    int failed (Host& host)
    {
        auto plugin = host.create();
        if (plugin == nullptr)
            return 1;

        // A VST3 host asks the processor for its parameters: only the wrapper's bypass is left.
        // An LV2 host reads them from the plug-in's description, written when it was built.
        const auto& params = plugin->getParameters();
        const bool onlyWrapperBypass = params.size() == 1 && params.getFirst()->getName (64) == "Bypass";

        if (host.format == "VST3" && ! params.isEmpty() && ! onlyWrapperBypass)
            return failWith ("the plug-in without its data shows " + juce::String (plugin->getParameters().size()) + " parameters");

        Runner runner { *plugin };
        runner.settle (8);
        const auto out = runner.playSine (1000.0);
        float peak = 0.0f;
        for (auto s : out)
            peak = juce::jmax (peak, std::abs (s));

        if (peak != 0.0f)
            return failWith ("the failed-load processor is not silent (peak " + juce::String (peak) + ")");

        // A session saved while the plug-in is broken keeps the state it had: the host's own
        // form of a state holding our setup document comes back holding the same bytes.
        const auto ours = zor::test::hostStateFor (zor::test::settingsFor ("a"));
        const auto encoded = ours.toBase64Encoding();
        juce::MemoryBlock given, after;

        if (host.format == "VST3")
        {
            juce::XmlElement xml ("VST3PluginState");
            xml.createNewChildElement ("IComponent")->addTextElement (encoded);
            juce::AudioProcessor::copyXmlToBinary (xml, given);
        }
        else
        {
            const auto uri = host.identifier;
            const auto text = juce::String ("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                            "<" + uri + "/savedState> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                            "  <http://lv2plug.in/ns/lv2core#appliesTo> <" + uri + "> ;\n"
                                            "  state:state [ <" + uri + ":StateString> \"" + encoded + "\" ] .\n");
            given.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);  // with its terminating zero
        }

        plugin->setStateInformation (given.getData(), (int) given.getSize());
        runner.settle (4);
        plugin->getStateInformation (after);

        const auto kept = [&]
        {
            if (host.format != "VST3")
                return after.toString().contains (encoded);

            auto xml = juce::AudioProcessor::getXmlFromBinary (after.getData(), (int) after.getSize());
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
            juce::MemoryBlock bytes;
            return component != nullptr && bytes.fromBase64Encoding (component->getAllSubText())
                && bytes.getSize() >= ours.getSize() && std::memcmp (bytes.getData(), ours.getData(), ours.getSize()) == 0;
        }();

        if (! kept)
            return failWith ("the failed-load processor lost the state it was given");

        std::printf ("%s without shared data: %d parameters, silent, state kept (%d bytes)\n", host.format.toRawUTF8(), params.size(), (int) after.getSize());
        return 0;
    }

    /** The host state an LV2 host hands back to JUCE's LV2 hosting: our state in the plug-in's
        "StateString" property, with its terminating zero. */
    juce::MemoryBlock lv2HostState (const juce::String& uri, const juce::MemoryBlock& ours)
    {
        const auto text = juce::String ("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                        "<" + uri + "/savedState> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                        "  <http://lv2plug.in/ns/lv2core#appliesTo> <" + uri + "> ;\n"
                                        "  state:state [ <" + uri + ":StateString> \"" + ours.toBase64Encoding() + "\" ] .\n");
        juce::MemoryBlock block;
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return block;
    }

    /** Freewheel from the first run(): blocks of a fixed noise through the plug-in, the left
        and right outputs of each block one after the other. beforeFirstBlock runs after the
        mode is set, before the first block (host automation then reaches the plug-in in that
        block's run()). */
    std::vector<float> renderFreewheeling (juce::AudioPluginInstance& plugin, const std::function<void()>& beforeFirstBlock)
    {
        constexpr int blocks = 240;   // 2.6 s: the equaliser's glides have long settled
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random noise (0x5eed);
        std::vector<float> out;
        out.reserve ((size_t) (blocks * 2 * blockSize));

        plugin.setNonRealtime (true);
        beforeFirstBlock();

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = (float) amplitude * (2.0f * noise.nextFloat() - 1.0f);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, 0.5f * s);
            }

            plugin.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
        }

        return out;
    }

    int freewheel (Host& host)
    {
        if (host.format != "LV2")
            return failWith ("the freewheel check is for the LV2 plug-in");

        const auto setting = zor::test::settingsFor ("a");
        const auto effect = zor::test::effectWith (setting);

        // The reference: the setting in place as the host state before the first block. The
        // state reaches the plug-in's own message thread; it is in place once the plug-in
        // saves another state than its fresh one.
        auto reference = host.create();
        if (reference == nullptr)
            return 1;

        juce::MemoryBlock fresh, loaded;
        reference->getStateInformation (fresh);
        const auto given = lv2HostState (host.identifier, zor::test::hostStateFor (setting));
        reference->setStateInformation (given.getData(), (int) given.getSize());

        for (int waited = 0; waited < 5000 && (loaded.isEmpty() || loaded == fresh); waited += 20)
        {
            juce::Thread::sleep (20);
            reference->getStateInformation (loaded);
        }

        if (loaded == fresh)
            return failWith ("the host state did not reach the plug-in");

        juce::Thread::sleep (200);
        const auto expected = renderFreewheeling (*reference, [] {});
        reference.reset();

        // The default setting sounds otherwise: a render that lost the setting cannot pass.
        auto atDefaults = host.create();
        if (atDefaults == nullptr)
            return 1;

        if (renderFreewheeling (*atDefaults, [] {}) == expected)
            return failWith ("the reference render sounds like the default setting");

        atDefaults.reset();

        float peak = 0.0f;
        for (auto s : expected)
            peak = juce::jmax (peak, std::abs (s));

        int failures = 0;
        constexpr int renders = 20;

        for (int render = 0; render < renders; ++render)
        {
            auto plugin = host.create();
            if (plugin == nullptr)
                return 1;

            const auto out = renderFreewheeling (*plugin, [&]
            {
                for (const auto& [id, plain] : setting)
                {
                    for (auto* p : plugin->getParameters())
                    {
                        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);

                        if (hosted != nullptr && hosted->getParameterID().endsWith (":ga" + juce::String (id)))
                        {
                            p->beginChangeGesture();
                            p->setValueNotifyingHost (effect->findParameter (id)->getNormalisedValue());
                            p->endChangeGesture();
                        }
                    }
                }
            });

            size_t differing = 0, first = out.size();
            for (size_t i = 0; i < out.size(); ++i)
            {
                if (std::memcmp (&out[i], &expected[i], sizeof (float)) != 0)
                {
                    first = juce::jmin (first, i);
                    ++differing;
                }
            }

            if (differing != 0)
            {
                ++failures;
                std::printf ("render %d: %zu of %zu samples differ, the first in block %zu\n", render + 1, differing,
                             out.size(), first / (size_t) (2 * blockSize) + 1);
            }
        }

        std::printf ("LV2 freewheeling from the first run(): %d of %d renders with the setting set in their first block "
                     "equal the render with it in place, bit for bit (peak %g)\n", renders - failures, renders, (double) peak);

        if (peak < 1.0e-3f)
            return failWith ("the reference render is silent");

        return failures == 0 ? 0 : failWith (juce::String (failures) + " renders differ");
    }

    int writeSine (const juce::File& file, double frequency, double seconds)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
        if (writer == nullptr)
            return failWith ("cannot write " + file.getFullPathName());

        juce::AudioBuffer<float> buffer (2, (int) (rate * seconds));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) ? 0 : failWith ("cannot write the sine");
    }

    int wavLevel (const juce::File& in, const juce::File& out, double frequency, const juce::String& settingName)
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        juce::AudioBuffer<float> buffers[2];
        double rates[2] {};
        const juce::File files[] = { in, out };

        for (int k = 0; k < 2; ++k)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (files[k]));
            if (reader == nullptr)
                return failWith ("cannot read " + files[k].getFullPathName());
            buffers[k].setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffers[k], 0, (int) reader->lengthInSamples, 0, true, true);
            rates[k] = reader->sampleRate;
        }

        const auto setting = settingName == "default" ? zor::test::Setting {} : zor::test::settingsFor (settingName);
        constexpr int points = 4096;
        const auto curve = zor::test::expectedCurve (setting, rates[1], points);
        const int index = (int) std::round (std::log (frequency / 22.0) / std::log (909.0909) * points);
        const double level = levelOf (buffers[1].getReadPointer (0), buffers[1].getNumSamples(), frequency, rates[1])
                           - levelOf (buffers[0].getReadPointer (0), buffers[0].getNumSamples(), frequency, rates[0]);
        const double want = curve[(size_t) juce::jlimit (0, points - 1, index)];
        const bool ok = std::abs (level - want) <= 0.5;
        std::printf ("%8.1f Hz: measured %+6.2f dB, curve %+6.2f dB%s\n", frequency, level, want, ok ? "" : "  <- off");
        return ok ? 0 : failWith ("the level is off the curve");
    }

    int writeLv2State (const juce::File& folder, const juce::String& uri, const juce::String& settingName)
    {
        folder.createDirectory();
        const auto state = zor::test::hostStateFor (zor::test::settingsFor (settingName));
        juce::String ttl;
        ttl << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
               "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri << "> ;\n"
               "\tstate:state [\n\t\t<" << uri << ":StateString> \"" << state.toBase64Encoding() << "\"\n\t] .\n";
        juce::String manifest;
        manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                    "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri << "> ;\n\trdfs:seeAlso <state.ttl> .\n";
        return folder.getChildFile ("state.ttl").replaceWithText (ttl) && folder.getChildFile ("manifest.ttl").replaceWithText (manifest)
                 ? 0 : failWith ("cannot write " + folder.getFullPathName());
    }

   #if ZOR_PLUGIN_HOST_X11
    //==============================================================================
    // The dialog rounds: the plug-in's editor on the desktop, a dialog opened in its panel by a
    // click the X server delivers, the editor closed by the host while the dialog is open, the
    // plug-in deleted and its module unloaded.

    /** A dialog of the panel and where the click that opens it goes, in the panel at 100 %.
        ZorsToolbar::resized with the bar 40 high: margin 5, buttons 30 high; the preset menu
        button from x 102, 320 wide (the name label over it lets clicks through); SAVE AS the
        lower half of the 75-wide column right of it, from x 423. */
    struct DialogRound
    {
        const char* kind;
        juce::Point<int> click;
        const char* windowName;  // WM_NAME of its window: an alert's title; JUCE names menu windows "menu"
        const char* what;
    };

    const DialogRound dialogRounds[] = {
        { "save-as",     { 460, 27 }, "New preset", "the name request of SAVE AS" },
        { "preset-menu", { 262, 20 }, "menu",       "the preset menu" },
    };

    constexpr int panelWidthAtFullSize = 893;

    int skipWith (const juce::String& reason)
    {
        std::fprintf (stderr, "plugin-host: %s; skipping\n", reason.toRawUTF8());
        return 77;
    }

    /** The files the process maps (/proc/self/maps). */
    std::set<std::string> mappedFiles()
    {
        std::set<std::string> files;
        std::ifstream maps ("/proc/self/maps");

        for (std::string line; std::getline (maps, line);)
            if (const auto slash = line.find ('/'); slash != std::string::npos)
                files.insert (line.substr (slash));

        return files;
    }

    /** The names of the process's threads but the calling one. */
    juce::StringArray otherThreads()
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            if (entry.getFile().getFileName().getIntValue() != (int) gettid())
                names.add (entry.getFile().getChildFile ("comm").loadFileAsString().trim());

        return names;
    }

    /** Fails the round when the host's message thread stays away too long. A plug-in that waits
        for an answer in a loop of its own (a nested modal loop) holds the host's thread from the
        event the host hands it: nothing the host means to do next (closing the editor) happens. */
    class Watchdog
    {
    public:
        explicit Watchdog (juce::String roundName) : name (std::move (roundName))
        {
            thread = std::thread ([this] { watch(); });
        }

        ~Watchdog()
        {
            finished = true;
            thread.join();
        }

        /** The host's thread is back in the host, about to do the named step. */
        void back (const char* step)
        {
            currentStep = step;
            lastBack = juce::Time::getMillisecondCounterHiRes();
        }

        static constexpr double limitMs = 30000.0;

    private:
        void watch()
        {
            while (! finished)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (100));

                if (juce::Time::getMillisecondCounterHiRes() - lastBack.load() < limitMs)
                    continue;

                // The host's connection belongs to the stuck thread: look at the desktop through one of our own.
                zor::test::HostWindows windows;
                juce::StringArray shown;
                for (const auto window : windows.getShownTopLevelWindows())
                    shown.add ("\"" + windows.getName (window) + "\"");

                std::fprintf (stderr, "plugin-host: %s: the host's message thread has not come back from the plug-in for %d s "
                                      "(while %s): the plug-in keeps it in a loop of its own; windows on the desktop: %s\n",
                              name.toRawUTF8(), (int) (limitMs / 1000.0), currentStep.load(), shown.joinIntoString (", ").toRawUTF8());
                std::fflush (stderr);
                std::_Exit (1);
            }
        }

        juce::String name;
        std::atomic<bool> finished { false };
        std::atomic<const char*> currentStep { "starting" };
        std::atomic<double> lastBack { juce::Time::getMillisecondCounterHiRes() };
        std::thread thread;
    };

    /** Runs the host's message loop until the condition holds or the time passes (the condition's
        last value), telling the watchdog whenever the loop comes back. */
    bool pumpUntil (Watchdog& watchdog, const char* step, const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        for (;;)
        {
            watchdog.back (step);

            if (condition())
                return true;

            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return false;

            zor::test::pumpMessagesFor (10);
        }
    }

    void pumpFor (Watchdog& watchdog, const char* step, int milliseconds)
    {
        pumpUntil (watchdog, step, [] { return false; }, milliseconds);
    }

    /** The part of a round that runs with JUCE up; modules gets the files of the plug-in's
        module (mapped from inside its bundle) as soon as it is loaded. */
    int dialogRoundWithJuce (const juce::String& formatName, const juce::String& id, const juce::String& lv2Folder,
                             const DialogRound& round, zor::test::HostWindows& windows, const std::set<std::string>& mappedBefore,
                             std::vector<std::string>& modules)
    {
        const auto name = formatName + " " + round.kind;

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return skipWith ("JUCE sees no display");

        auto host = std::make_unique<Host> (formatName, id, lv2Folder);
        if (! host->found())
            return failWith ("no " + formatName + " plug-in at " + id);

        auto plugin = host->create();
        if (plugin == nullptr)
            return 1;

        for (const auto& file : mappedFiles())
            if (mappedBefore.count (file) == 0 && file.size() > 3 && file.compare (file.size() - 3, 3, ".so") == 0
                && (file.find (".vst3/") != std::string::npos || file.find (".lv2/") != std::string::npos))
                modules.push_back (file);

        if (modules.empty())
            return failWith ("the plug-in's module is not among the files the process maps");

        Watchdog watchdog (name);
        watchdog.back ("creating the editor");
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return failWith ("the plug-in has no editor");

        // On the desktop, as a host shows it: the plug-in's window inside the host's.
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto top = (zor::test::HostWindows::WindowId) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        juce::Rectangle<int> panel;
        zor::test::HostWindows::WindowId panelWindow = 0;

        const auto embedded = [&]
        {
            panelWindow = windows.findDeepestOfSize (top, editor->getWidth(), editor->getHeight(), panel);
            return panelWindow != 0 && panelWindow != top;
        };

        if (! pumpUntil (watchdog, "waiting for the plug-in's window", embedded, 10000))
            return failWith (name + ": the plug-in's window never showed inside the host's (" + juce::String (editor->getWidth()) + " x "
                             + juce::String (editor->getHeight()) + "):\n" + windows.describeTree (top));

        if (editor->getWidth() != panelWidthAtFullSize)
            return failWith (name + ": the panel is " + juce::String (editor->getWidth()) + " wide, not "
                             + juce::String (panelWidthAtFullSize) + " (100 %): the clicks would miss");

        // The top bar painted: the panel is up and its buttons take clicks. A user's pointer
        // comes over the panel before clicking: once it has waited a while without a paint,
        // the host moves the pointer over it now and then (and says so), as that input wakes
        // a plug-in whose loop sits on X events already read into Xlib's queue.
        const auto shownAt = juce::Time::getMillisecondCounterHiRes();
        auto nextNudge = shownAt + 2000.0;
        int nudges = 0;

        const auto painted = [&]
        {
            if (windows.showsAnythingIn (panelWindow, { 0, 0, panelWidthAtFullSize, 40 }))
                return true;

            if (juce::Time::getMillisecondCounterHiRes() >= nextNudge)
            {
                windows.movePointer (panel.getPosition() + juce::Point<int> (20 + (nudges++ % 2), panel.getHeight() - 20));
                nextNudge += 1000.0;
            }

            return false;
        };

        if (! pumpUntil (watchdog, "waiting for the panel's first paint", painted, 20000))
            return failWith (name + ": the plug-in's panel never painted its top bar (the pointer moved over it "
                             + juce::String (nudges) + " times)");

        if (nudges > 0)
            std::printf ("%s: note: the panel painted only %d ms after its window showed, once the pointer had moved over it %d times\n",
                         name.toRawUTF8(), (int) (juce::Time::getMillisecondCounterHiRes() - shownAt), nudges);

        pumpFor (watchdog, "letting the panel settle", 300);

        const auto shownBefore = windows.getShownTopLevelWindows();
        zor::test::HostWindows::WindowId dialog = 0;

        const auto dialogShown = [&]
        {
            for (const auto window : windows.getShownTopLevelWindows())
                if (std::find (shownBefore.begin(), shownBefore.end(), window) == shownBefore.end()
                    && windows.getName (window) == round.windowName)
                    dialog = window;

            return dialog != 0;
        };

        const auto at = panel.getPosition() + round.click;
        windows.click (at);

        if (! pumpUntil (watchdog, "waiting for the dialog", dialogShown, 10000))
        {
            juce::StringArray shown;
            for (const auto window : windows.getShownTopLevelWindows())
                shown.add ("\"" + windows.getName (window) + "\"");

            return failWith (name + ": " + round.what + " (a window named \"" + round.windowName + "\") never appeared after the click at "
                             + at.toString() + " (panel at " + panel.getPosition().toString() + "); windows on the desktop: "
                             + shown.joinIntoString (", "));
        }

        std::printf ("%s: %s is open (window 0x%lx)\n", name.toRawUTF8(), round.what, dialog);
        pumpFor (watchdog, "leaving the dialog open", 300);

        // The host closes the editor while the dialog is open: the dialog goes with it.
        watchdog.back ("deleting the editor");
        editor.reset();

        if (! pumpUntil (watchdog, "waiting for the dialog to close", [&] { return ! windows.isShownOnDesktop (dialog); }, 5000))
            return failWith (name + ": " + round.what + " is still on the desktop after the host closed the editor");

        std::printf ("%s: editor closed by the host, the dialog closed with it\n", name.toRawUTF8());
        pumpFor (watchdog, "running on without the editor", 500);

        watchdog.back ("deleting the plug-in");
        plugin.reset();
        pumpFor (watchdog, "running on without the plug-in", 300);

        watchdog.back ("letting the formats go");
        host.reset();
        pumpFor (watchdog, "running on without the formats", 200);
        return 0;
    }

    /** One dialog round, with JUCE started and stopped here: JUCE's VST3 hosting keeps the
        modules it opened until JUCE shuts down. Afterwards the module must be unmapped and no
        thread but this one left. */
    int dialogRound (const juce::String& formatName, const juce::String& id, const juce::String& lv2Folder, const juce::String& kind)
    {
        const auto* round = std::find_if (std::begin (dialogRounds), std::end (dialogRounds), [&] (const auto& r) { return kind == r.kind; });
        if (round == std::end (dialogRounds))
            return failWith ("no dialog round \"" + kind + "\"");

        // Our own connection first: it names the window-manager atoms before JUCE looks them up.
        std::vector<std::string> modules;
        int result = 0;
        {
            zor::test::HostWindows windows;
            if (windows.getProblem().isNotEmpty())
                return skipWith (windows.getProblem());

            const auto mappedBefore = mappedFiles();
            juce::ScopedJuceInitialiser_GUI gui;
            result = dialogRoundWithJuce (formatName, id, lv2Folder, *round, windows, mappedBefore, modules);
        }

        if (result != 0)
            return result;

        const auto mapped = mappedFiles();
        for (const auto& module : modules)
            if (mapped.count (module) != 0)
                return failWith (formatName + " " + round->kind + ": the plug-in's module is still mapped after the host let it go: " + module);

        if (const auto threads = otherThreads(); ! threads.isEmpty())
            return failWith (formatName + " " + round->kind + ": threads left after the module went: " + threads.joinIntoString (", "));

        // Nothing of the plug-in's may run now: its code is gone.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        std::printf ("%s %s: plug-in deleted, module unloaded (%s), no thread left\n", formatName.toRawUTF8(), round->kind,
                     modules.front().c_str());
        return 0;
    }
   #else
    int dialogRound (const juce::String&, const juce::String&, const juce::String&, const juce::String&)
    {
        std::fprintf (stderr, "plugin-host: built without libX11 and libXtst; skipping\n");
        return 77;
    }
   #endif
}

int main (int argc, char* argv[])
{
    vq::keepSystemLibrariesLoaded();
    const juce::StringArray args (argv + 1, argc - 1);

    // With an application factory set (even one that makes nothing), JUCE installs its own X
    // error handlers: a bare Xvfb answers some of its requests with errors.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // A dialog round starts and stops JUCE itself.
    if (args[0] == "dialog" && args.size() == 5)
    {
        const auto id = args[1] == "VST3" ? juce::File::getCurrentWorkingDirectory().getChildFile (args[2]).getFullPathName() : args[2];
        const auto lv2Folder = args[3] == "-" ? args[3] : juce::File::getCurrentWorkingDirectory().getChildFile (args[3]).getFullPathName();
        return dialogRound (args[1], id, lv2Folder, args[4]);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto command = args[0];

    const bool withFile = command == "save-session" || command == "session";

    if (((command == "check" || command == "failed" || command == "freewheel") && args.size() == 4) || (withFile && args.size() == 5))
    {
        const auto id = args[1] == "VST3" ? cwd.getChildFile (args[2]).getFullPathName() : args[2];
        const auto lv2Folder = args[3] == "-" ? args[3] : cwd.getChildFile (args[3]).getFullPathName();
        Host host (args[1], id, lv2Folder);

        if (host.problem.isNotEmpty())
            return failWith (host.problem);

        if (! host.found())
            return failWith ("no " + args[1] + " plug-in at " + id);

        if (withFile)
            return command == "session" ? loadSession (host, cwd.getChildFile (args[4])) : saveSession (host, cwd.getChildFile (args[4]));
        if (command == "freewheel")
            return freewheel (host);

        return command == "check" ? check (host) : failed (host);
    }

    if (command == "sine-wav" && args.size() == 4)
        return writeSine (cwd.getChildFile (args[1]), args[2].getDoubleValue(), args[3].getDoubleValue());

    if (command == "wav-level" && args.size() == 5)
        return wavLevel (cwd.getChildFile (args[1]), cwd.getChildFile (args[2]), args[3].getDoubleValue(), args[4]);

    if (command == "lv2-state" && args.size() == 4)
        return writeLv2State (cwd.getChildFile (args[1]), args[2], args[3]);

    return failWith ("usage: see the head of PluginHost.cpp");
}
