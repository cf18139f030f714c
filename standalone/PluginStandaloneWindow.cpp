/*
 * Ties the processor, the audio and MIDI devices and the editor together for the life of one
 * window. Audio and MIDI reach the processor through the player, which the device manager calls.
 * The constructor builds upwards from the processor through settings, devices and saved state to
 * the editor, and the destructor collects the values to save while taking the same parts down.
 * Saved text is checked before use, so a bad value leads to defaults or a centred window. Separate
 * helpers keep the window on the screen, at start and when the editor changes size.
 */
#include "standalone/PluginStandaloneWindow.h"

#include "standalone/SmartAudioDeviceSelector.h"
#include "standalone/StandalonePaths.h"
#include "framework/base/FolderUtilities.h"
#include "framework/base/TextUtilities.h"

namespace vq
{
    namespace
    {
        // These names are the file format: the constructor and the destructor must use the same
        // ones, and renaming one loses the value users have saved.
        constexpr const char* keyMaximised = "windowMaximised";
        constexpr const char* keyX = "windowX";
        constexpr const char* keyY = "windowY";
        constexpr const char* keyAudioSetup = "audioSetup";
        constexpr const char* keyFilterState = "filterState";

        int mainBusChannels (juce::AudioProcessor& p, bool isInput)
        {
            // getBus() gives null when the processor has no bus in that direction, which counts as
            // no channels.
            if (auto* bus = p.getBus (isInput, 0))
                return bus->getNumberOfChannels();
            return 0;
        }
    }

    juce::String PluginStandaloneWindow::decodeSavedState (const juce::String& text, juce::MemoryBlock& state)
    {
        // JUCE's layout: the byte count, a dot, then six bits a character. The count is
        // checked before the block is made that large.
        const auto count = text.upToFirstOccurrenceOf (".", false, false);
        // Without a dot this is -1, but the next test refuses such a text before the number is
        // used.
        const auto characters = (juce::int64) text.length() - count.length() - 1;
        juce::int64 numBytes = 0;

        // The dot needs its own test: without one, count is the whole text, and a plain number
        // would pass as a size.
        if (! text.containsChar ('.') || ! parseBoundedInt (count, 0, maxSavedStateBytes, numBytes))
            return "its saved state \"" + juce::String (keyFilterState) + "\" declares an impossible size";

        // Six bits a character, with one byte of slack for rounding. "3.abcd" has 4 characters, so
        // up to 4 * 6 / 8 + 1 = 4 bytes are accepted and 3 passes; "5.abcd" is refused.
        if (numBytes > characters * 6 / 8 + 1)
            return "its saved state \"" + juce::String (keyFilterState) + "\" is shorter than it declares";

        if (! state.fromBase64Encoding (text))
            return "its saved state \"" + juce::String (keyFilterState) + "\" is damaged";

        return {};
    }

    PluginStandaloneWindow::PluginStandaloneWindow (const juce::String& title, juce::Colour background)
        : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
          backgroundColour (background)
    {
        setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
        setUsingNativeTitleBar (true);

        // The processor takes its wrapper type from the type of the next new plug-in.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor.reset (createPluginFilter());
        // The type is set just for the factory call, so a processor made later does not count as
        // standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        jassert (processor != nullptr);

        settingsFile = std::make_unique<SettingsFile> (getSettingsFileLocation());

        // A damaged file is kept under another name; this start and the file written at its
        // end begin from defaults.
        if (! settingsFile->isValidFile())
            setAsideRefusedFile (settingsFile->getFile(), settingsFile->getLoadProblem());

        // Asks for stereo in and out before the devices are opened, because the channel counts
        // requested below are read from the processor's buses.
        processor->setPlayConfigDetails (2, 2, 44100.0, 512);

        deviceManager = std::make_unique<juce::AudioDeviceManager>();
        // The player is connected before initialise() opens a device. The empty identifier
        // subscribes it to every enabled MIDI input.
        deviceManager->addAudioCallback (&player);
        deviceManager->addMidiInputDeviceCallback ({}, &player);
        player.setProcessor (processor.get());

        {
            auto savedSetup = settingsFile->readXmlValue (keyAudioSetup);
            // With no saved set-up the manager picks default devices; the "true" lets it fall back
            // to them when the saved ones cannot be opened.
            deviceManager->initialise (mainBusChannels (*processor, true),
                                       mainBusChannels (*processor, false),
                                       savedSetup.get(), true, {}, nullptr);
        }

        {
            juce::MemoryBlock state;
            const auto text = settingsFile->getValue (keyFilterState);

            if (text.isNotEmpty())
            {
                if (const auto problem = decodeSavedState (text, state); problem.isNotEmpty())
                {
                    // The file keeps the refused state under another name; the processor
                    // starts from its defaults.
                    const auto location = settingsFile->getFile();
                    settingsFile->setNeedsToBeSaved (true);
                    setAsideRefusedFile (location, problem);
                }
                else if (state.getSize() > 0)
                {
                    // The size fits an int, as decodeSavedState() accepts at most 64 << 20 =
                    // 67108864 bytes. An empty state does not get here, so the processor keeps its
                    // defaults.
                    processor->setStateInformation (state.getData(), (int) state.getSize());
                }
            }
        }

        // The editor is made after the state is restored, and the window takes its size, which
        // restoreWindowPosition_() then needs.
        setContentOwned (processor->createEditorIfNeeded(), true);
        restoreWindowPosition_();
    }

