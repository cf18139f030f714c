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

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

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

    /** Answers requests from a script, always later from the message loop as real dialogs do
        (never before the request has returned); what is not scripted stays open until the test
        answers it. A request's callback is kept only while its handle lives: deleting the
        handle (its owner going) drops the callback, so a late answer reaches nothing. */
    class ScriptedDialogs : public vq::UserDialogs
    {
    public:
        enum class Kind { question, text, menu, files };

        /** What an answer carries; each kind reads its part. */
        struct Answer
        {
            bool accepted = false;
            juce::String text;
            int item = 0;
            juce::Array<juce::File> files;
        };

        /** One request; respond is null once answered or once its handle has gone. */
        struct Request
        {
            Kind kind;
            juce::String title;
            std::function<void (const Answer&)> respond;
            bool open = true;
        };

        struct TextAsked
        {
            TextRequest request;
            std::shared_ptr<Request> state;
        };

        ScriptedDialogs()  { vq::UserDialogs::set (this); }
        ~ScriptedDialogs() override { vq::UserDialogs::set (nullptr); }

        std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) override
        {
            auto handle = open (Kind::text, request.title, [callback] (const Answer& a) { callback (a.accepted, a.text); },
                                automaticText (request));
            texts.push_back ({ request, requests.back() });
            return handle;
        }

        std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) override
        {
            questions.push_back (question);
            Answer answer;
            answer.accepted = question.cancelText.isEmpty() || questionAnswer;
            return open (Kind::question, question.title, [callback] (const Answer& a) { if (callback) callback (a.accepted); },
                         automaticQuestion (question).value_or (answer));
        }

        std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                                           MenuCallback callback) override
        {
            menus.push_back (menu);
            std::optional<Answer> answer;

            if (! menuAnswers.empty())
            {
                answer = Answer();
                answer->item = menuAnswers.front();
                menuAnswers.pop_front();
            }

            return open (Kind::menu, "menu", [callback] (const Answer& a) { if (callback) callback (a.item); }, answer);
        }

        std::unique_ptr<Pending> chooseFiles (const FileRequest& request, FilesCallback callback) override
        {
            return open (Kind::files, request.title, [callback] (const Answer& a) { if (callback) callback (a.files); },
                         automaticFiles (request));
        }

        /** Answers the latest request of that kind, as its dialog would, while it is open. */
        bool answer (Kind kind, const Answer& answer)
        {
            auto request = latest (kind);
            return request != nullptr && deliver (*request, answer);
        }

        /** Answers the latest text request, as its OK or Cancel button would, while it is open. */
        bool answerText (bool accepted, const juce::String& text)
        {
            Answer a;
            a.accepted = accepted;
            a.text = text;
            return answer (Kind::text, a);
        }

        /** Chooses an item of the latest menu (0 dismisses it), while it is open. */
        bool answerMenu (int itemId)
        {
            Answer a;
            a.item = itemId;
            return answer (Kind::menu, a);
        }

        bool isTextOpen() const { return ! texts.empty() && texts.back().state->open; }

        /** The latest request of a kind, or null. */
        std::shared_ptr<Request> latest (Kind kind) const
        {
            for (auto it = requests.rbegin(); it != requests.rend(); ++it)
                if ((*it)->kind == kind)
                    return *it;
            return nullptr;
        }

        /** How many requests are still open. */
        int numOpen() const
        {
            return (int) std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r->open; });
        }

        /** Runs the message loop until every scripted answer given so far has been delivered,
            those that the answers lead to included; false (with the test failing where it is
            called) when they are not all through within the time. */
        bool settle (int timeoutMs = 5000)
        {
            auto counter = scheduled;
            return pumpMessagesUntil ([counter] { return *counter == 0; }, timeoutMs);
        }

        std::vector<std::shared_ptr<Request>> requests;
        std::vector<TextAsked> texts;
        std::vector<Question> questions;
        std::vector<juce::PopupMenu> menus;
        std::deque<int> menuAnswers;
        bool questionAnswer = true;
        /** Nothing is answered by itself: every request waits for the test. */
        bool hold = false;

    protected:
        /** The scripted answers of derived dialogs; none: the request waits for the test. */
        virtual std::optional<Answer> automaticText (const TextRequest&) { return std::nullopt; }
        virtual std::optional<Answer> automaticQuestion (const Question&) { return std::nullopt; }
        virtual std::optional<Answer> automaticFiles (const FileRequest&) { return std::nullopt; }

        std::unique_ptr<Pending> open (Kind kind, const juce::String& title, std::function<void (const Answer&)> respond,
                                       std::optional<Answer> automatic)
        {
            auto request = std::make_shared<Request>();
            request->kind = kind;
            request->title = title;
            request->respond = std::move (respond);
            requests.push_back (request);

            if (automatic.has_value() && ! hold)
            {
                auto counter = scheduled;
                ++*counter;
                juce::MessageManager::callAsync ([request, a = *automatic, counter]
                {
                    --*counter;
                    deliver (*request, a);
                });
            }

            return std::make_unique<Handle> (request);
        }

        static bool deliver (Request& request, const Answer& answer)
        {
            if (! request.open || ! request.respond)
                return false;

            request.open = false;
            auto respond = std::move (request.respond);
            request.respond = nullptr;
            respond (answer);
            return true;
        }

    private:
        struct Handle : Pending
        {
            explicit Handle (std::shared_ptr<Request> r) : request (std::move (r)) {}
            ~Handle() override
            {
                request->open = false;
                request->respond = nullptr;
            }
            bool isOpen() const override { return request->open; }
            std::shared_ptr<Request> request;
        };

        std::shared_ptr<int> scheduled = std::make_shared<int> (0);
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
