#include "widgets/UserDialogs.h"

#include "widgets/DesktopDialogs.h"

#include <atomic>

namespace vq
{
    namespace
    {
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
                if (window != nullptr && window->isCurrentlyModal (false))
                    window->exitModalState (0);
                window.reset();
            }

            /** Shows the window modally; finished runs with its result while the handle lives. */
            void open (std::function<void (int)> finished)
            {
                auto flag = alive;
                window->enterModalState (true, juce::ModalCallbackFunction::create ([flag, finished] (int result)
                                         {
                                             if (*flag && finished)
                                                 finished (result);
                                         }),
                                         false);
            }

            std::unique_ptr<juce::AlertWindow> window;
            std::shared_ptr<bool> alive = std::make_shared<bool> (true);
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
                window.addButton (request.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

                auto* raw = pending.get();
                const auto name = request.fieldName;
                pending->open ([raw, name, callback] (int result)
                {
                    const auto text = raw->window != nullptr ? raw->window->getTextEditorContents (name) : juce::String();
                    if (callback)
                        callback (result == 1, text);
                });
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
                return pending;
            }

            int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
            {
               #if JUCE_MODAL_LOOPS_PERMITTED
                return juce::PopupMenu (menu).showMenu (options);
               #else
                juce::ignoreUnused (menu, options);
                return 0;
               #endif
            }
        };

        std::atomic<UserDialogs*> installed { nullptr };
    }

    //==============================================================================
    namespace
    {
        std::unique_ptr<juce::AlertWindow> makeAlert (const juce::String& title, const juce::String& message,
                                                      juce::LookAndFeel* lookAndFeel, juce::Component* associated)
        {
            auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, associated);

            if (lookAndFeel != nullptr)
                window->setLookAndFeel (lookAndFeel);

            return window;
        }

        int runModally (juce::AlertWindow& window, juce::Component* focus)
        {
           #if JUCE_MODAL_LOOPS_PERMITTED
            window.enterModalState (true, nullptr, false);
            window.toFront (true);

            if (focus != nullptr)
                focus->grabKeyboardFocus();

            return window.runModalLoop();
           #else
            juce::ignoreUnused (window, focus);
            return 0;
           #endif
        }
    }

    bool UserDialogs::askModal (const Question& question)
    {
        auto window = makeAlert (question.title, question.message, question.lookAndFeel, question.associated);
        const bool isMessage = question.cancelText.isEmpty();

        if (isMessage)
        {
            window->addButton (question.okText, 0, juce::KeyPress (juce::KeyPress::returnKey),
                               juce::KeyPress (juce::KeyPress::escapeKey));
            runModally (*window, nullptr);
            return true;
        }

        window->addButton (question.okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (question.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        return runModally (*window, nullptr) != 0;
    }

    bool UserDialogs::askTextModal (const TextRequest& request, juce::String& text)
    {
        auto window = makeAlert (request.title, request.message, request.lookAndFeel, request.associated);
        window->addTextEditor (request.fieldName, request.initialText, {}, false);
        auto* field = window->getTextEditor (request.fieldName);
        field->setInputRestrictions (juce::jmax (0, request.maxLength));
        field->setSelectAllWhenFocused (true);
        window->addButton (request.okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (request.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

        const bool accepted = runModally (*window, field) != 0;
        text = window->getTextEditorContents (request.fieldName);
        return accepted;
    }

    void UserDialogs::showNativeMessage (const juce::String& title, const juce::String& message)
    {
       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::NoIcon, title, message);
       #else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
       #endif
    }

    void UserDialogs::showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    {
        juce::PopupMenu (menu).showMenuAsync (options);
    }

    void UserDialogs::chooseFiles (const FileRequest& request, FilesCallback callback)
    {
        // The chooser lives until its answer has been handed on.
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFile, request.filters, true);
        chooser->launchAsync (request.flags, [chooser, callback] (const juce::FileChooser& chosen) mutable
        {
            const auto files = chosen.getResults();

            // The chooser is still inside its own call: let it go once that has returned.
            juce::MessageManager::callAsync ([keep = std::move (chooser)] {});

            if (callback)
                callback (files);
        });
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
}
