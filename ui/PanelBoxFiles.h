#pragma once

// The descriptors of the panel's 31 sprite boxes, registered once per process in the order the
// panel checks and uses them, and the boxes and sprite look-and-feels made from them.

#include "widgets/box/BoxFile.h"
#include "widgets/box/BoxLookAndFeels.h"

#include <cstdint>
#include <vector>

/** Every registered box descriptor, in registration order (the registry only collects them). */
const std::vector<const vq::box::BoxFileDescriptor*>& boxFileDescriptors();

/** Creates a descriptor owned by the process, appends it to boxFileDescriptors() and returns it. */
const vq::box::BoxFileDescriptor* registerBoxFileDescriptor (const char* relativePath, std::int32_t size, const char* md5);

/** The panel's boxes, one process-wide object per box file. */
struct PanelBoxFiles
{
    /** The ids of the 31 boxes in registration order (the main box has the empty id). */
    static const std::vector<juce::String>& getIds();

    /** The registered descriptor of the box with that id; null for an unknown id. */
    static const vq::box::BoxFileDescriptor* getDescriptor (const juce::String& id);

    /** The box with that id, opened on first use and kept until JUCE shuts down; built on no file (without
        frames) when the file is missing or damaged. Null for an unknown id. Safe against
        concurrent first calls. */
    static vq::box::Box* getBox (const juce::String& id);

    /** The knob look of the box with that id: made on first use, its frames decoded ahead once
        the first is drawn and never swept; shared by every panel. Message thread only. */
    static vq::box::KnobLaF& getKnobLookAndFeel (const juce::String& id);

    /** The up/down switch look of the box with that id, made the same way. */
    static vq::box::SwitchLaF& getSwitchLookAndFeel (const juce::String& id);
};
