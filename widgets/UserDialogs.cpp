#include "widgets/UserDialogs.h"

#include "widgets/DesktopDialogs.h"
#include "widgets/WindowSystemEvents.h"

#include <algorithm>
#include <atomic>

namespace vq
{
    namespace
    {
        /** The screen area a component covers, or nothing when it is not on the desktop. */
        juce::Rectangle<int> screenAreaOf (const juce::Component* component)
        {
            if (component == nullptr || ! component->isOnDesktop() || ! component->isVisible())
                return {};

            return component->getScreenBounds();
        }

        /** One alert window, owned by its handle; its answer reaches the callback only while the
            handle lives. */
        class AlertPending : public UserDialogs::Pending
        {
        public:
            AlertPending (const juce::String& title, const juce::String& message, juce::LookAndFeel* lookAndFeel,
                          juce::Component* associated)
                : window (std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon,
                                                               associated))
            {
                if (lookAndFeel != nullptr)
                    window->setLookAndFeel (lookAndFeel);
            }

            ~AlertPending() override
            {
                *alive = false;
                close_();
            }

            bool isOpen() const override { return *alive && window != nullptr && window->isCurrentlyModal (false); }

            /** Shows the window; finished runs with its result, later, while the handle lives. */
            void open (std::function<void (int)> finished)
            {
                auto flag = alive;
                auto* self = this;
                window->enterModalState (true, juce::ModalCallbackFunction::create ([flag, self, finished] (int result)
                                         {
                                             if (! *flag)
                                                 return;

                                             // Hidden before the answer runs: the next question
                                             // may open where this one was.
                                             self->hide_();

                                             if (finished)
                                                 finished (result);
                                         }),
                                         false);
            }

            std::unique_ptr<juce::AlertWindow> window;
            std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        private:
            void hide_()
            {
                if (window == nullptr || ! window->isVisible())
                    return;

                const auto covered = screenAreaOf (window.get());
                window->setVisible (false);
                repaintWindowsUnder (covered, window.get());
            }

            void close_()
            {
                if (window == nullptr)
                    return;

                if (window->isCurrentlyModal (false))
                    window->exitModalState (0);

                hide_();
                window.reset();
            }
        };

        /** Copies a menu without its items' actions (sub-menus included), so that only the
            callback acts on a choice, and only while its handle lives. */
        juce::PopupMenu withoutActions (const juce::PopupMenu& menu)
        {
            juce::PopupMenu copy (menu);

            for (juce::PopupMenu::MenuItemIterator it (copy, true); it.next();)
                it.getItem().action = nullptr;

            return copy;
        }

        /** One popup menu, owned by its handle. */
        class MenuPending : public UserDialogs::Pending
        {
        public:
            ~MenuPending() override
            {
                *alive = false;

                // Ends the menu's modal state (its window then goes with JUCE's own clean-up)
                // and takes it off the screen now.
                if (auto* shown = window.getComponent())
                {
                    const auto covered = screenAreaOf (shown);
                    shown->exitModalState (0);

                    if (auto* stillShown = window.getComponent())
                        stillShown->setVisible (false);

                    repaintWindowsUnder (covered);
                }
            }

            bool isOpen() const override { return *alive && ! answered; }

            std::shared_ptr<bool> alive = std::make_shared<bool> (true);
            juce::Component::SafePointer<juce::Component> window;
            bool answered = false;
        };

        /** One file chooser, owned by its handle. */
        class FilesPending : public UserDialogs::Pending
        {
        public:
            ~FilesPending() override
            {
                *alive = false;

                if (chooser == nullptr)
                    return;

                // Deleting the chooser closes it; from inside its own answer that has to wait
                // until the answer has returned.
                if (*inAnswer)
                    juce::MessageManager::callAsync ([keep = std::move (chooser)] {});
                else
                    chooser.reset();
            }

            bool isOpen() const override { return *alive && ! *answered; }

            std::shared_ptr<juce::FileChooser> chooser;
            std::shared_ptr<bool> alive = std::make_shared<bool> (true);
            std::shared_ptr<bool> inAnswer = std::make_shared<bool> (false);
            std::shared_ptr<bool> answered = std::make_shared<bool> (false);
        };

        class AlertDialogs : public UserDialogs
        {
        public:
            std::unique_ptr<Pending> askText (const TextRequest& request, TextCallback callback) override
            {
                auto pending = std::make_unique<AlertPending> (request.title, request.message, request.lookAndFeel,
                                                               request.associated);
                auto& window = *pending->window;
                window.addTextEditor (request.fieldName, request.initialText, {}, false);
                auto* field = window.getTextEditor (request.fieldName);
                field->setInputRestrictions (juce::jmax (0, request.maxLength));
                field->setSelectAllWhenFocused (true);
                window.addButton (request.okText, 1, juce::KeyPress (juce::KeyPress::returnKey));

                if (request.cancelText.isNotEmpty())
                    window.addButton (request.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

                auto* raw = pending.get();
                const auto name = request.fieldName;
                pending->open ([raw, name, callback] (int result)
                {
                    const auto text = raw->window != nullptr ? raw->window->getTextEditorContents (name) : juce::String();
                    if (callback)
                        callback (result == 1, text);
                });
                window.toFront (true);
                field->grabKeyboardFocus();
                return pending;
            }

            std::unique_ptr<Pending> ask (const Question& question, AnswerCallback callback) override
            {
                auto pending = std::make_unique<AlertPending> (question.title, question.message, question.lookAndFeel,
                                                               question.associated);
                const bool isMessage = question.cancelText.isEmpty();
                pending->window->addButton (question.okText, 1, juce::KeyPress (juce::KeyPress::returnKey),
                                            isMessage ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());
                if (! isMessage)
                    pending->window->addButton (question.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

                pending->open ([isMessage, callback] (int result)
                {
                    if (callback)
                        callback (isMessage || result == 1);
                });
                pending->window->toFront (true);
                return pending;
            }

            std::unique_ptr<Pending> showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                               MenuCallback callback) override
            {
                auto pending = std::make_unique<MenuPending>();
                auto flag = pending->alive;
                auto* raw = pending.get();

                withoutActions (menu).showMenuAsync (options, [flag, raw, callback] (int chosen)
                {
                    if (! *flag)
                        return;

                    raw->answered = true;
                    raw->window = nullptr;

                    if (callback)
                        callback (chosen);
                });

                // The menu's window is the modal component it has just entered.
                pending->window = juce::Component::getCurrentlyModalComponent();
                return pending;
            }
        };

