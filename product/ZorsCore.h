#pragma once

#include "plugin-core/PluginAutomation.h"
#include "plugin-core/PluginCore.h"

class ZorsCore;
class ZorsSetup;

/** Hears of A/B switches and scribble-note changes of a ZorsCore. */
class ZorsCoreListener
{
public:
    virtual ~ZorsCoreListener() = default;

    virtual void abSlotChanged (ZorsCore*) {}
    virtual void scribbleAdded (ZorsCore*, int id) { juce::ignoreUnused (id); }
    virtual void scribbleRemoved (ZorsCore*, int id) { juce::ignoreUnused (id); }
    virtual void scribbleTextChanged (ZorsCore*, int id) { juce::ignoreUnused (id); }
    virtual void scribbleSizeChanged (ZorsCore*, int id) { juce::ignoreUnused (id); }
    virtual void scribblePositionChanged (ZorsCore*, int id) { juce::ignoreUnused (id); }
};

/** The family's plug-in core: the initial preset ("default.bin", rewritten at every start,
    and "initial.bin", loaded at start-up), the A/B compare of two complete states, the
    scribble notes with their listeners, and the version text. */
class ZorsCore : public vq::PluginCore
{
public:
    /** The preset name of both state files. */
    static const juce::String initialPresetName;

    /** One host parameter bound to one core parameter; its host id is "ga" and the id. */
    class Automation : public vq::PluginAutomation
    {
    public:
        Automation (ZorsCore& core, const vq::ParamHandle& handle);

        bool matchesHandle (const vq::ParamHandle& handle) override;
        void refreshFromCore() override;
        void applyHostValueChange (bool changed) override;

        const vq::ParamHandle& getHandle() const noexcept { return handle; }

    private:
        ZorsCore& zorsCore;
        vq::ParamHandle handle;
    };

    /** loadFirstPreset: start with the first non-empty preset of the user preset manager
        instead of "initial.bin". */
    ZorsCore (const Settings& settings, bool loadFirstPreset);
    ~ZorsCore() override;

    /** Writes the preset content of the current state to the file (through a temporary file,
        so the old file stays whole until the new one is complete). With markAsSource the
        state becomes clean, its source the given name and id, and the history starts again. */
    juce::Result saveStateToFile (const juce::File& file, bool markAsSource,
                                  const juce::String& presetName, const juce::String& presetId);

    const juce::File& getDefaultStateFile() const noexcept { return defaultStateFile; }
    const juce::File& getInitialStateFile() const noexcept { return initialStateFile; }

    // A/B compare --------------------------------------------------------------------------
    void switchAbSlot (bool slotA, bool notify);
    /** The current state replaces the inactive slot's. */
    void copyStateToOtherAbSlot();
    bool isAbSlotA() const noexcept { return abSlotA; }

    // Scribble notes -----------------------------------------------------------------------
    void addScribble (const juce::String& text, juce::Point<int> position, float size, bool notify);
    void removeScribble (int id, bool notify);
    void setScribbleText (int id, const juce::String& text, bool notify);
    void setScribbleSize (int id, float size, bool notify);
    void setScribblePosition (int id, juce::Point<int> position, bool notify);

    /** The family setup, null only when the resources failed. */
    ZorsSetup* getZorsSetup() const;

    using vq::PluginCore::addListener;
    using vq::PluginCore::removeListener;
    void addListener (ZorsCoreListener* listener);
    void removeListener (ZorsCoreListener* listener);

    // Version ------------------------------------------------------------------------------
    virtual int getBuildNumber() const { return 0; }
    virtual juce::String getBuildId() const { return {}; }

    /** The build's version and its wrapper, e.g. "1.0.3 (App, Intel 64-bit, #2403)", and,
        withBuildId, the build id before the ")". */
    juce::String getVersionText (bool withBuildId);

    /** The label shown in place of the panel when it cannot be built; the caller owns it. */
    static juce::Label* createErrorLabel (const juce::String& text);

    /** The size of a text block (lines at each line feed) in the font, rounded up. */
    static juce::Point<int> getTextBlockSize (const juce::String& text, const juce::Font& font);

private:
    void callZorsListeners_ (const std::function<void (ZorsCoreListener&)>& call);
    void noteChanged_ (bool notify, void (ZorsCoreListener::*callback) (ZorsCore*, int), int id);

    juce::File defaultStateFile;
    juce::File initialStateFile;
    bool abSlotA = true;
    juce::MemoryBlock otherSlotState;
    juce::Array<ZorsCoreListener*> zorsListeners;
};
