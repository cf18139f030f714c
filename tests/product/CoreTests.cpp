// The product processor as a host sees it: its 25 host parameters, the bus-layout rule, host
// values reaching the setup, the version text, and the audio path against the model's own
// response curve, without allocating or blocking.

#include "support/SineAmplitude.h"
#include "plugin-core/FailedAudioProcessor.h"
#include "plugin-core/PluginResources.h"
#include "product/Core.h"
#include "product/Setup.h"

#include "ProductTestSupport.h"
#include "support/RealtimeGuard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

namespace
{
    class CoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override { zor::test::useBuildSharedData(); }

        /** The processor as the standalone window gets it. */
        static std::unique_ptr<juce::AudioProcessor> makeProcessor()
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            return processor;
        }
    };
}

TEST_F (CoreTest, HostSeesTwentyFiveParametersInCatalogueOrder)
{
    auto processor = makeProcessor();
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr) << vq::PluginResources::getInitialisationError();

    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 25);

    auto* effect = dynamic_cast<::Setup*> (core->getSetup())->getEffect();
    int catalogueIndex = 0;
    std::map<float, int> sameDefault;

    for (auto* p : parameters)
    {
        auto* automation = dynamic_cast<ZorsCore::Automation*> (p);
        ASSERT_NE (automation, nullptr);

        // The catalogue's order, skipping only "link_in_out".
        auto* source = effect->getParameter (catalogueIndex++);
        if (source->getName() == "link_in_out")
            source = effect->getParameter (catalogueIndex++);

        SCOPED_TRACE (source->getName());
        EXPECT_EQ (automation->getParameterID(), "ga" + source->getName());
        EXPECT_EQ (automation->getName (100), source->getLabel());
        EXPECT_EQ (automation->getLabel(), "");
        EXPECT_TRUE (automation->isAutomatable());
        EXPECT_FALSE (automation->isMetaParameter());
        EXPECT_FLOAT_EQ (automation->getDefaultValue(), source->getDefaultNormalisedValue());
        EXPECT_FLOAT_EQ (automation->getValue(), automation->getDefaultValue());
        EXPECT_TRUE (automation->matchesHandle (vq::ParamHandle (source->getName())));
        EXPECT_FALSE (automation->matchesHandle (vq::ParamHandle (1, source->getName())));
        ++sameDefault[automation->getDefaultValue()];
    }

    EXPECT_EQ (parameters.getFirst()->getName (100), "Power");
    EXPECT_EQ (parameters.getLast()->getName (100), "Low Cut");
    EXPECT_EQ (catalogueIndex, 26);

    // No default is shared by 7/10 of the parameters or more (hosts take that for a broken plug-in).
    for (const auto& [value, count] : sameDefault)
        EXPECT_LT (count, 7 * 25 / 10) << value;
}

TEST_F (CoreTest, AcceptsMonoOrStereoOnBothSidesOnly)
{
    auto processor = makeProcessor();
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr);

    using Set = juce::AudioChannelSet;
    const auto three = Set::createLCR();

    struct Case
    {
        juce::Array<Set> ins, outs;
        bool accepted;
    };

    const Case cases[] = {
        { { Set::mono() }, { Set::mono() }, true },
        { { Set::stereo() }, { Set::stereo() }, true },
        { { Set::stereo(), Set::mono() }, { Set::stereo() }, true },  // a side chain of up to 2
        { { Set::mono() }, { Set::stereo() }, false },
        { { Set::stereo() }, { Set::mono() }, false },
        { { three }, { three }, false },
        { { Set::stereo() }, { Set::stereo(), three }, false },
        { { Set::stereo(), three }, { Set::stereo() }, false },
        { {}, { Set::stereo() }, false },
        { { Set::disabled() }, { Set::stereo() }, false },
        { { Set::stereo() }, {}, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.ins;
        layout.outputBuses = c.outs;
        EXPECT_EQ (core->isBusesLayoutSupported (layout), c.accepted)
            << c.ins.size() << " in buses, " << c.outs.size() << " out buses, first in " << (c.ins.isEmpty() ? -1 : c.ins[0].size());
    }

    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

TEST_F (CoreTest, HostValuesReachTheSetupAndTextsAreNormalised)
{
    auto processor = makeProcessor();
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr);
    auto* inLevel = processor->getParameters()[1];
    ASSERT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (inLevel)->getParameterID(), "gain_level");

    // On the message thread the change is applied at once; from another thread it arrives later.
    inLevel->setValueNotifyingHost (0.8f);
    EXPECT_FLOAT_EQ (core->getSetup()->getParameterNormalisedValue ("in_level"), 0.8f);
    EXPECT_TRUE (core->isStateDirty());

    std::thread ([&] { inLevel->setValue (0.3f); }).join();
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return core->getSetup()->getParameterNormalisedValue ("in_level") == 0.3f; }));

    // A change made in the core during a gesture reaches the host's view.
    core->beginParameterGesture ("out_level", false);
    core->setParameterNormalisedValue ("out_level", 0.1f, true);
    core->endParameterGesture ("out_level", false);
    EXPECT_FLOAT_EQ (processor->getParameters()[2]->getValue(), 0.1f);

    const std::pair<const char*, float> texts[] = {
        { "0.25", 0.25f }, { "0.25 dB and more", 0.25f }, { "1.7", 1.0f }, { "-3", 0.0f }, { "nonsense", 0.0f }, { "12 kHz", 1.0f },
    };
    for (const auto& [text, expected] : texts)
        EXPECT_FLOAT_EQ (inLevel->getValueForText (text), expected) << text;
}

