#include "product/ZorsCore.h"

#include "ZorBuildConfig.h"

#include "framework/base/FolderUtilities.h"
#include "framework/base/WholeFileCopy.h"
#include "plugin-core/PluginResources.h"
#include "presets/PresetManager.h"
#include "product/ZorsSetup.h"

namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    const char* wrapperName (juce::AudioProcessor::WrapperType type)
    {
        switch ((int) type)
        {
            case 0: return "Undefined";
            case 1: return "VST2";
            case 2: return "VST3";
            case 3: return "AU";
            case 5: return "AAX";
            case 6: return "App";
            default: return "Unknown";
        }
    }

    bool isOnMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm == nullptr || mm->currentThreadHasLockedMessageManager();
    }
}

const juce::String ZorsCore::initialPresetName ("Initial Preset");

//==============================================================================
ZorsCore::Automation::Automation (ZorsCore& core, const vq::ParamHandle& parameter)
    : vq::PluginAutomation (&core, "ga" + parameter.name,
                            core.getSetup()->getParameterDisplayName (parameter),
                            core.getSetup()->getParameterDefaultNormalisedValue (parameter)),
      zorsCore (core),
      handle (parameter)
{
    if (auto* source = core.getSetup()->getParameter (parameter))
        describeValuesOf (*source);
}

bool ZorsCore::Automation::matchesHandle (const vq::ParamHandle& other)
{
    return other.index == handle.index && other.name == handle.name;
}

void ZorsCore::Automation::refreshFromCore()
{
    if (auto* setup = zorsCore.getSetup())
        setValueNotifyingHost (setup->getParameterNormalisedValue (handle));
}

void ZorsCore::Automation::applyHostValueChange (bool)
{
    zorsCore.setParameterNormalisedValue (handle, getValue(), isOnMessageThread(), nullptr);
}

//==============================================================================
ZorsCore::ZorsCore (const Settings& settings, bool loadFirstPreset)
    : vq::PluginCore (settings)
{
    auto* resources = vq::PluginResources::getInstance();

    if (resources == nullptr || ! resources->isInitialised())
        return;

    setLoadsStateInPlace (true);
    setLocksCallbackDuringStateLoad (false);

    const auto folder = resources->getUserDataFolder();
    defaultStateFile = folder.getChildFile ("default.bin");
    initialStateFile = folder.getChildFile ("initial.bin");

    // The defaults become "default.bin"; a user who never saved an initial preset starts
    // from them. Every failure here only means the core keeps the state it has.
    saveStateToFile (defaultStateFile, true, initialPresetName, {});

    if (! initialStateFile.existsAsFile())
        vq::copyFileWhole (defaultStateFile, initialStateFile);

    if (auto* setup = getSetup())
        setup->setSourcePresetName ({});

    if (loadFirstPreset)
    {
        if (auto* presets = resources->getUserPresetManager())
        {
            bool loaded = false;

            for (int bank = 0; bank < presets->getNumBanks() && ! loaded; ++bank)
            {
                for (int preset = 0; preset < presets->getNumPresetsInBank (bank); ++preset)
                {
                    if (! presets->isPresetEmpty (bank, preset))
                    {
                        loadPreset (*presets, bank, preset);
                        loaded = true;
                        break;
                    }
                }
            }
        }
    }
    else if (initialStateFile.existsAsFile() && initialStateFile.getSize() > 0)
    {
        // A refused initial preset is kept under another name and replaced by the defaults,
        // which the core still holds, so that the next start is clean.
        if (const auto result = loadStateFromFile (initialStateFile, initialPresetName, {});
            result.failed() && initialStateFile.existsAsFile()
            && vq::setAsideRefusedFile (initialStateFile, result.getErrorMessage()) != juce::File())
            defaultStateFile.copyFileTo (initialStateFile);
    }

    getStateAsBinary (otherSlotState, vq::PluginSetup::hostState);
}

ZorsCore::~ZorsCore() = default;

ZorsSetup* ZorsCore::getZorsSetup() const
{
    return dynamic_cast<ZorsSetup*> (getSetup());
}

//==============================================================================
juce::Result ZorsCore::saveStateToFile (const juce::File& file, bool markAsSource,
                                        const juce::String& presetName, const juce::String& presetId)
{
    if (file.isDirectory())
        return juce::Result::fail (quoted (file) + " already exists and is a directory");

    juce::MemoryBlock content;
    saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);

    // The old file stays in place until the new content is complete on disk, so a failed
    // write never leaves the user without the state that was there.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (! out.openedOk())
            return juce::Result::fail ("Unable to write to " + quoted (file));

        out.write (content.getData(), content.getSize());
        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail ("An error occurred when writing to " + quoted (file));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (quoted (file) + " already exists and cannot be replaced");

    if (markAsSource)
    {
        setStateDirty (false, true);
        setPresetSource ({}, presetName, presetId, true);
        resetUndoHistory (presetName);
    }

    return juce::Result::ok();
}

