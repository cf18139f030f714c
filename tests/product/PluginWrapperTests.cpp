// The processor as the plug-in wrappers get it: the version text names the wrapper, and the
// failed-load processor hands back the state a host gave it.

#include "plugin-core/FailedAudioProcessor.h"
#include "plugin-core/PluginResources.h"
#include "product/Core.h"
#include "ProductTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** What JUCE's wrappers do to build the processor (juce_CreatePluginFilter.h). */
    std::unique_ptr<juce::AudioProcessor> createAs (juce::AudioProcessor::WrapperType type)
    {
        // Both types must be set before the processor is made: AudioProcessor takes its
        // wrapperType while it is being constructed and keeps it as a constant.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        // Put back to undefined at once, so a processor made later in this process does not pass
        // for one of this wrapper.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        return processor;
    }
}

TEST (PluginWrapperTest, VersionTextNamesTheWrapper)
{
    // Without this folder createPluginFilter would hand out the failed-load processor and the cast
    // to Core below would give null.
    zor::test::useBuildSharedData();

    // The text has a name of its own for VST3 and for the stand-alone application. LV2 has none
    // and shows as "Unknown", which the second case pins down.
    const std::pair<juce::AudioProcessor::WrapperType, const char*> cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "1.0.3 (VST3, Intel 64-bit, #2403)" },
        { juce::AudioProcessor::wrapperType_LV2, "1.0.3 (Unknown, Intel 64-bit, #2403)" },
        { juce::AudioProcessor::wrapperType_Standalone, "1.0.3 (App, Intel 64-bit, #2403)" },
    };

    for (const auto& [type, text] : cases)
    {
        auto processor = createAs (type);
        auto* core = dynamic_cast<Core*> (processor.get());
        // When loading fails, another class of processor comes back and the cast gives null, so
        // the message shows the reason recorded by the resources.
        ASSERT_NE (core, nullptr) << vq::PluginResources::getInitialisationError();
        EXPECT_EQ (processor->wrapperType, type);
        EXPECT_EQ (core->getVersionText (false), text);
    }
}

TEST (PluginWrapperTest, FailedProcessorHandsBackTheHostsState)
{
    // The processor must cope with having nothing to wrap. It then keeps the host's state itself.
    FailedAudioProcessor failed (nullptr);
    juce::MemoryBlock out;
    failed.getStateInformation (out);
    EXPECT_TRUE (out.isEmpty());

    const char saved[] = "a session's state";
    // The bytes are opaque to this processor. sizeof counts the terminating zero too, so 18 bytes
    // go in and the same 18 must come out.
    failed.setStateInformation (saved, (int) sizeof (saved));
    failed.getStateInformation (out);
    EXPECT_EQ (out, juce::MemoryBlock (saved, sizeof (saved)));

    // An empty state replaces the stored one. The block still holds the 18 bytes from before, so
    // this also shows that getStateInformation empties what it is given.
    failed.setStateInformation (nullptr, 0);
    failed.getStateInformation (out);
    EXPECT_TRUE (out.isEmpty());
}

TEST (PluginWrapperTest, WithoutSharedDataTheFailedProcessorHasTheProductsBuses)
{
    // "missing" is never created inside the temporary folder, so the path is sure not to exist on
    // any machine.
    zor::test::TempFolder nowhere;
    zor::test::ScopedEnvironment missing (vq::PluginResources::sharedDataEnvironmentVariable,
                                          nowhere.getChildFile ("missing").getFullPathName());

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2,
                             juce::AudioProcessor::wrapperType_Standalone })
    {
        auto processor = createAs (type);
        auto* failed = dynamic_cast<FailedAudioProcessor*> (processor.get());
        ASSERT_NE (failed, nullptr);
        // Even though loading failed there is a wrapped processor, and the failed one takes its
        // buses from it.
        ASSERT_NE (failed->getWrapped(), nullptr);

        // The layout it starts with is one it supports (JUCE asserts when a wrapper checks a
        // bus against an unsupported current layout), and the same as the product's.
        auto layout = failed->getBusesLayout();
        EXPECT_TRUE (failed->checkBusesLayoutSupported (layout));
        EXPECT_TRUE (layout == failed->getWrapped()->getBusesLayout());
        EXPECT_EQ (failed->getTotalNumInputChannels(), failed->getWrapped()->getTotalNumInputChannels());
        EXPECT_EQ (failed->getTotalNumOutputChannels(), failed->getWrapped()->getTotalNumOutputChannels());
        // The check below uses output bus 0, so there has to be one.
        ASSERT_GT (failed->getBusCount (false), 0);
        EXPECT_TRUE (failed->getBus (false, 0)->isLayoutSupported (failed->getBus (false, 0)->getCurrentLayout(), &layout));
    }
}
