#pragma once

// The product panel on a real core over the build's shared data and sprite boxes.

#include "ui/Editor.h"
#include "ui/PanelBoxFiles.h"

#include "UiTestSupport.h"

namespace zor::test
{
    /** Reads every event the X server has sent so far: waits for the server's answer to a
        sync, then runs the message loop until nothing is left in Xlib's queue (or the time-out
        passes; returns whether the queue was emptied). Nothing without X. */
    bool readEveryWindowSystemEvent (int timeoutMs = 3000);

    /** A core, its panel, and the panel's layout on the background as the tests expect it. */
    class PanelFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            core = makeBuildCore();
            ASSERT_NE (core->getSetup(), nullptr) << vq::PluginResources::getInitialisationError();
            ASSERT_TRUE (Editor::areSpriteBoxesAvailable());
            auto* prefs = vq::PluginResources::getInstance()->getPreferences();
            prefs->set (ZorsResources::userScalePercentId, 100, 0, true);
            editor = std::make_unique<Editor> (core.get());
        }

        void TearDown() override
        {
            editor.reset();
            core.reset();
        }

        vq::Parameter& parameter (const juce::String& id) const
        {
            auto* p = core->getSetup()->getParameter (vq::ParamHandle (id));
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        float normalised (const juce::String& id) const { return parameter (id).getNormalisedValue(); }

        void setNormalised (const juce::String& id, float value)
        {
            core->setParameterNormalisedValue (vq::ParamHandle (id), value, true);
        }

        int undoSteps() const { return core->undoHistory.getNumSnapshots(); }

        /** Puts the panel on the desktop as a window at (100, 100) and waits for its peer. */
        /** Shows the editor at (100, 100), with the keyboard focus and the real pointer away
            from it. The server's news would otherwise come in among the events a test gives
            the peer, at whatever moment the loop reads it: a pointer inside the window (it
            entered, it moved), or the focus arriving, which makes a button held down by those
            events look again at where the real pointer is and let go. */
        void showPanelWindow()
        {
            juce::Desktop::setMousePosition ({ 20, 20 });
            editor->setTopLeftPosition (100, 100);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            pumpMessagesUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }, 3000);

            if (auto* peer = editor->getPeer())
            {
                editor->toFront (true);
                pumpMessagesUntil ([this, peer] { return peer->isFocused() && editor->hasKeyboardFocus (true); }, 3000);
                readEveryWindowSystemEvent();
            }
        }

        /** The background's child with that component name. */
        juce::Component* named (const juce::String& name) const
        {
            for (auto* child : editor->getBackground().getChildren())
                if (child->getName() == name)
                    return child;
            return nullptr;
        }

        std::unique_ptr<Core> core;
        std::unique_ptr<Editor> editor;
    };

    /** A knob or switch and where it lies on the background. */
    struct ControlPlace
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };

    /** Knobs and switches in the order they are made (and stacked). */
    inline const std::vector<ControlPlace>& panelControls()
    {
        static const std::vector<ControlPlace> places {
            { "in_level", { 190, 35, 175, 125 } },        { "out_level", { 635, 35, 175, 125 } },
            { "mid_level", { 84, 236, 110, 65 } },        { "mid_peak1_freq", { 140, 212, 175, 125 } },
            { "mid_peak1_boost", { 252, 212, 175, 125 } }, { "mid_dip_freq", { 355, 212, 175, 125 } },
            { "mid_dip_atten", { 470, 212, 175, 125 } },  { "mid_peak2_freq", { 572, 212, 175, 125 } },
            { "mid_peak2_boost", { 693, 212, 175, 125 } }, { "tvx_level", { 89, 450, 110, 65 } },
            { "tvx_low_boost", { 138, 362, 175, 125 } },  { "tvx_low_atten", { 249, 362, 175, 125 } },
            { "tvx_low_freq", { 203, 475, 175, 125 } },   { "tvx_bandwidth", { 310, 475, 175, 125 } },
            { "tvx_high_boost", { 360, 362, 175, 125 } }, { "tvx_high_atten", { 472, 362, 175, 125 } },
            { "tvx_high_freq", { 420, 475, 175, 125 } },  { "tvx_atten_sel", { 515, 475, 175, 125 } },
            { "high_cut", { 685, 362, 175, 125 } },       { "low_cut", { 684, 475, 175, 125 } },
            { "mid_power", { 57, 273, 90, 60 } },         { "tvx_power", { 57, 487, 90, 60 } },
            { "hpf_lpf_power", { 652, 487, 90, 60 } },    { "clip_level", { 783, 90, 110, 65 } },
        };
        return places;
    }
}