TEST_F (CoreTest, HostParametersAreSteppedOrSwitchesAsTheirSetupParametersAre)
{
    auto processor = makeProcessor();
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr);
    auto* setup = core->getSetup();

    const auto find = [&] (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID() == "ga" + id)
                return p;
        return (juce::AudioProcessorParameter*) nullptr;
    };

    struct Case { const char* id; bool isSwitch; juce::StringArray texts; };
    const Case cases[] = {
        { "power", true, { "Off", "On" } },
        { "mid_power", true, { "Off", "On" } },
        { "tvx_power", true, { "Off", "On" } },
        { "hpf_lpf_power", true, { "Off", "On" } },
        { "tvx_low_freq", false, { "20", "30", "60", "100" } },
        { "tvx_atten_sel", false, { "5", "10", "20" } },
        { "mid_peak1_freq", false, { "200", "300", "500", "700", "1000" } },
        { "mid_peak2_freq", false, { "1.5 k", "2.0 k", "3.0 k", "4.0 k", "5.0 k" } },
        { "tvx_high_freq", false, { "3 k", "4 k", "5 k", "8 k", "10 k", "12 k", "16 k" } },
        { "mid_dip_freq", false, { "200", "300", "500", "700", "1000", "1500", "2000", "3000", "4000", "5000", "7000" } },
        { "high_cut", false, { "1.5 k", "2.0 k", "3.0 k", "4.0 k", "5.0 k", "6.0 k", "8.0 k", "10 k", "12 k", "15 k", "OFF" } },
        { "low_cut", false, { "OFF", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000" } },
    };

    juce::StringArray stepped;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = find (c.id);
        ASSERT_NE (p, nullptr);
        stepped.add (c.id);
        const int n = c.texts.size();

        EXPECT_TRUE (p->isDiscrete());
        EXPECT_EQ (p->isBoolean(), c.isSwitch);
        EXPECT_EQ (p->getNumSteps(), n);
        EXPECT_EQ (p->getAllValueStrings(), c.texts);

        for (int i = 0; i < n; ++i)
        {
            const float step = (float) i / (float) (n - 1);
            EXPECT_EQ (p->getText (step, 100), c.texts[i]);
            EXPECT_FLOAT_EQ (p->getValueForText (c.texts[i]), step);

            // A value between two steps reads as the step the setup takes for it, and the host
            // keeps the value it set.
            const float between = juce::jmin (1.0f, step + 0.3f / (float) (n - 1));
            p->setValueNotifyingHost (between);
            EXPECT_EQ (p->getValue(), between);
            EXPECT_EQ (setup->getParameterIntValue (c.id), i);
            EXPECT_EQ (p->getCurrentValueAsText(), c.texts[i]);
        }

        EXPECT_EQ (p->getText (-0.5f, 100), c.texts[0]);
        EXPECT_EQ (p->getText (2.0f, 100), c.texts[n - 1]);
        EXPECT_EQ (p->getText (std::nanf (""), 100), c.texts[0]);
        EXPECT_EQ (p->getText (1.0f, 2), c.texts[n - 1].substring (0, 2));
    }

    // On from 0.5 exactly, as the setup's switches are.
    auto* power = find ("mid_power");
    EXPECT_EQ (power->getText (std::nextafter (0.5f, 0.0f), 100), "Off");
    EXPECT_EQ (power->getText (0.5f, 100), "On");

    // A text that names no step is read as a number, as before.
    EXPECT_FLOAT_EQ (find ("tvx_low_freq")->getValueForText ("0.5"), 0.5f);

    // The others stay continuous, with JUCE's number texts.
    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID().substring (2);
        if (stepped.contains (id))
            continue;

        SCOPED_TRACE (id);
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
        EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_EQ (p->getText (0.25f, 100), "0.25");
        EXPECT_TRUE (p->getAllValueStrings().isEmpty());
    }
}