    // The order matters: the dialog goes before the device manager, the devices stop before the
    // processor's state is read, the editor goes before the processor, and the settings file stays
    // until all values are in it. If the dialog was closed already, its pointer is null and the
    // delete does nothing.
    PluginStandaloneWindow::~PluginStandaloneWindow()
    {
        // Its selector listens to the device manager, which goes below.
        delete audioSettingsDialog.getComponent();

        if (settingsFile != nullptr)
        {
            settingsFile->setValue (keyMaximised, isFullScreen());

            // A full-screen window leaves the last normal position in the file untouched.
            if (! isFullScreen())
            {
                settingsFile->setValue (keyX, getX());
                settingsFile->setValue (keyY, getY());
            }

            if (deviceManager != nullptr)
            {
                // createStateXml() gives null as long as no set-up has been chosen explicitly.
                auto setup = deviceManager->createStateXml();
                settingsFile->setValue (keyAudioSetup, setup.get());
            }
        }

        if (deviceManager != nullptr)
        {
            // From here on no device thread calls the player, so the state below is read from a
            // processor at rest.
            deviceManager->removeMidiInputDeviceCallback ({}, &player);
            deviceManager->removeAudioCallback (&player);
            deviceManager.reset();
        }

        if (settingsFile != nullptr && processor != nullptr)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);

