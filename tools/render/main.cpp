// zor_render: runs one of the library's models offline and measures it.
//
//   zor_render [--model 419] (--in file.wav | --signal impulse|sine|noise) [--out file.wav]
//              [--rate 44100] [--length 1.0] [--freq 1000] [--level -6]
//              [--set index=plain]... [--setn index=normalised]... [--bypass]
//              [--measure 100,1000,10000]
//   zor_render --list-models | --help [--model id]
//
// The product's model starts from the product's default settings (those of a new instance),
// then the --set and --setn assignments apply; glides and level smoothing settle before the
// input starts. It prints the model's latency, the output's peak and, for each --measure
// frequency, the gain from input to output there (for an impulse, the model's response).
// WAV files only; the output is 32-bit float WAV.

#include "framework/base/TextUtilities.h"
#include "tools/render/ModelRender.h"

#include "framework/model/Effect.h"
#include "framework/model/Parameter.h"
#include "models/ModelFactory.h"
#include "product/Catalog.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // What parseOptions collects and main carries out. The initial values are the defaults for
    // options that are not given. sampleRate, lengthSeconds, frequency and levelDb shape a
    // generated signal; an input file brings its own rate and length.
    struct Options
    {
        int modelId = 419;
        juce::String inputPath, outputPath;
        // Set by --signal. parseOptions compares it with inputPath to make sure that there is
        // exactly one source.
        bool generated = false;
        zor::render::Signal signal = zor::render::Signal::impulse;
        double sampleRate = 44100.0;
        double lengthSeconds = 1.0;
        double frequency = 1000.0;
        double levelDb = -6.0;
        bool bypass = false;
        // Kept in command-line order and applied in that order, so a later assignment to the same
        // index wins.
        std::vector<zor::render::ParameterSetting> settings;
        std::vector<double> measureAt;
    };

    // The stream is the caller's choice: stdout when help was asked for, stderr after a mistake.
    void printUsage (std::FILE* to)
    {
        std::fputs ("usage: zor_render [--model id] (--in file.wav | --signal impulse|sine|noise) [--out file.wav]\n"
                    "                  [--rate hz] [--length seconds] [--freq hz] [--level dBFS]\n"
                    "                  [--set index=plain]... [--setn index=normalised]... [--bypass]\n"
                    "                  [--measure f1,f2,...]\n"
                    "       zor_render --list-models\n"
                    "       zor_render --help [--model id]\n", to);
    }

    /** The product's default settings for its own model, as a new instance sends them:
        every parameter's default (the active switch apart), oversampling off and the default
        meter calibration (the preferences' defaults). Empty for any other model. */
    std::vector<zor::render::ParameterSetting> productDefaults (int modelId, bool& active)
    {
        // Set before the early return, so that models other than the product's count as active.
        active = true;
        std::vector<zor::render::ParameterSetting> settings;

        if (modelId != Catalog::modelId)
            return settings;

        // Static, so the catalogue is built once and outlives the effects created from it here.
        static Catalog catalog;
        auto effect = catalog.createEffect (Catalog::effectClassId);

        // If the effect cannot be created the loop does not run, and the list holds just the two
        // fixed settings added below.
        for (int i = 0; effect != nullptr && i < effect->getNumParameters(); ++i)
        {
            const auto* p = effect->getParameter (i);

            // Parameters named "link_..." and those with a negative engine index are not sent to
            // the model.
            if (p->getName().startsWith ("link_") || p->getEngineIndex() < 0)
                continue;

            // The active switch is handed back through active instead of the list, because main
            // applies it with setActive, together with --bypass.
            if (p->getEngineIndex() == Catalog::activeSwitchEngineIndex)
                active = p->getBoolValue();
            else
                settings.push_back ({ p->getEngineIndex(), p->getValue(), false });
        }

        // These come after the loop, so they would override an entry of the same index.
        settings.push_back ({ 24, 0.0f, false });    // oversampling off (the preference's default)
        settings.push_back ({ 25, -14.0f, false });  // the default meter calibration
        return settings;
    }

    /** --help: the usage, then the model's parameters with their index, name, range and the
        default the renderer starts from. */
    void printHelp (int modelId)
    {
        printUsage (stdout);
        std::printf ("\nThe output is a 32-bit float WAV file at the input's rate (mono or stereo as the input;\n"
                     "generated signals are stereo). --set takes plain values, --setn normalised ones (0..1).\n");

        const auto* table = getEffectParameterTable (modelId);
        const int count = getEffectParameterCount (modelId);

        // No table means that the model is unknown; the rows below index into it, so this check
        // has to come first.
        if (table == nullptr)
        {
            std::printf ("\nModel %d is not in the library (see --list-models).\n", modelId);
            return;
        }

        // productDefaults needs somewhere to put the switch; the help text does not use it.
        bool active = true;
        const auto defaults = productDefaults (modelId, active);
        std::printf ("\nParameters of model %d%s:\n", modelId,
                     defaults.empty() ? "" : " (defaults: the product's settings for a new instance)");
        // The column widths here match those of the rows printed below; change both together.
        std::printf ("  %5s  %-20s %12s %12s %12s\n", "index", "name", "minimum", "maximum", "default");

        for (int i = 0; i < count; ++i)
        {
            const auto& d = table[i];
            std::string byDefault = "-";

            // The search runs on after a match, so the last entry for an index is shown, which is
            // also the one that takes effect when the list is applied. Parameters without a
            // default keep "-".
            for (const auto& s : defaults)
                if (s.index == i)
                    byDefault = juce::String (s.value, 3).toStdString();

            // name and unit may be null in the table, and printf must not be given a null string
            // for %s.
            std::printf ("  %5d  %-20s %12g %12g %12s %s\n", i, d.name != nullptr ? d.name : "",
                         (double) d.minimum, (double) d.maximum, byDefault.c_str(),
                         d.unit != nullptr ? d.unit : "");
        }
    }

    /** --list-models: the ids of the models this build can run. */
    void listModels()
    {
        // Model ids are probed from 0 to 1023; a model with a higher id would need a larger limit
        // to be listed.
        for (int id = 0; id < 1024; ++id)
        {
            // The table lookup comes first, so a model is created only for ids that have
            // parameters. Creating it then shows whether the factory really has one; it is freed
            // at the end of each pass.
            if (getEffectParameterTable (id) == nullptr)
                continue;

            std::unique_ptr<TEffect> model (createEffectModel (id));

            if (model != nullptr)
                std::printf ("%d (%d parameters)\n", id, getEffectParameterCount (id));
        }
    }

    // This list and the chain of branches in parseOptions must agree. An option that takes a value
    // has to be in both: missing here, it is refused as unknown before its branch is reached.
    bool takesValue (const juce::String& option)
    {
        return juce::StringArray { "--model", "--in", "--out", "--signal", "--rate", "--length", "--freq",
                                   "--level", "--set", "--setn", "--measure" }.contains (option);
    }

    bool parseNumber (const juce::String& text, double& out)
    {
        const auto trimmed = text.trim();
        // The character check comes first because getDoubleValue reads a leading number and
        // ignores what follows: "1000Hz" would otherwise pass as 1000.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
            return false;
        out = trimmed.getDoubleValue();
        // Digits alone can still overflow, as in "1e999", so the result has to be checked as well.
        return std::isfinite (out);
    }

    /** The options, or an error text in error. */
    bool parseOptions (const juce::StringArray& args, Options& o, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            // Takes the argument after the current one and moves i past it, so the loop does not
            // read the value as an option.
            auto next = [&] (juce::String& value) {
                if (i + 1 >= args.size())
                {
                    error = a + " needs a value";
                    return false;
                }
                value = args[++i];
                return true;
            };
            juce::String v;
            double number = 0.0;

            if (a == "--bypass") { o.bypass = true; continue; }
            if (! a.startsWith ("--")) { error = "unexpected argument: " + a; return false; }
            if (! takesValue (a)) { error = "unknown option: " + a; return false; }
            // The value is taken whatever it begins with, which lets "--level -12" work. It also
            // means that an option whose value was forgotten swallows the option after it.
            if (! next (v)) return false;

            if (a == "--model")
            {
                if (! parseNumber (v, number)) { error = "--model needs a number"; return false; }
                // A fraction is cut off: 419.7 selects model 419.
                o.modelId = (int) number;
            }
            else if (a == "--in") o.inputPath = v;
            else if (a == "--out") o.outputPath = v;
            else if (a == "--signal")
            {
                if (! zor::render::parseSignal (v.toStdString(), o.signal)) { error = "unknown signal: " + v; return false; }
                o.generated = true;
            }
            else if (a == "--rate" || a == "--length" || a == "--freq" || a == "--level")
            {
                if (! parseNumber (v, number)) { error = a + " needs a number"; return false; }
                if (a == "--rate") o.sampleRate = number;
                else if (a == "--length") o.lengthSeconds = number;
                else if (a == "--freq") o.frequency = number;
                else o.levelDb = number;
            }
            else if (a == "--set" || a == "--setn")
            {
                zor::render::ParameterSetting s;
                // Only the form is checked here. Whether the index exists depends on the model,
                // which is not created yet, so ModelRunner::apply decides that later.
                if (! zor::render::parseSetting (v.toStdString(), a == "--setn", s)) { error = a + " needs index=value: " + v; return false; }
                o.settings.push_back (s);
            }
            else if (a == "--measure")
            {
                // The frequencies are added to those already collected, so --measure may be given
                // more than once. Zero and negative values are refused.
                for (const auto& f : juce::StringArray::fromTokens (v, ",", ""))
                {
                    if (! parseNumber (f, number) || number <= 0.0) { error = "bad frequency in --measure: " + f; return false; }
                    o.measureAt.push_back (number);
                }
            }
            else { error = "unknown option: " + a; return false; }
        }

        // Equal values mean either that both sources were given or that neither was; both cases
        // are errors.
        if (o.generated == o.inputPath.isNotEmpty()) { error = "give either --in or --signal"; return false; }
        // Checked for --in as well, although the file's own rate then replaces this one; the
        // default passes.
        if (o.sampleRate < 8000.0 || o.sampleRate > 384000.0) { error = "--rate must be 8000 to 384000"; return false; }
        // At the highest rate 600 s are 230400000 samples, so main can hold the length in an int.
        if (o.lengthSeconds <= 0.0 || o.lengthSeconds > 600.0) { error = "--length must be above 0 and at most 600 s"; return false; }
        return true;
    }

    bool readWav (const juce::File& file, std::vector<std::vector<float>>& channels, double& rate, juce::String& error)
    {
        // existsAsFile is false for a directory as well as for a missing file, so both end in the
        // same error.
        auto stream = file.existsAsFile() ? file.createInputStream() : nullptr;
        if (stream == nullptr) { error = "cannot open " + file.getFullPathName(); return false; }
        juce::WavAudioFormat wav;
        // The format object takes over the stream; true tells it to delete the stream if no reader
        // can be made, so nothing is freed here on failure.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        if (reader == nullptr) { error = "not a readable WAV file: " + file.getFullPathName(); return false; }
        // The upper limit is 230400000 samples, which keeps the cast of the length to int below in
        // range.
        if (reader->numChannels < 1 || reader->lengthInSamples <= 0 || reader->lengthInSamples > (juce::int64) 600 * 384000)
        {
            error = "no usable audio in " + file.getFullPathName();
            return false;
        }

        // Channels after the second are dropped, because ModelRunner runs one or two.
        const int numChannels = juce::jmin (2, (int) reader->numChannels);
        const int length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> buffer (numChannels, length);
        // The last two arguments ask for the left and right channels; the right one is read only
        // when the buffer has two.
        if (! reader->read (&buffer, 0, length, 0, true, numChannels > 1))
        {
            error = "could not read " + file.getFullPathName();
            return false;
        }
        // rate and channels are written only after a successful read, so on failure the caller's
        // values are unchanged.
        rate = reader->sampleRate;
        channels.assign ((size_t) numChannels, {});
        for (int ch = 0; ch < numChannels; ++ch)
            channels[(size_t) ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + length);
        return true;
    }

    bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, juce::String& error)
    {
        // JUCE's file output stream appends to an existing file, so the old one must go first or
        // the new data would follow it. The old file is therefore lost even if a later step fails.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        if (stream == nullptr) { error = "cannot write " + file.getFullPathName(); return false; }

        juce::WavAudioFormat wav;
        // 32 bits per sample makes JUCE write floating-point WAV, so output above full scale is
        // not clipped. If this returns null, stream still owns the file stream and frees it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels.size(), 32, {}, 0));
        if (writer == nullptr) { error = "cannot write a WAV file at this rate"; return false; }
        stream.release();  // the writer owns it now

        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        // JUCE's lower-level write call expects a channel list that ends in a null pointer.
        pointers.push_back (nullptr);
        // Takes the length from the first channel, so there must be at least one and all must be
        // equally long.
        if (! writer->writeFromFloatArrays (pointers.data(), (int) channels.size(), (int) channels[0].size()))
        {
            error = "writing " + file.getFullPathName() + " failed";
            return false;
        }
        // Leaving the function destroys the writer, which completes the WAV header and closes the
        // file.
        return true;
    }
}

