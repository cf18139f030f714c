#include "product/Core.h"

#include "plugin-core/PluginResources.h"
#include "editor/PluginEditorComponent.h"
#include "editor/PluginSimpleEditorContent.h"

namespace
{
    Core::EditorContentFactory editorContentFactory = nullptr;

    /** One slider per host parameter, for programs without the product panel. Each slider
        talks to its host parameter exactly as a host would; the content base reports broken
        preset databases once the editor has appeared. */
    class ParameterListContent : public juce::Component,
                                 public vq::PluginSimpleEditorContent
    {
    public:
        explicit ParameterListContent (Core& core)
            : vq::PluginSimpleEditorContent (&core, {}), editor (core)
        {
            setName ("editorContent");
            addAndMakeVisible (editor);
            setSize (editor.getWidth(), editor.getHeight());
        }

        void resized() override { editor.setBounds (getLocalBounds()); }

    private:
        juce::GenericAudioProcessorEditor editor;
    };
}

const juce::StringArray& Core::getAutomatedParameterIds()
{
    static const juce::StringArray ids {
        "power", "in_level", "out_level", "clip_level", "mid_power", "mid_level", "mid_peak1_freq",
        "mid_peak1_boost", "mid_dip_freq", "mid_dip_atten", "mid_peak2_freq", "mid_peak2_boost",
        "tvx_power", "tvx_level", "tvx_low_boost", "tvx_low_atten", "tvx_low_freq", "tvx_bandwidth",
        "tvx_high_boost", "tvx_high_atten", "tvx_high_freq", "tvx_atten_sel", "hpf_lpf_power",
        "high_cut", "low_cut"
    };
    return ids;
}

vq::PluginCore::Settings Core::makeSettings()
{
    return Settings()
        .withBuses (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        .withHostSongPosition (false)
        .withUndoOnGestureEnd (false)
        .withLatencyReporting (true);
}

Core::Core()
    : ZorsCore (makeSettings(), false)
{
    auto* resources = vq::PluginResources::getInstance();

    if (resources == nullptr || ! resources->isInitialised())
        return;

    for (const auto& id : getAutomatedParameterIds())
        addAutomation (new Automation (*this, vq::ParamHandle (id)));
}

juce::AudioProcessorEditor* Core::createEditor()
{
    return new vq::PluginEditorComponent (*this);
}

void Core::setEditorContentFactory (EditorContentFactory factory) noexcept
{
    editorContentFactory = factory;
}

juce::Component* Core::createEditorContent()
{
    if (editorContentFactory != nullptr)
        return editorContentFactory (*this);

    return new ParameterListContent (*this);
}

bool Core::isBusesLayoutSupported (const BusesLayout& layout) const
{
    for (const auto& set : layout.inputBuses)
        if (set.size() > 2)
            return false;

    for (const auto& set : layout.outputBuses)
        if (set.size() > 2)
            return false;

    if (layout.inputBuses.isEmpty() || layout.inputBuses.getReference (0).size() == 0)
        return false;

    if (layout.outputBuses.isEmpty())
        return false;

    const int in = layout.inputBuses.getReference (0).size();
    const int out = layout.outputBuses.getReference (0).size();
    return (in == 1 && out == 1) || (in == 2 && out == 2);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Plug-in wrappers on Linux build the processor on the host's thread while JUCE's message
    // thread is one of the wrapper's own; the start-up builds components and reads the skin.
    std::unique_ptr<juce::MessageManagerLock> messageLock;

    if (! juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        messageLock = std::make_unique<juce::MessageManagerLock>();

    auto* core = new Core();
    core->markConstructionComplete();
    return core->getProcessorForHost();
}
