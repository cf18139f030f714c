#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** The user data folder that holds "standalone.xml": the XDG data home (XDG_DATA_HOME when
        it is set and absolute, else the real home's ".local/share"), then "Quenvale", then
        "Zor TVX". */
    juce::File getStandaloneUserDataFolder();
}