//==============================================================================
void ZorsCore::switchAbSlot (bool slotA, bool notify)
{
    if (slotA == abSlotA)
        return;

    juce::MemoryBlock current;
    getStateAsBinary (current, vq::PluginSetup::hostState);
    setStateFromMemory (otherSlotState.getData(), (int) otherSlotState.getSize(), vq::PluginSetup::hostState);

    otherSlotState = std::move (current);
    abSlotA = slotA;

    if (notify)
        callZorsListeners_ ([this] (ZorsCoreListener& l) { l.abSlotChanged (this); });
}

void ZorsCore::copyStateToOtherAbSlot()
{
    getStateAsBinary (otherSlotState, vq::PluginSetup::hostState);
}

//==============================================================================
namespace
{
    ZorsSetup::Scribble* findScribble (ZorsSetup* setup, int id)
    {
        return setup != nullptr ? setup->getScribble (id) : nullptr;
    }
}

void ZorsCore::noteChanged_ (bool notify, void (ZorsCoreListener::*callback) (ZorsCore*, int), int id)
{
    setStateDirty (true, notify);

    if (notify)
        callZorsListeners_ ([this, callback, id] (ZorsCoreListener& l) { (l.*callback) (this, id); });
}

void ZorsCore::addScribble (const juce::String& text, juce::Point<int> position, float size, bool notify)
{
    if (auto* setup = getZorsSetup())
        noteChanged_ (notify, &ZorsCoreListener::scribbleAdded, setup->addScribble (text, position, size));
}

void ZorsCore::removeScribble (int id, bool notify)
{
    if (auto* setup = getZorsSetup())
        if (setup->removeScribble (id))
            noteChanged_ (notify, &ZorsCoreListener::scribbleRemoved, id);
}

void ZorsCore::setScribbleText (int id, const juce::String& text, bool notify)
{
    auto* note = findScribble (getZorsSetup(), id);

    if (note == nullptr || note->text == text)
        return;

    note->text = text;
    noteChanged_ (notify, &ZorsCoreListener::scribbleTextChanged, id);
}

void ZorsCore::setScribbleSize (int id, float size, bool notify)
{
    auto* note = findScribble (getZorsSetup(), id);

    if (note == nullptr || note->height == size)
        return;

    note->height = size;
    noteChanged_ (notify, &ZorsCoreListener::scribbleSizeChanged, id);
}

void ZorsCore::setScribblePosition (int id, juce::Point<int> position, bool notify)
{
    auto* note = findScribble (getZorsSetup(), id);

    if (note == nullptr || (note->x == position.x && note->y == position.y))
        return;

    note->x = position.x;
    note->y = position.y;
    noteChanged_ (notify, &ZorsCoreListener::scribblePositionChanged, id);
}

//==============================================================================
void ZorsCore::addListener (ZorsCoreListener* listener)
{
    if (listener != nullptr)
        zorsListeners.addIfNotAlreadyThere (listener);
}

void ZorsCore::removeListener (ZorsCoreListener* listener)
{
    zorsListeners.removeFirstMatchingValue (listener);
}

void ZorsCore::callZorsListeners_ (const std::function<void (ZorsCoreListener&)>& call)
{
    // Last added first. After each call the walk resumes below the position just called, or
    // at the end of the list when it shrank meanwhile, so a listener may remove itself (or
    // listeners above it) without any other being skipped or called twice.
    for (int position = zorsListeners.size() - 1; position >= 0;)
    {
        call (*zorsListeners.getUnchecked (position));
        position = juce::jmin (position, zorsListeners.size()) - 1;
    }
}

//==============================================================================
juce::String ZorsCore::getVersionText (bool withBuildId)
{
    auto* processor = getProcessorForHost();
    const auto type = processor != nullptr ? processor->wrapperType : wrapperType;

    juce::String text (ZOR_VERSION_STRING " (");
    text << wrapperName (type) << ", " << "Intel " << "64-bit";

    if (getBuildNumber() > 0)
        text << ", #" << getBuildNumber();

    if (withBuildId && getBuildId().isNotEmpty())
        text << ", " << getBuildId();

    return text + ")";
}

juce::Point<int> ZorsCore::getTextBlockSize (const juce::String& text, const juce::Font& font)
{
    if (text.isEmpty())
        return {};

    juce::StringArray lines;
    lines.addTokens (text, "\n", {});

    if (text.endsWithChar ('\n'))
        lines.remove (lines.size() - 1);

    float widest = 0.0f;
    float height = 0.0f;

    for (const auto& line : lines)
    {
        widest = juce::jmax (widest, font.getStringWidthFloat (line));
        height += font.getHeight();
    }

    return { (int) std::ceil (widest), (int) std::ceil (height) };
}

juce::Label* ZorsCore::createErrorLabel (const juce::String& text)
{
    auto* label = new juce::Label ("error message", text);
    const juce::Font font (20.0f, juce::Font::bold);
    label->setFont (font);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff8b0000));
    label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label->setBorderSize (juce::BorderSize<int> (40));
    label->setJustificationType (juce::Justification::centredLeft);

    const auto size = getTextBlockSize (text, font);
    label->setBounds (0, 0, size.x + 80, size.y + 80);
    return label;
}
