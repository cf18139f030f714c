/*
 * Builds, shows and later repositions a modal window that owns itself once it is shown. showModal
 * sizes the window from its content, centres and tags it, then enters the modal state, which takes
 * over its deletion. The open time recorded there later decides whether an outside click may move
 * the window or just raise it.
 */
#include "PluginDialog.h"

#include "ModalState.h"
#include "SnowWhiteTheme.h"
#include "UserDialogs.h"

namespace vq
{
    PluginDialog::PluginDialog (const juce::String& title, int titleBarButtons)
        : juce::DocumentWindow (title, juce::Colour (0xff5a5a5a), titleBarButtons, true)
    {
        setLookAndFeel (&SnowWhiteTheme::getInstance());
        setUsingNativeTitleBar (true);
    }

    PluginDialog::~PluginDialog()
    {
        // The content is destroyed first, while the dialog still has its theme.
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    PluginDialog* PluginDialog::showModal (const juce::String& title, int titleBarButtons, juce::Component* content,
                                           int modalId, juce::Component* centreAround,
                                           juce::ModalComponentManager::Callback* callback)
    {
        auto* dialog = new PluginDialog (title, titleBarButtons);

        // The true flag resizes the window to fit the content, so this must precede the centring,
        // which reads the window's size.
        if (content != nullptr)
            dialog->setContentOwned (content, true);

        dialog->setResizable (false, false);
        dialog->setAccessible (false);

        // Inside a host nothing keeps the dialog above the host's windows but this.
        if (juce::JUCEApplicationBase::getInstance() == nullptr)
            dialog->setAlwaysOnTop (true);

        dialog->scale = centreAround != nullptr ? (float) juce::Component::getApproximateScaleFactorForComponent (centreAround)
                                                : juce::Desktop::getInstance().getGlobalScaleFactor();

        dialog->centreAroundComponent (centreAround, dialog->getWidth(), dialog->getHeight());
        setModalId (*dialog, modalId);
        repaintUnderWhenClosed (*dialog);
        // Returns at once rather than waiting for the result. The last argument deletes the dialog
        // on dismissal, so the returned pointer must not be used after that.
        dialog->enterModalState (true, callback, true);
        dialog->openTime = juce::Time::currentTimeMillis();
        return dialog;
    }

    PluginDialog* PluginDialog::findOpenDialog (int modalId)
    {
        auto& desktop = juce::Desktop::getInstance();

        // Testing for the property first matters for id 0: a missing property converts to 0, so an
        // untagged dialog would otherwise match.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<PluginDialog*> (desktop.getComponent (i)))
                if (dialog->getProperties().contains (modalIdProperty)
                    && (int) dialog->getProperties()[modalIdProperty] == modalId)
                    return dialog;

        return nullptr;
    }

    void PluginDialog::closeButtonPressed()
    {
        exitModalState (0);
    }

    void PluginDialog::inputAttemptWhenModal()
    {
        juce::DocumentWindow::inputAttemptWhenModal();
        bringBackAfterClick (juce::Time::currentTimeMillis(),
                             juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    }

    void PluginDialog::bringBackAfterClick (juce::int64 nowMs, juce::Point<float> screenPosition)
    {
        // A dialog opened at 5000 ms is just raised by a click at 5999 but may move from 6000. An
        // openTime of 0, as in a dialog built without showModal, rules out moving.
        if (openTime != 0 && nowMs - openTime >= recentreDelayMs && isOnDesktop())
        {
            // Finds this application's own components only; over another program's window it gives
            // null and the dialog stays where it is.
            if (auto* under = juce::Desktop::getInstance().findComponentAt (screenPosition.roundToInt()))
            {
                const auto target = under->getTopLevelComponent()->getScreenBounds();
                const auto own = getScreenBounds();

                if (target.isEmpty() || own.isEmpty() || ! target.intersects (own))
                    setTopLeftPosition (centredOn (own, target));
            }
        }

        toFront (true);
    }

    juce::Point<int> PluginDialog::centredOn (juce::Rectangle<int> dialog, juce::Rectangle<int> target) noexcept
    {
        // A 400 x 300 dialog on a 1280 x 720 target at (1920, 0) gets x = 1920 + 640 - 200 = 2360
        // and y = 360 - 150 = 210.
        return { target.getX() + target.getWidth() / 2 - dialog.getWidth() / 2,
                 target.getY() + target.getHeight() / 2 - dialog.getHeight() / 2 };
    }
}
