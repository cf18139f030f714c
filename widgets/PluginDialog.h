#pragma once

// The framework's modal dialog window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** A document window with the default theme, a native title bar and no border, used for
        every modal dialog of the framework. A click outside an open dialog brings it back to
        the front and, once it has been open a second, moves it over the window clicked when
        it lies elsewhere (on another screen, say). */
    class PluginDialog : public juce::DocumentWindow
    {
    public:
        /** titleBarButtons: juce::DocumentWindow's flags (1 minimise, 2 maximise, 4 close). */
        PluginDialog (const juce::String& title, int titleBarButtons);
        ~PluginDialog() override;

        /** Opens content (taken over) in a new modal dialog centred around centreAround (the
            main display when null), tagged with modalId. The dialog deletes itself and the
            content when its modal state ends; the callback (taken over, may be null) hears
            the result. Returns the dialog. */
        static PluginDialog* showModal (const juce::String& title, int titleBarButtons, juce::Component* content,
                                        int modalId, juce::Component* centreAround,
                                        juce::ModalComponentManager::Callback* callback);

        /** The open dialog tagged with modalId, or null. */
        static PluginDialog* findOpenDialog (int modalId);

        float getDesktopScaleFactor() const override { return scale; }
        void inputAttemptWhenModal() override;
        juce::BorderSize<int> getBorderThickness() override { return {}; }
        void closeButtonPressed() override;

        /** Milliseconds since 1970 when showModal opened it; 0 otherwise. */
        juce::int64 getOpenTime() const noexcept { return openTime; }

        /** How long after opening a click elsewhere only brings the dialog to the front. */
        static constexpr juce::int64 recentreDelayMs = 1000;

        /** What a click outside the dialog does once the component behaviour (front, alert
            sound) has run: when the dialog was opened by showModal at least recentreDelayMs
            before nowMs and is on the desktop, and the top-level window under the screen
            position does not overlap the dialog, the dialog moves to the centre of that
            window. Then it comes to the front with focus. */
        void bringBackAfterClick (juce::int64 nowMs, juce::Point<float> screenPosition);

        /** The top-left that centres a dialog of the given bounds on the target bounds. */
        static juce::Point<int> centredOn (juce::Rectangle<int> dialog, juce::Rectangle<int> target) noexcept;

    private:
        juce::int64 openTime = 0;
        float scale = 1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDialog)
    };
}
