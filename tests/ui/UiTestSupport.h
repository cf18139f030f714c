#pragma once

// A real core over the build's shared data and sprite boxes, an editor base around it, scripted
// dialogs, and synthetic mouse events aimed at a chosen component.

#include "product/Core.h"
#include "product/Setup.h"
#include "product/ZorsResources.h"
#include "ui/PanelBoxes.h"
#include "ui/ZorsEditor.h"
#include "widgets/UserDialogs.h"
#include "widgets/box/BoxFile.h"

#include "product/ProductTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace zor::test
{
    /** The build's box folder, set once for the process. */
    inline void useBuildBoxes()
    {
        vq::box::setBoxFolder (juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX/assets_box"));
    }

    /** A core over the build's shared data and sprite boxes, its construction complete. */
    inline std::unique_ptr<Core> makeBuildCore()
    {
        useBuildSharedData();
        useBuildBoxes();
        auto core = std::make_unique<Core>();
        core->markConstructionComplete();
        return core;
    }

    /** The editor base with the build's scribble box and a content area of choice. */
    class TestEditor : public ZorsEditor
    {
    public:
        explicit TestEditor (ZorsCore* core, const Options& options = {}) : ZorsEditor (core, options)
        {
            setSize (800, 600);
        }

        vq::box::Box* getScribbleBox() override { return PanelBoxes::getScribbleBox(); }
        juce::Rectangle<int> getContentArea() override { return contentArea.isEmpty() ? getLocalBounds() : contentArea; }

        juce::Rectangle<int> contentArea;
    };

    /** Answers every request from a script; requests left unanswered stay pending. */
    class ScriptedDialogs : public vq::UserDialogs
    {
    public:
        struct TextAsked
        {
            TextRequest request;
            TextCallback callback;
            std::shared_ptr<bool> open;
        };

        ScriptedDialogs()  { vq::UserDialogs::set (this); }
        ~ScriptedDialogs() override { vq::UserDialogs::set (nullptr); }

        std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) override
        {
            texts.push_back ({ request, std::move (callback), std::make_shared<bool> (true) });
            return std::make_unique<Handle> (texts.back().open);
        }

        std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) override
        {
            questions.push_back (question);
            if (callback)
                callback (questionAnswer);
            return std::make_unique<Handle> (std::make_shared<bool> (false));
        }

        int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
        {
            menus.push_back (menu);
            if (menuAnswers.empty())
                return 0;
            const int answer = menuAnswers.front();
            menuAnswers.pop_front();
            return answer;
        }

        std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                           MenuCallback callback) override
        {
            const int answer = showMenu (menu, options);
            if (callback)
                callback (answer);
            return std::make_unique<Handle> (std::make_shared<bool> (false));
        }

        /** Answers the latest text request, as its OK or Cancel button would, while it is open. */
        bool answerText (bool accepted, const juce::String& text)
        {
            if (texts.empty() || ! *texts.back().open)
                return false;
            auto callback = texts.back().callback;
            callback (accepted, text);
            return true;
        }

        bool isTextOpen() const { return ! texts.empty() && *texts.back().open; }

        std::vector<TextAsked> texts;
        std::vector<Question> questions;
        std::vector<juce::PopupMenu> menus;
        std::deque<int> menuAnswers;
        bool questionAnswer = true;

    private:
        struct Handle : Pending
        {
            explicit Handle (std::shared_ptr<bool> flag) : open (std::move (flag)) {}
            ~Handle() override { *open = false; }
            std::shared_ptr<bool> open;
        };
    };

    /** A core over the build's shared data, its preferences and an editor around it. */
    class EditorFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            core = makeBuildCore();
            ASSERT_NE (prefs(), nullptr);
            prefs()->set (ZorsResources::showScribblesId, true, 0, true);
            prefs()->set (ZorsResources::userScalePercentId, 100, 0, true);
            editor = std::make_unique<TestEditor> (core.get());
        }

        void TearDown() override
        {
            editor.reset();
            core.reset();
        }

        static vq::PreferencesSet* prefs()
        {
            auto* resources = vq::PluginResources::getInstance();
            return resources != nullptr ? resources->getPreferences() : nullptr;
        }

        ZorsSetup& setup() { return *core->getZorsSetup(); }

        /** Adds a note and returns its id (the editor rebuilds inside the call). */
        int addNote (const juce::String& text, juce::Point<int> at, float size)
        {
            core->addScribble (text, at, size, true);
            return setup().getScribbleIds().getLast();
        }

        std::unique_ptr<Core> core;
        std::unique_ptr<TestEditor> editor;
    };

    /** A mouse event delivered to a listener but aimed at another component (a note's handle). */
    inline juce::MouseEvent eventAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                     juce::Point<float> downPosition, bool dragged, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now,
                                 clicks, dragged);
    }

    inline const juce::ModifierKeys leftMouse { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys rightMouse { juce::ModifierKeys::rightButtonModifier };
}