        std::atomic<UserDialogs*> installed { nullptr };

        /** Watches one dialog window: the area it last covered is repainted when it is hidden,
            taken off the desktop or deleted. Deletes itself with the window. */
        class ClosedWindowRepainter : private juce::ComponentListener
        {
        public:
            explicit ClosedWindowRepainter (juce::Component& w) : window (&w)
            {
                covered = screenAreaOf (window);
                window->addComponentListener (this);
            }

        private:
            void componentMovedOrResized (juce::Component& c, bool, bool) override { remember (c); }

            void componentVisibilityChanged (juce::Component& c) override
            {
                if (c.isVisible())
                    return remember (c);

                repaintWindowsUnder (covered, &c);
                covered = {};
            }

            void componentBeingDeleted (juce::Component& c) override
            {
                c.removeComponentListener (this);
                const auto area = covered;

                // Repainted once the window has gone from the screen, not while it still covers it.
                juce::MessageManager::callAsync ([area] { repaintWindowsUnder (area); });
                delete this;
            }

            void remember (juce::Component& c)
            {
                const auto area = screenAreaOf (&c);

                if (! area.isEmpty())
                {
                    // A move uncovers what it leaves.
                    if (! covered.isEmpty() && covered != area)
                        repaintWindowsUnder (covered, &c);

                    covered = area;
                }
            }

            juce::Component* window;
            juce::Rectangle<int> covered;
        };
    }

    //==============================================================================
    std::unique_ptr<UserDialogs::Pending> UserDialogs::chooseFiles (const FileRequest& request, FilesCallback callback)
    {
        auto pending = std::make_unique<FilesPending>();
        pending->chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFile, request.filters, true);

        auto alive = pending->alive;
        auto inAnswer = pending->inAnswer;
        auto answered = pending->answered;

        pending->chooser->launchAsync (request.flags, [alive, inAnswer, answered, callback] (const juce::FileChooser& chosen)
        {
            *answered = true;

            if (! *alive || ! callback)
                return;

            const auto files = chosen.getResults();
            *inAnswer = true;
            callback (files);
            *inAnswer = false;
        });

        // Without a desktop chooser JUCE shows a box of its own, as the modal component it
        // has just entered; what it covered is repainted when it goes.
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
            repaintUnderWhenClosed (*box);

        return pending;
    }

    juce::String UserDialogs::getClipboardText()
    {
        return juce::SystemClipboard::getTextFromClipboard();
    }

    void UserDialogs::setClipboardText (const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
    }

    void UserDialogs::openWithDesktop (const juce::File& fileOrFolder, std::function<void()> failed)
    {
        if (! vq::openWithDesktop (fileOrFolder, failed) && failed)
            failed();
    }

    //==============================================================================
    UserDialogs& UserDialogs::get()
    {
        static AlertDialogs alerts;
        auto* dialogs = installed.load();
        return dialogs != nullptr ? *dialogs : alerts;
    }

    void UserDialogs::set (UserDialogs* dialogs) noexcept
    {
        installed.store (dialogs);
    }

    //==============================================================================
    void OpenDialogs::keep (std::unique_ptr<UserDialogs::Pending> request)
    {
        // Closed ones go first; letting go of a closed handle changes nothing on the screen.
        pending.erase (std::remove_if (pending.begin(), pending.end(),
                                       [] (const auto& p) { return p == nullptr || ! p->isOpen(); }),
                       pending.end());

        if (request != nullptr)
            pending.push_back (std::move (request));
    }

    void OpenDialogs::closeAll()
    {
        // Taken out first: closing one may run code that asks for another.
        auto closing = std::move (pending);
        pending.clear();

        while (! closing.empty())
        {
            closing.pop_back();
        }
    }

    bool OpenDialogs::anyOpen() const
    {
        return std::any_of (pending.begin(), pending.end(), [] (const auto& p) { return p != nullptr && p->isOpen(); });
    }

    //==============================================================================
    void repaintUnderWhenClosed (juce::Component& dialogWindow)
    {
        new ClosedWindowRepainter (dialogWindow);
    }

    void repaintWindowsUnder (juce::Rectangle<int> screenArea, const juce::Component* except)
    {
        // Once the closing window has gone (it goes after this returns), the loop reads the
        // server's own news of what it uncovered.
        juce::MessageManager::callAsync ([] { wakeWindowSystemEvents(); });

        if (screenArea.isEmpty())
            return;

        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* window = desktop.getComponent (i);

            if (window == nullptr || window == except || ! window->isVisible())
                continue;

            const auto overlap = window->getScreenBounds().getIntersection (screenArea);

            if (! overlap.isEmpty())
                window->repaint (window->getLocalArea (nullptr, overlap).expanded (1));
        }
    }
}
