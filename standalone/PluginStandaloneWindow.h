#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "framework/base/SettingsFile.h"

#include <memory>

namespace vq
{
    /** The standalone application's only window. It owns the plug-in processor (made by the
        product's plug-in factory), the audio device manager, the player that connects them and
        the settings file "standalone.xml", and shows the processor's editor as its content.

        Construction restores the device set-up, the processor state and the window position
        from "standalone.xml"; destruction saves them again. */
    class PluginStandaloneWindow : public juce::DocumentWindow
    {
    public:
        PluginStandaloneWindow (const juce::String& title, juce::Colour background);
        ~PluginStandaloneWindow() override;

        /** Asks the application to quit; the window saves its state when it is destroyed. */
        void closeButtonPressed() override;

        /** Opens the "Audio Settings" dialog asynchronously and returns it at once (null when
            there is no device or processor); it deletes itself when closed, and goes with the
            window at the latest. Both arguments may be null. */
        juce::DialogWindow* showAudioSettingsDialog (juce::Component* centreAround, juce::LookAndFeel* lookAndFeel);

        /** The background of the window and of the audio settings dialog; callers may change the
            dialog's before opening it. */
        void setDialogBackgroundColour (juce::Colour colour) noexcept { backgroundColour = colour; }
        juce::Colour getDialogBackgroundColour() const noexcept { return backgroundColour; }

        juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
        juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager.get(); }

        /** Where "standalone.xml" lives: the user data folder of the resources. */
        static juce::File getSettingsFileLocation();

        /** Moves a window rectangle that does not lie wholly within the displays' user areas into
            their bounding box; its size stays the same. */
        static juce::Rectangle<int> constrainToDisplays (juce::Rectangle<int> bounds,
                                                         const juce::RectangleList<int>& userAreas);

        /** Where a window whose outer bounds (its frame included) are these goes once its
            content changed size: moved as little as possible to lie within the work area; on an
            axis where it is larger, its top or left edge at the work area's, so that its title
            bar and the top of its content stay on the screen. */
        static juce::Rectangle<int> placeWithinWorkArea (juce::Rectangle<int> outer, juce::Rectangle<int> workArea);

        /** Decodes the processor state saved in "standalone.xml" into state; the reason it is
            refused (a declared size that is negative, larger than maxSavedStateBytes or than the
            text can hold), or an empty text. */
        static juce::String decodeSavedState (const juce::String& text, juce::MemoryBlock& state);

        /** The largest processor state read back from "standalone.xml". */
        static constexpr juce::int64 maxSavedStateBytes = 64 << 20;

        /** Saved window positions beyond this distance from the origin are refused. */
        static constexpr juce::int64 maxWindowCoordinate = 1000000;

    protected:
        /** Follows the content's size (a zoom), then keeps the window on its display's work area. */
        void childBoundsChanged (juce::Component* child) override;

    private:
        void restoreWindowPosition_();
        void keepWithinWorkArea_();

        juce::Colour backgroundColour;
        bool dialogResizable = false;
        int dialogWidth = 500;
        int dialogHeight = 450;
        std::unique_ptr<SettingsFile> settingsFile;
        std::unique_ptr<juce::AudioProcessor> processor;
        std::unique_ptr<juce::AudioDeviceManager> deviceManager;
        juce::AudioProcessorPlayer player { false };
        /** The open "Audio Settings" dialog: its selector uses the device manager. */
        juce::Component::SafePointer<juce::DialogWindow> audioSettingsDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStandaloneWindow)
    };
}

/** The product's plug-in factory: always returns a processor (the core, or the processor that
    shows why the core could not be loaded). */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
