#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** The user data folder that holds "standalone.xml": the one of the process-wide resources
        when they exist and are initialised, else the one the default resources settings give
        (the XDG data home, then "Quenvale", then "Zor TVX"). */
    juce::File getStandaloneUserDataFolder();
}
