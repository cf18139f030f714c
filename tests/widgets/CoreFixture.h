/*
 * Builds a fresh standalone product core before each test and destroys it afterwards. SetUp
 * depends on its order: the shared data is put in place first, then the processor is created, then
 * the cast fills `core`. The parameter and undo helpers read through `core`, so they work only
 * after SetUp has passed its assertion.
 */
#pragma once

// The product's real core, as the standalone window gets it, for the carer and shell tests.

#include "plugin-core/PluginResources.h"
#include "product/Core.h"
#include "tests/product/ProductTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace zor::test
{
    /** A fresh product core over the build tree's shared data. */
    class ProductCoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            useBuildSharedData();
            // JUCE gives this type to the next processor constructed, so it is set just before the
            // factory call and put back right after; otherwise later processors would count as
            // standalone too.
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            processor.reset (createPluginFilter());
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            core = dynamic_cast<Core*> (processor.get());
            ASSERT_NE (core, nullptr) << vq::PluginResources::getInitialisationError();
        }

        void TearDown() override
        {
            // `core` points into the object that `processor` owns, so it is cleared before that
            // object is destroyed.
            core = nullptr;
            processor.reset();
        }

        vq::Parameter& parameter (const juce::String& id) const
        {
            auto* p = core->getSetup()->getParameter (vq::ParamHandle (id));
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        int undoSteps() const { return core->undoHistory.getNumSnapshots(); }
        juce::String lastUndoDescription() const { return core->undoHistory.descriptions[core->undoHistory.index]; }

        std::unique_ptr<juce::AudioProcessor> processor;
        Core* core = nullptr;
    };
}
