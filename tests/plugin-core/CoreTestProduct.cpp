/*
 * Builds the product the core's tests run on, reached through the two factory functions at the
 * end. CountingSetup holds one effect with three parameters and hands out the engine, and its
 * state is a small XML element that loadState checks before it changes anything. TestAutomation
 * carries values both ways between the host and the core. HostedCore finishes the core's
 * construction before asking for the processor, and then frees everything through that processor.
 * The counters in TestProduct are shared by the whole test program.
 */
#include "CoreTestProduct.h"

#include "support/TestSupport.h"

namespace zor::test
{
    // Adding 1 makes processed audio easy to tell from untouched audio: 0.25 comes out as 1.25. A
    // null input counts as silence and gives 1.0, and a null output is skipped.
    void CountingEngine::process (float** outputs, const float** inputs, int numSamples)
    {
        for (int c = 0; c < channels; ++c)
            if (outputs[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    outputs[c][i] = (inputs[c] != nullptr ? inputs[c][i] : 0.0f) + 1.0f;

        // Keeps the total of parameter pushes as it stood in this block, so later pushes can be
        // told apart. It is stored before the block count goes up, so a thread that sees the new
        // count also finds this total in place.
        pushesBeforeLastBlock = parameterPushes.load();
        ++blocks;
        samples += numSamples;
    }

    // Keeps the last values and counts the calls, so a repeated preparation with equal values
    // still shows. The channel count used by process is a separate field and stays as it is.
    void CountingEngine::prepare (int inputs, int outputs, float rate)
    {
        preparedInputs = inputs;
        preparedOutputs = outputs;
        preparedRate = rate;
        ++prepares;
    }

    //==============================================================================
    CountingSetup::CountingSetup()
    {
        // Nothing here resets the count, so a test should compare it with the value it had at the
        // start.
        ++TestProduct::setupsMade;
        effect.addGroup ({}, {});

        auto* power = vq::makeEngineBoolParameter (-1, "power", "Power", 10000, true, "Off", "On", {});
        // Loading preset content skips such parameters, so a preset leaves the power switch as the
        // user set it.
        power->presetIndependent = true;
        effect.addParameter (power, {});
        effect.addParameter (vq::makeEngineContinuousParameter (-1, "in_level", "In Level", 1, "dB", {}, 0.0f), {});

        auto* link = vq::makeBoolParameter (-1, "link", "Link", false, "Off", "On", {});
        link->persistent = false;
        effect.addParameter (link, {});

        // Buses and rate are set before the engine is prepared, so that they are in place for that
        // call.
        inputBuses.add (juce::AudioChannelSet::stereo());
        outputBuses.add (juce::AudioChannelSet::stereo());
        sampleRate = 44100.0f;
        prepareEngine();
    }

    vq::Parameter* CountingSetup::getParameter (const vq::ParamHandle& handle)
    {
        return effect.findParameter (handle.name);
    }

    // The caller owns the returned element, which in turn owns the effect's. The version must stay
    // equal to the one loadState accepts.
    juce::XmlElement* CountingSetup::saveState()
    {
        auto* state = new juce::XmlElement ("setup");
        state->setAttribute ("version", 2);
        state->setAttribute ("setup_bpm", (double) getBpm());
        state->addChildElement (effect.createXml());
        return state;
    }

    juce::Result CountingSetup::loadState (const juce::XmlElement& state, Domain domain)
    {
        // Counted before the checks, so refused states are included.
        ++loads;

        if (state.getTagName() != "setup")
            return juce::Result::fail ("Not a setup");

        // A missing version reads as 0 and is refused in the same way.
        if (state.getIntAttribute ("version") != 2)
            return juce::Result::fail ("The preset has been created with a version too old to be loaded");

        const juce::XmlElement* element = nullptr;

        // The first effect element is used and further ones are ignored.
        for (auto* child : state.getChildIterator())
            if (child->getTagName() == "effect" && element == nullptr)
                element = child;

        // A state with no effect is accepted: the parameters keep their values and only the tempo
        // is loaded.
        if (element != nullptr)
        {
            auto result = effect.loadFromXml (*element, domain == presetContent ? vq::Effect::skipPresetIndependent : 0);

            if (result.failed())
                return result;
        }

        // Reached only once the effect has loaded, so a failure there leaves the tempo alone. A
        // missing attribute gives 120.
        setBpm ((float) state.getDoubleAttribute ("setup_bpm", 120.0));
        return juce::Result::ok();
    }

    //==============================================================================
    namespace
    {
        vq::PluginResources::Settings testResourceSettings()
        {
            vq::PluginResources::Settings settings;
            settings.checkInstallation = false;
            settings.fixedPresetSlotsPerBank = 0;
            return settings;
        }

        juce::File sharedDataFolder()
        {
            auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zor-core-tests-shared");
            folder.createDirectory();
            return folder;
        }
    }

    TestResources::TestResources() : vq::PluginResources (testResourceSettings()) {}

    //==============================================================================
    TestAutomation::TestAutomation (vq::PluginCore& core, const juce::String& parameterName)
        : vq::PluginAutomation (&core, "t_" + parameterName, parameterName,
                                core.getSetup()->getParameterDefaultNormalisedValue (parameterName)),
          handle (parameterName)
    {
    }

    void TestAutomation::refreshFromCore()
    {
        if (auto* setup = getCore()->getSetup())
            setValueNotifyingHost (setup->getParameterNormalisedValue (handle));
    }

    void TestAutomation::applyHostValueChange (bool changed)
    {
        ++applied;
        lastChanged = changed;
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        // The last argument is true when this thread is the message thread or holds its lock, or
        // when no message manager exists. Asking without creating keeps this call from making one.
        getCore()->setParameterNormalisedValue (handle, getValue(), mm == nullptr || mm->currentThreadHasLockedMessageManager());
    }

    //==============================================================================
    vq::PluginCore::Settings stereoSettings()
    {
        return vq::PluginCore::Settings().withBuses (vq::PluginCore::BusesProperties()
                                                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true));
    }

    HostedCore::HostedCore (const vq::PluginCore::Settings& settings)
    {
        core = new TestCore (settings);
        core->markConstructionComplete();
        processor = core->getProcessorForHost();
    }

    HostedCore::~HostedCore()
    {
        // The core is not deleted separately, as that would free it twice.
        delete processor;
    }
}

//==============================================================================
vq::PluginSetup* createPluginSetup()
{
    return new zor::test::CountingSetup();
}

vq::PluginResources* createPluginResources()
{
    // Counted before the failure switch is looked at, so failed attempts are included.
    ++zor::test::TestProduct::resourcesMade;

    if (zor::test::TestProduct::failResources)
    {
        vq::PluginResources::getInitialisationError() = "unable to load: test skin";
        return nullptr;
    }

    // Set before the resources are built, and replacing any earlier value, so they find the
    // temporary folder.
    setenv (vq::PluginResources::sharedDataEnvironmentVariable,
            zor::test::sharedDataFolder().getFullPathName().toRawUTF8(), 1);

    auto* resources = new zor::test::TestResources();

    if (! resources->initialise())
    {
        delete resources;
        return nullptr;
    }

    return resources;
}