TEST_F (CoreTest, VersionTextNamesTheWrapperAndBuild)
{
    auto processor = makeProcessor();
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr);
    EXPECT_EQ (core->getVersionText (false), "1.0.3 (App, Intel 64-bit, #2403)");
    EXPECT_EQ (core->getVersionText (true), "1.0.3 (App, Intel 64-bit, #2403, 20b43f960)");
    EXPECT_NE (dynamic_cast<juce::Component*> (std::unique_ptr<juce::Component> (core->createEditorContent()).get()), nullptr);
}

TEST_F (CoreTest, WithoutItsSkinTheFactoryHandsOutTheSilentSubstitute)
{
    zor::test::TempFolder shared;
    zor::test::useBuildSharedData().getChildFile ("installation-info.xml").copyFileTo (shared.getChildFile ("installation-info.xml"));
    setenv (vq::PluginResources::sharedDataEnvironmentVariable, shared.getFile().getFullPathName().toRawUTF8(), 1);

    auto processor = makeProcessor();
    auto* failed = dynamic_cast<FailedAudioProcessor*> (processor.get());
    ASSERT_NE (failed, nullptr);
    auto* core = dynamic_cast<Core*> (failed->getWrapped());
    ASSERT_NE (core, nullptr);
    EXPECT_TRUE (core->getParameters().isEmpty());
    EXPECT_EQ (vq::PluginResources::getInitialisationError(), "unable to load: " + shared.getChildFile ("box_main.bin").getFullPathName());

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u) << "a failed start has no state to save over the last good one";

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    processor.reset();
    zor::test::useBuildSharedData();
    vq::PluginResources::getInitialisationError() = {};
}

TEST_F (CoreTest, OutputFollowsTheModelsResponseCurveWithoutAllocating)
{
    auto processor = makeProcessor();
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr);
    auto* setup = dynamic_cast<::Setup*> (core->getSetup());
    ASSERT_NE (setup->getPublicEffect(), nullptr) << "the equaliser model is not part of this build";

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);

    // Two clearly shaped settings of the sections whose curve is the plain product of their
    // magnitudes (the curve draws the low network and the fixed low filters in a softened form,
    // so the frequencies stay above them).
    using Settings = std::vector<std::pair<const char*, float>>;
    const Settings settings[] = {
        { { "mid_peak1_boost", 5.0f }, { "mid_peak1_freq", 3.0f }, { "mid_dip_atten", 4.0f }, { "mid_dip_freq", 7.0f },
          { "tvx_high_boost", 6.0f }, { "tvx_high_freq", 4.0f }, { "tvx_bandwidth", 5.0f }, { "high_cut", 8.0f } },
        { { "mid_peak2_boost", 8.0f }, { "mid_peak2_freq", 1.0f }, { "mid_level", -4.0f }, { "tvx_high_atten", 7.0f },
          { "tvx_atten_sel", 2.0f }, { "tvx_level", 3.0f }, { "low_cut", 5.0f }, { "high_cut", 10.0f } },
    };

    constexpr int points = 256;
    const int indices[] = { 100, 130, 160, 190, 215, 235 };  // about 320 Hz to 11 kHz
    const double amplitude = 0.05;
    const int total = (int) rate;  // one second per tone: the glides settle in the first half
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out ((size_t) total);

    for (const auto& setting : settings)
    {
        for (const auto& [id, plain] : setting)
        {
            auto* p = setup->getParameter (id);
            p->setValue (plain);
            core->setParameterNormalisedValue (id, p->getNormalisedValue(), false);
        }

        float curve[points];
        ASSERT_EQ (setup->getResponseCurve (6, curve, points), points);
        float lowest = 100.0f, highest = -100.0f;

        for (const int index : indices)
        {
            const double f = 22.0 * std::pow (909.0909, index / (double) points);
            lowest = juce::jmin (lowest, curve[index]);
            highest = juce::jmax (highest, curve[index]);

            {
                zor::test::RealtimeScope realtime;

                for (int start = 0; start < total; start += block)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * (start + i) / rate)));

                    processor->processBlock (buffer, midi);
                    const int n = std::min (block, total - start);
                    std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
                }
            }

            // Measured over a whole number of periods of the second half.
            const int periods = (int) std::floor ((total / 2) * f / rate);
            const int n = (int) std::round (periods * rate / f);
            const double measured = 20.0 * std::log10 (zor::test::sineAmplitudeAt (out.data() + total - n, n, f, rate) / amplitude);
            EXPECT_NEAR (measured, curve[index], 0.5) << f << " Hz";
        }

        EXPECT_GT (highest - lowest, 3.0f) << "the setting shapes the measured band";
    }
}