// Runs in a fixed order: options, input, model, settings, settling, rendering, figures, output
// file. Returns 0 on success, 1 when a file or the model is unavailable, and 2 for a mistake on
// the command line, including a parameter index that the model does not have.
int main (int argc, char** argv)
{
    // Declared first, so JUCE is set up before the rest of main uses it and is shut down after
    // main's other locals are gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (vq::textFromOutsideUtf8 (argv[i]));

    Options options;
    juce::String error;
    if (args.isEmpty())
    {
        printUsage (stderr);
        return 2;
    }
    // --list-models and --help are looked for before parsing, because parseOptions would refuse
    // them as unknown. They win wherever they stand on the command line, with --list-models first.
    if (args.contains ("--list-models"))
    {
        listModels();
        return 0;
    }
    if (args.contains ("--help"))
    {
        // Without a --model that has a value after it, help describes the default model.
        const int at = args.indexOf ("--model");
        printHelp (at >= 0 && at + 1 < args.size() ? args[at + 1].getIntValue() : options.modelId);
        return 0;
    }
    if (! parseOptions (args, options, error))
    {
        std::fprintf (stderr, "zor_render: %s\n", error.toRawUTF8());
        printUsage (stderr);
        return 2;
    }

    std::vector<std::vector<float>> input;
    // readWav replaces this with the file's rate, so everything below uses the rate of the actual
    // input.
    double rate = options.sampleRate;
    if (options.generated)
    {
        const int length = (int) std::lround (options.lengthSeconds * rate);
        // Decibels to amplitude: the default of -6 dB gives 10^(-0.3), about 0.501.
        const float amplitude = (float) std::pow (10.0, options.levelDb / 20.0);
        const auto x = zor::render::generate (options.signal, length, (float) rate, (float) options.frequency, amplitude);
        // A generated signal is stereo with the same samples in both channels.
        input = { x, x };
    }
    else if (! readWav (juce::File::getCurrentWorkingDirectory().getChildFile (options.inputPath), input, rate, error))
    {
        std::fprintf (stderr, "zor_render: %s\n", error.toRawUTF8());
        return 1;
    }

    // input holds one or two channels at this point, so the runner's channels match the buffers
    // one to one.
    zor::render::ModelRunner runner (options.modelId, (int) input.size(), (float) rate);
    if (! runner.isValid())
    {
        std::fprintf (stderr, "zor_render: model %d is not part of this build\n", options.modelId);
        return 1;
    }
    bool active = true;
    // The product's defaults go in first, so the user's assignments below override them.
    runner.apply (productDefaults (options.modelId, active));
    const auto applied = runner.apply (options.settings);
    if (! applied.empty())
    {
        std::fprintf (stderr, "zor_render: %s\n", applied.c_str());
        return 2;
    }
    // This comes before settle, so any transition caused by switching the model off is over before
    // the input starts.
    if (options.bypass || ! active)
        runner.getModel().setActive (0);

    // Glides and smoothed levels reach their targets before the input starts.
    runner.settle();

    // render works in place, so it gets a copy; the untouched input is needed for the gain
    // measurements.
    auto output = input;
    runner.render (output);

    std::printf ("model %d, %d channel(s), %.0f Hz, %zu samples\n", options.modelId, runner.getChannels(), rate, output[0].size());
    // The latency is reported but not removed: the output keeps its delay against the input.
    std::printf ("latency: %d samples\n", runner.getLatencySamples());
    for (size_t ch = 0; ch < output.size(); ++ch)
    {
        const float peak = zor::render::peakOf (output[ch]);
        // The floor avoids the logarithm of zero; a silent channel prints about -600 dBFS.
        std::printf ("peak ch%zu: %.6f (%.2f dBFS)\n", ch, peak, 20.0 * std::log10 (std::max (peak, 1e-30f)));
    }
    // Measures the first channel only. An impulse has the same magnitude at every frequency, so
    // there the gain is the model's response.
    for (double f : options.measureAt)
        std::printf ("gain at %.1f Hz: %.3f dB\n", f, zor::render::transferDbAt (input[0], output[0], f, rate));

    // Written after the figures are printed, so they are still shown if the file cannot be
    // created.
    if (options.outputPath.isNotEmpty()
        && ! writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (options.outputPath), output, rate, error))
    {
        std::fprintf (stderr, "zor_render: %s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}
