/*
 * Stands in for a plug-in whose start-up failed while still answering the host's questions about
 * it. The constructor copies the bus arrangement of the processor it takes over; later questions
 * about layouts and AAX IDs go to that processor when there is one and to simple fallbacks when
 * there is none. State bytes pass through one kept block without being interpreted. The editor
 * paints a notice and opens a modal error box, first through an asynchronous update and then on
 * each mouse release.
 */
#include "plugin-core/FailedAudioProcessor.h"

#include "framework/base/FolderUtilities.h"
#include "plugin-core/PluginResources.h"

// Static because it runs while the base class is still being built, before any member of this
// object exists.
juce::AudioProcessor::BusesProperties FailedAudioProcessor::busesOf_ (const juce::AudioProcessor* wrapped)
{
    BusesProperties properties;

    if (wrapped == nullptr)
        return properties.withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    for (bool isInput : { true, false })
    {
        // Buses are added in index order, so each keeps the index it has in the wrapped processor.
        for (int i = 0; i < wrapped->getBusCount (isInput); ++i)
        {
            const auto* bus = wrapped->getBus (isInput, i);
            properties.addBus (isInput, bus->getName(), bus->getDefaultLayout(), bus->isEnabledByDefault());
        }
    }

    return properties;
}

// The base reads the buses through the raw pointer first; only then does the member take ownership
// of it.
FailedAudioProcessor::FailedAudioProcessor (juce::AudioProcessor* wrappedToOwn)
    : juce::AudioProcessor (busesOf_ (wrappedToOwn)), wrapped (wrappedToOwn) {}

FailedAudioProcessor::~FailedAudioProcessor()
{
    // Reset by hand because members are otherwise destroyed after this body, which would put the
    // wrapped processor's end after the closing of the question.
    wrapped.reset();
    // A question the failed start left open goes with it.
    vq::closeFolderQuestion();
}

void FailedAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Clears every channel unless the buffer is already marked clear, then marks it clear.
    buffer.clear();
}

void FailedAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    dest = keptState;
}

void FailedAudioProcessor::setStateInformation (const void* data, int size)
{
    // The size is tested before the cast, since a negative int would turn into a huge size_t. The
    // bytes are copied, so the host's memory need not outlive the call; null or empty data drops
    // what was kept.
    if (data != nullptr && size > 0)
        keptState.replaceAll (data, (size_t) size);
    else
        keptState.reset();
}

juce::AudioProcessorEditor* FailedAudioProcessor::createEditor()
{
    return new FailedAudioProcessorEditor (*this);
}

bool FailedAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (wrapped != nullptr)
        return wrapped->checkBusesLayoutSupported (layout);

    // Without a wrapped processor, only mono to mono and stereo to stereo on the main buses pass;
    // mono to stereo, for example, is refused.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono())
        || (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
}

juce::int32 FailedAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInput,
                                                                    const juce::AudioChannelSet& mainOutput,
                                                                    bool idForAudioSuite) const
{
    if (wrapped != nullptr)
        return wrapped->getAAXPluginIDForMainBusConfig (mainInput, mainOutput, idForAudioSuite);

    return juce::AudioProcessor::getAAXPluginIDForMainBusConfig (mainInput, mainOutput, idForAudioSuite);
}

//==============================================================================
namespace
{
    /** The end of an error box: it leaves the screen, while it still exists (a box replaced or
        deleted with its editor hears nothing). */
    void hideClosedBox (int, juce::AlertWindow* box)
    {
        if (box != nullptr)
            box->setVisible (false);
    }
}

FailedAudioProcessorEditor::FailedAudioProcessorEditor (FailedAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    setSize (300, 200);
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Deferred to the message loop so that the box opens once construction is over; showError is
    // virtual, and a call from here would not reach an override.
    triggerAsyncUpdate();
}

FailedAudioProcessorEditor::~FailedAudioProcessorEditor()
{
    // An update still pending must not call into an editor that is being destroyed.
    cancelPendingUpdate();
    // An open box goes with the editor, without an answer.
    errorBox.reset();
}

void FailedAudioProcessorEditor::handleAsyncUpdate()
{
    showError();
}

void FailedAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    showError();
}

void FailedAudioProcessorEditor::showError()
{
    // The box belongs to the editor and nothing waits for it: a host closing the editor closes
    // the box, and its end reaches the editor only while the editor lives.
    errorBox = std::make_unique<juce::AlertWindow> (vq::PluginResources::getProductDisplayName() + " Error",
                                                    vq::PluginResources::getInitialisationError(),
                                                    juce::MessageBoxIconType::WarningIcon, nullptr);
    errorBox->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    // The last argument keeps JUCE from deleting the box when it is dismissed, as errorBox owns
    // it. The box therefore outlives its modal state and has to be hidden by the callback.
    errorBox->enterModalState (true, juce::ModalCallbackFunction::forComponent (hideClosedBox, errorBox.get()), false);
}

juce::AlertWindow* FailedAudioProcessorEditor::getErrorBox() const noexcept
{
    // A dismissed box stays in errorBox, so the pointer alone does not mean open. Passing false
    // counts the box as modal even when another modal component is in front of it.
    return errorBox != nullptr && errorBox->isCurrentlyModal (false) ? errorBox.get() : nullptr;
}

void FailedAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int half = h / 2;

    if (w < 10 || h < 5)
        return;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff202020), 0.0f, 0.0f,
                                             juce::Colour (0xff8f2020), 0.0f, (float) h, false));
    g.fillAll();

    // Each text is scaled so that it spans 90 % of the width.
    const auto fitFont = [w] (juce::Font font, const juce::String& text)
    {
        const float width = font.getStringWidthFloat (text);

        // The font arrives at height 100, so a text measuring 600 in a width of 300 gets 300 / 600
        // * 100 * 0.9 = 45. The test avoids dividing by zero for a text without width.
        if (width > 0.0f)
            font.setHeight ((float) w / width * 100.0f * 0.9f);

        return font;
    };

    const auto title = vq::PluginResources::getProductDisplayName() + " failed to load";
    g.setFont (fitFont (juce::Font (100.0f, juce::Font::bold), title));
    // The dark copy goes first, offset by 3 pixels, so that the light one drawn over it appears to
    // cast a shadow.
    g.setColour (juce::Colour (0xff171717));
    g.drawFittedText (title, 3, 3, w, half, juce::Justification::centredBottom, 1);
    g.setColour (juce::Colour (0xfff0f0f0));
    g.drawFittedText (title, 0, 0, w, half, juce::Justification::centredBottom, 1);

    const juce::String more ("Click here for more information");
    g.setFont (fitFont (juce::Font (100.0f, juce::Font::underlined), more));
    g.setColour (juce::Colour (0xff171717));
    g.drawFittedText (more, 2, half + 12, w, half - 10, juce::Justification::centredTop, 1);
    g.setColour (juce::Colour (0xfff0f0f0));
    g.drawFittedText (more, 0, half + 10, w, half - 10, juce::Justification::centredTop, 1);
}
