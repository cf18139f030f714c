#pragma once

#include "product/ZorsCore.h"

/** The product's audio processor: the program equaliser's buses, core settings and 25 host
    parameters, its bus-layout rule, its editor content and its build identity. */
class Core : public ZorsCore
{
public:
    /** The ids of the automated parameters, in the order the host sees them: the catalogue's
        order without "link_in_out", which only couples two panel controls. */
    static const juce::StringArray& getAutomatedParameterIds();

    /** Stereo "Input" and "Output", both enabled; no song position; no undo step recorded
        by the core itself (the widgets record their own); latency reported. */
    static Settings makeSettings();

    Core();

    /** What makes the editor content: the product panel's factory, which the programs that
        carry the panel (the application and the plug-ins) install while they start. */
    using EditorContentFactory = juce::Component* (*) (Core&);
    static void setEditorContentFactory (EditorContentFactory factory) noexcept;

    /** The framework's editor shell around createEditorContent(). */
    juce::AudioProcessorEditor* createEditor() override;
    /** The installed factory's content; without one (tools and tests that have no panel) one
        plain control per host parameter. */
    juce::Component* createEditorContent() override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    int getBuildNumber() const override { return 2403; }
    juce::String getBuildId() const override { return "20b43f960"; }
};