            // A processor that could not start has no state to give: keep the one saved by the
            // last good run instead of replacing it with nothing.
            if (state.getSize() > 0)
                settingsFile->setValue (keyFilterState, state.toBase64Encoding());
        }

        // The player holds a plain pointer to the processor, so it must let go before the
        // processor is deleted.
        player.setProcessor (nullptr);

        if (processor != nullptr)
        {
            // The processor has to forget its active editor before clearContentComponent() deletes
            // it; the editor in turn refers to the processor and cannot outlive it.
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
                processor->editorBeingDeleted (editor);

            clearContentComponent();
            processor.reset();
        }

        settingsFile.reset();
    }

    void PluginStandaloneWindow::closeButtonPressed()
    {
        // This only asks the message loop to end, so the window is not destroyed inside its own
        // callback.
        juce::JUCEApplicationBase::quit();
    }

    juce::DialogWindow* PluginStandaloneWindow::showAudioSettingsDialog (juce::Component* centreAround, juce::LookAndFeel* lookAndFeel)
    {
        if (deviceManager == nullptr || processor == nullptr)
            return nullptr;

        // One or two channels each way; the MIDI sections appear only if the processor takes or
        // makes MIDI.
        auto selector = std::make_unique<SmartAudioDeviceSelector> (*deviceManager, 1, 2, 1, 2,
                                                                    processor->acceptsMidi(),
                                                                    processor->producesMidi(),
                                                                    false, false);
        selector->setSize (dialogWidth, dialogHeight);

        // The selector does not own the look-and-feel, which must outlive the dialog.
        if (lookAndFeel != nullptr)
            selector->setLookAndFeel (lookAndFeel);

        // Fitted again because a look-and-feel can change the layout. The width stays at
        // dialogWidth, while the fitted height replaces dialogHeight.
        selector->fitHeightToChildren();

        juce::DialogWindow::LaunchOptions o;
        o.dialogTitle = TRANS ("Audio Settings");
        o.dialogBackgroundColour = backgroundColour;
        o.content.setOwned (selector.release());
        o.componentToCentreAround = centreAround;
        o.escapeKeyTriggersCloseButton = true;
        o.useNativeTitleBar = true;
        o.resizable = dialogResizable;
        o.useBottomRightCornerResizer = false;
        // The dialog owns the selector and deletes itself on closing, which turns this safe
        // pointer null.
        audioSettingsDialog = o.launchAsync();
        return audioSettingsDialog.getComponent();
    }

    juce::File PluginStandaloneWindow::getSettingsFileLocation()
    {
        return getStandaloneUserDataFolder().getChildFile ("standalone.xml");
    }

    juce::Rectangle<int> PluginStandaloneWindow::constrainToDisplays (juce::Rectangle<int> bounds,
                                                                      const juce::RectangleList<int>& userAreas)
    {
        // With no displays known there is nothing to fit into. A window lying across two adjoining
        // areas counts as contained and stays.
        if (userAreas.isEmpty() || userAreas.containsRectangle (bounds))
            return bounds;

        const auto box = userAreas.getBounds();
        // In a box from 0 to 1920, a window 800 wide saved at x = 3000 moves to 1120. One 2000
        // wide gets 0, as jmax keeps the upper limit from falling below the lower.
        const auto x = juce::jlimit (box.getX(), box.getX() + juce::jmax (0, box.getWidth() - bounds.getWidth()), bounds.getX());
        const auto y = juce::jlimit (box.getY(), box.getY() + juce::jmax (0, box.getHeight() - bounds.getHeight()), bounds.getY());
        return bounds.withPosition (x, y);
    }

    juce::Rectangle<int> PluginStandaloneWindow::placeWithinWorkArea (juce::Rectangle<int> outer, juce::Rectangle<int> workArea)
    {
        const auto place = [] (int position, int size, int start, int length)
        {
            // With start 0 and length 1080, a size of 900 at position 300 moves to 180; a size of
            // 1200 goes to 0. The size test also keeps jlimit's limits in order.
            return size <= length ? juce::jlimit (start, start + length - size, position) : start;
        };

        return outer.withPosition (place (outer.getX(), outer.getWidth(), workArea.getX(), workArea.getWidth()),
                                   place (outer.getY(), outer.getHeight(), workArea.getY(), workArea.getHeight()));
    }

    void PluginStandaloneWindow::childBoundsChanged (juce::Component* child)
    {
        // Taken before the base class fits the window to its content, so that only a real change
        // of the window's size can move it.
        const auto before = getBounds();
        juce::DocumentWindow::childBoundsChanged (child);

        if (child != nullptr && child == getContentComponent() && (getWidth() != before.getWidth() || getHeight() != before.getHeight()))
            keepWithinWorkArea_();
    }

    void PluginStandaloneWindow::keepWithinWorkArea_()
    {
        auto* peer = getPeer();
        if (peer == nullptr || ! isOnDesktop())
            return;

        // The frame may not be known yet; it then counts as zero wide.
        const auto frameIfKnown = peer->getFrameSizeIfPresent();
        const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();
        const auto outer = frame.addedTo (getBounds());
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);

        if (display == nullptr)
            return;

        const auto placed = placeWithinWorkArea (outer, display->userArea);

        // placed includes the frame but setTopLeftPosition() does not: with a title bar 30 high,
        // an outer top of 0 means a window y of 30.
        if (placed != outer)
            setTopLeftPosition (placed.getX() + frame.getLeft(), placed.getY() + frame.getTop());
    }

    void PluginStandaloneWindow::restoreWindowPosition_()
    {
        juce::int64 x = 0, y = 0;

        // Positions beyond any display arrangement are refused: the window is centred.
        if (parseBoundedInt (settingsFile->getValue (keyX), -maxWindowCoordinate, maxWindowCoordinate, x)
            && parseBoundedInt (settingsFile->getValue (keyY), -maxWindowCoordinate, maxWindowCoordinate, y))
        {
            // Only the position comes from the file; the size is the one the editor has just given
            // the window.
            juce::Rectangle<int> bounds ((int) x, (int) y, getWidth(), getHeight());

            juce::RectangleList<int> areas;
            for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
                areas.addWithoutMerging (display.userArea);

            setBoundsConstrained (constrainToDisplays (bounds, areas));
        }
        else
        {
            centreWithSize (getWidth(), getHeight());
        }
    }
}
